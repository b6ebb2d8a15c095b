#pragma once

#include "host/Result.h"
#include "host/audio/CdAudio.h"

#include <QString>
#include <memory>

// Any audio file the host's audio library decodes (WAV of any encoding, MP3,
// FLAC, Ogg Vorbis, Opus, AIFF...), given as CD audio: 44,100 frames a second,
// 16-bit, two channels. Other rates are resampled at the resampler's very high
// quality; mono gives two equal channels; more bits or floating point become
// 16 bits with triangular dither. Audio that is already 16-bit (or fewer) at
// 44.1 kHz passes sample for sample. MP3 comes without the encoder's delay and
// padding where its LAME tag gives them, and whole: the length Mp3Length
// reports for it, VBR without a Xing header too. One object per file and thread.
class CdAudioSource
{
public:
    static constexpr int Rate = CdAudio::Rate;

    ~CdAudioSource();

    // Opens `path` for decoding; fails with the reason when the file cannot be
    // read, is not audio, has more than two channels or a rate below 1 kHz.
    static Result<std::unique_ptr<CdAudioSource>> open(const QString& path);

    // Fills `frames` interleaved stereo frames (left, right) at most into
    // `samples`; returns how many it gave, 0 at the end, -1 when decoding fails
    // (see failure()). The length is the source's own, converted to 44.1 kHz
    // and rounded to the nearest frame.
    qint64 read(qint16* samples, qint64 frames);

    // About how many source frames there are and how many are read so far;
    // for progress only (an MP3's count is an estimate).
    qint64 sourceFrames() const;
    qint64 sourceFramesRead() const;

    QString failure() const;

private:
    struct Decoding;
    explicit CdAudioSource(std::unique_ptr<Decoding> decoding);

    std::unique_ptr<Decoding> m_decoding;
};
