#pragma once

// What the versions of the sample kernels share; for their own files only.

#include "host/audio/SampleKernels.h"

#include <cmath>

namespace SampleKernels {

inline std::uint32_t advance(std::uint32_t state)
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// The next sample's random word, from its own lane.
inline std::uint32_t nextNoise(DitherNoise& noise)
{
    std::uint32_t& lane = noise.lanes[noise.next];
    lane = advance(lane);
    noise.next = (noise.next + 1) % noise.lanes.size();
    return lane;
}

// One sample, step for step as the vector versions compute it: the two
// 16-bit halves of the random word are two uniform values whose difference is
// triangular over (-1, 1); every step is exact or rounded once, in single
// precision; the comparisons send NaN to the lowest value as the vector
// instructions do.
inline std::int16_t ditherOne(float value, std::uint32_t random)
{
    const auto spread =
        static_cast<std::int32_t>(random >> 16) - static_cast<std::int32_t>(random & 0xFFFFu);
    const float noise = static_cast<float>(spread) * (1.0f / 65536.0f);
    float scaled = value * 32768.0f + noise;
    scaled = scaled > -32768.0f ? scaled : -32768.0f;
    scaled = scaled < 32767.0f ? scaled : 32767.0f;
    return static_cast<std::int16_t>(std::nearbyint(scaled));
}

} // namespace SampleKernels

// GCC and Clang on x86 build single functions for newer instruction sets, so
// the program still runs on any x86 CPU. Windows builds leave AVX out: GCC
// does not align the stack to 32 bytes there, which 256-bit values spilled to
// it would need.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define PELLIDOR_X86_SAMPLE_KERNELS 1
#if !defined(_WIN32)
#define PELLIDOR_AVX2_SAMPLE_KERNELS 1
#endif
namespace SampleKernels {
void ditherSse2(const float* in, std::int16_t* out, std::size_t count, DitherNoise& noise);
void duplicateSse2(const std::int16_t* in, std::int16_t* out, std::size_t frames);
#ifdef PELLIDOR_AVX2_SAMPLE_KERNELS
void ditherAvx2(const float* in, std::int16_t* out, std::size_t count, DitherNoise& noise);
#endif
} // namespace SampleKernels
#endif
