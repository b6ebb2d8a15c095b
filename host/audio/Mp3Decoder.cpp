/*
 * Runs libmpg123 over bytes fetched through a ReadAt function instead of a file, by way of read
 * and seek callbacks on a Stream that the decoder owns. open fixes the output to the stream's
 * first float format, turns on gapless trimming and takes the length from an exact Mp3Length
 * measurement where there is one. read drops any lead-in first, then decodes, then pads with
 * silence up to the measured length. decode loops over mpg123_read and turns a format change or a
 * library error into a failure that stays.
 */
#include "host/audio/Mp3Decoder.h"

#include <algorithm>
#include <cstdio>
#include <mpg123.h>

namespace {

bool libraryReady()
{
    // A no-op from libmpg123 1.27 on, required before it; once per process.
    static const bool ready = mpg123_init() == MPG123_OK;
    return ready;
}

} // namespace

// The handle and the file position it reads at.
struct Mp3Decoder::Stream
{
    // Owned by the Stream, which deletes it in its destructor.
    mpg123_handle* handle = nullptr;
    Mp3Length::ReadAt readAt;
    // size is where both callbacks put the end of the file; position is the next byte to read,
    // moved by read and set by seek.
    std::int64_t size = 0;
    std::int64_t position = 0;

    ~Stream()
    {
        if (handle)
            mpg123_delete(handle);
    }

    // Clamps each request to the bytes left, so with size 1000, position 900 and count 4096 it
    // reads 100; at or past the end it returns 0, as a read at the end of a file does.
    static mpg123_ssize_t read(void* user, void* buffer, size_t count)
    {
        Stream& stream = *static_cast<Stream*>(user);
        const std::int64_t wanted =
            std::min<std::int64_t>(static_cast<std::int64_t>(count), stream.size - stream.position);
        if (wanted <= 0)
            return 0;
        const std::int64_t got = stream.readAt(stream.position, static_cast<char*>(buffer), wanted);
        if (got < 0)
            return -1;
        stream.position += got;
        return static_cast<mpg123_ssize_t>(got);
    }

    // The target is taken from the start, the position or the size, so SEEK_END with offset -128
    // on 5000 bytes gives 4872.
    static off_t seek(void* user, off_t offset, int whence)
    {
        Stream& stream = *static_cast<Stream*>(user);
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target += stream.position;
        else if (whence == SEEK_END)
            target += stream.size;
        // Past the end is allowed, as for a file: reads there give nothing.
        if (target < 0)
            return -1;
        stream.position = target;
        return static_cast<off_t>(target);
    }
};

// The Stream sits on the heap, so the pointer that mpg123_open_handle receives stays valid for the
// decoder's whole life.
Mp3Decoder::Mp3Decoder() : m_stream(std::make_unique<Stream>()) {}

Mp3Decoder::~Mp3Decoder() = default;

Result<std::unique_ptr<Mp3Decoder>>
Mp3Decoder::open(std::int64_t fileSize, const Mp3Length::ReadAt& readAt, const Mp3Length& length)
{
    std::unique_ptr<Mp3Decoder> decoder(new Mp3Decoder);
    Stream& stream = *decoder->m_stream;
    stream.readAt = readAt;
    stream.size = fileSize;
    int error = MPG123_OK;
    stream.handle = libraryReady() ? mpg123_new(nullptr, &error) : nullptr;
    if (!stream.handle) {
        return Failure{QStringLiteral("the MP3 decoder cannot start: ") +
                       QString::fromUtf8(mpg123_plain_strerror(error))};
    }
    mpg123_handle* mp3 = stream.handle;
    const bool exact = length.verdict == Mp3Length::Exact;
    // Gapless trims the encoder's delay and padding, which the disc check's
    // lengths assume; without it every MP3 would be long. A header whose frame
    // count is wrong would end the music where it says: then every frame is
    // decoded and the delay dropped here.
    long flags = MPG123_FORCE_FLOAT | MPG123_NO_FRANKENSTEIN | MPG123_GAPLESS | MPG123_QUIET;
    // A delay of 576 gives leadIn 1105, and read drops those 1105 frames itself.
    if (exact && length.headerCountWrong()) {
        flags |= MPG123_IGNORE_STREAMLENGTH;
        decoder->m_skip = length.leadIn;
    }
    // Disabling auto-resampling keeps the output at the stream's own rate; the reader and flags
    // are in place before the handle opens.
    if (mpg123_replace_reader_handle(mp3, Stream::read, Stream::seek, nullptr) != MPG123_OK ||
        mpg123_param(mp3, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0) != MPG123_OK ||
        mpg123_param(mp3, MPG123_ADD_FLAGS, flags, 0) != MPG123_OK ||
        mpg123_open_handle(mp3, &stream) != MPG123_OK) {
        return Failure{QStringLiteral("the MPEG audio decoder finds no stream: ") +
                       QString::fromUtf8(mpg123_strerror(mp3))};
    }
    long rate = 0;
    int channelCount = 0;
    int encoding = 0;
    if (mpg123_getformat(mp3, &rate, &channelCount, &encoding) != MPG123_OK) {
        return Failure{QStringLiteral("the MPEG audio decoder finds no stream: ") +
                       QString::fromUtf8(mpg123_strerror(mp3))};
    }
    // The reads fill float buffers, so any other encoding is refused.
    if (encoding != MPG123_ENC_FLOAT_32) {
        return Failure{QStringLiteral("the MP3 decoder gives no floating-point samples")};
    }
    // Keeps that format for the whole stream.
    mpg123_format_none(mp3);
    mpg123_format(mp3, rate, channelCount, encoding);
    decoder->m_rate = static_cast<int>(rate);
    decoder->m_channels = channelCount;
    mpg123_frameinfo frame{};
    if (mpg123_info(mp3, &frame) == MPG123_OK)
        decoder->m_layer = frame.layer;
    // With an exact length, m_left counts down from it; otherwise it stays -1, and m_frames takes
    // mpg123's estimate, with a negative result clamped to 0.
    if (exact) {
        decoder->m_frames = length.frames;
        decoder->m_left = length.frames;
    } else {
        decoder->m_frames = std::max<std::int64_t>(mpg123_length(mp3), 0);
    }
    return decoder;
}

// A failure sticks. Lead-in frames are decoded into `into` as scratch, at most `count` per pass,
// until none are left or the stream ends.
std::int64_t Mp3Decoder::read(float* into, std::int64_t count)
{
    if (!m_failure.isEmpty())
        return -1;
    if (count <= 0 || m_left == 0)
        return 0;
    while (m_skip > 0 && !m_ended) {
        const std::int64_t dropped = decode(into, std::min(count, m_skip));
        if (dropped < 0)
            return -1;
        m_skip -= dropped;
    }
    // With m_left 300 and count 1024, this asks for 300.
    const std::int64_t wanted = m_left < 0 ? count : std::min(count, m_left);
    std::int64_t got = m_ended ? 0 : decode(into, wanted);
    if (got < 0)
        return -1;
    // If wanted is 300 but only 250 came, 50 frames are zeroed, 300 are returned and m_left
    // reaches 0, so the next call returns 0.
    if (m_left > 0) {
        // A frame the walk counted but the decoder dropped is silence: the
        // length stays the one measured.
        std::fill(into + got * m_channels, into + wanted * m_channels, 0.0f);
        got = wanted;
        m_left -= got;
    }
    return got;
}

// mpg123_read may return fewer bytes than asked, hence the loop; the result is counted in whole
// frames, 8 bytes each in stereo.
std::int64_t Mp3Decoder::decode(float* into, std::int64_t count)
{
    const std::size_t frameBytes = sizeof(float) * static_cast<std::size_t>(m_channels);
    const std::size_t wanted = static_cast<std::size_t>(count) * frameBytes;
    std::size_t filled = 0;
    while (filled < wanted && !m_ended) {
        std::size_t done = 0;
        const int result =
            mpg123_read(m_stream->handle, reinterpret_cast<unsigned char*>(into) + filled,
                        wanted - filled, &done);
        filled += done;
        // Bytes read before the end still count; m_ended keeps later calls away from mpg123_read.
        if (result == MPG123_DONE) {
            m_ended = true;
        } else if (result == MPG123_NEW_FORMAT) {
            m_failure = QStringLiteral("decoding stopped: the MP3 stream changes its format");
            return -1;
        } else if (result != MPG123_OK) {
            m_failure = QStringLiteral("decoding stopped: ") +
                        QString::fromUtf8(mpg123_strerror(m_stream->handle));
            return -1;
        }
    }
    return static_cast<std::int64_t>(filled / frameBytes);
}
