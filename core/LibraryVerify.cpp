/*
 * Runs a verify pass of discs against a DAT. discsToVerify turns the target into a list of
 * LibraryDisc, verifyShown names each one, openForVerify opens it, and verifyKeptDisc turns that
 * opening into a verdict. openForVerify stages CHDs and archives through openSource.
 * verifyAgainstDat reads the DAT before anything else, then walks the discs in order, telling
 * progress before each disc and while it is read. It renames verified sheet or folder discs when
 * asked, and saves the hash cache once after the loop, whether the run finished or was stopped.
 */
#include "core/LibraryVerify.h"

#include "core/DatFile.h"
#include "core/DiscSource.h"
#include "host/HostServices.h"
#include "host/Paths.h"

#include <QDir>
#include <QFileInfo>

Result<QList<LibraryDisc>> discsToVerify(const QString& target)
{
    const QFileInfo info(target);
    // A folder is searched as a library. A read failure keeps the kind of the failure behind it,
    // and a folder holding no disc is NotFound rather than an empty success.
    if (info.isDir()) {
        Result<QList<LibraryDisc>> discs = findDiscs(target);
        if (!discs)
            return Failure{QStringLiteral("%1 cannot be read: %2").arg(target, discs.reason()),
                           discs.why().kind};
        if (discs->isEmpty())
            return Failure{QStringLiteral("%1 holds no disc").arg(target), Failure::NotFound};
        return discs;
    }
    // A single file: any disc form other than Sheet or Chd is taken as an archive, and its
    // relative name is only its file name.
    if (namesDiscFile(target)) {
        const DiscForm form = discFormOf(target);
        LibraryDisc disc;
        disc.kind = form == DiscForm::Sheet ? LibraryDisc::Sheet
                    : form == DiscForm::Chd ? LibraryDisc::Chd
                                            : LibraryDisc::Archive;
        disc.path = target;
        disc.relative = info.fileName();
        return QList<LibraryDisc>{disc};
    }
    return Failure{
        QStringLiteral("%1 is neither a cue sheet, a CHD, an archive nor a folder").arg(target),
        Failure::Refused};
}

QString verifyShown(const LibraryDisc& disc, const QString& target)
{
    if (QFileInfo(target).isDir()) {
        // A disc at the library's root has relative ".", so it is shown by the folder's own name:
        // a target /music/Album with relative "." shows Album.
        return disc.relative == QLatin1String(".") ? QFileInfo(target).fileName() : disc.relative;
    }
    return target;
}

Result<OpenedDisc> openForVerify(const LibraryDisc& disc, const QString& shown,
                                 const HostServices& host, const ProgressCallback& progress)
{
    switch (disc.kind) {
    case LibraryDisc::Sheet:
        return openSheetDisc(disc.path, shown);
    case LibraryDisc::Folder:
        return openFolderDisc(disc.path, shown, host);
    case LibraryDisc::Unread:
        return Failure{disc.reason};
    case LibraryDisc::Chd:
    case LibraryDisc::Archive:
        break;
    }
    // Only CHDs and archives reach here. openSource reads them into a staging folder, which then
    // holds a sheet or a folder disc that is opened like any other.
    const Result<OpenedSource> source = openSource(disc.path, {}, progress);
    if (!source)
        return source.why();
    Result<OpenedDisc> opened = source->form == DiscForm::Sheet
                                    ? openSheetDisc(source->path, shown)
                                    : openFolderDisc(source->path, shown, host);
    // Only a successful opening is handed the staging to hold.
    if (opened)
        opened->keep = source->staging;
    return opened;
}

DiscVerdict verifyKeptDisc(const DatIndex& index, const LibraryDisc& disc, const QString& shown,
                           HashCache* cache, const HostServices& host,
                           const ProgressCallback& progress)
{
    const Result<OpenedDisc> opened = openForVerify(disc, shown, host, progress);
    return opened ? verifyDisc(index, *opened, cache, host)
                  : DiscVerdict::unreadable(shown, opened.reason());
}

Result<VerifyTally> verifyAgainstDat(const VerifyRequest& request, HostServices& host,
                                     const VerifyRunCalls& calls)
{
    const Result<DatFile> dat = readDat(request.dat);
    if (!dat)
        return dat.why();
    const DatIndex index(*dat);
    const Result<QList<LibraryDisc>> discs = discsToVerify(request.target);
    if (!discs)
        return discs.why();

    // The cache file sits beside the DAT, so a later run against the same DAT finds the digests
    // already made.
    HashCache cache(HashCache::besideDat(request.dat));
    VerifyTally tally;
    const int count = static_cast<int>(discs->size());
    for (int i = 0; i < count; ++i) {
        VerifiedDisc done;
        done.disc = discs->at(i);
        done.shown = verifyShown(done.disc, request.target);
        // Progress is told before each disc with fraction 0. A stop here marks the run stopped and
        // ends the loop with no verdicts for the remaining discs, but the cache is still saved
        // below.
        if (!goOn(calls.progress, {i + 1, count, done.shown, 0})) {
            tally.stopped = true;
            break;
        }
        // While a CHD or an archive is read, its fraction is passed on under the same disc number
        // and name. The answer from calls.progress is what this callback returns to the reading.
        const ProgressCallback reading = [&](const Progress& at) {
            return goOn(calls.progress, {i + 1, count, done.shown, at.fraction});
        };
        done.verdict = verifyKeptDisc(index, done.disc, done.shown, &cache, host, reading);
        // Renaming needs a Verified verdict, a proposed rename, the request's flag, and a sheet or
        // folder disc. A CHD's or an archive's files are read copies in staging.
        const bool ownFiles =
            done.disc.kind == LibraryDisc::Sheet || done.disc.kind == LibraryDisc::Folder;
        if (request.rename && done.verdict.kind == DiscVerdict::Verified && done.verdict.rename &&
            ownFiles)
            done.renamed = renameToDat(*done.verdict.rename, host);
        // Every disc that got this far is counted, Unreadable verdicts included.
        tally.add(done.verdict.kind);
        if (calls.verdict)
            calls.verdict(done);
    }
    // A cache that cannot be saved does not fail the run; its reason is carried in the tally
    // instead.
    if (const Result<void> saved = cache.save(); !saved)
        tally.cacheNotKept = saved.reason();
    return tally;
}
