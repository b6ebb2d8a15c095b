#pragma once

#include <cstdint>
#include <string>

// The header of a RIFF wave file of 16-bit PCM samples, little-endian whatever
// the build host's byte order; plain PCM (format 1), as burning programs refuse
// the extensible form. Standard C++ only, for the build's own tools too.
constexpr std::uint32_t WavHeaderBytes = 44;

inline std::string wavHeader(std::uint32_t sampleRate, std::uint16_t channels,
                             std::uint32_t dataBytes)
{
    std::string bytes;
    bytes.reserve(WavHeaderBytes);
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
    };
    const auto tag = [&bytes](const char* fourCharacters) { bytes.append(fourCharacters, 4); };

    constexpr std::uint32_t bytesPerSample = 2;
    tag("RIFF");
    put(WavHeaderBytes - 8 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2); // PCM
    put(channels, 2);
    put(sampleRate, 4);
    put(sampleRate * channels * bytesPerSample, 4);
    put(channels * bytesPerSample, 2);
    put(8 * bytesPerSample, 2);
    tag("data");
    put(dataBytes, 4);
    return bytes;
}
