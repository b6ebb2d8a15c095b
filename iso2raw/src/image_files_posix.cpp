/*
 * Implements InputFile and OutputFile on POSIX over raw file descriptors, each object owning the
 * one its constructor opens. read and write loop over the system calls until the whole request is
 * met. They retry on EINTR, cap each call at kMaxCall bytes, and throw std::system_error built
 * from errno on any other failure. OutputFile::close marks the descriptor closed before closing
 * it, so the destructor and a second close then do nothing.
 */
#include "image_files.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace iso2raw::detail {
namespace {

[[noreturn]] void throwLastError()
{
    // errno is read only here, so this must run straight after the failing call, before anything
    // else can change errno.
    throw std::system_error(errno, std::generic_category());
}

// Larger single calls than this some systems refuse or cut short.
constexpr std::size_t kMaxCall = std::size_t{1} << 30;

} // namespace

struct InputFile::Handle
{
    int fd = -1;
};

InputFile::InputFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>())
{
    m_handle->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_handle->fd < 0) {
        throwLastError();
    }
#ifdef POSIX_FADV_SEQUENTIAL
    // A larger read-ahead: the next block is in memory before it is asked for.
    ::posix_fadvise(m_handle->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

InputFile::~InputFile()
{
    ::close(m_handle->fd);
}

std::size_t InputFile::read(std::uint8_t* to, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(m_handle->fd, to + done, std::min(size - done, kMaxCall));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwLastError();
        }
        // Zero bytes means end of file, so the shorter count is returned: asking 2048 with 1000
        // left gives 1000.
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

struct OutputFile::Handle
{
    int fd = -1;
};

OutputFile::OutputFile(const std::filesystem::path& path) : m_handle(std::make_unique<Handle>())
{
    m_handle->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_handle->fd < 0) {
        throwLastError();
    }
}

OutputFile::~OutputFile()
{
    if (m_handle->fd >= 0) {
        ::close(m_handle->fd);
    }
}

void OutputFile::write(const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(m_handle->fd, data + done, std::min(size - done, kMaxCall));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwLastError();
        }
        // A write that takes no bytes would loop forever; it is reported as a full disk instead.
        if (put == 0) {
            throw std::system_error(ENOSPC, std::generic_category());
        }
        done += static_cast<std::size_t>(put);
    }
}

void OutputFile::close()
{
    if (m_handle->fd < 0) {
        return;
    }
    const int fd = m_handle->fd;
    // Cleared before closing, so that even when close throws, the destructor never closes the same
    // descriptor number a second time.
    m_handle->fd = -1;
    // Linux closes the descriptor even when close() fails, EINTR included.
    if (::close(fd) != 0 && errno != EINTR) {
        throwLastError();
    }
}

} // namespace iso2raw::detail
