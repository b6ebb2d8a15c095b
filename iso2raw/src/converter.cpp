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

// A mebibyte of the image per read, as `dd bs=1M` reads, into page-aligned
// buffers the encoder works in, and its 294 pages of sectors per write, so
// every call after the first lands on whole pages of the page cache. Measured
// in CPU time per 200 MiB (medians of seven): 256 sectors 205 ms, 512 184 ms,
// 1024 242 ms, 2048 338 ms: larger buffers fall out of the caches.
constexpr std::size_t kChunkSectors = 512;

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

// A thread of its own that runs one task at a time: the reads and the writes
// each get one for the whole conversion, as starting a thread per chunk costs
// more than the chunk's I/O on some systems.
class Worker
{
public:
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    ~Worker()
    {
        if (m_thread.joinable()) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_idle.wait(lock, [this] { return !m_task; });
                m_quit = true;
            }
            m_wake.notify_all();
            m_thread.join();
        }
    }

    // Waits for the previous task, then starts `task`; runs it here when no
    // thread can be had.
    void start(std::function<void()> task)
    {
        wait();
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { loop(); });
            } catch (const std::system_error&) {
                task();
                return;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_task = std::move(task);
        }
        m_wake.notify_all();
    }

    // Waits for the task running, if any; rethrows what it threw.
    void wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_task; });
        if (m_error) {
            std::exception_ptr error = std::move(m_error);
            m_error = nullptr;
            std::rethrow_exception(error);
        }
    }

private:
    void loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_quit || m_task; });
            if (!m_task) {
                return;
            }
            lock.unlock();
            std::exception_ptr error;
            try {
                m_task();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            m_error = error;
            m_task = nullptr;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::function<void()> m_task;
    std::exception_ptr m_error;
    bool m_quit = false;
    std::thread m_thread;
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
    // Two buffers each way: the next chunk is read and the previous one
    // written while one is encoded.
    const PageBuffer inBuffers[2] = {PageBuffer(kChunkSectors * kUserDataSize),
                                     PageBuffer(kChunkSectors * kUserDataSize)};
    const PageBuffer outBuffers[2] = {PageBuffer(kChunkSectors * kRawSectorSize),
                                      PageBuffer(kChunkSectors * kRawSectorSize)};
    // Declared after `in` and `out`, so unfinished reads and writes are waited
    // for before the files are closed and the temporary removed.
    Worker reader;
    Worker writer;
    const unsigned threads = encoderThreads(options.threads);

    const std::uint64_t total = imageSectors + (options.postgap ? kPostgapSectors : 0);
    // Sectors of the chunk starting at `first`, and how many come from the image.
    const auto chunkAt = [&](std::uint64_t first) {
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(kChunkSectors, total > first ? total - first : 0));
        const auto fromImage =
            first < imageSectors
                ? static_cast<std::size_t>(std::min<std::uint64_t>(count, imageSectors - first))
                : std::size_t{0};
        return std::pair<std::size_t, std::size_t>(count, fromImage);
    };
    const auto readChunk = [&in, &input](std::uint8_t* buffer, std::size_t sectors) {
        const std::size_t wanted = sectors * kUserDataSize;
        std::size_t got = 0;
        try {
            got = in->read(buffer, wanted);
        } catch (const std::system_error& error) {
            throw ConversionError("cannot read " + quoted(input) + ": " + error.code().message());
        }
        if (got != wanted) {
            throw ConversionError("cannot read " + quoted(input) + ": it ended early");
        }
    };
    if (const std::size_t first = chunkAt(0).second; first > 0) {
        readChunk(inBuffers[0].data(), first);
    }
    std::uint64_t done = 0;
    for (int current = 0; done < total; current ^= 1) {
        const auto [count, fromImage] = chunkAt(done);
        reader.wait();
        if (const std::size_t next = chunkAt(done + count).second; next > 0) {
            reader.start([&readChunk, buffer = inBuffers[current ^ 1].data(), next] {
                readChunk(buffer, next);
            });
        }
        const ChunkJob job{inBuffers[current].data(), fromImage, outBuffers[current].data(), done,
                           options};
        encodeChunk(job, count, threads);
        writer.start([&out, data = job.out, n = count] { out.write(data, n * kRawSectorSize); });
        done += count;
        if (progress && !progress(done, total)) {
            throw ConversionCancelled();
        }
    }
    writer.wait();
    in.reset();
    out.commit();

    ConversionResult result;
    result.imageSectors = imageSectors;
    result.postgapSectors = total - imageSectors;
    result.bytesWritten = total * kRawSectorSize;
    return result;
}

} // namespace iso2raw
