// Windows: the audio libraries are linked into the program. Its build is
// static, and a module would carry a second Qt and C runtime of its own.

#include "host/audio/LinkedAudioLibrary.h"

const AudioLibrary& hostAudioLibrary()
{
    return linkedAudioLibrary();
}
