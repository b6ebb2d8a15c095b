#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The per-sample work of giving audio as CD samples, in a portable version
// and, on x86, vector versions chosen at run time for the CPU. Every version
// gives the same bytes as the portable one for any input, so a file converts
// to the same bytes on every machine.
namespace SampleKernels {

// Triangular dither's random source: eight xorshift generators, one for each
// position of a sample modulo eight, so that vector versions draw for eight
// samples at once and any split of the input into calls draws the same values.
struct DitherNoise
{
    std::array<std::uint32_t, 8> lanes = {0x9E3779B9u, 0x7F4A7C15u, 0xF39CC060u, 0x5CEDC834u,
                                          0x1082276Bu, 0xF3A27251u, 0xF86C6A11u, 0x3C6EF372u};
    std::size_t next = 0; // the lane of the next sample
};

// Quantizes `count` samples of full scale ±1.0 to 16 bits with triangular
// dither of one step peak to peak each side, rounding to nearest (ties to
// even) and clipping; NaN gives the lowest value.
using DitherFunction = void (*)(const float* in, std::int16_t* out, std::size_t count,
                                DitherNoise& noise);
// Writes each of `frames` mono samples twice, as left and right.
using DuplicateFunction = void (*)(const std::int16_t* in, std::int16_t* out, std::size_t frames);

struct Kernels
{
    const char* name; // "portable", "sse2", "avx2"
    bool supported;   // the CPU running us has the instructions
    DitherFunction dither;
    DuplicateFunction duplicate;
};

// Every version built into this program, the portable one first.
const std::vector<Kernels>& variants();

// The fastest version this CPU runs.
const Kernels& best();

} // namespace SampleKernels
