/*
 * Windows atomic save. It follows a link whose target exists, refuses a folder or a read-only
 * file, and creates a hidden temporary file beside the target with CREATE_NEW. It then writes in
 * chunks, flushes, closes, and moves the temporary file over the target with
 * MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH. A single Win32 error code holds the first
 * failure; each later step is skipped once it is set, except the close, and on failure the
 * temporary file is deleted.
 */
#include "host/files/AtomicWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <windows.h>

namespace {

QString reasonOf(DWORD error, const QString& path)
{
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
        return noSpaceLeft(path);
    return qt_error_string(static_cast<int>(error));
}

// Points into the QString's own UTF-16 buffer, so it is valid only while that string lives
// unchanged; callers pass it straight into each call.
LPCWSTR wide(const QString& path)
{
    return reinterpret_cast<LPCWSTR>(path.utf16());
}

} // namespace

QString noSpaceLeft(const QString& path)
{
    return QStringLiteral("no space left on the drive of %1").arg(QDir::toNativeSeparators(path));
}

Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes, LinkAtPath link)
{
    QString target = QDir::toNativeSeparators(path);
    const QFileInfo info(target);
    // A link whose target does not exist stays as the path, so the move replaces the link itself.
    if (link == LinkAtPath::Follow && info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = QDir::toNativeSeparators(info.canonicalFilePath());
    const DWORD attributes = GetFileAttributesW(wide(target));
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Failure{QStringLiteral("it is a folder")};
    // A read-only file is refused before anything is written.
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return Failure{qt_error_string(ERROR_ACCESS_DENIED)};

    // A hidden name beside the target, on the same drive, so the move is atomic.
    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    QString temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = QStringLiteral("%1\\.%2.%3.tmp")
                        .arg(folder, QFileInfo(target).fileName())
                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        // Share mode 0 keeps others from opening the temporary file while it is written. A clash
        // gives ERROR_FILE_EXISTS, which leads to another attempt with a new name.
        handle = CreateFileW(wide(temporary), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return Failure{reasonOf(GetLastError(), target)};
    }
    if (handle == INVALID_HANDLE_VALUE)
        return Failure{qt_error_string(ERROR_FILE_EXISTS)};

    DWORD error = ERROR_SUCCESS;
    qsizetype done = 0;
    while (error == ERROR_SUCCESS && done < bytes.size()) {
        // Each chunk is at most 1 GiB (1 << 30), so its length fits a DWORD; for example, 3.5 GiB
        // takes four calls. A call that writes zero bytes is reported as a full disk.
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(bytes.size() - done, 1 << 30));
        DWORD wrote = 0;
        if (!WriteFile(handle, bytes.constData() + done, chunk, &wrote, nullptr))
            error = GetLastError();
        else if (wrote == 0)
            error = ERROR_DISK_FULL;
        done += wrote;
    }
    if (error == ERROR_SUCCESS && !FlushFileBuffers(handle))
        error = GetLastError();
    // The handle is closed on every path, before the temporary file is moved or deleted.
    if (!CloseHandle(handle) && error == ERROR_SUCCESS)
        error = GetLastError();
    // WRITE_THROUGH makes the call return only once the move has reached the drive.
    if (error == ERROR_SUCCESS && !MoveFileExW(wide(temporary), wide(target),
                                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = GetLastError();
    if (error != ERROR_SUCCESS) {
        DeleteFileW(wide(temporary));
        return Failure{reasonOf(error, target)};
    }
    return {};
}
