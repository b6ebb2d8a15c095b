#include "image_files.hpp"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <windows.h>

namespace iso2raw::detail {
namespace {

// ReadFile and WriteFile take 32-bit sizes; smaller calls also keep a network
// share from refusing them.
constexpr std::size_t kMaxCall = std::size_t{1} << 26;

[[noreturn]] void throwLastError()
{
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
}

} // namespace

struct InputFile::Handle
{
    HANDLE file = INVALID_HANDLE_VALUE;
};

InputFile::InputFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>())
{
    // Others may keep reading and writing the image, as with the C runtime's
    // files; the cache manager reads further ahead for a sequential scan.
    m_handle->file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (m_handle->file == INVALID_HANDLE_VALUE) {
        throwLastError();
    }
}

InputFile::~InputFile()
{
    CloseHandle(m_handle->file);
}

std::size_t InputFile::read(std::uint8_t* to, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        DWORD got = 0;
        const auto wanted = static_cast<DWORD>(std::min(size - done, kMaxCall));
        if (!ReadFile(m_handle->file, to + done, wanted, &got, nullptr)) {
            if (GetLastError() == ERROR_HANDLE_EOF) {
                break;
            }
            throwLastError();
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

struct OutputFile::Handle
{
    HANDLE file = INVALID_HANDLE_VALUE;
};

OutputFile::OutputFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>())
{
    // CREATE_ALWAYS truncates a file and opens a device such as NUL as it is.
    m_handle->file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (m_handle->file == INVALID_HANDLE_VALUE) {
        throwLastError();
    }
}

OutputFile::~OutputFile()
{
    if (m_handle->file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_handle->file);
    }
}

void OutputFile::write(const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        DWORD put = 0;
        const auto wanted = static_cast<DWORD>(std::min(size - done, kMaxCall));
        if (!WriteFile(m_handle->file, data + done, wanted, &put, nullptr)) {
            throwLastError();
        }
        if (put == 0) {
            throw std::system_error(ERROR_DISK_FULL, std::system_category());
        }
        done += put;
    }
}

void OutputFile::close()
{
    if (m_handle->file == INVALID_HANDLE_VALUE) {
        return;
    }
    const HANDLE file = m_handle->file;
    m_handle->file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) {
        throwLastError();
    }
}

} // namespace iso2raw::detail
