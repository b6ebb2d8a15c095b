/*
 * Builds large temporary folders for listing benchmarks and gives a bare readdir count as the
 * floor they are compared with. bigFolder keeps one temporary directory per file count in a static
 * map, so repeated calls with a count reuse the same folder, which is removed when the program
 * exits. BareIteration times bareReaddir over the default folder.
 */
#include "bench/BenchFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <unistd.h>

namespace {

void touch(const QString& path, qint64 length = 0)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && length > 0)
        file.resize(length);
}

} // namespace

QString bigFolder(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    std::unique_ptr<QTemporaryDir>& dir = made[count];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        // Plain creat() calls: a million QFile opens would take longer than the runs.
        for (int i = 0; i < count; ++i) {
            // Names are zero-padded to seven digits (file0000042.dat), so they sort in creation
            // order.
            const QByteArray path = QFile::encodeName(
                dir->filePath(QStringLiteral("file%1.dat").arg(i, 7, 10, QLatin1Char('0'))));
            const int fd = ::creat(path.constData(), 0644);
            if (fd >= 0)
                ::close(fd);
        }
        // Files are named Track02 to Track99; even i gives .wav and odd i gives .mp3 (i = 0 is
        // Track02.wav, i = 1 is Track03.mp3).
        for (int i = 0; i < 98; ++i)
            touch(dir->filePath(QStringLiteral("Track%1.%2")
                                    .arg(i + 2, 2, 10, QLatin1Char('0'))
                                    .arg(i % 2 ? QStringLiteral("mp3") : QStringLiteral("wav"))));
        // A single image file of 2,048,000 bytes.
        touch(dir->filePath(QStringLiteral("game.iso")), 2048 * 1000);
    }
    return QDir::toNativeSeparators(dir->path());
}

std::size_t bareReaddir(const QString& folder)
{
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    std::size_t entries = 0;
    // readdir also returns "." and "..", so the default folder counts 100,000 + 98 + 1 + 2 =
    // 100,101 entries.
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != 0)
            ++entries;
    }
    closedir(dir);
    return entries;
}

void BareIteration(benchmark::State& state)
{
    const QString folder = bigFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareReaddir(folder));
}
