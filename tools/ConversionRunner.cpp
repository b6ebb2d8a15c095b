#include "tools/ConversionRunner.h"

#include "host/Host.h"
#include "host/console/ConsoleCodePage.h"
#include "host/files/RegularFile.h"
#include "host/process/ChildProcess.h"
#include "tools/HostFlavour.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

namespace {

const QString BatchName = QStringLiteral("fileren.bat");
const QString LockName = QStringLiteral("fileren.lock");
const QString TempIsoName = QStringLiteral("z9b8d0r3.iso");
const QString TempRawName = QStringLiteral("PLDTMPFN.RAW");

Notice warning(const QString& text, const QString& title)
{
    return {text, NoticeWarning, title};
}

Notice notStarted(const QString& text)
{
    return warning(text, QStringLiteral("Conversion Not Started"));
}

// A lock that a live holder keeps however long its conversion takes; only a
// dead holder's lock is stale.
std::unique_ptr<QLockFile> conversionLock(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(path);
    lock->setStaleLockTime(0);
    return lock;
}

QString absolute(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// Anything at all under that name, a dangling symbolic link included.
bool pathTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A path as the journal writes it: absolute, with nothing to resolve on the way.
bool isPlainAbsolute(const QString& path)
{
    const QString portable = QDir::fromNativeSeparators(path);
    return QDir::isAbsolutePath(portable) && QDir::cleanPath(portable) == portable;
}

bool samePath(const QString& a, const QString& b)
{
    const Qt::CaseSensitivity cases =
        currentHostFlavour() == HostFlavour::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    return QString::compare(QDir::cleanPath(QDir::fromNativeSeparators(a)),
                            QDir::cleanPath(QDir::fromNativeSeparators(b)), cases) == 0;
}

// What QLockFile writes: the holder's process number, its name and its host,
// one a line. A file of any other kind at the lock's name is left alone.
bool isConversionLock(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true; // nothing there: nothing is removed either
    if (info.isSymLink())
        return false;
    const RegularFile file(path);
    if (!file.isOpen() || file.size() > 1024)
        return false;
    QByteArray bytes(file.size(), Qt::Uninitialized);
    if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size())
        return false;
    const QList<QByteArray> lines = bytes.split('\n');
    bool number = false;
    const qint64 pid = lines.value(0).toLongLong(&number);
    return lines.size() >= 4 && number && pid > 0;
}

// A record as ConversionRunner writes it: the image renamed to z9b8d0r3.iso
// in its own folder, and the lock of the conversion in the program's folder
// or beside the journal. Only then may the image be renamed back and a stale
// lock removed.
bool isOwnRecord(const RenameJournal::Entry& entry, const QStringList& lockFolders)
{
    for (const QString* path : {&entry.temporaryPath, &entry.ownPath, &entry.lockPath}) {
        if (!isPlainAbsolute(*path))
            return false;
    }
    const QFileInfo temporary(QDir::fromNativeSeparators(entry.temporaryPath));
    const QFileInfo own(QDir::fromNativeSeparators(entry.ownPath));
    const QFileInfo lock(QDir::fromNativeSeparators(entry.lockPath));
    if (temporary.fileName() != TempIsoName || own.fileName().isEmpty() ||
        samePath(own.fileName(), TempIsoName) || own.path() != temporary.path())
        return false;
    if (lock.fileName() != LockName ||
        std::none_of(lockFolders.begin(), lockFolders.end(),
                     [&](const QString& folder) { return samePath(lock.path(), folder); }))
        return false;
    // The image was renamed as a file, never as a link or anything else.
    if (temporary.isSymLink() || (temporary.exists() && !temporary.isFile()))
        return false;
    return isConversionLock(entry.lockPath);
}

} // namespace

ConversionRunner::ConversionRunner(Host& host, const QString& journalPath, QObject* parent)
    : Job(parent), m_host(host), m_journal(journalPath)
{}

ConversionRunner::~ConversionRunner()
{
    // The converter must let go of the image before it is renamed back.
    m_batch.reset();
    if (m_renamed)
        restore();
}

std::optional<Notice> ConversionRunner::plan(const ConversionRequest& request)
{
    if (request.inputPath.isEmpty())
        return Notice{QStringLiteral("Iso File Not Selected"), NoticePlain,
                      QStringLiteral("Error")};
    // Without an output the result would land in the program's folder under an empty name.
    if (request.outputPath.isEmpty())
        return Notice{QStringLiteral("Raw File Not Selected"), NoticePlain,
                      QStringLiteral("Error")};

    const QString programFolder = m_host.programFolder();
    // The process follows the program's folder, as the converter always has;
    // the batch gets that folder as its own working folder, so one that the
    // process cannot enter stops nothing.
    static_cast<void>(m_host.setCurrentFolder(programFolder));
    m_inputPath = request.inputPath;
    m_switches = request.switches;
    m_paths = ConversionPaths{programFolder,
                              request.inputFolder + TempIsoName,
                              request.outputFolder + TempRawName,
                              request.outputPath,
                              request.outputPath.mid(request.outputFolder.size()),
                              request.replaceOutput};

    // fileren.bat is shared by every window started from this folder. An
    // installation the user cannot write to (a system-wide one) has them in
    // the user's own data folder instead, beside the journal.
    m_batchFolder = programFolder;
    auto lock = conversionLock(joinPath(m_batchFolder, LockName));
    bool locked = lock->tryLock(0);
    if (!locked && lock->error() != QLockFile::LockFailedError && m_host.exists(programFolder)) {
        m_batchFolder = QDir::toNativeSeparators(QFileInfo(m_journal.filePath()).absolutePath());
        QDir().mkpath(m_batchFolder);
        lock = conversionLock(joinPath(m_batchFolder, LockName));
        locked = lock->tryLock(0);
    }
    if (!locked) {
        if (lock->error() == QLockFile::LockFailedError) {
            return warning(QStringLiteral("Error: Another conversion is running from %1 and "
                                          "uses %2. Convert again when it has finished.")
                               .arg(m_batchFolder, BatchName),
                           QStringLiteral("Conversion Running"));
        }
        return notStarted(QStringLiteral("Error: %1 could not be written or started in %2: %3")
                              .arg(BatchName, m_batchFolder,
                                   QStringLiteral("%1 cannot be made there").arg(LockName)));
    }
    if (m_host.sameFile(request.inputPath, request.outputPath) ||
        m_host.sameFile(m_paths.tempIsoPath, request.outputPath)) {
        return warning(QStringLiteral("Error: The output file %1 would replace the input image. "
                                      "Choose another output file.")
                           .arg(request.outputPath),
                       QStringLiteral("Same File"));
    }
    if (m_host.exists(m_paths.tempIsoPath)) {
        return warning(QStringLiteral("Error: %1 already exists, perhaps left by an interrupted "
                                      "conversion. Give it back its own name or remove it, then "
                                      "convert again.")
                           .arg(m_paths.tempIsoPath),
                       QStringLiteral("Temporary File Exists"));
    }
    // The batch would give it the output's name if the converter made nothing.
    if (m_host.exists(m_paths.tempRawPath)) {
        return warning(QStringLiteral("Error: %1 already exists: the converter's temporary "
                                      "output, perhaps a RAW image left by an interrupted "
                                      "conversion. Give it a name of its own or remove it, then "
                                      "convert again.")
                           .arg(m_paths.tempRawPath),
                       QStringLiteral("Temporary File Exists"));
    }

    m_lock = std::move(lock);
    return std::nullopt;
}

void ConversionRunner::start()
{
    if (m_batch || m_ended || m_refusal)
        return;
    m_refusal = launch();
}

std::optional<Notice> ConversionRunner::launch()
{
    const RenameJournal::Entry entry = journalEntry();
    if (const Result<void> added = m_journal.add(entry); !added) {
        m_lock.reset();
        return notStarted(QStringLiteral("Error: The image's own name could not be recorded in "
                                         "%1 (%2). Nothing was changed.")
                              .arg(m_journal.filePath(), added.reason()));
    }
    if (!m_host.renameFile(m_inputPath, m_paths.tempIsoPath)) {
        // A record left behind names an image that never moved; the next start drops it.
        static_cast<void>(m_journal.remove(entry));
        m_lock.reset();
        return notStarted(QStringLiteral("Error: %1 could not be renamed to %2 for the "
                                         "conversion. Nothing was changed.")
                              .arg(m_inputPath, m_paths.tempIsoPath));
    }
    m_renamed = true;

    // The batch names every file, the converter too, by its full path: it runs
    // in its own folder.
    const QString batchFolder = m_batchFolder;
    QString failure;
    const Result<void> saved = m_host.saveFile(
        joinPath(batchFolder, BatchName),
        buildBatchFile(m_paths, m_switches, currentHostFlavour(), consoleCodePage()));
    if (saved) {
        Result<std::unique_ptr<ChildProcess>> started = m_host.startBatch(BatchName, batchFolder);
        if (started)
            m_batch = std::move(*started);
        else
            failure = started.reason();
    } else {
        failure = saved.reason();
    }
    if (!m_batch) {
        // The restore's own warning, if any, follows this notice.
        restore();
        m_lock.reset();
        return notStarted(QStringLiteral("Error: %1 could not be written or started in %2: %3")
                              .arg(BatchName, batchFolder, failure));
    }
    connect(m_batch.get(), &ChildProcess::finished, this, &ConversionRunner::batchEnded);
    // How far the converter is, it alone can say: its last line, where the host reads it.
    connect(m_batch.get(), &ChildProcess::output, this, [this] {
        const QString line = m_batch->lastLine();
        if (!line.isEmpty())
            emit progressed(-1, line);
    });
    emit progressed(-1, QStringLiteral("Converting %1").arg(m_inputPath));
    return std::nullopt;
}

void ConversionRunner::cancel()
{
    // Ended as the destructor ends it; the end is announced as any other.
    if (isRunning())
        m_batch->process().kill();
}

bool ConversionRunner::isRunning() const
{
    return m_batch && !m_ended;
}

void ConversionRunner::batchEnded()
{
    m_ended = true;
    m_exitCode = m_batch->exitCode();
    if (m_exitCode != 0)
        m_reason = m_batch->lastLine();
    // Nobody needs to confirm first: the converter has let go of the image.
    restore();
    m_lock.reset();
    emit finished();
}

std::optional<Notice> ConversionRunner::restore()
{
    if (!m_renamed)
        return m_restoreProblem;
    if (m_host.renameFile(m_paths.tempIsoPath, m_inputPath)) {
        m_renamed = false;
        m_restoreProblem.reset();
        // A record left behind is dropped at the next start, the name being back.
        static_cast<void>(m_journal.remove(journalEntry()));
        return std::nullopt;
    }
    m_restoreProblem = warning(QStringLiteral("Error: The image could not get its name back. It "
                                              "is now %1; rename it to %2.")
                                   .arg(m_paths.tempIsoPath, m_inputPath),
                               QStringLiteral("Rename Failed"));
    return m_restoreProblem;
}

RenameJournal::Entry ConversionRunner::journalEntry() const
{
    return {absolute(m_paths.tempIsoPath), absolute(m_inputPath),
            absolute(joinPath(m_batchFolder, LockName))};
}

void ConversionRunner::restoreInterrupted(Host& host, const QString& journalPath)
{
    RenameJournal journal(journalPath);
    const Result<QList<RenameJournal::Entry>> entries = journal.entries();
    if (!entries) {
        host.ShowNotice(QStringLiteral("Error: The record of images renamed for a conversion, "
                                       "%1, cannot be read: %2")
                            .arg(journalPath, entries.reason()),
                        NoticeWarning, QStringLiteral("Rename Failed"));
        return;
    }
    const QStringList lockFolders{host.programFolder(), QFileInfo(journalPath).absolutePath()};
    // The journal is a file anyone may have written: only a record of the
    // kind this program makes may rename or remove anything.
    QList<RenameJournal::Entry> own;
    QList<RenameJournal::Entry> dropped;
    for (const RenameJournal::Entry& entry : *entries)
        (isOwnRecord(entry, lockFolders) ? own : dropped).append(entry);
    // Dropped records that cannot be cleared now are met, and told of, at the next start.
    if (!dropped.isEmpty())
        static_cast<void>(journal.remove(dropped));
    for (const RenameJournal::Entry& entry : own) {
        // A conversion still running in another window keeps its image.
        auto lock = conversionLock(entry.lockPath);
        if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError)
            continue;
        const bool temporaryThere = pathTaken(entry.temporaryPath);
        const bool ownThere = pathTaken(entry.ownPath);
        if (temporaryThere && !ownThere &&
            RenameJournal::renameBack(entry.temporaryPath, entry.ownPath)) {
            // Left behind, the record is settled silently at the next start: the name is back.
            static_cast<void>(journal.remove(entry));
        } else if (temporaryThere) {
            // The record stays, so the user hears of it again until it is settled.
            host.ShowNotice(QStringLiteral("Error: A conversion was interrupted and the image "
                                           "could not get its name back. It is now %1; rename "
                                           "it to %2.")
                                .arg(entry.temporaryPath, entry.ownPath),
                            NoticeWarning, QStringLiteral("Rename Failed"));
        } else {
            if (!ownThere) {
                host.ShowNotice(QStringLiteral("Error: A conversion was interrupted while the "
                                               "image %1 was named %2, and neither is there "
                                               "now.")
                                    .arg(entry.ownPath, entry.temporaryPath),
                                NoticeWarning, QStringLiteral("Rename Failed"));
            }
            // Told of once; a record that cannot be cleared is told of again.
            static_cast<void>(journal.remove(entry));
        }
    }
    if (!dropped.isEmpty()) {
        const bool single = dropped.size() == 1;
        host.ShowNotice(
            QStringLiteral(
                "Error: The record of images renamed for a conversion, %1, held %2 "
                "not written by a conversion of this program. %3 dropped; no file was renamed or "
                "removed for %4.")
                .arg(journalPath,
                     single ? QStringLiteral("an entry")
                            : QStringLiteral("%1 entries").arg(dropped.size()),
                     single ? QStringLiteral("It was") : QStringLiteral("They were"),
                     single ? QStringLiteral("it") : QStringLiteral("them")),
            NoticeWarning, QStringLiteral("Rename Failed"));
    }
}
