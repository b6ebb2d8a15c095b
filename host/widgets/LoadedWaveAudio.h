#pragma once

#include "host/WaveAudio.h"

#include <memory>

// Wave audio whose player lives in the sound module beside the program
// (pellidor-sound: Qt Multimedia and the audio server's client). The module
// is loaded at the first open, so a window that never plays a sound never
// pays for loading the audio stack. Without the module the device stays silent.
class LoadedWaveAudio : public WaveAudio
{
public:
    LoadedWaveAudio();
    ~LoadedWaveAudio() override;

    void open(const QString& path) override;
    void play() override;
    void close() override;

    // Whether the module has given a player (after an open).
    bool loaded() const { return m_device != nullptr; }

private:
    std::unique_ptr<WaveAudio> m_device;
    bool m_tried = false;
};
