/*
 * Creates a hard link through CreateHardLinkW and sorts the Windows error code into the same
 * Failure kinds as the POSIX version, anything unlisted being Other.
 */
#include "host/files/HardLink.h"

#include <QDir>
#include <windows.h>

Result<void> linkFile(const QString& from, const QString& to)
{
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    // CreateHardLinkW takes the new name first and the existing file second, the reverse of
    // linkFile's argument order.
    if (CreateHardLinkW(target.c_str(), source.c_str(), nullptr))
        return {};
    const DWORD error = GetLastError();
    const QString why = qt_error_string(static_cast<int>(error));
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return Failure{why, Failure::Exists};
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Failure{why, Failure::NotFound};
    case ERROR_DISK_FULL:
        return Failure{why, Failure::NoSpace};
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_TOO_MANY_LINKS:
        return Failure{why, Failure::Refused};
    default:
        return Failure{why, Failure::Other};
    }
}
