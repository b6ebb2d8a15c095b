/*
 * Copies one file's bytes into a new file through a 4 MiB buffer, asking the progress callback
 * before each chunk whether to go on. The result says copied, cancelled or why not. Once the
 * target is open, any outcome but a full, flushed copy removes it again, and success reports
 * progress a last time as total of total.
 */
#include "host/FileCopy.h"

#include <QFile>
#include <vector>

// Hosts without a clone or kernel copy the program can ask for: read and write.
FileCopyResult copyFileContents(const QString& from, const QString& to,
                                const FileCopyProgress& progress)
{
    FileCopyResult result;
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        result.failure = in.errorString();
        return result;
    }
    QFile out(to);
    // NewOnly makes the open fail when the target already exists, so an existing file is not
    // replaced.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        result.failure = out.errorString();
        return result;
    }
    const qint64 total = in.size();
    std::vector<char> buffer(4 * 1024 * 1024);
    qint64 done = 0;
    while (done < total) {
        if (progress && !progress(done, total)) {
            result.cancelled = true;
            break;
        }
        const qint64 got = in.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got <= 0) {
            result.failure = got == 0 ? QStringLiteral("the file ended early") : in.errorString();
            break;
        }
        if (out.write(buffer.data(), got) != got) {
            result.failure = out.errorString();
            break;
        }
        done += got;
    }
    if (done == total && !result.cancelled && result.failure.isEmpty() && out.flush()) {
        out.close();
        if (progress)
            progress(total, total);
        result.copied = true;
        return result;
    }
    // Reached with no reason when the flush failed, so the output's error explains it; a cancel
    // keeps an empty reason.
    if (result.failure.isEmpty() && !result.cancelled)
        result.failure = out.errorString();
    out.close();
    out.remove();
    return result;
}
