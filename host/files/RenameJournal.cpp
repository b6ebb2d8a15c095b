/*
 * Keeps a JSON array of records, each a temporary, own and lock path. add and both removes go
 * through update, which makes the journal's folder, holds a lock file beside it, rereads the list
 * through entries(), applies the change and writes the whole list back atomically. Reading opens
 * the file as a RegularFile and refuses anything over 4 MiB.
 */
#include "host/files/RenameJournal.h"

#include "host/files/AtomicWrite.h"
#include "host/files/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSet>
#include <QStandardPaths>
#include <utility>

namespace {

const QString Temporary = QStringLiteral("temporary");
const QString Own = QStringLiteral("own");
const QString Lock = QStringLiteral("lock");

// Far more than any number of conversions leaves; a larger file is not ours.
constexpr qint64 LargestJournal = 4 * 1024 * 1024;

Result<QList<RenameJournal::Entry>> parse(const QByteArray& bytes)
{
    QList<RenameJournal::Entry> result;
    // An empty or whitespace-only file is an empty journal, not a parse error.
    if (bytes.trimmed().isEmpty())
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return Failure{QStringLiteral("not a journal: %1").arg(error.errorString())};
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        RenameJournal::Entry entry{object.value(Temporary).toString(), object.value(Own).toString(),
                                   object.value(Lock).toString()};
        // Records lacking a temporary or own path, including values that are not objects, are
        // dropped, so the next update writes them away.
        if (!entry.temporaryPath.isEmpty() && !entry.ownPath.isEmpty())
            result.append(entry);
    }
    return result;
}

QString key(const RenameJournal::Entry& entry)
{
    // Fields are joined with NUL characters so the split points stay distinct: a and bc never
    // share a key with ab and c.
    return entry.temporaryPath + QChar(0) + entry.ownPath + QChar(0) + entry.lockPath;
}

QByteArray serialise(const QList<RenameJournal::Entry>& entries)
{
    QJsonArray array;
    for (const RenameJournal::Entry& entry : entries) {
        array.append(QJsonObject{
            {Temporary, entry.temporaryPath}, {Own, entry.ownPath}, {Lock, entry.lockPath}});
    }
    return QJsonDocument(array).toJson();
}

} // namespace

RenameJournal::RenameJournal(QString filePath) : m_filePath(std::move(filePath)) {}

QString RenameJournal::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("renamed-images.json"));
}

Result<void> RenameJournal::add(const Entry& entry)
{
    return update([&](QList<Entry>& entries) { entries.append(entry); });
}

Result<void> RenameJournal::remove(const Entry& entry)
{
    return update([&](QList<Entry>& entries) { entries.removeAll(entry); });
}

Result<void> RenameJournal::remove(const QList<Entry>& gone)
{
    // A journal someone else wrote may hold many records: one pass, one write.
    QSet<QString> keys;
    for (const Entry& entry : gone)
        keys.insert(key(entry));
    return update([&](QList<Entry>& entries) {
        entries.removeIf([&](const Entry& entry) { return keys.contains(key(entry)); });
    });
}

Result<QList<RenameJournal::Entry>> RenameJournal::entries() const
{
    const QFileInfo info(m_filePath);
    // exists() is false for a dangling link; isSymLink() sends that case on to the open, which
    // then reports the failure instead of an empty journal.
    if (!info.exists() && !info.isSymLink())
        return QList<Entry>{};
    // Opened as every file the program reads: a FIFO or device in the
    // journal's place is refused at once instead of holding the window up.
    const RegularFile file(m_filePath);
    if (!file.isOpen())
        return Failure{file.errorString()};
    if (file.size() > LargestJournal)
        return Failure{QStringLiteral("%1 bytes, far more than a journal holds").arg(file.size())};
    QByteArray bytes(file.size(), Qt::Uninitialized);
    const qint64 got = file.readAt(0, bytes.data(), bytes.size());
    if (got < 0)
        return Failure{QStringLiteral("it cannot be read")};
    // The file may have shrunk since it was measured, so only the bytes actually read are parsed.
    bytes.truncate(got);
    return parse(bytes);
}

template <typename Change> Result<void> RenameJournal::update(Change change)
{
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return Failure{QStringLiteral("cannot make the folder of %1").arg(m_filePath)};
    // Two windows must not each drop the other's entry.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    // Waits up to 10000 ms for the lock before giving up.
    if (!lock.tryLock(10000))
        return Failure{QStringLiteral("%1 is locked by another program").arg(m_filePath)};
    // Read under the lock, so changes from another window are kept; if the read fails nothing is
    // written, leaving an unparsable journal as it was.
    Result<QList<Entry>> list = entries();
    if (!list)
        return Failure{list.reason()};
    change(*list);
    return writeFileAtomically(m_filePath, serialise(*list));
}
