// pellidor-sound: Qt Multimedia's wave audio as a module the window program
// loads when it first plays a sound.

#include "host/sound/SoundModule.h"

#include "host/sound/MultimediaWaveAudio.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT WaveAudio* pellidorCreateWaveAudio()
{
    return new MultimediaWaveAudio;
}
