// The converter against two copies of the same file, measured in the same
// iterations so a machine whose load drifts slows all alike: `dd bs=1M` (the
// program itself, reading and writing a mebibyte at a time through user
// space) and a kernel copy (copy_file_range, else sendfile, as cp does). Each
// conversion prints its time, the copies' and the ratios:
//   convert 200 MiB: X ms, dd bs=1M: Y ms (ratio A), kernel copy: Z ms (ratio B)
// Also the time per sector of every version of the encoding steps the CPU has.
//
// The 700 MiB case (does the time grow linearly with the size?) writes 1.5 GB
// per iteration, so it runs only when asked for:
//   ISO2RAW_BENCH_LARGE=1 build/bin/bench_iso2raw --benchmark_filter=700
// Medians over repetitions steady the figures on a shared machine:
//   build/bin/bench_iso2raw --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "iso2raw/src/cd_sector.hpp"
#include "iso2raw/src/converter.hpp"
#include "iso2raw/src/sector_kernels.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#ifdef __linux__
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/sendfile.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using iso2raw::ConversionOptions;
using iso2raw::SectorMode;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::size_t kBufferBytes = 2 * kMiB;

fs::path benchFolder;
std::map<std::int64_t, fs::path> inputs; // by size in MiB, made on first use

// Random content, so nothing downstream can profit from runs of zeros.
fs::path inputOf(std::int64_t mebibytes)
{
    auto found = inputs.find(mebibytes);
    if (found != inputs.end()) {
        return found->second;
    }
    const fs::path path = benchFolder / ("image" + std::to_string(mebibytes) + ".iso");
    std::mt19937_64 rng(2352);
    std::vector<std::uint64_t> block(kBufferBytes / sizeof(std::uint64_t));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::uint64_t written = 0; written < static_cast<std::uint64_t>(mebibytes) * kMiB;
         written += kBufferBytes) {
        for (auto& word : block) {
            word = rng();
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(kBufferBytes));
    }
    if (!out) {
        throw std::runtime_error("cannot write the benchmark's input");
    }
    inputs.emplace(mebibytes, path);
    return path;
}

// What cp does: the kernel moves the bytes, nothing passes through user space.
void kernelCopy(const fs::path& from, const fs::path& to)
{
#ifdef __linux__
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0) {
        throw std::runtime_error("kernel copy: cannot open");
    }
    bool useSendfile = false;
    for (;;) {
        const ssize_t moved = useSendfile ? sendfile(out, in, nullptr, 1u << 30)
                                          : copy_file_range(in, nullptr, out, nullptr, 1u << 30, 0);
        if (moved > 0) {
            continue;
        }
        if (moved == 0) {
            break;
        }
        if (!useSendfile && (errno == EXDEV || errno == ENOSYS || errno == EINVAL)) {
            useSendfile = true;
            continue;
        }
        throw std::runtime_error("kernel copy failed");
    }
    close(in);
    close(out);
#else
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
#endif
}

// dd as a user runs it; the few milliseconds its start costs count against it.
void ddCopy(const fs::path& from, const fs::path& to)
{
#ifdef __linux__
    const std::string in = "if=" + from.string();
    const std::string out = "of=" + to.string();
    char* argv[] = {const_cast<char*>("dd"),          const_cast<char*>(in.c_str()),
                    const_cast<char*>(out.c_str()),   const_cast<char*>("bs=1M"),
                    const_cast<char*>("status=none"), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "dd", nullptr, nullptr, argv, environ) != 0) {
        throw std::runtime_error("dd cannot start");
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("dd failed");
    }
#else
    kernelCopy(from, to);
#endif
}

// Writes every dirty page back to the disk.
void settle()
{
#ifdef __linux__
    sync();
#endif
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The copies and the conversion in turn within each iteration; the reported
// time is the conversion's, the ratios those of the sums.
void BM_Convert(benchmark::State& state, ConversionOptions options)
{
    const std::int64_t mebibytes = state.range(0);
    const fs::path input = inputOf(mebibytes);
    double ddTotal = 0;
    double copyTotal = 0;
    double convertTotal = 0;
    for (auto _ : state) {
        // Each starts without its previous output (deleting hundreds of
        // mebibytes is nobody's work here) and with nothing left to write
        // back to the disk from the one before, which would slow whoever
        // comes later; the iteration's time is the conversion's alone.
        const auto fresh = [](const char* name) {
            fs::remove(benchFolder / name);
            settle();
        };
        fresh("dd.iso");
        auto start = std::chrono::steady_clock::now();
        ddCopy(input, benchFolder / "dd.iso");
        ddTotal += secondsSince(start);
        fresh("copy.iso");
        start = std::chrono::steady_clock::now();
        kernelCopy(input, benchFolder / "copy.iso");
        copyTotal += secondsSince(start);
        fresh("image.RAW");
        start = std::chrono::steady_clock::now();
        iso2raw::convertImage(input, benchFolder / "image.RAW", options);
        const double seconds = secondsSince(start);
        convertTotal += seconds;
        state.SetIterationTime(seconds);
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double convertMs = convertTotal / iterations * 1000;
    const double ddMs = ddTotal / iterations * 1000;
    const double copyMs = copyTotal / iterations * 1000;
    state.counters["convert_ms"] = convertMs;
    state.counters["dd_ms"] = ddMs;
    state.counters["ratio_dd"] = convertTotal / ddTotal;
    state.counters["kernel_copy_ms"] = copyMs;
    state.counters["ratio_copy"] = convertTotal / copyTotal;
    state.SetBytesProcessed(state.iterations() * mebibytes * static_cast<std::int64_t>(kMiB));
    char label[160];
    std::snprintf(label, sizeof label,
                  "convert %lld MiB: %.1f ms, dd bs=1M: %.1f ms (ratio %.2f), kernel copy: %.1f "
                  "ms (ratio %.2f)",
                  static_cast<long long>(mebibytes), convertMs, ddMs, convertTotal / ddTotal,
                  copyMs, convertTotal / copyTotal);
    state.SetLabel(label);
}

void registerConversions()
{
    const bool large = std::getenv("ISO2RAW_BENCH_LARGE") != nullptr;
    struct Case
    {
        const char* name;
        ConversionOptions options;
    };
    const Case cases[] = {
        {"Mode1", {SectorMode::Mode1, false, false}},
        {"Mode1OneThread", {SectorMode::Mode1, false, false, 1}},
        {"Mode1TwoThreads", {SectorMode::Mode1, false, false, 2}},
        {"Mode2Form1", {SectorMode::Mode2Form1, false, false}},
        {"Mode1PostgapScrambled", {SectorMode::Mode1, true, true}},
    };
    for (const Case& c : cases) {
        auto* benchmark = benchmark::RegisterBenchmark(
            (std::string("BM_Convert/") + c.name).c_str(),
            [options = c.options](benchmark::State& state) { BM_Convert(state, options); });
        benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0)->Arg(200);
        if (large && std::string(c.name) == "Mode1") {
            benchmark->Arg(700);
        }
    }
}

// One step over a ring of sectors bigger than the first-level cache, as in a
// conversion chunk.
constexpr std::size_t kRingSectors = 512;

std::vector<std::uint8_t> randomSectors()
{
    std::mt19937_64 rng(75);
    std::vector<std::uint8_t> ring(kRingSectors * iso2raw::kRawSectorSize);
    for (auto& b : ring) {
        b = static_cast<std::uint8_t>(rng());
    }
    return ring;
}

void BM_Step(benchmark::State& state, iso2raw::detail::KernelVariant variant)
{
    if (!variant.supported) {
        state.SkipWithError("this CPU lacks the instructions");
        return;
    }
    std::vector<std::uint8_t> ring = randomSectors();
    std::size_t i = 0;
    std::uint32_t edc = 0;
    for (auto _ : state) {
        std::uint8_t* sector = ring.data() + i * iso2raw::kRawSectorSize;
        if (variant.edc != nullptr) {
            edc ^= variant.edc(0, sector, 2064); // a Mode 1 sector's share
        } else {
            variant.parity(sector);
        }
        benchmark::ClobberMemory();
        i = (i + 1) % kRingSectors;
    }
    benchmark::DoNotOptimize(edc);
    state.counters["sectors"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_EncodeSector(benchmark::State& state, bool best)
{
    const auto& kernels =
        best ? iso2raw::detail::bestKernels() : iso2raw::detail::portableKernels();
    std::vector<std::uint8_t> ring = randomSectors();
    std::vector<std::uint8_t> data(iso2raw::kUserDataSize, 0x5A);
    std::size_t i = 0;
    for (auto _ : state) {
        iso2raw::detail::encodeSectorWith(kernels, static_cast<std::uint32_t>(i), data.data(),
                                          SectorMode::Mode1,
                                          ring.data() + i * iso2raw::kRawSectorSize);
        benchmark::ClobberMemory();
        i = (i + 1) % kRingSectors;
    }
}

void registerSteps()
{
    for (const auto& variant : iso2raw::detail::kernelVariants()) {
        benchmark::RegisterBenchmark(
            (std::string("BM_Step/") + variant.name).c_str(),
            [variant](benchmark::State& state) { BM_Step(state, variant); });
    }
    benchmark::RegisterBenchmark("BM_EncodeSector/portable",
                                 [](benchmark::State& state) { BM_EncodeSector(state, false); });
    benchmark::RegisterBenchmark("BM_EncodeSector/best",
                                 [](benchmark::State& state) { BM_EncodeSector(state, true); });
}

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
    registerSteps();
    registerConversions();
    int status = 0;
    try {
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
