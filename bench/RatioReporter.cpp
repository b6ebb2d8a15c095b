/*
 * Collects each benchmark's real and CPU time in seconds as the console reporter prints its runs,
 * then prints, for each configured pair, one benchmark's time against its yardstick's and their
 * ratio. runBenchmarks ties it together: it runs the benchmarks through this reporter and calls
 * printRatios only afterwards, because the times are gathered during reporting.
 */
#include "bench/RatioReporter.h"

#include <QFile>
#include <cstdio>
#include <utility>

namespace {

// Returns the text of /proc/loadavg, which ends in a newline, or "unknown\n", so the caller's
// format adds none.
std::string loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown\n";
    return file.readAll().toStdString();
}

} // namespace

RatioReporter::RatioReporter(std::vector<RatioPair> pairs, RatioStyle style)
    : m_pairs(std::move(pairs)), m_style(style)
{}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // With repetitions, the median stands for the benchmark.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median))
            continue;
        // Times arrive in the run's unit; with milliseconds the multiplier is 1e3, so 12.5 becomes
        // 0.0125 seconds.
        const double unit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Keyed by function name, so a later run under the same name replaces an earlier one.
        m_seconds[run.run_name.function_name] = {run.GetAdjustedRealTime() / unit,
                                                 run.GetAdjustedCPUTime() / unit};
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::printRatios() const
{
    for (const RatioPair& pair : m_pairs) {
        const auto figure = m_seconds.find(pair.what);
        const auto yardstick = m_seconds.find(pair.against);
        // A pair whose side errored, was skipped or was filtered out prints nothing.
        if (figure == m_seconds.end() || yardstick == m_seconds.end())
            continue;
        std::printf("%s %.*f ms against %s %.*f ms: ratio %.2f", pair.what.c_str(),
                    m_style.decimals, figure->second.real * 1e3, pair.against.c_str(),
                    m_style.decimals, yardstick->second.real * 1e3,
                    figure->second.real / yardstick->second.real);
        if (pair.withCpu) {
            std::printf(" (CPU %.2f ms against %.2f ms: %.2f)", figure->second.cpu * 1e3,
                        yardstick->second.cpu * 1e3, figure->second.cpu / yardstick->second.cpu);
        }
        if (!pair.goal.empty())
            std::printf(" (goal %s)", pair.goal.c_str());
        std::printf("\n");
    }
    if (m_style.loadAverage)
        std::printf("load average while measured: %s", loadAverage().c_str());
}

int runBenchmarks(int argc, char** argv, RatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    // Exits with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
