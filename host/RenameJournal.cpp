/*
 * Keeps the journal as a JSON array of objects with temporary, own and lock paths. add and remove
 * both go through update, which makes the folder, takes a lock file beside the journal, rereads
 * the current entries, applies the change and writes the whole list back through QSaveFile.
 * entries reads without taking the lock.
 */
#include "host/RenameJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <utility>

namespace {

const QString Temporary = QStringLiteral("temporary");
const QString Own = QStringLiteral("own");
const QString Lock = QStringLiteral("lock");

QList<RenameJournal::Entry> parse(const QByteArray& bytes, QString* failure)
{
    QList<RenameJournal::Entry> result;
    // A blank or whitespace-only file is an empty journal, not a failure.
    if (bytes.trimmed().isEmpty())
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        if (failure)
            *failure = QStringLiteral("not a journal: %1").arg(error.errorString());
        return result;
    }
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        RenameJournal::Entry entry{object.value(Temporary).toString(), object.value(Own).toString(),
                                   object.value(Lock).toString()};
        // Objects lacking a temporary or own path are dropped; an empty lock path is kept.
        if (!entry.temporaryPath.isEmpty() && !entry.ownPath.isEmpty())
            result.append(entry);
    }
    return result;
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

QString RenameJournal::add(const Entry& entry)
{
    return update([&](QList<Entry>& entries) { entries.append(entry); });
}

QString RenameJournal::remove(const Entry& entry)
{
    // removeAll drops every equal entry, so one added twice goes at once.
    return update([&](QList<Entry>& entries) { entries.removeAll(entry); });
}

QList<RenameJournal::Entry> RenameJournal::entries(QString* failure) const
{
    QFile file(m_filePath);
    // No file yet means an empty journal with no failure.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (failure)
            *failure = file.errorString();
        return {};
    }
    return parse(file.readAll(), failure);
}

template <typename Change> QString RenameJournal::update(Change change)
{
    // The journal's folder may not exist on first use.
    if (!QDir().mkpath(QFileInfo(m_filePath).absolutePath()))
        return QStringLiteral("cannot make the folder of %1").arg(m_filePath);
    // Two windows must not each drop the other's entry.
    QLockFile lock(m_filePath + QStringLiteral(".lock"));
    // Waits up to 10000 ms (10 s) for another writer to let go.
    if (!lock.tryLock(10000))
        return QStringLiteral("%1 is locked by another program").arg(m_filePath);
    QString failure;
    // Reading under the lock keeps entries other windows added since; a journal that cannot be
    // read or parsed stops the update, so it is never rewritten with only this change.
    QList<Entry> list = entries(&failure);
    if (!failure.isEmpty())
        return failure;
    change(list);
    // QSaveFile renames a complete, flushed and synced copy into place.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = serialise(list);
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
