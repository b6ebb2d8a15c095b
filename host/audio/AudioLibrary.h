#pragma once

#include "host/Result.h"
#include "host/audio/AudioFileInfo.h"

#include <QString>
#include <memory>

// An audio file decoded as CD audio; CdAudioSource says what it gives.
class CdAudioStream
{
public:
    virtual ~CdAudioStream() = default;

    // Up to `frames` interleaved stereo frames into `samples`: how many it
    // gave, 0 at the end, -1 when decoding fails (see failure()).
    virtual qint64 read(qint16* samples, qint64 frames) = 0;
    // For progress only: about how many source frames there are, and read so far.
    virtual qint64 sourceFrames() const = 0;
    virtual qint64 sourceFramesRead() const = 0;
    virtual QString failure() const = 0;
};

// What the host asks of the audio libraries (libsndfile, libmpg123, libsoxr).
// The window program loads them beside itself the first time a check or a
// preparation needs them, so its start never pays for them; programs that
// link them choose them with useAudioLibrary(). Safe to call from any thread.
class AudioLibrary
{
public:
    virtual ~AudioLibrary() = default;

    // See probeAudioFile (host/audio/AudioProbe.h).
    virtual AudioFileInfo probe(const QString& path) const = 0;
    // See CdAudioSource::open (host/audio/CdAudioSource.h).
    virtual Result<std::unique_ptr<CdAudioStream>> openCdAudio(const QString& path) const = 0;
};

// The program's audio library: the one chosen with useAudioLibrary(), else
// the host's own (the module beside the program where the system loads one,
// the linked libraries elsewhere). Where the module cannot be loaded, every
// file is unreadable, with the reason.
const AudioLibrary& audioLibrary();

// Makes `library`, which outlives every use, the program's audio library;
// call it before the first use.
void useAudioLibrary(const AudioLibrary& library);
