// Converting a 200 MiB image next to a plain copy of the same file, so the cost
// of the encoding shows against the I/O alone. Each conversion reports its time
// as a multiple of the copy's in the "x_copy" counter; BM_ConvertAgainstCopy
// alternates the two and gives the steadier figure on a busy machine.

#include "iso2raw/src/converter.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kImageBytes = 200ull * 1024 * 1024;
constexpr std::size_t kBufferBytes = 2 * 1024 * 1024;

fs::path benchFolder;
fs::path benchInput;
double copySeconds = 0; // mean time of one plain copy, once measured

// Random content, so nothing downstream can profit from runs of zeros.
void writeInput(const fs::path& path)
{
    std::mt19937_64 rng(2352);
    std::vector<std::uint64_t> block(kBufferBytes / sizeof(std::uint64_t));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0; written < kImageBytes; written += kBufferBytes) {
        for (auto& word : block) {
            word = rng();
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(kBufferBytes));
    }
    if (!out) {
        throw std::runtime_error("cannot write the benchmark's input");
    }
}

// The same I/O the converter does: large binary stream reads and writes into
// a temporary renamed into place.
void plainCopy(const fs::path& from, const fs::path& to)
{
    std::vector<char> buffer(kBufferBytes);
    std::ifstream in(from, std::ios::binary);
    fs::path temporary = to;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
               in.gcount() > 0) {
            out.write(buffer.data(), in.gcount());
        }
        if (!out) {
            throw std::runtime_error("plain copy failed");
        }
    }
    fs::rename(temporary, to);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainCopy(benchmark::State& state)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        plainCopy(benchInput, benchFolder / "copy.iso");
        total += secondsSince(start);
    }
    copySeconds = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageBytes));
}

void BM_Convert(benchmark::State& state, iso2raw::ConversionOptions options)
{
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        iso2raw::convertImage(benchInput, benchFolder / "image.RAW", options);
        total += secondsSince(start);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageBytes));
    if (copySeconds > 0) {
        state.counters["x_copy"] = total / static_cast<double>(state.iterations()) / copySeconds;
    }
}

// Copy and conversion in turn within each iteration, so a machine whose load
// drifts during the run slows both alike; "x_copy" is the ratio of the sums.
void BM_ConvertAgainstCopy(benchmark::State& state)
{
    double copyTotal = 0;
    double convertTotal = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        plainCopy(benchInput, benchFolder / "copy.iso");
        copyTotal += secondsSince(start);
        start = std::chrono::steady_clock::now();
        iso2raw::convertImage(benchInput, benchFolder / "image.RAW", {});
        convertTotal += secondsSince(start);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["copy_ms"] = copyTotal / iterations * 1000;
    state.counters["convert_ms"] = convertTotal / iterations * 1000;
    state.counters["x_copy"] = convertTotal / copyTotal;
}

using iso2raw::SectorMode;

// Registered in this order so the copy is measured before the conversions.
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Convert, Mode1, iso2raw::ConversionOptions{SectorMode::Mode1, false, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Convert, Mode1OneThread,
                  iso2raw::ConversionOptions{SectorMode::Mode1, false, false, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Convert, Mode2Form1,
                  iso2raw::ConversionOptions{SectorMode::Mode2Form1, false, false})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_Convert, Mode1PostgapScrambled,
                  iso2raw::ConversionOptions{SectorMode::Mode1, true, true})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_ConvertAgainstCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(4.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchFolder = fs::temp_directory_path() /
                  ("iso2raw-bench-" + std::to_string(std::random_device{}() % 1000000000));
    fs::create_directories(benchFolder);
    benchInput = benchFolder / "image.iso";
    int status = 0;
    try {
        writeInput(benchInput);
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::cerr << "benchmark failed: " << error.what() << '\n';
        status = 1;
    }
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchFolder, ignored);
    return status;
}
