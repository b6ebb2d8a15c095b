#include "app/cue/VerifyCommand.h"

#include "app/cue/SheetCommands.h"
#include "core/DatFile.h"
#include "core/DatVerify.h"
#include "core/DiscSource.h"
#include "core/Library.h"
#include "host/Paths.h"
#include "host/console/ConsoleHost.h"
#include "host/process/Interrupt.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

// A CHD or an archive read into a temporary folder, held until its verdict.
Result<OpenedDisc> openKept(const QString& path, const QString& shown, const HostServices& host)
{
    const Result<OpenedSource> source = openSource(path, {}, [](double) { return !interrupted(); });
    if (!source)
        return source.why();
    Result<OpenedDisc> opened = source->form == DiscForm::Sheet
                                    ? openSheetDisc(source->path, shown)
                                    : openFolderDisc(source->path, shown, host);
    if (opened)
        opened->keep = source->staging;
    return opened;
}

void say(const QString& line)
{
    ConsoleHost::writeStandardOutput((line + QLatin1Char('\n')).toLocal8Bit());
}

int cannot(const QString& why)
{
    ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
    return 1;
}

} // namespace

int runVerifyCommand(const QString& datPath, const QString& target, bool rename)
{
    catchInterrupts();
    const Result<DatFile> dat = readDat(datPath);
    if (!dat)
        return cannot(dat.reason());
    const DatIndex index(*dat);
    ConsoleHost host;

    // The discs, each opened only when its turn comes.
    struct Pending
    {
        QString shown;
        LibraryDisc::Kind kind;
        QString path;
        QString reason;
    };
    QList<Pending> pending;
    const QFileInfo info(target);
    if (info.isDir()) {
        const Result<QList<LibraryDisc>> discs = findDiscs(target);
        if (!discs)
            return cannot(QStringLiteral("cannot read %1: %2").arg(target, discs.reason()));
        for (const LibraryDisc& disc : *discs)
            pending.append({disc.relative, disc.kind, disc.path, disc.reason});
        if (pending.isEmpty())
            return cannot(QStringLiteral("%1 holds no disc").arg(target));
    } else if (namesSheet(target)) {
        pending.append({target, LibraryDisc::Sheet, target, {}});
    } else if (namesKeptDisc(target)) {
        pending.append(
            {target,
             discFormOf(target) == DiscForm::Chd ? LibraryDisc::Chd : LibraryDisc::Archive,
             target,
             {}});
    } else {
        return cannot(QStringLiteral("%1 is neither a cue sheet, a CHD, an archive nor a folder")
                          .arg(target));
    }

    // The digests are kept beside the DAT, so verifying again costs a listing.
    HashCache cache(joinPath(QDir::toNativeSeparators(QFileInfo(datPath).absolutePath()),
                             QString::fromLatin1(HashCache::FileName)));
    int verified = 0;
    int bad = 0;
    int unknown = 0;
    int unreadable = 0;
    for (const Pending& disc : pending) {
        Result<OpenedDisc> opened = Failure{disc.reason};
        if (disc.kind == LibraryDisc::Sheet)
            opened = openSheetDisc(disc.path, disc.shown);
        else if (disc.kind == LibraryDisc::Folder)
            opened = openFolderDisc(disc.path, disc.shown, host);
        else if (disc.kind == LibraryDisc::Chd || disc.kind == LibraryDisc::Archive)
            opened = openKept(disc.path, disc.shown, host);
        if (!opened) {
            if (pending.size() == 1)
                return cannot(opened.reason());
            say(QStringLiteral("Unreadable  %1: %2").arg(disc.shown, opened.reason()));
            ++unreadable;
            continue;
        }
        const DiscVerdict verdict = verifyDisc(index, *opened, &cache, host);
        if (verdict.kind == DiscVerdict::Unreadable && pending.size() == 1) {
            ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + verdict.line);
            return 1;
        }
        say(verdict.line);
        switch (verdict.kind) {
        case DiscVerdict::Verified:
            ++verified;
            break;
        case DiscVerdict::Bad:
            ++bad;
            break;
        case DiscVerdict::Unknown:
            ++unknown;
            break;
        case DiscVerdict::Unreadable:
            ++unreadable;
            break;
        }
        // A CHD's or an archive's files are read copies: they keep their names.
        if (rename && verdict.kind == DiscVerdict::Verified && verdict.rename &&
            (disc.kind == LibraryDisc::Sheet || disc.kind == LibraryDisc::Folder)) {
            const Result<void> renamed = renameToDat(*verdict.rename, host);
            say(renamed
                    ? QStringLiteral("Renamed  %1: its files have the DAT's names").arg(disc.shown)
                    : QStringLiteral("Not renamed  %1: %2").arg(disc.shown, renamed.reason()));
        }
    }
    if (const Result<void> saved = cache.save(); !saved) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: the digests are not kept for next time: %1")
                .arg(saved.reason()));
    }
    QString count = QStringLiteral("%1 %2: %3 verified, %4 bad, %5 unknown")
                        .arg(pending.size())
                        .arg(pending.size() == 1 ? QStringLiteral("disc") : QStringLiteral("discs"))
                        .arg(verified)
                        .arg(bad)
                        .arg(unknown);
    if (unreadable > 0)
        count += QStringLiteral(", %1 unreadable").arg(unreadable);
    say(count);
    std::fflush(stdout);
    return verified == pending.size() ? 0 : 3;
}
