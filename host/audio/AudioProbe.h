#pragma once

#include "host/audio/AudioFileInfo.h"

// Reads what the audio file at `path` holds through libsndfile. Only headers
// are read, except for MP3, whose frame headers are walked to learn its exact
// length (see Mp3Length); an MP3 whose frames do not walk cleanly is decoded
// whole. Opens only a regular file and never waits on a FIFO or device. Never
// throws; a failure shows in the result's container.
AudioFileInfo probeAudioFile(const QString& path);
