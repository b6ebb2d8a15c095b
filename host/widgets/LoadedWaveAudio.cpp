/*
 * Delays loading the sound module until the first open. makeModulePlayer loads the library beside
 * the executable once and resolves its entry. Each LoadedWaveAudio asks it for a player only once,
 * then forwards open, play and close to that player, or does nothing when there is none.
 */
#include "host/widgets/LoadedWaveAudio.h"

#include "host/sound/SoundModule.h"
#include "host/widgets/SystemWaveAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace {

WaveAudio* makeModulePlayer()
{
    // Loaded once and never unloaded: its players may outlive any one device.
    static const CreateWaveAudioFunction create = []() -> CreateWaveAudioFunction {
        QLibrary module(QDir(QCoreApplication::applicationDirPath())
                            .filePath(QStringLiteral(PELLIDOR_SOUND_MODULE)));
        if (!module.load())
            return nullptr;
        return reinterpret_cast<CreateWaveAudioFunction>(
            module.resolve(PELLIDOR_SOUND_MODULE_ENTRY));
    }();
    return create ? create() : nullptr;
}

} // namespace

LoadedWaveAudio::LoadedWaveAudio() = default;

LoadedWaveAudio::~LoadedWaveAudio() = default;

void LoadedWaveAudio::open(const QString& path)
{
    // m_tried stops a failed attempt from being repeated on each open, so a device without a
    // player stays silent.
    if (!m_tried) {
        m_tried = true;
        m_device.reset(makeModulePlayer());
    }
    if (m_device)
        m_device->open(path);
}

void LoadedWaveAudio::play()
{
    if (m_device)
        m_device->play();
}

void LoadedWaveAudio::close()
{
    if (m_device)
        m_device->close();
}

std::unique_ptr<WaveAudio> systemWaveAudio()
{
    return std::make_unique<LoadedWaveAudio>();
}
