#include "tests/support/TestAudio.h"

#include "tests/support/TempFolder.h"

#include <QFile>

#ifdef _WIN32
#include <windows.h>
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#endif
#include <algorithm>
#include <cmath>
#include <memory>
#include <sndfile.h>
#include <stdexcept>
#include <vector>

namespace {

struct SoundCloser
{
    void operator()(SNDFILE* sound) const { sf_close(sound); }
};
using Sound = std::unique_ptr<SNDFILE, SoundCloser>;

int formatOf(TestAudio::Kind kind)
{
    switch (kind) {
    case TestAudio::WavPcm16:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    case TestAudio::WavExtensiblePcm16:
        return SF_FORMAT_WAVEX | SF_FORMAT_PCM_16;
    case TestAudio::WavPcmU8:
        return SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    case TestAudio::WavFloat:
        return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    case TestAudio::AiffPcm16:
        return SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    case TestAudio::Mp3:
        return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    }
    return 0;
}

Sound openSound(const QString& path, int mode, SF_INFO& info)
{
#ifdef _WIN32
    return Sound(sf_wchar_open(reinterpret_cast<LPCWSTR>(path.utf16()), mode, &info));
#else
    return Sound(sf_open(QFile::encodeName(path).constData(), mode, &info));
#endif
}

void fail(const QString& path, SNDFILE* sound)
{
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + sf_strerror(sound));
}

} // namespace

QString writeAudio(TempFolder& folder, const QString& name, const TestAudio& audio)
{
    const QString path = folder.write(name);
    SF_INFO info{};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = formatOf(audio.kind);
    const Sound sound = openSound(path, SFM_WRITE, info);
    if (!sound)
        fail(path, nullptr);

    constexpr sf_count_t Chunk = 4096;
    std::vector<float> tone(static_cast<std::size_t>(Chunk * audio.channels));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        const double frame = static_cast<double>(i / static_cast<std::size_t>(audio.channels));
        tone[i] = static_cast<float>(0.25 * std::sin(frame * 440.0 * 6.283185307 / audio.rate));
    }

    sf_count_t left = audio.frames;
    if (audio.sparse && left > 1) {
        if (sf_seek(sound.get(), left - 1, SEEK_SET) < 0)
            fail(path, sound.get());
        left = 1;
    }
    while (left > 0) {
        const sf_count_t count = std::min(left, Chunk);
        if (sf_writef_float(sound.get(), tone.data(), count) != count)
            fail(path, sound.get());
        left -= count;
    }
    return path;
}

bool canWriteMp3()
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = formatOf(TestAudio::Mp3);
    return sf_format_check(&info) != 0;
}

qint64 decodedFrames(const QString& path)
{
    SF_INFO info{};
    const Sound sound = openSound(path, SFM_READ, info);
    if (!sound)
        return -1;
    constexpr sf_count_t Chunk = 8192;
    std::vector<float> buffer(static_cast<std::size_t>(Chunk * info.channels));
    qint64 frames = 0;
    for (sf_count_t got; (got = sf_readf_float(sound.get(), buffer.data(), Chunk)) > 0;)
        frames += got;
    return frames;
}
