#include "host/widgets/SystemWaveAudio.h"
#include "host/widgets/WinWaveAudio.h"

#include <QDir>
#include <QFileInfo>

// mmsystem.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <mmsystem.h>
// clang-format on

WinWaveAudio::~WinWaveAudio()
{
    close();
}

void WinWaveAudio::open(const QString& path)
{
    close();
    const QFileInfo file(path);
    if (file.isFile())
        m_path = QDir::toNativeSeparators(file.absoluteFilePath());
}

void WinWaveAudio::play()
{
    if (m_path.isEmpty())
        return;
    // SND_NODEFAULT: a file that cannot be played stays silent instead of
    // sounding the system's default beep.
    m_started = PlaySoundW(reinterpret_cast<LPCWSTR>(m_path.utf16()), nullptr,
                           SND_ASYNC | SND_FILENAME | SND_NODEFAULT) != FALSE;
}

void WinWaveAudio::close()
{
    if (m_started)
        PlaySoundW(nullptr, nullptr, 0);
    m_started = false;
    m_path.clear();
}

std::unique_ptr<WaveAudio> systemWaveAudio()
{
    return std::make_unique<WinWaveAudio>();
}
