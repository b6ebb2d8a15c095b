/*
 * Adapts the decoding classes to the AudioLibrary interface: probe forwards to probeAudioFile, and
 * openCdAudio opens a CdAudioSource and hands it out wrapped in a SourceStream, whose four methods
 * forward unchanged to the source it owns.
 */
#include "host/audio/LinkedAudioLibrary.h"

#include "host/audio/AudioProbe.h"
#include "host/audio/CdAudioSource.h"

namespace {

class SourceStream : public CdAudioStream
{
public:
    explicit SourceStream(std::unique_ptr<CdAudioSource> source) : m_source(std::move(source)) {}

    qint64 read(qint16* samples, qint64 frames) override { return m_source->read(samples, frames); }
    qint64 sourceFrames() const override { return m_source->sourceFrames(); }
    qint64 sourceFramesRead() const override { return m_source->sourceFramesRead(); }
    QString failure() const override { return m_source->failure(); }

private:
    std::unique_ptr<CdAudioSource> m_source;
};

class LinkedLibrary : public AudioLibrary
{
public:
    AudioFileInfo probe(const QString& path) const override { return probeAudioFile(path); }

    Result<std::unique_ptr<CdAudioStream>> openCdAudio(const QString& path) const override
    {
        Result<std::unique_ptr<CdAudioSource>> opened = CdAudioSource::open(path);
        if (!opened)
            return Failure{opened.reason()};
        // The wrapper is converted to the base pointer type so that it fits the Result's value
        // type.
        return std::unique_ptr<CdAudioStream>(std::make_unique<SourceStream>(std::move(*opened)));
    }
};

} // namespace

const AudioLibrary& linkedAudioLibrary()
{
    // A function-local static, built on first call; every caller shares the same stateless
    // instance.
    static const LinkedLibrary library;
    return library;
}
