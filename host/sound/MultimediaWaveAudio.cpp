#include "host/sound/MultimediaWaveAudio.h"

#include <QAudioDevice>
#include <QDir>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

MultimediaWaveAudio::MultimediaWaveAudio() = default;

MultimediaWaveAudio::~MultimediaWaveAudio()
{
    close();
}

void MultimediaWaveAudio::open(const QString& path)
{
    close();
    // Qt Multimedia warns on the console about a file it cannot load and
    // about a missing output; neither is worth a word to the user.
    if (!QFileInfo(path).isFile() || QMediaDevices::audioOutputs().isEmpty())
        return;
    m_player = std::make_unique<QSoundEffect>();
    m_player->setSource(QUrl::fromLocalFile(QDir::fromNativeSeparators(path)));
}

void MultimediaWaveAudio::play()
{
    if (m_player)
        m_player->play();
}

void MultimediaWaveAudio::close()
{
    if (!m_player)
        return;
    m_player->stop();
    m_player.reset();
}
