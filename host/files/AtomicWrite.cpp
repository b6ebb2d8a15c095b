/*
 * Writes the file through QSaveFile, which replaces the target only when commit succeeds. Any
 * failure returns that file's error string, and a short write cancels the save first.
 */
#include "host/files/AtomicWrite.h"

#include <QSaveFile>

Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{file.errorString()};
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Failure{reason};
    }
    if (!file.commit())
        return Failure{file.errorString()};
    return {};
}
