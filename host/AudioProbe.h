#pragma once

#include "host/AudioFileInfo.h"

// Reads what the audio file at `path` holds through libsndfile. Only headers
// are read, except for MPEG audio, which is decoded whole: its header gives an
// estimate at best. Never throws; a failure shows in the result's container.
AudioFileInfo probeAudioFile(const QString& path);
