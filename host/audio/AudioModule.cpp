// pellidor-audio: libsndfile, libmpg123 and libsoxr as a module the window
// program loads when it first checks or prepares a disc.

#include "host/audio/AudioModule.h"

#include "host/audio/LinkedAudioLibrary.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const AudioLibrary* pellidorAudioLibrary()
{
    return &linkedAudioLibrary();
}
