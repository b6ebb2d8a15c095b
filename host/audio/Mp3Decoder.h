#pragma once

#include "host/Result.h"
#include "host/audio/Mp3Length.h"

#include <QString>
#include <cstdint>
#include <memory>

// libmpg123, set up as libsndfile sets it up (floats, gapless, the stream's
// own rate), but silent: what a damaged stream makes it say goes into the
// failure, never to the standard error. Where Mp3Length walked the stream to
// its end it yields exactly the frames measured, the decoder's own estimate
// from a lying header notwithstanding.
class Mp3Decoder
{
public:
    ~Mp3Decoder();

    // Decodes the `fileSize` bytes `readAt` reads, which Mp3Length measured as
    // `length`; a failure when the decoder finds no stream.
    static Result<std::unique_ptr<Mp3Decoder>>
    open(std::int64_t fileSize, const Mp3Length::ReadAt& readAt, const Mp3Length& length);

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    int layer() const { return m_layer; } // 1, 2 or 3

    // The frames it yields in all: exact where measured, else the decoder's
    // estimate (0 when it has none).
    std::int64_t frames() const { return m_frames; }

    // Decodes up to `count` interleaved frames into `into`: how many it gave,
    // 0 at the end, -1 when decoding fails (see failure()).
    std::int64_t read(float* into, std::int64_t count);

    QString failure() const { return m_failure; }

private:
    struct Stream;
    Mp3Decoder();
    std::int64_t decode(float* into, std::int64_t count);

    std::unique_ptr<Stream> m_stream;
    int m_rate = 0;
    int m_channels = 0;
    int m_layer = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_skip = 0;  // frames before the music still to drop
    std::int64_t m_left = -1; // frames still to give where the length is measured
    bool m_ended = false;
    QString m_failure;
};
