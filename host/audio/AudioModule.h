#pragma once

class AudioLibrary;

// The audio module's one entry: its library, which lives as long as the
// module. The module's file name (PELLIDOR_AUDIO_MODULE) comes from the build.
using AudioLibraryFunction = const AudioLibrary* (*)();

#define PELLIDOR_AUDIO_MODULE_ENTRY "pellidorAudioLibrary"
