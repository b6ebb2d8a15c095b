/*
 * Copies a byte range of one file into a new file. The range is checked against the source's size
 * and the target is opened as new only. copyRangeInSystem then clones or kernel-copies the range,
 * and streamRange reads and writes it when the system offers nothing. Both paths record their
 * method and any cancel in the same FileCopy. Afterwards a failure or cancel removes the target,
 * and a cancel is returned as that FileCopy, not as a failure.
 */
#include "host/files/FileRangeCopy.h"

#include "host/files/FileRangeCopySystem.h"

#include <QFile>
#include <algorithm>
#include <vector>

namespace {

Result<void> streamRange(QFile& in, qint64 offset, qint64 bytes, QFile& out,
                         const FileCopyProgress& progress, FileCopy& copy)
{
    copy.method = FileCopyMethod::Streamed;
    if (!in.seek(offset))
        return Failure{in.errorString()};
    std::vector<char> buffer(4 * 1024 * 1024);
    qint64 done = 0;
    while (done < bytes) {
        if (progress && !progress(done, bytes)) {
            copy.cancelled = true;
            return {};
        }
        // Reads never run past the range: with the 4 MiB buffer and bytes of 5 MiB, the second
        // read asks for 1 MiB.
        const qint64 want = std::min<qint64>(static_cast<qint64>(buffer.size()), bytes - done);
        const qint64 got = in.read(buffer.data(), want);
        if (got <= 0)
            return Failure{got == 0 ? QStringLiteral("the file ended early") : in.errorString()};
        if (out.write(buffer.data(), got) != got)
            return Failure{out.errorString()};
        done += got;
    }
    if (!out.flush())
        return Failure{out.errorString()};
    return {};
}

} // namespace

Result<FileCopy> copyFileRange(const QString& from, qint64 offset, qint64 bytes, const QString& to,
                               const FileCopyProgress& progress)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Failure{in.errorString(), Failure::NotFound};
    const qint64 sourceBytes = in.size();
    // Written without offset + bytes, which could overflow. A 10-byte source allows offset 10 with
    // bytes 0 but refuses offset 4 with bytes 7.
    if (offset < 0 || bytes < 0 || offset > sourceBytes || bytes > sourceBytes - offset)
        return Failure{QStringLiteral("%1 holds no bytes from %2 to %3")
                           .arg(from)
                           .arg(offset)
                           .arg(offset + bytes),
                       Failure::Refused};
    QFile out(to);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Failure{out.errorString(), out.exists() ? Failure::Exists : Failure::Other};

    FileCopy copy;
    Result<void> done;
    const std::optional<Result<void>> inSystem =
        copyRangeInSystem(in.handle(), offset, bytes, sourceBytes, out.handle(), progress, copy);
    // copyRangeInSystem gives nothing when the system cannot copy here; the bytes are then
    // streamed.
    const bool streamed = !inSystem;
    if (inSystem)
        done = *inSystem;
    if (streamed)
        done = streamRange(in, offset, bytes, out, progress, copy);
    if (done && !copy.cancelled && progress)
        progress(bytes, bytes);
    out.close();
    // close flushes what is still buffered, so the output's error is checked after it, not before.
    if (done && !copy.cancelled && out.error() == QFileDevice::NoError)
        return copy;
    const QString why = done ? out.errorString() : done.reason();
    out.remove();
    if (copy.cancelled)
        return copy;
    return Failure{why};
}
