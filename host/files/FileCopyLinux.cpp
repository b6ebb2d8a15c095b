/*
 * Copies a file's bytes into a new file on Linux. First a FICLONE ioctl asks the file system to
 * share blocks. Failing that, copyBytes uses copy_file_range in steps of up to 32 MiB, and falls
 * back to reading and writing 1 MiB at a time if the kernel refuses that call on the first step.
 * The progress callback runs before each step and can cancel. copyFileContents then closes the
 * output and unlinks it after a failure or a cancel, while Descriptor closes any file still open
 * on every return.
 */
#include "host/files/FileCopy.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Marks the descriptor as released before closing, so the destructor does not close it again,
    // and reports whether the close succeeded.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// Large steps keep the kernel copy fast; small enough that a cancel is felt
// within a fraction of a second.
constexpr qint64 Step = 32 * 1024 * 1024;

// Copies with copy_file_range where the kernel offers it, else by reading and
// writing. `copy` tells which one did the work, or that the progress said stop.
Result<void> copyBytes(int in, int out, qint64 total, const FileCopyProgress& progress,
                       FileCopy& copy)
{
    qint64 done = 0;
    bool kernel = true;
    std::vector<char> buffer;
    copy.method = FileCopyMethod::KernelCopy;
    while (done < total) {
        // A cancel returns success with cancelled set; copyFileContents then removes the partial
        // file.
        if (progress && !progress(done, total)) {
            copy.cancelled = true;
            return {};
        }
        const qint64 want = std::min(Step, total - done);
        if (kernel) {
            const ssize_t moved =
                ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(want), 0);
            if (moved > 0) {
                done += moved;
                continue;
            }
            // Zero bytes before reaching total means the source is now shorter than fstat
            // reported.
            if (moved == 0) {
                return Failure{
                    QStringLiteral("the file ended early (it changed while being copied)")};
            }
            // Across file systems on older kernels, or where the call is missing.
            if (done != 0 ||
                (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL))
                return Failure{lastError()};
            // Only an error on the very first step that says the call is not available here
            // switches to reading and writing; any other error, or one after bytes have moved,
            // fails the copy.
            kernel = false;
            copy.method = FileCopyMethod::Streamed;
            buffer.resize(1024 * 1024);
        }
        // Each pass reads at most 1 MiB, so a 32 MiB streamed file takes 32 passes, each with its
        // own progress check.
        const ssize_t got =
            ::read(in, buffer.data(), static_cast<size_t>(std::min<qint64>(want, 1024 * 1024)));
        if (got <= 0)
            return Failure{got == 0 ? QStringLiteral("the file ended early") : lastError()};
        // Short writes resume at the first unwritten byte, and EINTR retries the same write.
        for (ssize_t written = 0; written < got;) {
            const ssize_t put =
                ::write(out, buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return Failure{lastError()};
            }
            written += put;
        }
        done += got;
    }
    // A last call reports completion; its return value is not used, since every byte is already
    // copied.
    if (progress)
        progress(total, total);
    return {};
}

} // namespace

Result<FileCopy> copyFileContents(const QString& from, const QString& to,
                                  const FileCopyProgress& progress)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    Descriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    struct stat status
    {
    };
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0)
        return Failure{lastError()};
    // O_EXCL makes the open fail when `to` already exists, so no existing file is overwritten.
    Descriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0)
        return Failure{lastError()};

    FileCopy copy;
    Result<void> done;
    // A clone copies everything in one call, so the progress callback is told the full size at
    // once.
    if (::ioctl(out.get(), FICLONE, in.get()) == 0) {
        copy.method = FileCopyMethod::Clone;
        if (progress)
            progress(status.st_size, status.st_size);
    } else {
        done = copyBytes(in.get(), out.get(), status.st_size, progress, copy);
    }
    // The output is closed explicitly so that an error from close fails the copy.
    if (done && !copy.cancelled && !out.close())
        done = Failure{lastError()};
    // A cancelled copy is removed, but the function still returns its FileCopy with cancelled set.
    if (!done || copy.cancelled) {
        ::unlink(target.constData());
        if (!done)
            return Failure{done.reason()};
    }
    return copy;
}
