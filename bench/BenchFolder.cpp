#include "bench/BenchFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

void touch(const QString& path, qint64 length = 0)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && length > 0)
        file.resize(length);
}

} // namespace

QString bigFolder()
{
    static QTemporaryDir dir;
    static const bool filled = [] {
        for (int i = 0; i < 100000; ++i)
            touch(dir.filePath(QStringLiteral("file%1.dat").arg(i, 6, 10, QLatin1Char('0'))));
        for (int i = 0; i < 98; ++i)
            touch(dir.filePath(QStringLiteral("Track%1.%2")
                                   .arg(i + 2, 2, 10, QLatin1Char('0'))
                                   .arg(i % 2 ? QStringLiteral("mp3") : QStringLiteral("wav"))));
        touch(dir.filePath(QStringLiteral("game.iso")), 2048 * 1000);
        return true;
    }();
    Q_UNUSED(filled);
    return QDir::toNativeSeparators(dir.path());
}

void BareIteration(benchmark::State& state)
{
    const std::filesystem::path folder(QFile::encodeName(bigFolder()).toStdString());
    for (auto _ : state) {
        std::size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.path().native().empty())
                ++entries;
        }
        benchmark::DoNotOptimize(entries);
    }
}
