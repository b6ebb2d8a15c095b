/*
 * Copies a whole file into a new target by reading and writing 4 MiB blocks, asking the progress
 * callback before each block whether to go on. Any read, write or flush failure, or a cancel,
 * removes the partly written target. A cancel comes back as a FileCopy marked cancelled, not as a
 * failure.
 */
#include "host/files/FileCopy.h"

#include <QFile>
#include <vector>

// Hosts without a clone or kernel copy the program can ask for: read and write.
Result<FileCopy> copyFileContents(const QString& from, const QString& to,
                                  const FileCopyProgress& progress)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        return Failure{in.errorString()};
    QFile out(to);
    // NewOnly makes an existing target a failure rather than overwriting it.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return Failure{out.errorString()};
    const qint64 total = in.size();
    std::vector<char> buffer(4 * 1024 * 1024);
    qint64 done = 0;
    FileCopy copy;
    QString failure;
    while (done < total) {
        if (progress && !progress(done, total)) {
            copy.cancelled = true;
            break;
        }
        const qint64 got = in.read(buffer.data(), static_cast<qint64>(buffer.size()));
        // A read of zero before `total` is reached means the source shrank after its size was
        // taken.
        if (got <= 0) {
            failure = got == 0 ? QStringLiteral("the file ended early") : in.errorString();
            break;
        }
        if (out.write(buffer.data(), got) != got) {
            failure = out.errorString();
            break;
        }
        done += got;
    }
    if (done == total && !copy.cancelled && failure.isEmpty() && out.flush()) {
        out.close();
        if (progress)
            progress(total, total);
        return copy;
    }
    // With no read or write failure and no cancel, the reason is taken from the output file, as
    // after a failed flush.
    if (failure.isEmpty() && !copy.cancelled)
        failure = out.errorString();
    out.close();
    out.remove();
    if (copy.cancelled)
        return copy;
    return Failure{failure};
}
