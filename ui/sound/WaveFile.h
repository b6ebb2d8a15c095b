#pragma once

#include "host/audio/WavHeader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of a RIFF wave file holding 16-bit PCM samples, `channels`
// interleaved, written little-endian whatever the build host's byte order.
inline std::string waveFileBytes(const std::vector<std::int16_t>& samples, std::uint32_t sampleRate,
                                 std::uint16_t channels = 1)
{
    std::string bytes =
        wavHeader(sampleRate, channels, static_cast<std::uint32_t>(samples.size() * 2));
    for (const std::int16_t sample : samples) {
        const auto value = static_cast<std::uint16_t>(sample);
        bytes.push_back(static_cast<char>(value & 0xffu));
        bytes.push_back(static_cast<char>(value >> 8));
    }
    return bytes;
}
