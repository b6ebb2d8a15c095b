// The window program's start beside a bare Qt Widgets window of the same size
// with one menu (bench/BareWindow.cpp), the two started one after the other in
// every iteration, so that the load of a shared machine falls on both alike.
//
// MappedBesideBare is what a user waits for: the time from starting the
// process until its window is mapped, as another client of the X server sees
// it (this program, on a virtual X server of its own, Xvfb), the CPU time the
// process has used by then (which a loaded machine does not stretch as it
// does the wall-clock time) and its peak resident memory; medians of the
// pairs, with the ratios, the time the window program takes beyond the bare
// one, and the highest load average seen.
//
// StartupBesideBare runs both offscreen, timed from the spawn to the first
// show as the program reports it itself; started in a small folder, a folder
// of 100,000 files and, with PELLIDOR_BENCH_MILLION set, a folder of
// 1,000,000 files.

#include "bench/BenchFolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

long long monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A virtual X server of the bench's own (Xvfb), and a client of it that sees
// every top-level window mapped.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        int numberPipe[2];
        if (pipe(numberPipe) != 0)
            return;
        const std::string fd = std::to_string(numberPipe[1]);
        const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(), "-screen",  "0",
                              "1024x768x24", "-nolisten",  "tcp",      "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, numberPipe[0]);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed = posix_spawnp(&m_server, "Xvfb", &actions, nullptr,
                                        const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(numberPipe[1]);
        std::string number;
        char c = 0;
        while (failed == 0 && read(numberPipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(numberPipe[0]);
        if (failed != 0) {
            m_server = 0;
            return;
        }
        if (number.empty())
            return;
        m_name = ":" + number;
        m_connection = xcb_connect(m_name.c_str(), nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ready = true;
    }

    ~VirtualDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        if (m_server > 0) {
            kill(m_server, SIGTERM);
            waitpid(m_server, nullptr, 0);
        }
    }

    bool ready() const { return m_ready; }
    const std::string& name() const { return m_name; }

    // Forgets what was seen so far.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // The monotonic clock when the next top-level window (not a menu or a
    // tooltip) was mapped; -1 when none is within `timeoutMs`.
    long long waitForMap(int timeoutMs)
    {
        const long long deadline = monotonicNs() + timeoutMs * 1000000LL;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const long long now = monotonicNs();
                const bool mapped =
                    (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return now;
            }
            const long long left = deadline - monotonicNs();
            if (left <= 0 || xcb_connection_has_error(m_connection))
                return -1;
            pollfd watched{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            poll(&watched, 1, static_cast<int>(left / 1000000 + 1));
        }
    }

private:
    pid_t m_server = 0;
    xcb_connection_t* m_connection = nullptr;
    std::string m_name;
    bool m_ready = false;
};

// CPU time all threads of `process` have run so far (Linux's scheduler
// statistics, in nanoseconds); readable until the process is waited for.
double cpuMilliseconds(pid_t process)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(process));
    long long total = 0;
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (stat.open(QIODevice::ReadOnly))
            total += stat.readAll().split(' ').value(0).toLongLong();
    }
    return static_cast<double>(total) / 1e6;
}

struct Run
{
    double shownMs = 0;  // from the spawn to the first show, as the program reports it
    double mappedMs = 0; // from the spawn to the window mapped, as `display` saw it
    double cpuMs = 0;    // CPU time of all its threads until then, which the load does not stretch
    double peakMb = 0;   // peak resident set
    bool ok = false;
};

// Runs `program` in `folder` and reads the "shown <ns>" line it prints; with a
// `display`, also waits there for its window to be mapped.
Run runOnce(const char* program, const QString& folder, VirtualDisplay* display = nullptr)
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

    if (display)
        display->drain();
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawn(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        return run;
    }
    const long long mapped = display ? display->waitForMap(10000) : 0;
    const double cpuMs = display ? cpuMilliseconds(child) : 0;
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
    run.mappedMs = static_cast<double>(mapped - begun) / 1e6;
    run.cpuMs = cpuMs;
    run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && mapped >= 0;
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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void MappedBesideBare(benchmark::State& state)
{
    VirtualDisplay display;
    if (!display.ready()) {
        state.SkipWithError("no virtual X server: install xvfb");
        return;
    }
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("PELLIDOR_REPORT_SHOWN", "1", 1);
    // Another build's program may stand in, to compare before and after a change.
    const char* const program =
        std::getenv("PELLIDOR_BENCH_PROGRAM") ? std::getenv("PELLIDOR_BENCH_PROGRAM") : PELLIDOR;
    const QString folder = smallFolder();
    // Each program once, unmeasured: the file cache and the server's fonts warm.
    runOnce(BARE_WINDOW, folder, &display);
    runOnce(program, folder, &display);
    std::vector<double> bareMs, windowMs, bareCpu, windowCpu, bareMb, windowMb;
    double load = 0;
    for (auto _ : state) {
        // Which goes first alternates, so neither always finds the other's leftovers.
        const bool bareFirst = state.iterations() % 2 == 0;
        Run bare, window;
        if (bareFirst)
            bare = runOnce(BARE_WINDOW, folder, &display);
        window = runOnce(program, folder, &display);
        if (!bareFirst)
            bare = runOnce(BARE_WINDOW, folder, &display);
        if (!bare.ok || !window.ok) {
            state.SkipWithError("a window was not mapped, or its program failed");
            return;
        }
        state.SetIterationTime(window.mappedMs / 1000.0);
        bareMs.push_back(bare.mappedMs);
        windowMs.push_back(window.mappedMs);
        bareCpu.push_back(bare.cpuMs);
        windowCpu.push_back(window.cpuMs);
        bareMb.push_back(bare.peakMb);
        windowMb.push_back(window.peakMb);
        double average[1] = {0};
        if (getloadavg(average, 1) == 1)
            load = std::max(load, average[0]);
    }
    const double bare = median(bareMs), window = median(windowMs);
    state.counters["bare_ms"] = bare;
    state.counters["window_ms"] = window;
    state.counters["time_ratio"] = window / bare;
    state.counters["extra_ms"] = window - bare;
    state.counters["bare_cpu_ms"] = median(bareCpu);
    state.counters["window_cpu_ms"] = median(windowCpu);
    state.counters["cpu_ratio"] = median(windowCpu) / median(bareCpu);
    state.counters["bare_MB"] = median(bareMb);
    state.counters["window_MB"] = median(windowMb);
    state.counters["rss_ratio"] = median(windowMb) / median(bareMb);
    state.counters["load_max"] = load;
}
BENCHMARK(MappedBesideBare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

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
    unsetenv("DISPLAY");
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
