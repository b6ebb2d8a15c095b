#include "converter.hpp"

#include "image_files.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace iso2raw {
namespace {

namespace fs = std::filesystem;

// Half a mebibyte of the image per read into page-aligned buffers the
// encoder works in, and its sectors in one write of exactly 147 pages, so
// that every write fills whole pages of the page cache. Small enough that a
// worker's buffers stay in its core's caches.
constexpr std::size_t kChunkSectors = 256;

using detail::InputFile;
using detail::OutputFile;
using detail::PageBuffer;

std::string quoted(const fs::path& p)
{
    return "\"" + p.u8string() + "\"";
}

std::string uniqueSuffix()
{
    std::uint64_t entropy =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
        entropy ^= std::random_device{}();
    } catch (const std::exception&) {
        // The clock alone is unique enough.
    }
    std::mt19937_64 rng(entropy);
    const char* digits = "0123456789abcdef";
    std::string suffix = ".";
    for (int i = 0; i < 8; ++i) {
        suffix += digits[rng() % 16];
    }
    return suffix + ".part";
}

// Most file systems allow 255 bytes per name (Windows: 255 UTF-16 units, never
// more than the UTF-8 bytes), so a long output name loses its tail in the
// temporary's name rather than failing the conversion.
constexpr std::size_t kMaxNameBytes = 255;

fs::path temporaryPathFor(const fs::path& finalPath)
{
    const std::string suffix = uniqueSuffix();
    std::string name = finalPath.filename().u8string();
    if (name.size() + suffix.size() > kMaxNameBytes) {
        std::size_t cut = kMaxNameBytes - suffix.size();
        // Never split a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0u) == 0x80u) {
            --cut;
        }
        name.resize(cut);
    }
    return finalPath.parent_path() / fs::u8path(name + suffix);
}

// Why an existing non-file cannot take the output, or null when it can.
const char* unwritableKind(const fs::file_status& status)
{
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::regular:
    case fs::file_type::character:
        return nullptr;
    case fs::file_type::directory:
        return "it is a folder";
    case fs::file_type::fifo:
        // Opening a pipe waits for a reader that may never come.
        return "it is a pipe (FIFO); give a file name";
    case fs::file_type::block:
        return "it is a block device; give a file name";
    case fs::file_type::socket:
        return "it is a socket; give a file name";
    default:
        return "it is not a regular file";
    }
}

// Where the sectors go. A new or regular file is written to a temporary beside
// it, renamed into place by commit() and otherwise removed, so the output
// appears only once complete. A character device (/dev/null, a terminal) is
// written in place: renaming over its node would replace the device with a file.
class ConversionOutput
{
public:
    ConversionOutput(const fs::path& finalPath, bool inPlace)
        : m_finalPath(finalPath), m_inPlace(inPlace)
    {
        m_path = inPlace ? finalPath : temporaryPathFor(finalPath);
        try {
            m_file = std::make_unique<OutputFile>(m_path);
        } catch (const std::system_error& error) {
            throw ConversionError("cannot write " + quoted(m_finalPath) + ": " +
                                  error.code().message());
        }
    }

    ConversionOutput(const ConversionOutput&) = delete;
    ConversionOutput& operator=(const ConversionOutput&) = delete;

    ~ConversionOutput()
    {
        if (!m_committed) {
            m_file.reset();
            if (!m_inPlace) {
                std::error_code ignored;
                fs::remove(m_path, ignored);
            }
        }
    }

    void write(const std::uint8_t* data, std::size_t size)
    {
        try {
            m_file->write(data, size);
        } catch (const std::system_error& error) {
            throw writeError(error);
        }
    }

    void commit()
    {
        try {
            m_file->close();
        } catch (const std::system_error& error) {
            throw writeError(error);
        }
        if (!m_inPlace) {
            // Something may have taken the name since the start, and rename()
            // would replace even a device node with the file.
            std::error_code error;
            const fs::file_status now = fs::symlink_status(m_finalPath, error);
            if (fs::exists(now) && !fs::is_regular_file(now) && !fs::is_symlink(now)) {
                const char* refusal = unwritableKind(now);
                throw ConversionError("cannot write " + quoted(m_finalPath) + ": " +
                                      (refusal != nullptr ? refusal : "it is a device"));
            }
            fs::rename(m_path, m_finalPath, error);
            if (error) {
                throw ConversionError("cannot write " + quoted(m_finalPath) + ": " +
                                      error.message());
            }
        }
        m_committed = true;
    }

private:
    ConversionError writeError(const std::system_error& error) const
    {
        return ConversionError("cannot write " + quoted(m_finalPath) + ": " +
                               error.code().message());
    }

    fs::path m_finalPath;
    fs::path m_path;
    bool m_inPlace;
    std::unique_ptr<OutputFile> m_file;
    bool m_committed = false;
};

std::uint64_t checkedInputSectors(const fs::path& input, const ConversionOptions& options)
{
    std::error_code error;
    const fs::file_status status = fs::status(input, error);
    if (status.type() == fs::file_type::not_found) {
        throw ConversionError("cannot read " + quoted(input) + ": no such file");
    }
    if (error) {
        throw ConversionError("cannot read " + quoted(input) + ": " + error.message());
    }
    if (fs::is_directory(status)) {
        throw ConversionError("cannot read " + quoted(input) + ": it is a folder");
    }
    if (!fs::is_regular_file(status)) {
        throw ConversionError("cannot read " + quoted(input) + ": not a regular file");
    }
    const std::uintmax_t size = fs::file_size(input, error);
    if (error) {
        throw ConversionError("cannot read " + quoted(input) + ": " + error.message());
    }
    if (size == 0) {
        throw ConversionError(quoted(input) + " is empty");
    }
    if (size % kUserDataSize != 0) {
        throw ConversionError(quoted(input) + " is " + std::to_string(size) +
                              " bytes, not a whole number of 2048-byte sectors");
    }
    const std::uint64_t sectors = size / kUserDataSize;
    const std::uint64_t total = sectors + (options.postgap ? kPostgapSectors : 0);
    const std::uint64_t fit = std::uint64_t{kMaxLba} + 1;
    if (total > fit) {
        throw ConversionError(quoted(input) + " is too large for a CD: " + std::to_string(total) +
                              " sectors" + (options.postgap ? " with the postgap" : "") +
                              ", at most " + std::to_string(fit) + " fit");
    }
    return sectors;
}

// Checks that `output` can take the image; true when it is a character device
// to be written in place.
bool checkOutputPath(const fs::path& input, const fs::path& output)
{
    std::error_code error;
    const fs::path folder = output.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, error)) {
        throw ConversionError("cannot write " + quoted(output) + ": the folder " + quoted(folder) +
                              " does not exist");
    }
    // Followed through links: /dev/stdout is one.
    const fs::file_status status = fs::status(output, error);
    if (const char* refusal = unwritableKind(status)) {
        throw ConversionError("cannot write " + quoted(output) + ": " + refusal);
    }
    if (fs::exists(status) && fs::equivalent(input, output, error)) {
        throw ConversionError("cannot write " + quoted(output) + ": it is the input file");
    }
    return fs::is_character_file(status);
}

// One thread a core, at most kMostWorkers; each worker's buffers stay in its
// core's caches.
constexpr unsigned kMostWorkers = 4;

unsigned workerCount(unsigned requested)
{
    if (requested > 0) {
        return requested;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, kMostWorkers);
}

void encodeChunk(const std::uint8_t* in, std::size_t fromImage, std::size_t count,
                 std::uint8_t* out, std::uint64_t firstLba, const ConversionOptions& options)
{
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* sector = out + i * kRawSectorSize;
        const std::uint8_t* data = i < fromImage ? in + i * kUserDataSize : nullptr;
        encodeSector(static_cast<std::uint32_t>(firstLba + i), data, options.mode, sector);
        if (options.scramble) {
            scrambleSector(sector);
        }
    }
}

// Each chunk is read, encoded and written by one worker thread, the chunks
// dealt out in turn: its bytes stay in one core's caches from the read to the
// write. (Stages on threads of their own, reading, encoding and writing, moved
// every byte between cores twice, which cost more than the encoding: at rest,
// 1.9-2.1 times `dd bs=1M` against 1.2-1.5.) The reads and the writes each
// go in the files' order, one worker at a time, so the output grows from
// start to end as if one thread wrote it.
class ChunkWorkers
{
public:
    // Runs on worker `worker`, 0 being the caller.
    using Work = std::function<void(std::uint64_t chunk, unsigned worker)>;
    using Turn = std::unique_lock<std::mutex>;

    ChunkWorkers(std::uint64_t chunks, unsigned workers, Work work)
        : m_chunks(chunks), m_workers(workers), m_work(std::move(work))
    {}

    ChunkWorkers(const ChunkWorkers&) = delete;
    ChunkWorkers& operator=(const ChunkWorkers&) = delete;

    ~ChunkWorkers() { stop(); }

    // Starts the helpers, then does the caller's share until every chunk is
    // done; rethrows what a helper threw.
    void run()
    {
        for (unsigned k = 1; k < m_workers; ++k) {
            try {
                m_helpers.emplace_back([this, k] { help(k); });
            } catch (const std::system_error&) {
                break; // fewer threads, or the caller alone
            }
        }
        try {
            workUntilDone(0);
        } catch (...) {
            stop();
            if (m_failure) {
                std::rethrow_exception(m_failure); // a helper's, which stopped the caller
            }
            throw;
        }
        join(); // the helpers' last chunks
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

    // Waits for chunk `c`'s turn to read: the chunks before it are read.
    // Reading then moves the turn on.
    Turn readTurn(std::uint64_t c) { return turn(m_readMutex, m_readChanged, m_readCount, c); }
    void readDone(Turn& held) { pass(held, m_readChanged, m_readCount); }

    Turn writeTurn(std::uint64_t c) { return turn(m_writeMutex, m_writeChanged, m_writeCount, c); }
    void writeDone(Turn& held) { pass(held, m_writeChanged, m_writeCount); }

private:
    void help(unsigned worker)
    {
        try {
            workUntilDone(worker);
        } catch (const Stopped&) {
            // Another worker's failure, or the caller's, says why.
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_failureMutex);
            if (!m_failure) {
                m_failure = std::current_exception();
            }
            stopTurns();
        }
    }

    void workUntilDone(unsigned worker)
    {
        for (;;) {
            const std::uint64_t c = m_next++;
            if (c >= m_chunks || m_stopping) {
                return;
            }
            m_work(c, worker);
        }
    }

    Turn turn(std::mutex& mutex, std::condition_variable& changed, const std::uint64_t& count,
              std::uint64_t c)
    {
        Turn held(mutex);
        changed.wait(held, [&] { return m_stopping || count == c; });
        if (m_stopping) {
            throw Stopped();
        }
        return held;
    }

    static void pass(Turn& held, std::condition_variable& changed, std::uint64_t& count)
    {
        ++count;
        held.unlock();
        changed.notify_all();
    }

    void stopTurns()
    {
        m_stopping = true;
        // Taken so that a worker about to wait sees the stop.
        {
            std::lock_guard<std::mutex> lock(m_readMutex);
        }
        {
            std::lock_guard<std::mutex> lock(m_writeMutex);
        }
        m_readChanged.notify_all();
        m_writeChanged.notify_all();
    }

    void stop()
    {
        stopTurns();
        join();
    }

    void join()
    {
        for (std::thread& helper : m_helpers) {
            if (helper.joinable()) {
                helper.join();
            }
        }
    }

    // What a worker throws when another one failed or the caller stopped.
    struct Stopped
    {
    };

    const std::uint64_t m_chunks;
    const unsigned m_workers;
    const Work m_work;
    std::atomic<std::uint64_t> m_next{0};
    std::atomic<bool> m_stopping{false};
    std::mutex m_readMutex;
    std::condition_variable m_readChanged;
    std::uint64_t m_readCount = 0;
    std::mutex m_writeMutex;
    std::condition_variable m_writeChanged;
    std::uint64_t m_writeCount = 0;
    std::mutex m_failureMutex;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_helpers;
};

} // namespace

ConversionResult convertImage(const fs::path& input, const fs::path& output,
                              const ConversionOptions& options, const ProgressCallback& progress)
{
    const std::uint64_t imageSectors = checkedInputSectors(input, options);
    const bool inPlace = checkOutputPath(input, output);

    std::unique_ptr<InputFile> in;
    try {
        in = std::make_unique<InputFile>(input);
    } catch (const std::system_error& error) {
        throw ConversionError("cannot read " + quoted(input) + ": " + error.code().message());
    }

    ConversionOutput out(output, inPlace);
    const std::uint64_t total = imageSectors + (options.postgap ? kPostgapSectors : 0);
    const std::uint64_t chunks = (total + kChunkSectors - 1) / kChunkSectors;
    const unsigned workers =
        static_cast<unsigned>(std::min<std::uint64_t>(workerCount(options.threads), chunks));
    std::vector<PageBuffer> inBuffers;
    std::vector<PageBuffer> outBuffers;
    for (unsigned i = 0; i < workers; ++i) {
        inBuffers.emplace_back(kChunkSectors * kUserDataSize);
        outBuffers.emplace_back(kChunkSectors * kRawSectorSize);
    }
    {
        // Declared after `in` and `out`, so the reads and writes end before
        // the files are closed and the temporary removed.
        ChunkWorkers team(chunks, workers, [&](std::uint64_t c, unsigned worker) {
            const std::uint64_t first = c * kChunkSectors;
            const auto count =
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSectors, total - first));
            const std::size_t fromImage =
                first < imageSectors
                    ? static_cast<std::size_t>(std::min<std::uint64_t>(count, imageSectors - first))
                    : std::size_t{0};
            std::uint8_t* const data = inBuffers[worker].data();
            std::uint8_t* const sectors = outBuffers[worker].data();
            {
                ChunkWorkers::Turn turn = team.readTurn(c);
                const std::size_t wanted = fromImage * kUserDataSize;
                std::size_t got = 0;
                try {
                    got = wanted > 0 ? in->read(data, wanted) : 0;
                } catch (const std::system_error& error) {
                    throw ConversionError("cannot read " + quoted(input) + ": " +
                                          error.code().message());
                }
                if (got != wanted) {
                    throw ConversionError("cannot read " + quoted(input) + ": it ended early");
                }
                team.readDone(turn);
            }
            encodeChunk(data, fromImage, count, sectors, first, options);
            ChunkWorkers::Turn turn = team.writeTurn(c);
            out.write(sectors, count * kRawSectorSize);
            // Told by whichever worker wrote, in its turn: in order, one call
            // at a time, as often whichever thread the system lets run.
            if (progress && !progress(first + count, total)) {
                throw ConversionCancelled();
            }
            team.writeDone(turn);
        });
        team.run();
    }
    in.reset();
    out.commit();

    ConversionResult result;
    result.imageSectors = imageSectors;
    result.postgapSectors = total - imageSectors;
    result.bytesWritten = total * kRawSectorSize;
    return result;
}

} // namespace iso2raw
