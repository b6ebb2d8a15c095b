#pragma once

#include "host/WaveAudio.h"

#include <QString>

// Wave audio through winmm's PlaySound on Windows: the file is played
// asynchronously from disk, so nothing is loaded until play(). PlaySound has
// one sound per process, so the newest play() of any device wins, and a
// close() silences whatever is playing.
class WinWaveAudio : public WaveAudio
{
public:
    ~WinWaveAudio() override;

    void open(const QString& path) override;
    void play() override;
    void close() override;

private:
    QString m_path; // native, absolute; empty while closed
    bool m_started = false;
};
