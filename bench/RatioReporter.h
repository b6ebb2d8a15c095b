#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// One figure set beside its yardstick once all benchmarks have run.
struct RatioPair
{
    std::string what;
    std::string against;
    // Printed as "(goal ...)" after the ratio when not empty.
    std::string goal;
    // CPU time beside real time: on a busy machine the wall clock mostly
    // measures the wait for a core. A program's run counts in real time only.
    bool withCpu = false;
};

struct RatioStyle
{
    // Decimals of the two times in milliseconds.
    int decimals = 2;
    // Ends with the machine's load average, which explains a stray figure.
    bool loadAverage = false;
};

// The console output, then each pair's ratio from the times it kept.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter(std::vector<RatioPair> pairs, RatioStyle style = {});

    void ReportRuns(const std::vector<Run>& runs) override;
    void printRatios() const;

private:
    struct Times
    {
        double real = 0;
        double cpu = 0;
    };
    std::vector<RatioPair> m_pairs;
    RatioStyle m_style;
    std::map<std::string, Times> m_seconds;
};

// A benchmark program's main after its own set-up: runs what the command line
// asks for through `reporter`, then prints the ratios.
int runBenchmarks(int argc, char** argv, RatioReporter& reporter);
