#pragma once

#include "host/WaveAudio.h"

#include <memory>

// The window program's wave audio on this host: Qt Multimedia, or on Windows
// the system's own PlaySound. Each build links exactly one definition.
std::unique_ptr<WaveAudio> systemWaveAudio();
