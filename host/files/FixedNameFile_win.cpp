/*
 * Opens the fixed-name files on Windows through openRegular. It opens with
 * FILE_FLAG_OPEN_REPARSE_POINT so that a link is opened as itself. It refuses anything that is not
 * a disk file or that has directory or reparse attributes, then turns the handle into a C runtime
 * descriptor. The append and read functions hand that descriptor to a QFile that closes it.
 * Reading maps a missing file or path to an empty result and refuses one larger than the limit.
 */
#include "host/files/FixedNameFile.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

// A descriptor of the regular file at `path` itself (a link is opened as the
// link, then refused); -1 with `why` (and `missing` where nothing is there).
int openRegular(const QString& path, DWORD access, DWORD disposition, int mode, QString& why,
                bool* missing = nullptr)
{
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), access,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (missing)
            *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        why = qt_error_string(static_cast<int>(error));
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION status{};
    // GetFileType rejects pipes and character devices. The attribute test rejects folders and any
    // reparse point.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &status) ||
        (status.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            0) {
        // status is zero-initialised, so when its attributes were never read the reason given is
        // that it is not a regular file.
        why = (status.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                  ? QStringLiteral("it is a symbolic link, which is never followed there")
                  : QStringLiteral("it is not a regular file");
        CloseHandle(handle);
        return -1;
    }
    // On success the descriptor owns the handle, which is closed through _close from then on. On
    // failure the handle is still held here and is closed directly.
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), mode | _O_BINARY);
    if (descriptor < 0) {
        why = qt_error_string(static_cast<int>(GetLastError()));
        CloseHandle(handle);
    }
    return descriptor;
}

} // namespace

Result<void> openFixedNameToAppend(QFile& file, const QString& path)
{
    QString why;
    // OPEN_ALWAYS creates the file where it is absent. FILE_APPEND_DATA without general write
    // access lets writes only add to the end.
    const int descriptor = openRegular(path, FILE_APPEND_DATA, OPEN_ALWAYS, _O_APPEND, why);
    if (descriptor < 0)
        return Failure{why};
    if (!file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append,
                   QFileDevice::AutoCloseHandle)) {
        _close(descriptor);
        return Failure{file.errorString()};
    }
    return {};
}

Result<QByteArray> readFixedNameFile(const QString& path, qint64 most)
{
    QString why;
    bool missing = false;
    const int descriptor = openRegular(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, why, &missing);
    if (descriptor < 0) {
        if (missing)
            return QByteArray();
        return Failure{why};
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        _close(descriptor);
        return Failure{file.errorString()};
    }
    if (file.size() > most)
        return Failure{QStringLiteral("it is longer than any such file")};
    return file.readAll();
}
