#include "host/audio/AudioProbe.h"

#include "host/audio/Mp3Decoder.h"
#include "host/audio/Mp3Length.h"
#include "host/files/RegularFile.h"

#include <QLocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sndfile.h>
#include <vector>

namespace {

struct SoundCloser
{
    void operator()(SNDFILE* sound) const { sf_close(sound); }
};

QString libraryName(int format)
{
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &info, sizeof info) != 0 || !info.name)
        return {};
    return QString::fromUtf8(info.name);
}

int pcmBitsOf(int encoding)
{
    switch (encoding) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
        return 32;
    default:
        return 0;
    }
}

AudioFileInfo::Container containerOf(int container, int encoding)
{
    if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX)
        return AudioFileInfo::Wav;
    if (container == SF_FORMAT_MPEG && encoding == SF_FORMAT_MPEG_LAYER_III)
        return AudioFileInfo::Mp3;
    return AudioFileInfo::OtherAudio;
}

quint32 littleEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
}

// The data chunk's declared size against the bytes of it present. libsndfile
// quietly counts only what is present, so a cut-off copy looks whole to it.
void readDataChunk(const RegularFile& file, AudioFileInfo& info)
{
    char head[12];
    if (file.readAt(0, head, 12) != 12 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return;
    for (qint64 at = 12; at + 8 <= file.size();) {
        char chunk[8];
        if (file.readAt(at, chunk, 8) != 8)
            return;
        const qint64 size = littleEndian32(chunk + 4);
        if (std::memcmp(chunk, "data", 4) == 0) {
            info.declaredDataBytes = size;
            info.presentDataBytes = qMin(size, file.size() - at - 8);
            return;
        }
        at += 8 + size + (size & 1);
    }
}

Mp3Length::ReadAt readerOf(const RegularFile& file)
{
    return [&file](std::int64_t offset, char* to, std::int64_t count) {
        return static_cast<std::int64_t>(file.readAt(offset, to, count));
    };
}

// Counts the frames of MPEG audio by decoding them, through the decoder that
// converts them; sets the reason when decoding fails. Returns the layer, 0
// when the decoder finds none.
int decodeWhole(const RegularFile& file, const Mp3Length& length, AudioFileInfo& info)
{
    int layer = 0;
    const Result<std::unique_ptr<Mp3Decoder>> opened =
        Mp3Decoder::open(file.size(), readerOf(file), length);
    QString why = opened.reason();
    if (opened) {
        Mp3Decoder* const decoder = opened->get();
        layer = decoder->layer();
        info.sampleRate = decoder->sampleRate();
        info.channels = decoder->channels();
        constexpr std::int64_t Chunk = 8192;
        std::vector<float> buffer(static_cast<std::size_t>(Chunk * decoder->channels()));
        qint64 frames = 0;
        for (std::int64_t got; (got = decoder->read(buffer.data(), Chunk)) > 0;)
            frames += got;
        info.frames = frames;
        why = decoder->failure();
        if (why.isEmpty())
            return layer;
    }
    info.container = AudioFileInfo::NotAudio;
    if (length.brokenAt >= 0) {
        // Where the frames stop says more than the decoder's words for it.
        const QLocale english(QLocale::English);
        why = QStringLiteral("its MP3 frames break off at byte %1 of %2")
                  .arg(english.toString(length.brokenAt), english.toString(file.size()));
    }
    info.reason = why;
    return layer;
}

// MPEG audio: a layer III stream's exact length from the frame headers, or
// any stream's from decoding it where they do not walk to the end.
void probeMpeg(const RegularFile& file, const Mp3Length& length, AudioFileInfo& info)
{
    info.container = AudioFileInfo::Mp3;
    info.formatName = libraryName(SF_FORMAT_MPEG);
    info.encodingName = libraryName(SF_FORMAT_MPEG_LAYER_III);
    if (length.verdict == Mp3Length::Exact) {
        info.sampleRate = length.sampleRate;
        info.channels = length.channels;
        info.frames = length.frames;
        info.mp3HeaderFrames = length.headerFrames;
        info.mp3Frames = length.walkedFrames;
        return;
    }
    const int layer = decodeWhole(file, length, info);
    if (info.container != AudioFileInfo::NotAudio)
        info.mp3BrokenAt = length.brokenAt;
    if (layer == 1 || layer == 2) {
        if (info.container == AudioFileInfo::Mp3)
            info.container = AudioFileInfo::OtherAudio;
        info.encodingName =
            libraryName(layer == 1 ? SF_FORMAT_MPEG_LAYER_I : SF_FORMAT_MPEG_LAYER_II);
    }
}

} // namespace

AudioFileInfo probeAudioFile(const QString& path)
{
    AudioFileInfo info;
    const RegularFile file(path);
    if (!file.isOpen()) {
        info.reason = file.errorString();
        return info;
    }

    // MPEG audio is read without libsndfile, whose decoder writes its notes on
    // a damaged stream to the standard error, and which misses an MP3 behind
    // an ID3v2 tag with a footer.
    const Mp3Length mp3 = Mp3Length::measure(file.size(), readerOf(file));
    if (mp3.verdict != Mp3Length::NotLayerThree || mp3.mpegSync) {
        probeMpeg(file, mp3, info);
        return info;
    }

    // libsndfile reads the file already checked, so nothing can be swapped in
    // between; a name in any script opens on every host this way. It gets a
    // copy of the descriptor to own, since it closes the one it is given when
    // it does not recognise the file, whatever it is told.
    SF_INFO format{};
    const int copy = file.duplicateDescriptor();
    const std::unique_ptr<SNDFILE, SoundCloser> sound(
        copy >= 0 ? sf_open_fd(copy, SFM_READ, &format, SF_TRUE) : nullptr);
    if (!sound) {
        info.container = AudioFileInfo::NotAudio;
        info.reason = QString::fromUtf8(sf_strerror(nullptr));
        return info;
    }

    const int container = format.format & SF_FORMAT_TYPEMASK;
    const int encoding = format.format & SF_FORMAT_SUBMASK;
    info.container = containerOf(container, encoding);
    info.formatName = libraryName(container);
    info.encodingName = libraryName(encoding);
    info.pcmBits = pcmBitsOf(encoding);
    info.sampleRate = format.samplerate;
    info.channels = format.channels;
    info.frames = format.frames;
    if (info.container == AudioFileInfo::Wav) {
        info.extensible = container == SF_FORMAT_WAVEX;
        readDataChunk(file, info);
    }
    // MPEG audio behind something else: only decoding tells.
    if (container == SF_FORMAT_MPEG)
        decodeWhole(file, mp3, info);
    return info;
}
