// The window program's start beside a bare Qt Widgets window of the same size
// (bench/BareWindow.cpp): time from starting the process to the window's
// first show, and the process's peak resident memory, each with its ratio to
// the bare window's. Both run offscreen, one after the other in every
// iteration, so that the load of a shared machine falls on both alike.
// Started in a small folder, a folder of 100,000 files and, with
// PELLIDOR_BENCH_MILLION set, a folder of 1,000,000 files.

#include "bench/BenchFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Run
{
    double shownMs = 0; // from the spawn to the first show
    double peakMb = 0;  // peak resident set
    bool ok = false;
};

// Runs `program` in `folder` and reads the "shown <ns>" line it prints.
Run runOnce(const char* program, const QString& folder)
{
    Run run;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const QByteArray where = QFile::encodeName(folder);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(where.constData()), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        return run;
    }
    std::string said;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        said.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);

    long long shown = 0;
    if (std::sscanf(said.c_str(), "shown %lld", &shown) != 1)
        return run;
    const auto begun =
        std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    run.shownMs = static_cast<double>(shown - begun) / 1e6;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

QString smallFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        for (const char* name : {"game.iso", "Track02.wav", "Track03.mp3"})
            QFile(dir.filePath(QString::fromLatin1(name))).open(QIODevice::WriteOnly);
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

QString millionFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const QByteArray base = QFile::encodeName(dir.path());
        char name[64];
        for (int i = 0; i < 1000000; ++i) {
            std::snprintf(name, sizeof name, "/f%07d.dat", i);
            QFile(QString::fromLocal8Bit(base + name)).open(QIODevice::WriteOnly);
        }
        return true;
    }();
    Q_UNUSED(made);
    return dir.path();
}

void StartupBesideBare(benchmark::State& state)
{
    QString folder;
    switch (state.range(0)) {
    case 0:
        folder = smallFolder();
        break;
    case 1:
        folder = bigFolder();
        break;
    default:
        if (qEnvironmentVariableIsEmpty("PELLIDOR_BENCH_MILLION")) {
            state.SkipWithError("set PELLIDOR_BENCH_MILLION=1 for the folder of 1,000,000 files");
            return;
        }
        folder = millionFolder();
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("PELLIDOR_REPORT_SHOWN", "1", 1);
    double bareMs = 0, windowMs = 0, bareMb = 0, windowMb = 0;
    for (auto _ : state) {
        const Run bare = runOnce(BARE_WINDOW, folder);
        const Run window = runOnce(PELLIDOR, folder);
        if (!bare.ok || !window.ok) {
            state.SkipWithError("a program did not report its first show");
            return;
        }
        state.SetIterationTime(window.shownMs / 1000.0);
        bareMs += bare.shownMs;
        windowMs += window.shownMs;
        bareMb = std::max(bareMb, bare.peakMb);
        windowMb = std::max(windowMb, window.peakMb);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bareMs / runs;
    state.counters["window_ms"] = windowMs / runs;
    state.counters["time_ratio"] = windowMs / bareMs;
    state.counters["bare_MB"] = bareMb;
    state.counters["window_MB"] = windowMb;
    state.counters["rss_ratio"] = windowMb / bareMb;
}
BENCHMARK(StartupBesideBare)
    ->ArgName("folder")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(15);

} // namespace

BENCHMARK_MAIN();
