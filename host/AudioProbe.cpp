#include "host/AudioProbe.h"

#include <QFile>

#include <sndfile.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// libsndfile reads through QFile, so that a name in any script opens on every
// host (its own path functions take 8-bit names).
QFile& fileOf(void* user)
{
    return *static_cast<QFile*>(user);
}

sf_count_t lengthOf(void* user)
{
    return fileOf(user).size();
}

sf_count_t seekTo(sf_count_t offset, int whence, void* user)
{
    QFile& file = fileOf(user);
    qint64 target = offset;
    if (whence == SEEK_CUR)
        target += file.pos();
    else if (whence == SEEK_END)
        target += file.size();
    if (target < 0 || !file.seek(target))
        return -1;
    return file.pos();
}

sf_count_t readInto(void* buffer, sf_count_t count, void* user)
{
    const qint64 got = fileOf(user).read(static_cast<char*>(buffer), count);
    return got < 0 ? 0 : got;
}

sf_count_t writeNothing(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t positionOf(void* user)
{
    return fileOf(user).pos();
}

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

// Counts the frames by decoding them; sets the reason when decoding fails.
void decodeWhole(SNDFILE* sound, AudioFileInfo& info)
{
    // The MPEG decoder yields floats, so reading floats converts nothing.
    constexpr sf_count_t Chunk = 8192;
    std::vector<float> buffer(static_cast<std::size_t>(Chunk * info.channels));
    qint64 frames = 0;
    for (sf_count_t got; (got = sf_readf_float(sound, buffer.data(), Chunk)) > 0;)
        frames += got;
    info.frames = frames;
    if (sf_error(sound) != SF_ERR_NO_ERROR) {
        info.container = AudioFileInfo::NotAudio;
        info.reason = QStringLiteral("decoding stopped: ") + QString::fromUtf8(sf_strerror(sound));
    }
}

} // namespace

AudioFileInfo probeAudioFile(const QString& path)
{
    AudioFileInfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        info.reason = file.errorString();
        return info;
    }

    SF_VIRTUAL_IO io{lengthOf, seekTo, readInto, writeNothing, positionOf};
    SF_INFO format{};
    const std::unique_ptr<SNDFILE, SoundCloser> sound(
        sf_open_virtual(&io, SFM_READ, &format, &file));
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
    if (container == SF_FORMAT_MPEG)
        decodeWhole(sound.get(), info);
    return info;
}
