/*
 * Opens with CreateFileW, sharing read, write and delete, keeps the handle only for a disk file
 * that is not a folder, then wraps it in a C runtime descriptor with _open_osfhandle; reads are
 * positioned ReadFile calls on the handle underneath that descriptor.
 */
#include "host/files/RegularFile.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace {

QString lastErrorText()
{
    return qt_error_string(static_cast<int>(GetLastError()));
}

} // namespace

RegularFile::RegularFile(const QString& path)
{
    // Pipes and devices open without waiting here; GetFileType tells them apart
    // from a file on a disk.
    const HANDLE handle = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        m_error = lastErrorText();
        return;
    }
    BY_HANDLE_FILE_INFORMATION status{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &status) ||
        (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        m_error = QStringLiteral("not a regular file");
        CloseHandle(handle);
        return;
    }
    // On success the descriptor owns the handle and _close closes both; on failure the handle is
    // still ours and is closed here.
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        m_error = lastErrorText();
        CloseHandle(handle);
        return;
    }
    m_descriptor = descriptor;
    // The size comes in two 32-bit halves: high 1 and low 0 give 4294967296 bytes.
    m_size = (static_cast<qint64>(status.nFileSizeHigh) << 32) | status.nFileSizeLow;
}

RegularFile::~RegularFile()
{
    // Closes the handle too.
    if (m_descriptor >= 0)
        _close(m_descriptor);
}

int RegularFile::duplicateDescriptor() const
{
    return _dup(m_descriptor);
}

qint64 RegularFile::readAt(qint64 offset, char* to, qint64 count) const
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(m_descriptor));
    // A positioned read moves the handle's file pointer: put it back, since a
    // library may be reading through the same descriptor.
    LARGE_INTEGER zero{};
    LARGE_INTEGER kept{};
    if (!SetFilePointerEx(handle, zero, &kept, FILE_CURRENT))
        return -1;
    qint64 done = 0;
    bool failed = false;
    while (done < count) {
        OVERLAPPED place{};
        const qint64 at = offset + done;
        // The offset is split the same way: 5 GiB, 0x140000000, gives Offset 0x40000000 and
        // OffsetHigh 1.
        place.Offset = static_cast<DWORD>(at & 0xffffffff);
        place.OffsetHigh = static_cast<DWORD>(at >> 32);
        // Each call asks for at most 1 GiB, since ReadFile's count is a DWORD.
        const DWORD wanted = static_cast<DWORD>(qMin<qint64>(count - done, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(handle, to + done, wanted, &got, &place)) {
            // Reading at or past the end reports ERROR_HANDLE_EOF, which ends the loop with the
            // bytes read so far rather than a failure.
            failed = GetLastError() != ERROR_HANDLE_EOF;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    SetFilePointerEx(handle, kept, nullptr, FILE_BEGIN);
    return failed ? -1 : done;
}
