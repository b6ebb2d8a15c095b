#pragma once

#include "host/WaveAudio.h"

#include <memory>

class QSoundEffect;

// Wave audio through Qt Multimedia on the host's default output. Each open
// makes a new player and each close deletes it, which is what ends the
// output stream: a stopped but living player would keep its stream open.
class MultimediaWaveAudio : public WaveAudio
{
public:
    MultimediaWaveAudio();
    ~MultimediaWaveAudio() override;

    // Loading goes on in the background; a play() that comes first starts the
    // sound as soon as the file is loaded.
    void open(const QString& path) override;
    void play() override;
    void close() override;

private:
    std::unique_ptr<QSoundEffect> m_player;
};
