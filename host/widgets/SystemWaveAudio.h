#pragma once

#include "host/WaveAudio.h"

#include <memory>

// The window program's wave audio on this host: Qt Multimedia in a module
// loaded at the first sound (LoadedWaveAudio), or on Windows the system's own
// PlaySound (WinWaveAudio). Each build links exactly one definition.
std::unique_ptr<WaveAudio> systemWaveAudio();
