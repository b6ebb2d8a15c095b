#pragma once

#include "host/WaveAudio.h"

// The sound module's one entry: a new player the caller owns. The module's
// file name (PELLIDOR_SOUND_MODULE) comes from the build.
using CreateWaveAudioFunction = WaveAudio* (*)();

#define PELLIDOR_SOUND_MODULE_ENTRY "pellidorCreateWaveAudio"
