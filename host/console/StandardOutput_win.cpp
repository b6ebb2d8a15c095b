/*
 * Windows handling of the standard streams: binary mode for stdout, a test for whether a stream is
 * a console window, and a wide-character write to that console. GetConsoleMode succeeds only on a
 * console handle, which is how a console is told apart from a file or a pipe.
 */
#include "host/console/StandardOutput.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

void useBinaryStandardOutput()
{
    // A text-mode stdout would double the CR of a CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
}

namespace {

HANDLE handleOf(StandardStream stream)
{
    return GetStdHandle(stream == StandardStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

} // namespace

bool isConsoleWindow(StandardStream stream)
{
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool writeConsoleWindow(StandardStream stream, const QString& text)
{
    // Whatever the C library still holds comes first.
    std::fflush(stream == StandardStream::Output ? stdout : stderr);
    const HANDLE handle = handleOf(stream);
    const auto* data = reinterpret_cast<const wchar_t*>(text.utf16());
    // The count is in UTF-16 code units, which is the unit WriteConsoleW takes.
    auto left = static_cast<DWORD>(text.size());
    while (left > 0) {
        DWORD written = 0;
        // Partial writes continue from where they stopped; a write of zero characters returns
        // false rather than looping forever.
        if (!WriteConsoleW(handle, data, left, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}
