/*
 * Picks the EDC and parity kernels at run time. On x86 with GCC or Clang, CPU feature checks
 * replace the portable defaults with the fastest supported versions. kernelVariants lists every
 * built variant with whether this CPU can run it. bestKernels fills its set on the first call and
 * returns the same reference afterwards.
 */
#include "sector_kernels.hpp"

namespace iso2raw::detail {
namespace {

#ifdef ISO2RAW_X86_KERNELS
bool cpuHasPclmul()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

bool cpuHasVpclmul()
{
    __builtin_cpu_init();
    return cpuHasPclmul() && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq");
}

bool cpuHasSse2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse2");
}

bool cpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

SectorKernels chooseKernels()
{
    SectorKernels kernels = portableKernels();
#ifdef ISO2RAW_X86_KERNELS
    // Tried first because its check already includes pclmul's; with neither, the portable EDC
    // stays.
    if (cpuHasVpclmul()) {
        kernels.edc = edcVpclmul;
    } else if (cpuHasPclmul()) {
        kernels.edc = edcPclmul;
    }
    // AVX2 replaces both parities; with only SSE2, P stays portable, since only a Q kernel exists
    // for SSE2.
    if (cpuHasAvx2()) {
        kernels.pParity = pParityAvx2;
        kernels.qParity = qParityAvx2;
    } else if (cpuHasSse2()) {
        kernels.qParity = qParitySse2;
    }
#endif
    return kernels;
}

} // namespace

std::vector<KernelVariant> kernelVariants()
{
    std::vector<KernelVariant> variants = {
        {"edc/portable", true, edcPortable, nullptr, false},
        {"p/portable", true, nullptr, pParityPortable, false},
        {"q/portable", true, nullptr, qParityPortable, true},
    };
#ifdef ISO2RAW_X86_KERNELS
    variants.push_back({"edc/pclmul", cpuHasPclmul(), edcPclmul, nullptr, false});
    variants.push_back({"edc/vpclmul", cpuHasVpclmul(), edcVpclmul, nullptr, false});
    variants.push_back({"p/avx2", cpuHasAvx2(), nullptr, pParityAvx2, false});
    variants.push_back({"q/sse2", cpuHasSse2(), nullptr, qParitySse2, true});
    variants.push_back({"q/avx2", cpuHasAvx2(), nullptr, qParityAvx2, true});
#endif
    return variants;
}

const SectorKernels& portableKernels()
{
    // A function-local static is initialised once, thread-safely, on first use.
    static const SectorKernels kernels{edcPortable, pParityPortable, qParityPortable};
    return kernels;
}

const SectorKernels& bestKernels()
{
    static const SectorKernels kernels = chooseKernels();
    return kernels;
}

} // namespace iso2raw::detail
