#pragma once

#include <cstdint>

// What CD audio is: 44,100 stereo 16-bit frames a second, 588 of them (2,352
// bytes) to a sector, the size of a raw data sector too.
namespace CdAudio {
constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr int FrameBytes = 4;
constexpr std::int64_t FramesPerSector = 588;
constexpr int SectorBytes = 2352;
static_assert(SectorBytes == FramesPerSector * FrameBytes, "a sector holds whole frames");
} // namespace CdAudio
