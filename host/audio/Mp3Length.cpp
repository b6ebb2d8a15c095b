#include "host/audio/Mp3Length.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// mpg123's own delay, which it trims along with the encoder's when a
// Xing/Info header is present.
constexpr std::int64_t DecoderDelay = 529;

// Windows over the file, refilled as the walk moves on: one read per piece
// instead of one per frame header. The first pieces are small, so that a file
// that is no MP3 (every WAV the check reads) costs a few kilobytes.
class Reader
{
public:
    Reader(std::int64_t size, const Mp3Length::ReadAt& readAt) : m_size(size), m_readAt(readAt) {}

    // `count` bytes at `offset`, or nullptr when the file ends before them or
    // the read fails.
    const unsigned char* at(std::int64_t offset, std::int64_t count)
    {
        if (offset < 0 || count > Piece || offset + count > m_size)
            return nullptr;
        if (offset < m_start || offset + count > m_start + m_filled) {
            const std::int64_t wanted =
                std::min<std::int64_t>(std::max(m_piece, count), m_size - offset);
            m_piece = std::min(m_piece * 4, Piece);
            m_buffer.resize(static_cast<std::size_t>(wanted));
            const std::int64_t got =
                m_readAt(offset, reinterpret_cast<char*>(m_buffer.data()), wanted);
            m_start = offset;
            m_filled = std::max<std::int64_t>(got, 0);
            if (m_filled < count)
                return nullptr;
        }
        return m_buffer.data() + (offset - m_start);
    }

private:
    static constexpr std::int64_t Piece = 1 << 18;
    std::int64_t m_piece = 1 << 12;
    std::int64_t m_size;
    const Mp3Length::ReadAt& m_readAt;
    std::vector<unsigned char> m_buffer;
    std::int64_t m_start = 0;
    std::int64_t m_filled = 0;
};

std::uint32_t bigEndian32(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) |
           (std::uint32_t(bytes[2]) << 8) | std::uint32_t(bytes[3]);
}

std::uint32_t littleEndian32(const unsigned char* bytes)
{
    return (std::uint32_t(bytes[3]) << 24) | (std::uint32_t(bytes[2]) << 16) |
           (std::uint32_t(bytes[1]) << 8) | std::uint32_t(bytes[0]);
}

struct FrameHeader
{
    int version = 0; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int sampleRate = 0;
    int channels = 0;
    std::int64_t size = 0;
    std::int64_t samples = 0;
};

// A layer III frame header with a bit rate from the table; free-format and
// reserved values count as no header.
bool parseHeader(const unsigned char* b, FrameHeader& header)
{
    const std::uint32_t word = bigEndian32(b);
    if ((word >> 21) != 0x7ff)
        return false;
    const auto field = [word](int shift, std::uint32_t mask) {
        return static_cast<int>((word >> shift) & mask);
    };
    const int version = field(19, 3);
    const int layer = field(17, 3);
    const int rateIndex = field(12, 15);
    const int sampleIndex = field(10, 3);
    if (version == 1 || layer != 1 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;

    static const int mpeg1Kbps[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                    112, 128, 160, 192, 224, 256, 320};
    static const int mpeg2Kbps[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const int mpeg1Rates[] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int kbps = mpeg1 ? mpeg1Kbps[rateIndex] : mpeg2Kbps[rateIndex];
    int rate = mpeg1Rates[sampleIndex];
    if (version == 2)
        rate /= 2;
    else if (version == 0)
        rate /= 4;

    header.version = version;
    header.sampleRate = rate;
    header.channels = field(6, 3) == 3 ? 1 : 2;
    header.samples = mpeg1 ? 1152 : 576;
    header.size = (mpeg1 ? 144 : 72) * kbps * 1000 / rate + field(9, 1);
    return true;
}

// Where the first frame starts: after any ID3v2 tags (and their footers).
std::int64_t streamStart(Reader& reader)
{
    std::int64_t at = 0;
    while (const unsigned char* tag = reader.at(at, 10)) {
        if (std::memcmp(tag, "ID3", 3) != 0 || tag[3] == 0xff || tag[4] == 0xff)
            break;
        if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80)
            break;
        const std::int64_t size = (std::int64_t(tag[6]) << 21) | (std::int64_t(tag[7]) << 14) |
                                  (std::int64_t(tag[8]) << 7) | std::int64_t(tag[9]);
        const bool footer = (tag[5] & 0x10) != 0;
        at += 10 + size + (footer ? 10 : 0);
    }
    return at;
}

// Where the stream ends: before an ID3v1 tag and an APE tag at the end.
std::int64_t streamEnd(Reader& reader, std::int64_t size)
{
    std::int64_t end = size;
    if (const unsigned char* tag = end >= 128 ? reader.at(end - 128, 3) : nullptr) {
        if (std::memcmp(tag, "TAG", 3) == 0)
            end -= 128;
    }
    if (const unsigned char* footer = end >= 32 ? reader.at(end - 32, 32) : nullptr) {
        if (std::memcmp(footer, "APETAGEX", 8) == 0) {
            // The size counts the items and this footer; a header may precede them.
            const std::int64_t tagSize = littleEndian32(footer + 12);
            const bool hasHeader = (littleEndian32(footer + 20) & 0x80000000u) != 0;
            end -= tagSize + (hasHeader ? 32 : 0);
        }
    }
    return end;
}

// What the first frame says about the stream, when it is an information frame.
struct InfoFrame
{
    enum Kind
    {
        None,
        Xing,
        Vbri,
        Unusable
    };
    Kind kind = None;
    std::int64_t frames = 0;
    std::int64_t delay = 0;
    std::int64_t padding = 0;
};

InfoFrame readInfoFrame(const unsigned char* frame, const FrameHeader& header)
{
    InfoFrame info;
    const std::int64_t sideInfo =
        header.version == 3 ? (header.channels == 2 ? 32 : 17) : (header.channels == 2 ? 17 : 9);
    // Measured: the decoder finds the header right after the side information
    // even when the frame announces a CRC (as LAME writes it then).
    const std::int64_t xingAt = 4 + sideInfo;
    if (xingAt + 8 <= header.size && (std::memcmp(frame + xingAt, "Xing", 4) == 0 ||
                                      std::memcmp(frame + xingAt, "Info", 4) == 0)) {
        const std::uint32_t flags = bigEndian32(frame + xingAt + 4);
        std::int64_t at = xingAt + 8;
        if (!(flags & 1) || at + 4 > header.size) {
            // No frame count: the decoder's handling of it is not known here.
            info.kind = InfoFrame::Unusable;
            return info;
        }
        info.frames = bigEndian32(frame + at);
        at += 4;
        at += (flags & 2) ? 4 : 0;
        at += (flags & 4) ? 100 : 0;
        at += (flags & 8) ? 4 : 0;
        // The decoder reads the delay and padding at their place after the
        // encoder's name whatever that name says.
        if (at + 24 > header.size) {
            info.kind = InfoFrame::Unusable;
            return info;
        }
        const unsigned char* gap = frame + at + 21;
        info.delay = (std::int64_t(gap[0]) << 4) | (gap[1] >> 4);
        info.padding = (std::int64_t(gap[1] & 0x0f) << 8) | gap[2];
        info.kind = InfoFrame::Xing;
        return info;
    }
    if (36 + 4 <= header.size && std::memcmp(frame + 36, "VBRI", 4) == 0)
        info.kind = InfoFrame::Vbri;
    return info;
}

} // namespace

Mp3Length Mp3Length::measure(std::int64_t fileSize, const ReadAt& readAt)
{
    Mp3Length result;
    Reader reader(fileSize, readAt);
    std::int64_t at = streamStart(reader);
    const std::int64_t end = streamEnd(reader, fileSize);

    FrameHeader first;
    const unsigned char* bytes = reader.at(at, 4);
    if (bytes) {
        // The sync, a version and a layer: a frame header of any layer.
        const std::uint32_t word = bigEndian32(bytes);
        result.mpegSync =
            (word >> 21) == 0x7ff && ((word >> 19) & 3) != 1 && ((word >> 17) & 3) != 0;
    }
    if (!bytes || at >= end || !parseHeader(bytes, first))
        return result;
    result.verdict = Damaged;
    result.sampleRate = first.sampleRate;
    result.channels = first.channels;

    InfoFrame info;
    if (const unsigned char* frame = at + first.size <= end ? reader.at(at, first.size) : nullptr)
        info = readInfoFrame(frame, first);
    if (info.kind == InfoFrame::Unusable)
        return result;
    if (info.kind == InfoFrame::Xing)
        at += first.size;

    // A stream repeats a few headers over and over: the bits that decide a
    // frame's size and format are looked up before they are worked out again.
    // The entries start as a word no masked header equals: four zero bytes
    // are no frame.
    constexpr std::uint32_t Deciding = 0xfffefec0; // all but CRC, private, mode extension, flags
    std::uint32_t knownWord[2] = {~Deciding, ~Deciding}; // by padding bit
    std::int64_t knownSize[2] = {0, 0};

    std::int64_t walked = 0;
    const auto broken = [&]() {
        result.walkedFrames = walked;
        result.brokenAt = at;
        return result;
    };
    while (at < end) {
        bytes = reader.at(at, 4);
        if (!bytes)
            return broken();
        const std::uint32_t word = bigEndian32(bytes) & Deciding;
        const int padded = (word >> 9) & 1;
        if (word != knownWord[padded]) {
            FrameHeader header;
            if (!parseHeader(bytes, header) || header.version != first.version ||
                header.sampleRate != first.sampleRate || header.channels != first.channels)
                return broken();
            knownWord[padded] = word;
            knownSize[padded] = header.size;
        }
        if (knownSize[padded] <= 0 || at + knownSize[padded] > end)
            return broken();
        ++walked;
        at += knownSize[padded];
    }
    result.walkedFrames = walked;

    std::int64_t frames = walked * first.samples;
    if (info.kind == InfoFrame::Xing) {
        result.headerFrames = info.frames;
        result.leadIn = info.delay + DecoderDelay;
        const std::int64_t whole = frames - result.leadIn;
        const std::int64_t tagged = info.frames * first.samples - info.delay - info.padding;
        frames = result.headerCountWrong() ? whole : std::min(tagged, whole);
        result.gapless = true;
    }
    result.frames = std::max<std::int64_t>(frames, 0);
    result.verdict = Exact;
    return result;
}
