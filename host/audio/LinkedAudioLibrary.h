#pragma once

#include "host/audio/AudioLibrary.h"

// The audio libraries linked into the program (or into the audio module).
const AudioLibrary& linkedAudioLibrary();
