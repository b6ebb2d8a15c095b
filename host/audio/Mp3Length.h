#pragma once

#include <cstdint>
#include <functional>

// The length of an MPEG audio layer III stream (MPEG-1, 2 or 2.5) as
// libsndfile's decoder yields it, found from the frame headers and the
// Xing/Info or VBRI header of the first frame, without decoding.
//
// With a Xing/Info header the decoder trims the encoder delay and padding
// recorded after it (the LAME tag) plus its own delay of 529 samples:
//   frames = min(tagged × spf − delay − padding, walked × spf − delay − 529)
// where `tagged` is the header's frame count and `walked` the frames that
// follow it. Where the two counts differ the header is wrong (damaged, or
// written before the stream was cut or joined), and every frame there counts:
//   frames = walked × spf − delay − 529
// which the decoder gives when told to ignore the header's length and to
// drop the first `leadIn` samples. Without a Xing/Info header (or with VBRI)
// every frame counts whole: walked × spf.
// A stream whose frames do not follow one another cleanly to the end of the
// file (lost sync, a cut-off last frame, changing rate or channels, garbage)
// is Damaged: only decoding tells what the decoder makes of it.
class Mp3Length
{
public:
    enum Verdict
    {
        NotLayerThree, // no layer III frame where the stream should start
        Damaged,       // layer III, but the frames cannot be walked cleanly to the end
        Exact,         // `frames` is what the decoder yields
    };

    // Reads up to `count` bytes at `offset` into `to`; returns the bytes read
    // (fewer only at the end of the file), or -1 on failure.
    using ReadAt = std::function<std::int64_t(std::int64_t offset, char* to, std::int64_t count)>;

    // Measures the `fileSize` bytes that `readAt` reads. Reads the file once,
    // front to back, in large pieces.
    static Mp3Length measure(std::int64_t fileSize, const ReadAt& readAt);

    Verdict verdict = NotLayerThree;
    bool mpegSync = false; // an MPEG audio frame's sync where the stream starts, of any layer
    int sampleRate = 0;    // of the first frame; every later one has the same
    int channels = 0;      // 1 or 2, from the first frame's channel mode
    std::int64_t frames = 0;
    bool gapless = false; // the length came from a Xing/Info header's delay and padding

    // With a Xing/Info header: the frame count it gives (-1 without one), and
    // the samples before the music, the encoder's delay and the decoder's.
    std::int64_t headerFrames = -1;
    std::int64_t leadIn = 0;
    std::int64_t walkedFrames = 0; // MPEG frames that follow the Xing/Info frame (or all of them)
    std::int64_t brokenAt = -1;    // Damaged: the byte where the walk found no next frame

    // A header whose frame count the frames contradict.
    bool headerCountWrong() const { return headerFrames >= 0 && headerFrames != walkedFrames; }
};
