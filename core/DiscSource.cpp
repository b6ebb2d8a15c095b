/*
 * Turns a disc in any of its forms into a folder or a cue sheet on the drive that the check and
 * the preparation can read. discFormOf tells the form from the path's name alone; openSource hands
 * a folder or a sheet on as it is and sends a CHD to openChd and an archive to openArchive, which
 * extract into a StagingFolder. The folder is held by a shared_ptr in the OpenedSource, so it
 * stays on the drive as long as the returned value does. prepareSource opens with readChd off, so
 * a CHD is handed to prepareChd rather than extracted, and it chooses the preparation by the
 * opened form.
 */
#include "core/DiscSource.h"

#include "core/ChdDisc.h"
#include "core/Library.h"
#include "host/archive/ArchiveReader.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

// Holds a QTemporaryDir, which removes the folder and all it holds when the object is destroyed;
// path() gives it with native separators for the extractors.
class StagingFolder
{
public:
    // An empty parent falls back to the system's temporary folder; the XXXXXX in the template is
    // replaced by QTemporaryDir to make the name unique.
    explicit StagingFolder(const QString& parent)
        : m_folder(QDir(parent.isEmpty() ? QDir::tempPath() : parent)
                       .filePath(QStringLiteral(".pellidor-reading-XXXXXX")))
    {}
    bool isValid() const { return m_folder.isValid(); }
    QString errorString() const { return m_folder.errorString(); }
    QString path() const { return QDir::toNativeSeparators(m_folder.path()); }

private:
    QTemporaryDir m_folder; // removed with everything in it
};

namespace {

// Gives the folder as a shared_ptr so that every OpenedSource drawn from the same extraction can
// keep it alive.
Result<std::shared_ptr<StagingFolder>> makeStaging(const QString& parent)
{
    auto staging = std::make_shared<StagingFolder>(parent);
    if (!staging->isValid()) {
        // The message names the folder that was asked for, so an empty parent reads as the
        // temporary folder.
        return Failure{
            QStringLiteral("cannot make a folder to read into in %1: %2")
                .arg(QDir::toNativeSeparators(parent.isEmpty() ? QDir::tempPath() : parent),
                     staging->errorString())};
    }
    return staging;
}

Result<OpenedSource> openChd(const QString& chd, const OpenOptions& options,
                             const ProgressCallback& progress)
{
    const Result<std::shared_ptr<StagingFolder>> staging = makeStaging(options.stagingParent);
    if (!staging)
        return staging.why();
    // When extraction fails, the staging shared_ptr is dropped on return and the folder goes with
    // whatever was written into it.
    const Result<ExtractedChd> extracted = extractChd(chd, (*staging)->path(), progress);
    if (!extracted)
        return extracted.why();
    OpenedSource opened;
    opened.form = DiscForm::Sheet;
    opened.path = extracted->sheetPath;
    opened.shown = chd;
    // cannotKeep lists what the CHD does not hold; it becomes one note, for example "Game.chd
    // keeps no A, B".
    if (!extracted->cannotKeep.isEmpty()) {
        opened.notes.append(
            QStringLiteral("%1 keeps no %2")
                .arg(QFileInfo(chd).fileName(), extracted->cannotKeep.join(QStringLiteral(", "))));
    }
    opened.staging = *staging;
    return opened;
}

Result<OpenedSource> openArchive(const QString& archive, const OpenOptions& options,
                                 const ProgressCallback& progress)
{
    const Result<std::shared_ptr<StagingFolder>> staging = makeStaging(options.stagingParent);
    if (!staging)
        return staging.why();
    // The extraction is most of the work; a CHD inside takes the rest.
    const double share = options.readChd ? 0.5 : 1.0;
    const Result<QStringList> written =
        extractArchive(archive, (*staging)->path(), [&](qint64 done, qint64 total) {
            // A total of 0 or less cannot give a fraction, so -1 is reported, meaning the progress
            // cannot tell; for example, 30 of 60 bytes with a CHD to follow gives 0.25.
            return goOn(
                progress,
                {1,
                 1,
                 {},
                 total > 0 ? share * static_cast<double>(done) / static_cast<double>(total) : -1});
        });
    if (!written)
        return written.why();
    // The extracted tree is searched like a library; exactly one disc must come out of it.
    const Result<QList<LibraryDisc>> found = findDiscs((*staging)->path());
    if (!found)
        return found.why();
    QStringList discs;
    for (const LibraryDisc& disc : *found)
        discs.append(disc.relative);
    const QString name = QFileInfo(archive).fileName();
    if (found->isEmpty())
        return Failure{QStringLiteral("%1 holds no disc").arg(name), Failure::Refused};
    if (found->size() > 1) {
        return Failure{QStringLiteral("%1 holds %2 discs (%3); give them one at a time")
                           .arg(name)
                           .arg(found->size())
                           .arg(discs.join(QStringLiteral(", "))),
                       Failure::Refused};
    }
    // The opened disc keeps the archive's staging alive; `shown` stays the archive so the user
    // sees the name they gave.
    const LibraryDisc& disc = found->constFirst();
    OpenedSource opened;
    opened.shown = archive;
    opened.staging = *staging;
    switch (disc.kind) {
    case LibraryDisc::Folder:
        opened.form = DiscForm::Folder;
        opened.path = disc.path;
        return opened;
    case LibraryDisc::Sheet:
        opened.form = DiscForm::Sheet;
        opened.path = disc.path;
        return opened;
    case LibraryDisc::Chd: {
        if (!options.readChd) {
            opened.form = DiscForm::Chd;
            opened.path = disc.path;
            return opened;
        }
        OpenOptions inside = options;
        // The CHD's own staging folder is made inside the archive's, so it stays on the same
        // drive.
        inside.stagingParent = (*staging)->path();
        Result<OpenedSource> chd = openChd(disc.path, inside, [&](const Progress& at) {
            // Maps the CHD's fraction onto the second half of the bar: 0.5 becomes 0.75; an
            // unknown fraction stays -1.
            return goOn(progress, {1, 1, {}, at.fraction < 0 ? -1 : 0.5 + at.fraction / 2});
        });
        if (!chd)
            return chd.why();
        chd->shown = archive;
        // The CHD's staging lies inside the archive's: both go together.
        chd->staging = *staging;
        return chd;
    }
    case LibraryDisc::Archive:
        return Failure{QStringLiteral("%1 holds another archive, %2, rather than a disc")
                           .arg(name, disc.relative),
                       Failure::Refused};
    case LibraryDisc::Unread:
        return Failure{
            QStringLiteral("%1: %2 cannot be read (%3)").arg(name, disc.relative, disc.reason),
            Failure::Refused};
    }
    // Reached only for a kind outside the switch's cases.
    return Failure{QStringLiteral("%1 holds no disc").arg(name), Failure::Refused};
}

} // namespace

DiscForm discFormOf(const QString& path)
{
    // Only a directory that exists counts as Folder by this test; the suffix tests below go by the
    // name alone, with case ignored.
    const QFileInfo info(path);
    if (info.isDir())
        return DiscForm::Folder;
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("cue"))
        return DiscForm::Sheet;
    if (suffix == QLatin1String("chd"))
        return DiscForm::Chd;
    if (isArchiveName(path))
        return DiscForm::Archive;
    // A path with no known suffix, including one that does not exist, is taken as a folder.
    return DiscForm::Folder;
}

bool namesDiscFile(const QString& path)
{
    // True for a .cue, a .chd or any name isArchiveName accepts.
    return discFormOf(path) != DiscForm::Folder;
}

Result<OpenedSource> openSource(const QString& path, const OpenOptions& options,
                                const ProgressCallback& progress)
{
    // A folder, a sheet or a kept CHD is handed on with no staging; `path` and `shown` are both
    // the path as given.
    OpenedSource opened;
    opened.path = path;
    opened.shown = path;
    switch (discFormOf(path)) {
    case DiscForm::Folder:
        opened.form = DiscForm::Folder;
        return opened;
    case DiscForm::Sheet:
        opened.form = DiscForm::Sheet;
        return opened;
    case DiscForm::Chd:
        if (!options.readChd) {
            opened.form = DiscForm::Chd;
            return opened;
        }
        return openChd(path, options, progress);
    case DiscForm::Archive:
        return openArchive(path, options, progress);
    }
    // Reached only for a form outside the switch's cases.
    return opened;
}

PrepareResult prepareSource(const QString& source, const QString& destination,
                            const PrepareOptions& options, HostServices& host,
                            const ProgressCallback& progress)
{
    const auto failed = [](const Failure& why) {
        PrepareResult result;
        result.disc = why;
        return result;
    };
    OpenOptions open;
    // A CHD, alone or inside an archive, is passed on as it is so that prepareChd can keep the
    // dump's own shape.
    open.readChd = false;
    // Beside the destination: on its drive, where the disc's files are going.
    open.stagingParent = QFileInfo(QDir::cleanPath(QDir(destination).absolutePath())).path();
    // `opened` holds the staging folder until this function returns, so the extracted files stay
    // on the drive through the preparation below.
    const Result<OpenedSource> opened = openSource(source, open, [&](const Progress& at) {
        return goOn(progress, {1, 1, QFileInfo(source).fileName(), at.fraction});
    });
    if (!opened)
        return failed(opened.why());
    PrepareResult result;
    switch (opened->form) {
    case DiscForm::Folder:
        result = prepareDisc(opened->path, destination, options, host, progress);
        break;
    case DiscForm::Sheet:
        result = prepareSheet(opened->path, destination, options, host, progress);
        break;
    case DiscForm::Chd:
        result = prepareChd(opened->path, destination, options, host, progress);
        break;
    // openSource only yields Folder, Sheet or Chd, so this case leaves the result as
    // default-constructed.
    case DiscForm::Archive:
        break;
    }
    return result;
}
