#include "host/files/FileIdentity.h"

#include <QDir>
#include <windows.h>

namespace {

// FILE_FLAG_BACKUP_SEMANTICS opens folders as well as files; no access is
// asked for beyond reading the attributes, so nothing is held against others.
std::optional<FileIdentity> openedIdentity(const QString& path, DWORD flags)
{
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE handle =
        CreateFileW(reinterpret_cast<LPCWSTR>(native.utf16()), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information) != 0;
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return FileIdentity{information.dwVolumeSerialNumber,
                        (static_cast<quint64>(information.nFileIndexHigh) << 32) |
                            information.nFileIndexLow};
}

} // namespace

std::optional<FileIdentity> fileIdentity(const QString& path)
{
    return openedIdentity(path, 0);
}

std::optional<FileIdentity> entryIdentity(const QString& path)
{
    // A volume mounted in a folder is a junction (IO_REPARSE_TAG_MOUNT_POINT):
    // followed, it gives the mounted volume's serial number. Any other reparse
    // point, a symbolic link above all, is the entry itself.
    const QString native = QDir::toNativeSeparators(path);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(native.utf16()), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FindClose(search);
    const bool junction = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                          found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
    if (junction) {
        if (const std::optional<FileIdentity> mounted = openedIdentity(path, 0))
            return mounted;
    }
    return openedIdentity(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

std::optional<QString> fileStamp(const QString& path)
{
    // The attributes come from the folder's record: no handle is opened.
    const QString native = QDir::toNativeSeparators(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(reinterpret_cast<LPCWSTR>(native.utf16()), GetFileExInfoStandard,
                              &data) ||
        (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return std::nullopt;
    const quint64 size = (static_cast<quint64>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const quint64 written = (static_cast<quint64>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                            data.ftLastWriteTime.dwLowDateTime;
    const quint64 created = (static_cast<quint64>(data.ftCreationTime.dwHighDateTime) << 32) |
                            data.ftCreationTime.dwLowDateTime;
    return QStringLiteral("%1 %2 %3").arg(size).arg(written).arg(created);
}
