/*
 * SSE2 and AVX2 versions of dithering and mono-to-stereo duplication, each built for its
 * instruction set by a target attribute. The dither functions first draw samples one at a time
 * until the next sample falls in lane 0. They then load the eight lane states into registers,
 * handle eight samples per step with each lane advanced once, store the states back, and finish
 * the rest one sample at a time. This keeps each lane's draws in the same order as the portable
 * loop, and quantization follows ditherOne step for step.
 */
#include "host/audio/SampleKernelsDetail.h"

#ifdef PELLIDOR_X86_SAMPLE_KERNELS

#include <immintrin.h>

// Each function carries its instruction set in a target attribute; the
// dispatcher calls it only once the CPU is seen to have it.

namespace SampleKernels {
namespace {

// Draws one sample at a time until the next one is in lane 0.
std::size_t ditherToLaneZero(const float* in, std::int16_t* out, std::size_t count,
                             DitherNoise& noise)
{
    // At most seven samples are handled here, because next cycles through 0 to 7 and the loop
    // stops at 0.
    std::size_t i = 0;
    for (; i < count && noise.next != 0; ++i)
        out[i] = ditherOne(in[i], nextNoise(noise));
    return i;
}

void ditherTail(const float* in, std::int16_t* out, std::size_t from, std::size_t count,
                DitherNoise& noise)
{
    for (std::size_t i = from; i < count; ++i)
        out[i] = ditherOne(in[i], nextNoise(noise));
}

// Four lanes are advanced with the same 13, 17 and 5 shifts as the scalar advance, so each lane
// yields the same sequence of words.
__attribute__((target("sse2"))) __m128i advance4(__m128i state)
{
    state = _mm_xor_si128(state, _mm_slli_epi32(state, 13));
    state = _mm_xor_si128(state, _mm_srli_epi32(state, 17));
    return _mm_xor_si128(state, _mm_slli_epi32(state, 5));
}

// Max and min return their second operand when the first is NaN, so NaN is clamped to -32768.
// cvtps rounds in the default nearest-even mode, as nearbyint does.
__attribute__((target("sse2"))) __m128i quantize4(const float* in, __m128i random)
{
    const __m128i spread =
        _mm_sub_epi32(_mm_srli_epi32(random, 16), _mm_and_si128(random, _mm_set1_epi32(0xFFFF)));
    const __m128 noise = _mm_mul_ps(_mm_cvtepi32_ps(spread), _mm_set1_ps(1.0f / 65536.0f));
    __m128 scaled = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(in), _mm_set1_ps(32768.0f)), noise);
    scaled = _mm_max_ps(scaled, _mm_set1_ps(-32768.0f));
    scaled = _mm_min_ps(scaled, _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(scaled);
}

} // namespace

__attribute__((target("sse2"))) void ditherSse2(const float* in, std::int16_t* out,
                                                std::size_t count, DitherNoise& noise)
{
    std::size_t i = ditherToLaneZero(in, out, count, noise);
    // i never exceeds count, so this subtraction cannot wrap.
    if (count - i >= 8) {
        // i now points at a lane-0 sample, so lanes 0 to 3 serve samples i to i+3 and lanes 4 to 7
        // serve samples i+4 to i+7.
        __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise.lanes.data()));
        __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise.lanes.data() + 4));
        for (; i + 8 <= count; i += 8) {
            low = advance4(low);
            high = advance4(high);
            // packs saturates to int16, but the values are already clamped to that range, so it
            // only narrows them.
            const __m128i packed =
                _mm_packs_epi32(quantize4(in + i, low), quantize4(in + i + 4, high));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        }
        // The states are stored back so that ditherTail and later calls continue each lane's
        // sequence.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(noise.lanes.data()), low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(noise.lanes.data() + 4), high);
    }
    ditherTail(in, out, i, count, noise);
}

__attribute__((target("sse2"))) void duplicateSse2(const std::int16_t* in, std::int16_t* out,
                                                   std::size_t frames)
{
    std::size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m128i mono = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // unpacklo pairs each of the first four mono samples with itself, which gives the left and
        // right values for frames i to i+3; unpackhi does the same for frames i+4 to i+7.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi16(mono, mono));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 8),
                         _mm_unpackhi_epi16(mono, mono));
    }
    for (; i < frames; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = in[i];
    }
}

#ifdef PELLIDOR_AVX2_SAMPLE_KERNELS
__attribute__((target("avx2"))) void ditherAvx2(const float* in, std::int16_t* out,
                                                std::size_t count, DitherNoise& noise)
{
    std::size_t i = ditherToLaneZero(in, out, count, noise);
    if (count - i >= 8) {
        __m256i state = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(noise.lanes.data()));
        const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
        const __m256 step = _mm256_set1_ps(1.0f / 65536.0f);
        const __m256 fullScale = _mm256_set1_ps(32768.0f);
        const __m256 lowest = _mm256_set1_ps(-32768.0f);
        const __m256 highest = _mm256_set1_ps(32767.0f);
        for (; i + 8 <= count; i += 8) {
            state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 13));
            state = _mm256_xor_si256(state, _mm256_srli_epi32(state, 17));
            state = _mm256_xor_si256(state, _mm256_slli_epi32(state, 5));
            const __m256i spread =
                _mm256_sub_epi32(_mm256_srli_epi32(state, 16), _mm256_and_si256(state, lowHalf));
            const __m256 noise8 = _mm256_mul_ps(_mm256_cvtepi32_ps(spread), step);
            __m256 scaled =
                _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(in + i), fullScale), noise8);
            scaled = _mm256_max_ps(scaled, lowest);
            scaled = _mm256_min_ps(scaled, highest);
            const __m256i whole = _mm256_cvtps_epi32(scaled);
            // The low and high 128-bit halves are packed with the SSE instruction, so the eight
            // results come out in sample order.
            const __m128i packed =
                _mm_packs_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(noise.lanes.data()), state);
    }
    ditherTail(in, out, i, count, noise);
}
#endif

} // namespace SampleKernels

#endif
