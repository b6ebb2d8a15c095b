/*
 * Builds the list of sample-kernel versions compiled into the program and picks the one to use on
 * this CPU. The portable entry comes first, then, on x86 builds, sse2 and avx2 entries, each
 * flagged by a run-time CPU check. variants builds that list once and keeps it; best walks it from
 * the end and takes the last supported entry, so it depends on the list running from slowest to
 * fastest.
 */
#include "host/audio/SampleKernels.h"

#include "host/audio/SampleKernelsDetail.h"

namespace SampleKernels {
namespace {

// Each sample takes the next lane's word in turn, and noise.next carries the lane position across
// calls.
void ditherPortable(const float* in, std::int16_t* out, std::size_t count, DitherNoise& noise)
{
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = ditherOne(in[i], nextNoise(noise));
    }
}

void duplicatePortable(const std::int16_t* in, std::int16_t* out, std::size_t frames)
{
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = in[i];
    }
}

std::vector<Kernels> listVariants()
{
    std::vector<Kernels> list = {{"portable", true, ditherPortable, duplicatePortable}};
#ifdef PELLIDOR_X86_SAMPLE_KERNELS
    __builtin_cpu_init();
    const bool sse2 = __builtin_cpu_supports("sse2");
    list.push_back({"sse2", sse2, ditherSse2, duplicateSse2});
#ifdef PELLIDOR_AVX2_SAMPLE_KERNELS
    // Only dither has an AVX2 version, so this entry reuses the SSE2 duplicate and counts as
    // supported only when SSE2 is present too.
    list.push_back({"avx2", sse2 && __builtin_cpu_supports("avx2"), ditherAvx2, duplicateSse2});
#endif
#endif
    return list;
}

} // namespace

const std::vector<Kernels>& variants()
{
    static const std::vector<Kernels> list = listVariants();
    return list;
}

const Kernels& best()
{
    static const Kernels* const chosen = [] {
        const std::vector<Kernels>& list = variants();
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            if (it->supported)
                return &*it;
        }
        // The portable entry is listed as supported, so the loop returns at the latest when it
        // reaches it.
        return &list.front();
    }();
    return *chosen;
}

} // namespace SampleKernels
