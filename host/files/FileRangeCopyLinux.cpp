// A range copied inside Linux: a clone of the range where the file system
// shares blocks, else copy_file_range.
#include "host/files/FileRangeCopySystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large steps keep the kernel copy fast; small enough that a cancel is felt
// within a fraction of a second.
constexpr qint64 Step = 32 * 1024 * 1024;

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A clone shares whole blocks: the range must start and end on them (or
// end at the source's end).
bool cloneRange(int in, qint64 offset, qint64 bytes, qint64 sourceBytes, int out)
{
    struct stat status
    {
    };
    if (::fstat(out, &status) != 0 || status.st_blksize <= 0)
        return false;
    const qint64 block = status.st_blksize;
    if (offset % block != 0 || (bytes % block != 0 && offset + bytes != sourceBytes))
        return false;
    file_clone_range range{};
    range.src_fd = in;
    range.src_offset = static_cast<__u64>(offset);
    range.src_length = static_cast<__u64>(bytes);
    range.dest_offset = 0;
    return ::ioctl(out, FICLONERANGE, &range) == 0;
}

Result<void> kernelRange(int in, qint64 offset, qint64 bytes, int out,
                         const FileCopyProgress& progress, FileCopy& copy, bool& unsupported)
{
    copy.method = FileCopyMethod::KernelCopy;
    loff_t from = offset;
    qint64 done = 0;
    while (done < bytes) {
        if (progress && !progress(done, bytes)) {
            copy.cancelled = true;
            return {};
        }
        const ssize_t moved = ::copy_file_range(
            in, &from, out, nullptr, static_cast<size_t>(std::min(Step, bytes - done)), 0);
        if (moved > 0) {
            done += moved;
            continue;
        }
        if (moved == 0)
            return Failure{QStringLiteral("the file ended early (it changed while being copied)")};
        if (errno == EINTR)
            continue;
        // Across file systems on older kernels, or where the call is missing.
        if (done == 0 &&
            (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
            unsupported = true;
            return {};
        }
        return Failure{lastError(), errno == ENOSPC ? Failure::NoSpace : Failure::Other};
    }
    return {};
}

} // namespace

std::optional<Result<void>> copyRangeInSystem(int in, qint64 offset, qint64 bytes,
                                              qint64 sourceBytes, int out,
                                              const FileCopyProgress& progress, FileCopy& copy)
{
    if (cloneRange(in, offset, bytes, sourceBytes, out)) {
        copy.method = FileCopyMethod::Clone;
        return Result<void>();
    }
    bool unsupported = false;
    Result<void> done = kernelRange(in, offset, bytes, out, progress, copy, unsupported);
    if (unsupported)
        return std::nullopt;
    return done;
}
