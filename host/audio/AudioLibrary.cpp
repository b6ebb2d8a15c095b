/*
 * Holds the program's audio library: one chosen with useAudioLibrary wins, else each call falls
 * back to the host's own.
 */
#include "host/audio/AudioLibrary.h"

#include <atomic>

// Each system's own; host/audio/AudioBinding_*.cpp.
const AudioLibrary& hostAudioLibrary();

namespace {

// Atomic, so choosing and asking from different threads never race; null until chosen.
std::atomic<const AudioLibrary*> chosen{nullptr};

} // namespace

const AudioLibrary& audioLibrary()
{
    if (const AudioLibrary* library = chosen.load())
        return *library;
    return hostAudioLibrary();
}

void useAudioLibrary(const AudioLibrary& library)
{
    chosen.store(&library);
}
