#include "converter.hpp"

#include "image_files.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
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
// that every write fills whole pages of the page cache. Small enough that the
// buffers stay in the caches: on two cores busy with other builds, chunks of
// 512 sectors took a third to a half longer than 256 (wall time, medians of
// seven runs each against `dd bs=1M`).
constexpr std::size_t kChunkSectors = 256;
// Chunks each stage may run ahead of the next.
constexpr std::size_t kSlots = 4;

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

// Each chunk of the conversion is read on a thread of its own, encoded on the
// caller's and written on a third, each stage up to kSlots chunks ahead of the
// next: on a busy machine, where a waiting thread may wait long to run again,
// the slowest stage (the writes) finds work queued rather than waiting.
// Where no threads can be had, the caller does everything in turn.
class Pipeline
{
public:
    using Stage = std::function<void(std::uint64_t chunk)>;

    Pipeline(std::uint64_t chunks, Stage read, Stage write)
        : m_chunks(chunks), m_read(std::move(read)), m_write(std::move(write))
    {
        try {
            m_reader = std::thread([this] { readAll(); });
            m_writer = std::thread([this] { writeAll(); });
        } catch (const std::system_error&) {
            stop(); // before the reader has read anything
            m_serial = true;
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_started = true;
        }
        m_changed.notify_all();
    }

    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    ~Pipeline() { stop(); }

    // Waits until chunk `c` is read and its output buffer written out.
    void waitToEncode(std::uint64_t c)
    {
        if (m_serial) {
            m_read(c);
            return;
        }
        waitUntil([&] { return m_readCount > c && c < m_writtenCount + kSlots; });
    }

    void encoded(std::uint64_t c)
    {
        if (m_serial) {
            m_write(c);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_encodedCount = c + 1;
        }
        m_changed.notify_all();
    }

    // Waits for the last write; rethrows what a stage threw.
    void finish()
    {
        if (!m_serial) {
            waitUntil([&] { return m_writtenCount == m_chunks; });
        }
        stop();
    }

private:
    template <typename Ready> void waitUntil(Ready ready)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_failure || ready(); });
        if (m_failure) {
            std::exception_ptr failure = m_failure;
            lock.unlock();
            stop();
            std::rethrow_exception(failure);
        }
    }

    // Runs `stage` over every chunk, each once `ready(c)` holds, then counts
    // it in `count`.
    template <typename Ready> void runStage(const Stage& stage, std::uint64_t& count, Ready ready)
    {
        try {
            for (std::uint64_t c = 0; c < m_chunks; ++c) {
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_changed.wait(lock, [&] { return m_stopping || (m_started && ready(c)); });
                    if (m_stopping) {
                        return;
                    }
                }
                stage(c);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    count = c + 1;
                }
                m_changed.notify_all();
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_failure = std::current_exception();
                m_stopping = true;
            }
            m_changed.notify_all();
        }
    }

    void readAll()
    {
        runStage(m_read, m_readCount,
                 [this](std::uint64_t c) { return c < m_encodedCount + kSlots; });
    }

    void writeAll()
    {
        runStage(m_write, m_writtenCount, [this](std::uint64_t c) { return c < m_encodedCount; });
    }

    void stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_reader.joinable()) {
            m_reader.join();
        }
        if (m_writer.joinable()) {
            m_writer.join();
        }
    }

    const std::uint64_t m_chunks;
    const Stage m_read;
    const Stage m_write;
    bool m_serial = false;
    std::mutex m_mutex;
    bool m_started = false; // both threads run: the stages may begin
    std::condition_variable m_changed;
    std::uint64_t m_readCount = 0;
    std::uint64_t m_encodedCount = 0;
    std::uint64_t m_writtenCount = 0;
    bool m_stopping = false;
    std::exception_ptr m_failure;
    std::thread m_reader;
    std::thread m_writer;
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

// Sectors are independent of each other, so a chunk can be split across
// threads. By default it is not: with the vector versions of the encoding
// steps one core encodes about as fast as the kernel copies the bytes in and
// out, and those copies already run beside the encoder, on the reading and
// the writing thread. Measured with bench_iso2raw (200 MiB, two cores shared
// with other builds, medians of three): two encoding threads were never
// clearly faster than one (conversion / kernel copy 1.75 against 1.73, 1.97
// against 2.12) and sometimes much slower (2.89 against 2.29, 3.28 against 2.44).
unsigned encoderThreads(unsigned requested)
{
    return requested > 0 ? requested : 1;
}

struct ChunkJob
{
    const std::uint8_t* in; // the chunk's image data
    std::size_t fromImage;  // sectors of it; the rest are postgap zeros
    std::uint8_t* out;
    std::uint64_t firstLba;
    ConversionOptions options;
};

void encodeSectors(const ChunkJob& job, std::size_t begin, std::size_t end)
{
    for (std::size_t i = begin; i < end; ++i) {
        std::uint8_t* sector = job.out + i * kRawSectorSize;
        const std::uint8_t* data = i < job.fromImage ? job.in + i * kUserDataSize : nullptr;
        encodeSector(static_cast<std::uint32_t>(job.firstLba + i), data, job.options.mode, sector);
        if (job.options.scramble) {
            scrambleSector(sector);
        }
    }
}

void encodeChunk(const ChunkJob& job, std::size_t count, unsigned threads)
{
    const std::size_t parts = std::min<std::size_t>(threads, count);
    const std::size_t perPart = (count + parts - 1) / parts;
    std::vector<std::future<void>> helpers;
    for (std::size_t part = 1; part < parts; ++part) {
        const std::size_t begin = part * perPart;
        const std::size_t end = std::min(count, begin + perPart);
        if (begin >= end) {
            continue;
        }
        try {
            helpers.push_back(
                std::async(std::launch::async, encodeSectors, std::cref(job), begin, end));
        } catch (const std::system_error&) {
            encodeSectors(job, begin, end); // no thread to be had: do it here
        }
    }
    encodeSectors(job, 0, std::min(count, perPart));
    for (auto& helper : helpers) {
        helper.get();
    }
}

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
    const unsigned threads = encoderThreads(options.threads);
    const std::uint64_t total = imageSectors + (options.postgap ? kPostgapSectors : 0);
    const std::uint64_t chunks = (total + kChunkSectors - 1) / kChunkSectors;
    std::vector<PageBuffer> inBuffers;
    std::vector<PageBuffer> outBuffers;
    for (std::size_t i = 0; i < kSlots; ++i) {
        inBuffers.emplace_back(kChunkSectors * kUserDataSize);
        outBuffers.emplace_back(kChunkSectors * kRawSectorSize);
    }

    // Chunk `c`'s sectors, and how many of them come from the image.
    const auto chunkAt = [&](std::uint64_t c) {
        const std::uint64_t first = c * kChunkSectors;
        const auto count =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSectors, total - first));
        const auto fromImage =
            first < imageSectors
                ? static_cast<std::size_t>(std::min<std::uint64_t>(count, imageSectors - first))
                : std::size_t{0};
        return std::pair<std::size_t, std::size_t>(count, fromImage);
    };
    const auto readOne = [&](std::uint64_t c) {
        const std::size_t wanted = chunkAt(c).second * kUserDataSize;
        if (wanted == 0) {
            return;
        }
        std::size_t got = 0;
        try {
            got = in->read(inBuffers[c % kSlots].data(), wanted);
        } catch (const std::system_error& error) {
            throw ConversionError("cannot read " + quoted(input) + ": " + error.code().message());
        }
        if (got != wanted) {
            throw ConversionError("cannot read " + quoted(input) + ": it ended early");
        }
    };
    const auto encodeOne = [&](std::uint64_t c) {
        const auto [count, fromImage] = chunkAt(c);
        const ChunkJob job{inBuffers[c % kSlots].data(), fromImage, outBuffers[c % kSlots].data(),
                           c * kChunkSectors, options};
        encodeChunk(job, count, threads);
        const std::uint64_t done = c * kChunkSectors + count;
        if (progress && !progress(done, total)) {
            throw ConversionCancelled();
        }
    };
    const auto writeOne = [&](std::uint64_t c) {
        out.write(outBuffers[c % kSlots].data(), chunkAt(c).first * kRawSectorSize);
    };

    {
        // Declared after `in` and `out`, so the reads and writes end before
        // the files are closed and the temporary removed.
        Pipeline pipeline(chunks, readOne, writeOne);
        for (std::uint64_t c = 0; c < chunks; ++c) {
            pipeline.waitToEncode(c);
            encodeOne(c);
            pipeline.encoded(c);
        }
        pipeline.finish();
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
