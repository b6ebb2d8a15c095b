#include "host/FileCopy.h"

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
// writing. `method` tells which one did the work.
bool copyBytes(int in, int out, qint64 total, const FileCopyProgress& progress,
               FileCopyMethod& method, bool& cancelled, QString& failure)
{
    qint64 done = 0;
    bool kernel = true;
    std::vector<char> buffer;
    method = FileCopyMethod::KernelCopy;
    while (done < total) {
        if (progress && !progress(done, total)) {
            cancelled = true;
            return false;
        }
        const qint64 want = std::min(Step, total - done);
        if (kernel) {
            const ssize_t moved =
                ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(want), 0);
            if (moved > 0) {
                done += moved;
                continue;
            }
            if (moved == 0) {
                failure = QStringLiteral("the file ended early (it changed while being copied)");
                return false;
            }
            // Across file systems on older kernels, or where the call is missing.
            if (done != 0 ||
                (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)) {
                failure = lastError();
                return false;
            }
            kernel = false;
            method = FileCopyMethod::Streamed;
            buffer.resize(1024 * 1024);
        }
        const ssize_t got =
            ::read(in, buffer.data(), static_cast<size_t>(std::min<qint64>(want, 1024 * 1024)));
        if (got <= 0) {
            failure = got == 0 ? QStringLiteral("the file ended early") : lastError();
            return false;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put =
                ::write(out, buffer.data() + written, static_cast<size_t>(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                failure = lastError();
                return false;
            }
            written += put;
        }
        done += got;
    }
    if (progress)
        progress(total, total);
    return true;
}

} // namespace

FileCopyResult copyFileContents(const QString& from, const QString& to,
                                const FileCopyProgress& progress)
{
    FileCopyResult result;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    Descriptor in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    struct stat status
    {
    };
    if (in.get() < 0 || ::fstat(in.get(), &status) != 0) {
        result.failure = lastError();
        return result;
    }
    Descriptor out(::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0) {
        result.failure = lastError();
        return result;
    }

    bool done = false;
    if (::ioctl(out.get(), FICLONE, in.get()) == 0) {
        result.method = FileCopyMethod::Clone;
        done = true;
        if (progress)
            progress(status.st_size, status.st_size);
    } else {
        done = copyBytes(in.get(), out.get(), status.st_size, progress, result.method,
                         result.cancelled, result.failure);
    }
    if (done && !out.close()) {
        result.failure = lastError();
        done = false;
    }
    if (!done) {
        ::unlink(target.constData());
        return result;
    }
    result.copied = true;
    return result;
}
