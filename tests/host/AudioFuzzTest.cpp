// Audio comes from the net, damaged as often as not. Every reader of it meets
// repeatable random mutations of small sound files (flipped bits, overwritten
// bytes, cuts, zeroed ranges, inserted and repeated pieces, header fields at
// their extremes) and must end, never crash, and keep its results within what
// the bytes can hold. A fixed start for the generator and a fixed count make a
// run repeatable; a time budget keeps a slow machine (or a sanitizer build)
// from running on for long.

#include "host/audio/AudioProbe.h"
#include "host/audio/CdAudioSource.h"
#include "host/audio/Mp3Length.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/Watchdog.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Where the random mutations start, so that every run makes the same ones.
constexpr std::uint32_t FirstState = 0x5eed1234;
// A case takes milliseconds; one that takes this long is stuck.
constexpr auto CaseLimit = std::chrono::seconds(5);
// A case counts toward this budget for one reader's whole run; once it is spent, the remaining
// cases are counted but not run, so a slow build reports fewer cases instead of timing out.
constexpr auto ReaderBudget = std::chrono::seconds(15);

// One fixture file as made, with offsets of the MP3 header fields that the field mutants aim at;
// an offset left at -1 means it was not found, and the mutants that need it are skipped by the `>
// 0` checks in fieldMutants.
struct Original
{
    std::string name;
    QByteArray bytes;
    bool mp3 = false;
    qsizetype infoFrameEnd = -1; // where the Xing/Info frame ends
    qsizetype xingCountAt = -1;  // the header's frame count
    qsizetype lameGapAt = -1;    // the LAME tag's delay and padding
};

// One changed copy of an original, with a description that goes into the scoped trace so a failing
// case can be named.
struct Mutant
{
    std::string what;
    QByteArray bytes;
};

// Tries "Xing" first, then "Info", and accepts a match only within the first 200 bytes; if neither
// is there, it returns -1.
qsizetype findXing(const QByteArray& bytes)
{
    for (const char* tag : {"Xing", "Info"}) {
        const qsizetype at = bytes.indexOf(tag);
        if (at >= 0 && at < 200)
            return at;
    }
    return -1;
}

// Where the first frame starts, after an ID3v2 tag.
qsizetype firstFrame(const QByteArray& bytes)
{
    // Without an ID3v2 tag, or with fewer than the 10 bytes its header needs, the first frame is
    // taken to start at byte 0.
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return 0;
    const auto b = [&](int i) { return static_cast<qsizetype>(static_cast<quint8>(bytes[i])); };
    // The tag size is syncsafe: four bytes of seven bits each, high byte first. For example, size
    // bytes 00 00 02 01 give 2<<7 | 1 = 257, so the first frame starts at 267.
    return 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
}

// Reads the file and locates the Xing/Info tag, then derives the other offsets from it; a file
// without the tag keeps all three offsets at -1.
Original mp3Original(const std::string& name, const QString& path)
{
    // Name, bytes and mp3 = true; the offsets keep their -1 defaults until found.
    Original original{name, readWhole(path), true};
    const qsizetype xing = findXing(original.bytes);
    if (xing >= 0) {
        // The count follows the four-byte tag and a four-byte flags field, which is why the flags
        // mutants write at xingCountAt - 4.
        original.xingCountAt = xing + 8;
        const qsizetype frame = firstFrame(original.bytes);
        // The next frame header after the Xing one.
        for (qsizetype at = xing; at + 1 < original.bytes.size(); ++at) {
            // A sync pattern is 0xff followed by a byte whose top three bits are set; `at > frame`
            // keeps the first frame's own header from counting as the next one.
            if (static_cast<quint8>(original.bytes[at]) == 0xff &&
                (static_cast<quint8>(original.bytes[at + 1]) & 0xe0) == 0xe0 && at > frame) {
                original.infoFrameEnd = at;
                break;
            }
        }
        // The search starts at the tag, but only a match within the first 300 bytes of the file is
        // accepted.
        const qsizetype lame = original.bytes.indexOf("LAME", xing);
        if (lame > 0 && lame < 300)
            original.lameGapAt = lame + 21;
    }
    return original;
}

// Small sound files of every kind the readers meet, made once.
const std::vector<Original>& originals()
{
    // Static, so the fixtures are written once per process and shared by all three fuzz tests; it
    // is declared before `made` so it exists while the lambda writes into it.
    static TempFolder folder;
    // The lambda runs once, on the first call; later calls return the same vector.
    static const std::vector<Original> made = [] {
        std::vector<Original> files;
        const auto add = [&](const std::string& name, const TestAudio& audio) {
            const QString path = writeAudio(folder, QString::fromStdString(name), audio);
            // WAV fixtures keep every MP3 offset at -1, so fieldMutants gives them only the RIFF
            // header changes.
            files.push_back({name, readWhole(path), audio.kind == TestAudio::Mp3});
        };
        add("cd.wav", {TestAudio::WavPcm16, 44100, 2, 4410});
        add("u8-mono.wav", {TestAudio::WavPcmU8, 22050, 1, 2000});
        add("float.wav", {TestAudio::WavFloat, 48000, 2, 2400});
        add("extensible.wav", {TestAudio::WavExtensiblePcm16, 44100, 2, 2000});
        // MP3 fixtures are made only when libsndfile can write MP3, and go through mp3Original so
        // their header offsets are found.
        if (canWriteMp3()) {
            for (const auto& [name, audio] :
                 {std::pair<std::string, TestAudio>{"cd.mp3", {TestAudio::Mp3, 44100, 2, 22050}},
                  {"mpeg2-mono.mp3", {TestAudio::Mp3, 22050, 1, 11025}},
                  {"mpeg25.mp3", {TestAudio::Mp3, 8000, 2, 8000}}}) {
                const QString path = writeAudio(folder, QString::fromStdString(name), audio);
                files.push_back(mp3Original(name, path));
            }
        }
        const QString lame = QStringLiteral("lame");
        // With lame present, two more MP3s are made: a tagged 128 kbit/s one and a VBR one made
        // with -t, named as being without its tag.
        if (fixtureToolInstalled(lame)) {
            const QString source =
                writeAudio(folder, "source.wav", {TestAudio::WavPcm16, 44100, 2, 22050});
            const QString tagged = folder.path("tagged.mp3");
            const QString bare = folder.path("bare.mp3");
            runFixtureTool(lame, {"--quiet", "-b", "128", "--add-id3v2", "--tt", "Title",
                                  "--id3v1-only", source, tagged});
            runFixtureTool(lame, {"--quiet", "-t", "-V", "2", source, bare});
            // The lame runs are not checked, so a file joins the fixtures only if lame actually
            // wrote it.
            if (QFile::exists(tagged))
                files.push_back(mp3Original("tagged.mp3", tagged));
            if (QFile::exists(bare))
                files.push_back(mp3Original("vbr-without-tag.mp3", bare));
        }
        return files;
    }();
    return made;
}

// Offsets outside the buffer, including -1 for a field that was not found, leave the bytes
// unchanged, so callers need no range checks of their own.
void put32(QByteArray& bytes, qsizetype at, quint32 value, bool big)
{
    if (at < 0 || at + 4 > bytes.size())
        return;
    if (big)
        qToBigEndian(value, bytes.data() + at);
    else
        qToLittleEndian(value, bytes.data() + at);
}

// Little-endian only, as the WAV fields it is used for are; it has the same range guard as put32.
void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    if (at >= 0 && at + 2 <= bytes.size())
        qToLittleEndian(value, bytes.data() + at);
}

// Header fields at their extremes, and the damage seen in the field.
std::vector<Mutant> fieldMutants(const Original& original)
{
    // Each mutant is a fresh copy of the original with exactly one change applied.
    std::vector<Mutant> mutants;
    // Takes any callable, so each field change can be a small lambda that edits the copy in place.
    const auto add = [&](const std::string& what, auto&& change) {
        QByteArray bytes = original.bytes;
        change(bytes);
        mutants.push_back({what, bytes});
    };
    // The WAV fields are written at fixed offsets; the loop crosses every field with every value.
    if (!original.mp3) {
        // RIFF size, fmt size, format tag, channels, rate, byte rate, block
        // align, bits, and the first chunk after fmt.
        for (quint32 value : {0u, 1u, 0x7fffffffu, 0xffffffffu}) {
            const std::string v = std::to_string(value);
            add("RIFF size " + v, [&](QByteArray& b) { put32(b, 4, value, false); });
            add("fmt size " + v, [&](QByteArray& b) { put32(b, 16, value, false); });
            add("rate " + v, [&](QByteArray& b) { put32(b, 24, value, false); });
            add("byte rate " + v, [&](QByteArray& b) { put32(b, 28, value, false); });
            // The first "data" in the file is taken as the data chunk's id, and its size field
            // follows four bytes on.
            const qsizetype data = original.bytes.indexOf("data");
            add("data size " + v, [&](QByteArray& b) { put32(b, data + 4, value, false); });
            // Inserts a LIST chunk just before the data chunk with the given declared size, so a
            // reader must step over a chunk that may claim to run far past the end.
            add("chunk before data " + v, [&](QByteArray& b) {
                QByteArray chunk("LIST\0\0\0\0", 8);
                put32(chunk, 4, value, false);
                b.insert(data, chunk);
            });
        }
        // The same eight 16-bit values, from 0 to the largest, go into each of the four fields.
        for (int value : {0, 1, 2, 3, 0x11, 0x31, 0xfffe, 0xffff}) {
            const std::string v = std::to_string(value);
            const auto field = static_cast<quint16>(value);
            add("format tag " + v, [&](QByteArray& b) { put16(b, 20, field); });
            add("channels " + v, [&](QByteArray& b) { put16(b, 22, field); });
            add("block align " + v, [&](QByteArray& b) { put16(b, 32, field); });
            add("bits " + v, [&](QByteArray& b) { put16(b, 34, field); });
        }
        return mutants;
    }
    // From here on the file is an MP3; each group below runs only if its offset was found.
    if (original.infoFrameEnd > 0) {
        // What a crash or a preallocated download leaves.
        add("zeroed after the Info frame", [&](QByteArray& b) {
            b.replace(original.infoFrameEnd, b.size() - original.infoFrameEnd,
                      QByteArray(b.size() - original.infoFrameEnd, '\0'));
        });
        // Keeps only the bytes up to the end of the Info frame.
        add("the Info frame alone", [&](QByteArray& b) { b.truncate(original.infoFrameEnd); });
        // Everything before the Info frame's end, any ID3v2 tag included, is inserted again right
        // after it.
        add("Info frame twice", [&](QByteArray& b) {
            b.insert(original.infoFrameEnd, original.bytes.left(original.infoFrameEnd));
        });
    }
    if (original.xingCountAt > 0) {
        // The other values are taken relative to the real count, which is read big-endian from the
        // original.
        const quint32 count =
            qFromBigEndian<quint32>(original.bytes.constData() + original.xingCountAt);
        for (quint32 value :
             {0u, 1u, count / 4, count - 1, count + 1, count * 40, 0x7fffffffu, 0xffffffffu}) {
            add("Xing frame count " + std::to_string(value),
                [&](QByteArray& b) { put32(b, original.xingCountAt, value, true); });
        }
        // The flags field sits four bytes before the count.
        for (quint32 value : {0u, 1u, 0xffffffffu}) {
            add("Xing flags " + std::to_string(value),
                [&](QByteArray& b) { put32(b, original.xingCountAt - 4, value, true); });
        }
    }
    // Three bytes of 0xff set the delay and padding fields to their largest values.
    if (original.lameGapAt > 0) {
        add("LAME delay and padding at most",
            [&](QByteArray& b) { b.replace(original.lameGapAt, 3, QByteArray(3, '\xff')); });
    }
    // For an MP3 without an ID3v2 tag this is 0, the start of the file.
    const qsizetype frame = firstFrame(original.bytes);
    // Keeps the low four bits of the header's third byte and puts the index into the top four.
    for (int bitRate : {0, 15})
        add("first bit rate index " + std::to_string(bitRate), [&](QByteArray& b) {
            b[frame + 2] = static_cast<char>((b[frame + 2] & 0x0f) | bitRate << 4);
        });
    // Setting both bits 2 and 3 of the third byte gives a sample rate index of 3.
    add("first sample rate index 3",
        [&](QByteArray& b) { b[frame + 2] = static_cast<char>(b[frame + 2] | 0x0c); });
    // Clears bits 1 and 2 of the second header byte, then sets bit 2.
    add("layer II",
        [&](QByteArray& b) { b[frame + 1] = static_cast<char>((b[frame + 1] & ~0x06) | 0x04); });
    // Every size byte is 0x7f, the largest syncsafe size, and flag 0x10 is set, the footer flag
    // that the encoder tests also set.
    add("ID3v2 of the greatest size",
        [](QByteArray& b) { b.prepend(QByteArray("ID3\x04\x00\x10\x7f\x7f\x7f\x7f", 10)); });
    // The size bytes claim 0x7f << 7 | 0x7f = 16,383 bytes of tag after the 10-byte header.
    add("ID3v2 of a size past the end",
        [](QByteArray& b) { b.prepend(QByteArray("ID3\x03\x00\x00\x00\x00\x7f\x7f", 10)); });
    // A 32-byte APE footer is appended with the field at 12 at its largest and only the top bit
    // set in the field at 20.
    add("APE tag of the greatest size", [](QByteArray& b) {
        QByteArray footer("APETAGEX\xd0\x07\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 32);
        put32(footer, 12, 0xffffffffu, false);
        put32(footer, 20, 0x80000000u, false);
        b.append(footer);
    });
    // The whole file is replaced by a lone 128-byte block that starts with "TAG".
    add("ID3v1 tag alone", [](QByteArray& b) { b = "TAG" + QByteArray(125, 'x'); });
    return mutants;
}

// A random change, more often near the start, where the headers are.
void mutate(QByteArray& bytes, std::mt19937& random, std::string& what)
{
    // Gives a value below n, or 0 when n is 0 or negative, so an empty range never divides by
    // zero.
    const auto below = [&](qsizetype n) {
        return n <= 0 ? 0 : static_cast<qsizetype>(random() % static_cast<std::uint32_t>(n));
    };
    // Half of the positions fall within the first 600 bytes, where the headers are.
    const auto place = [&]() {
        return random() % 2 ? below(std::min<qsizetype>(bytes.size(), 600)) : below(bytes.size());
    };
    // Every other change needs a position inside the bytes, so an empty file can only grow by one
    // random byte.
    if (bytes.isEmpty()) {
        bytes.append(static_cast<char>(random()));
        what += " grown";
        return;
    }
    // Picks one of seven kinds of change, each with the same chance.
    switch (random() % 7) {
    case 0: {
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) {
            const qsizetype at = place();
            // XOR with a single shifted bit flips exactly one bit of that byte.
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
        }
        what += " bits flipped";
        break;
    }
    case 1: {
        const int writes = 1 + static_cast<int>(random() % 16);
        static const char extremes[] = {'\0', '\xff', '\x7f', '\x80'};
        for (int i = 0; i < writes; ++i)
            bytes[place()] = random() % 2 ? static_cast<char>(random()) : extremes[random() % 4];
        what += " bytes overwritten";
        break;
    }
    case 2:
        // The new size is below the old one, so the file always shrinks and may become empty:
        // 1,000 bytes become anywhere from 0 to 999.
        bytes.truncate(below(bytes.size()));
        what += " cut at " + std::to_string(bytes.size());
        break;
    case 3: {
        const qsizetype at = place();
        // Three times in four, 1 to 2,048 bytes are zeroed, clipped at the end; otherwise
        // everything from `at` onwards is zeroed. Since `at` lies inside a non-empty buffer, the
        // length is at least 1.
        const qsizetype length = random() % 4
                                     ? std::min<qsizetype>(below(2048) + 1, bytes.size() - at)
                                     : bytes.size() - at;
        bytes.replace(at, length, QByteArray(length, '\0'));
        what += " zeroed from " + std::to_string(at);
        break;
    }
    case 4: {
        // Inserts 1 to 512 random bytes.
        QByteArray chunk(below(512) + 1, '\0');
        for (char& c : chunk)
            c = static_cast<char>(random());
        bytes.insert(place(), chunk);
        what += " random bytes inserted";
        break;
    }
    case 5: {
        // Copies up to 4,096 bytes from one random place and inserts them at another.
        const qsizetype from = below(bytes.size());
        const qsizetype length = std::min<qsizetype>(below(4096) + 1, bytes.size() - from);
        bytes.insert(place(), bytes.mid(from, length));
        what += " piece repeated";
        break;
    }
    default: {
        const qsizetype at = place();
        // Removes 1 to 1,024 bytes, clipped at the end.
        bytes.remove(at, std::min<qsizetype>(below(1024) + 1, bytes.size() - at));
        what += " piece removed";
        break;
    }
    }
}

// The field mutants, then random ones, up to `count` for each original.
std::vector<Mutant> mutants(const Original& original, int count)
{
    // The seed mixes each byte of the original's name into FirstState, so every original has its
    // own sequence, and that sequence is the same in each run and in whatever order the originals
    // are visited.
    std::uint32_t state = FirstState;
    for (const char c : original.name)
        state = (state ^ static_cast<std::uint8_t>(c)) * 16777619u;
    std::mt19937 random(state);
    // The field mutants come first and are always kept; random ones only fill up to `count`, so
    // none are added when the field mutants already reach it.
    std::vector<Mutant> all = fieldMutants(original);
    for (int i = static_cast<int>(all.size()); i < count; ++i) {
        // Numbered by position, so the description identifies a case; one to three random changes
        // are stacked on each.
        Mutant mutant{"random " + std::to_string(i) + ":", original.bytes};
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes; ++c)
            mutate(mutant.bytes, random, mutant.what);
        all.push_back(std::move(mutant));
    }
    return all;
}

// What the process writes to its standard error meanwhile, in a file: the
// decoders' notes must not reach the user's terminal.
class StandardErrorCapture
{
public:
    // Flushes first so that output already written stays on the real standard error. It then saves
    // descriptor 2 and points it at the file; fclose after dup2 closes only the extra descriptor.
    // If the file cannot be opened, standard error stays as it was.
    explicit StandardErrorCapture(const QString& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = dup(2);
        std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
        if (file) {
            dup2(fileno(file), 2);
            std::fclose(file);
        }
    }
    // Flushes whatever the cases wrote into the file, then puts the saved descriptor back as 2.
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
    }

    // What was written since the last call.
    std::string written()
    {
        // The flush makes buffered output reach the file before it is read; m_seen then marks how
        // much has been returned, so each call gives only the new bytes.
        std::fflush(stderr);
        const QByteArray all = readWhole(m_path);
        const QByteArray added = all.mid(m_seen);
        m_seen = all.size();
        return added.toStdString();
    }

private:
    QString m_path;
    int m_saved = -1;
    qsizetype m_seen = 0;
};

// Runs every mutant of every original through `check`, each within the case
// limit, all within the reader's budget.
template <typename Check> void forEachMutant(int perOriginal, Check&& check)
{
    // GTEST_SKIP here marks the calling test skipped and returns from this helper.
    if (originals().empty())
        GTEST_SKIP() << "no fixtures";
    TempFolder folder;
    StandardErrorCapture standardError(folder.path("stderr.txt"));
    // Armed with a case's name before each check and disarmed after it, with twice the per-case
    // limit.
    Watchdog watchdog(CaseLimit * 2);
    const Clock::time_point start = Clock::now();
    int ran = 0;
    int total = 0;
    for (const Original& original : originals()) {
        for (const Mutant& mutant : mutants(original, perOriginal)) {
            ++total;
            // After the budget runs out or a fatal failure occurs, the remaining cases are still
            // counted in `total` but not run, so the printed line shows how many ran.
            if (Clock::now() - start > ReaderBudget || ::testing::Test::HasFatalFailure())
                continue;
            const std::string what = original.name + ", " + mutant.what;
            SCOPED_TRACE(what);
            watchdog.arm(what);
            const Clock::time_point caseStart = Clock::now();
            check(original, mutant.bytes);
            const auto took = Clock::now() - caseStart;
            watchdog.disarm();
            EXPECT_LT(took, CaseLimit);
            // Each case must leave standard error untouched.
            EXPECT_EQ(standardError.written(), "");
            ++ran;
        }
    }
    std::printf(
        "%d of %d cases in %lld ms\n", ran, total,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
}

// A frame of layer III holds at most 1,152 samples in at least 24 bytes.
constexpr qint64 MostSamplesPerByte = 48;

// Serves Mp3Length::measure from memory: each read copies `count` bytes, clipped at the end of the
// buffer, and returns how many it copied.
Mp3Length measure(const QByteArray& bytes)
{
    return Mp3Length::measure(
        bytes.size(), [&bytes](std::int64_t offset, char* to, std::int64_t count) {
            const std::int64_t got = std::min<std::int64_t>(count, bytes.size() - offset);
            std::memcpy(to, bytes.constData() + offset, static_cast<std::size_t>(got));
            return got;
        });
}

// A verdict other than Exact must report no frames. An exact one must give one or two channels, a
// rate from 8,000 to 48,000, and at most one walked frame for every 24 bytes: 1,000 bytes allow at
// most 41 frames and 48,000 samples.
TEST(Mp3LengthFuzz, EndsWithinBounds)
{
    forEachMutant(500, [](const Original&, const QByteArray& bytes) {
        const Mp3Length length = measure(bytes);
        EXPECT_GE(length.frames, 0);
        EXPECT_LE(length.frames, MostSamplesPerByte * bytes.size());
        EXPECT_GE(length.walkedFrames, 0);
        if (length.verdict != Mp3Length::Exact) {
            EXPECT_EQ(length.frames, 0);
            return;
        }
        EXPECT_TRUE(length.channels == 1 || length.channels == 2);
        EXPECT_GE(length.sampleRate, 8000);
        EXPECT_LE(length.sampleRate, 48000);
        EXPECT_LE(length.walkedFrames * 24, bytes.size());
    });
}

// A file that exists must never be reported as unreadable, and NotAudio must come with a reason. A
// WAV whose data size is declared must count no more data bytes present than the file holds.
TEST(AudioProbeFuzz, EndsWithinBounds)
{
    TempFolder folder;
    forEachMutant(80, [&](const Original& original, const QByteArray& bytes) {
        const QString path = folder.write(QString::fromStdString(original.name), bytes);
        const AudioFileInfo info = probeAudioFile(path);
        EXPECT_NE(info.container, AudioFileInfo::Unreadable);
        if (info.container == AudioFileInfo::NotAudio) {
            EXPECT_FALSE(info.reason.isEmpty());
            return;
        }
        EXPECT_GE(info.frames, 0);
        EXPECT_GE(info.channels, 0);
        if (info.container == AudioFileInfo::Mp3) {
            EXPECT_LE(info.frames, MostSamplesPerByte * bytes.size());
            EXPECT_TRUE(info.channels == 1 || info.channels == 2);
        }
        if (info.container == AudioFileInfo::Wav && info.declaredDataBytes >= 0) {
            EXPECT_GE(info.presentDataBytes, 0);
            EXPECT_LE(info.presentDataBytes, bytes.size());
        }
    });
}

TEST(CdAudioSourceFuzz, EndsWithinBounds)
{
    TempFolder folder;
    std::vector<qint16> samples(2 * 4096);
    forEachMutant(50, [&](const Original& original, const QByteArray& bytes) {
        const QString path = folder.write(QString::fromStdString(original.name), bytes);
        // A failed open must say why; reads go in blocks of 4,096 frames into a buffer of 2 ×
        // 4,096 samples.
        Result<std::unique_ptr<CdAudioSource>> opened = CdAudioSource::open(path);
        if (!opened) {
            EXPECT_FALSE(opened.reason().isEmpty());
            return;
        }
        const std::unique_ptr<CdAudioSource> source = std::move(*opened);
        const AudioFileInfo info = probeAudioFile(path);
        // Never more than the bytes can hold at the rate the header gives.
        const double rate = info.sampleRate > 0 ? info.sampleRate : 1;
        // The per-byte bound is scaled from the header's rate to CdAudioSource::Rate, plus a
        // second of slack. For example, 10,000 bytes at 8,000 Hz allow 480,000 × Rate / 8,000 +
        // Rate = 61 × Rate frames.
        const qint64 most = std::llround(static_cast<double>(MostSamplesPerByte * bytes.size()) *
                                         CdAudioSource::Rate / rate) +
                            CdAudioSource::Rate;
        qint64 frames = 0;
        // read returns 0 at the end and a negative count on failure, which must come with a
        // message.
        for (qint64 got; (got = source->read(samples.data(), 4096)) != 0;) {
            if (got < 0) {
                EXPECT_FALSE(source->failure().isEmpty());
                return;
            }
            ASSERT_LE(got, 4096);
            frames += got;
            ASSERT_LE(frames, most) << "from " << bytes.size() << " bytes";
        }
        // An MP3 converts to the length the disc check reports.
        if (info.container == AudioFileInfo::Mp3 && info.sampleRate == CdAudioSource::Rate) {
            // Compared only when the MP3 is already at CdAudioSource::Rate, so no rate conversion
            // changes the count.
            EXPECT_EQ(frames, info.frames);
        }
    });
}

} // namespace
