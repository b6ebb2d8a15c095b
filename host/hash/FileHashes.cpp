/*
 * Hashes stretches of a file in one front-to-back read. The calling thread reads each stretch into
 * a small pool of reused blocks and feeds SHA-1 and CRC-32 itself. It posts every block to an MD5
 * worker thread, which hands the block back once digested. Each block names its stretch and
 * whether it ends it, so the worker knows when to finish one MD5 and start the next. Blocks cycle
 * between the free list, the worker's queue and its done list, and the reader waits only when all
 * four are out.
 */
#include "host/hash/FileHashes.h"

#include "host/files/RegularFile.h"
#include "host/hash/Digests.h"

#include <QFileInfo>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// MD5 cannot be split and is the slowest of the three, so it gets a thread of
// its own; the reading thread does SHA-1 and CRC-32 meanwhile. A few blocks
// in flight let the two run without waiting on each other.
constexpr qsizetype BlockBytes = 1024 * 1024;
constexpr int Blocks = 4;

struct Block
{
    QByteArray bytes;
    // How many bytes of `bytes` hold data: below BlockBytes only for a stretch's final block, and
    // 0 for an empty stretch.
    qsizetype used = 0;
    // Index of the stretch in the caller's list, which picks the slot its finished MD5 is stored
    // in.
    int stretch = 0;
    bool last = false; // the stretch's final block
};

// Takes blocks to MD5 and hands them back, on its own thread.
class Md5Worker
{
public:
    // One digest slot per stretch, each filled when that stretch's final block has been digested.
    explicit Md5Worker(int stretches) : m_digests(static_cast<size_t>(stretches))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Md5Worker()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // Set under the lock so the wait predicate in run() sees it; run() still empties the
            // queue before it returns.
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    Md5Worker(const Md5Worker&) = delete;
    Md5Worker& operator=(const Md5Worker&) = delete;

    void post(Block* block)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(block);
        }
        // One condition variable serves both the worker waiting for work and the reader waiting
        // for returned blocks, hence notify_all.
        m_wake.notify_all();
    }

    // A block the worker is done with.
    Block* takeDone()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Blocks until the worker returns one, so it is only called while some posted block is
        // still out.
        m_wake.wait(lock, [this] { return !m_done.empty(); });
        Block* block = m_done.front();
        m_done.pop_front();
        return block;
    }

    // Once every block has come back.
    QByteArray result(int stretch) const { return m_digests[static_cast<size_t>(stretch)]; }

private:
    void run()
    {
        std::unique_ptr<Digest> digest;
        for (;;) {
            Block* block = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_quit || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                block = m_queue.front();
                m_queue.pop_front();
            }
            // Each stretch's first block starts a fresh MD5, because the previous one was reset
            // after its stretch's final block.
            if (!digest)
                digest = makeMd5();
            digest->add(block->bytes.constData(), block->used);
            if (block->last) {
                // Written before the block goes onto the done list under the lock, so the reader,
                // which takes that block back under the same lock, sees the digest.
                m_digests[static_cast<size_t>(block->stretch)] = digest->finish();
                digest.reset();
            }
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_done.push_back(block);
            }
            m_wake.notify_all();
        }
    }

    std::vector<QByteArray> m_digests;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Block*> m_queue;
    std::deque<Block*> m_done;
    bool m_quit = false;
    std::thread m_thread;
};

QString hex(const QByteArray& raw)
{
    // Lower-case hex, two characters per byte: a 16-byte MD5 gives 32 characters.
    return QString::fromLatin1(raw.toHex());
}

QString crcText(quint32 crc)
{
    // Zero-padded to eight hex digits: a CRC of 0x1a2b becomes "00001a2b".
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

} // namespace

Result<QList<FileHashes>> hashFileStretches(const QString& path,
                                            const QList<ByteStretch>& stretches)
{
    RegularFile file(path);
    if (!file.isOpen()) {
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                       QFileInfo::exists(path) ? Failure::Other : Failure::NotFound};
    }
    for (const ByteStretch& stretch : stretches) {
        // Checked before any reading starts. For example, byte 100 and bytes 50 in a 120-byte file
        // would end at 150, so that stretch is refused.
        if (stretch.byte < 0 || stretch.bytes < 0 || stretch.byte + stretch.bytes > file.size()) {
            return Failure{QStringLiteral("%1 ends at byte %2, before the stretch it should hold")
                               .arg(path)
                               .arg(file.size()),
                           Failure::Refused};
        }
    }

    // Four 1 MiB blocks, allocated once and reused for every stretch.
    std::array<Block, Blocks> blocks;
    std::vector<Block*> free;
    for (Block& block : blocks) {
        block.bytes.resize(BlockBytes);
        free.push_back(&block);
    }
    QList<FileHashes> hashes;
    QString failure;
    {
        Md5Worker md5(static_cast<int>(stretches.size()));
        int posted = 0;
        // Stops at the first failure, so hashes then holds only the stretches that came before it.
        for (int s = 0; s < stretches.size() && failure.isEmpty(); ++s) {
            const ByteStretch& stretch = stretches[s];
            std::unique_ptr<Digest> sha1 = makeSha1();
            quint32 crc = 0;
            qint64 at = stretch.byte;
            const qint64 end = stretch.byte + stretch.bytes;
            // A do-while, so even an empty stretch posts one block, with used 0 and last set, and
            // the worker still finishes an MD5 for it. A 2.5 MiB stretch goes as blocks of 1, 1
            // and 0.5 MiB, with last set on the third.
            do {
                // With all four blocks out, this waits for the worker to return one, so the reader
                // runs at most four blocks ahead of MD5.
                if (free.empty()) {
                    free.push_back(md5.takeDone());
                    --posted;
                }
                Block* block = free.back();
                free.pop_back();
                const qint64 want = std::min<qint64>(BlockBytes, end - at);
                const qint64 got = want > 0 ? file.readAt(at, block->bytes.data(), want) : 0;
                // A short read means a read error or a file that shrank after the size check; the
                // block returns to the free list without being posted.
                if (got != want) {
                    failure = got < 0 ? QStringLiteral("cannot read %1").arg(path)
                                      : QStringLiteral("%1 ended early").arg(path);
                    free.push_back(block);
                    break;
                }
                at += got;
                block->used = got;
                block->stretch = s;
                block->last = at == end;
                // Posted before SHA-1 and CRC read the same bytes, which is possible because the
                // worker only reads them and the block is not refilled until takeDone returns it.
                md5.post(block);
                ++posted;
                sha1->add(block->bytes.constData(), got);
                crc = addCrc32(crc, block->bytes.constData(), got);
            } while (at < end);
            if (failure.isEmpty())
                hashes.append(FileHashes{stretch.bytes, crcText(crc), {}, hex(sha1->finish())});
        }
        // Every posted block must come back before result() is read and before the blocks array
        // and worker go out of scope.
        while (posted > 0) {
            free.push_back(md5.takeDone());
            --posted;
        }
        // Only completed stretches get an MD5; index s matches the stretch index because hashes
        // holds a leading run of stretches.
        for (int s = 0; s < hashes.size(); ++s)
            hashes[s].md5 = hex(md5.result(s));
    }
    if (!failure.isEmpty())
        return Failure{failure};
    return hashes;
}

Result<FileHashes> hashFile(const QString& path)
{
    const QFileInfo info(path);
    // The length comes from QFileInfo before the file is opened, so a file that shrinks in between
    // fails instead of being hashed short.
    Result<QList<FileHashes>> hashes = hashFileStretches(path, {ByteStretch{0, info.size()}});
    if (!hashes)
        return hashes.why();
    return hashes->constFirst();
}

FileHashes hashBytes(const QByteArray& bytes)
{
    // Bytes in memory: all three digests are computed on this thread, with no worker.
    std::unique_ptr<Digest> md5 = makeMd5();
    std::unique_ptr<Digest> sha1 = makeSha1();
    md5->add(bytes.constData(), bytes.size());
    sha1->add(bytes.constData(), bytes.size());
    return FileHashes{bytes.size(), crcText(addCrc32(0, bytes.constData(), bytes.size())),
                      hex(md5->finish()), hex(sha1->finish())};
}
