#include "sector_kernels.hpp"

#ifdef ISO2RAW_X86_KERNELS

#include <cstring>
#include <immintrin.h>

// Each function carries the instruction sets it needs in a target attribute
// rather than the whole file being built for them: they only run once the
// dispatcher has seen the CPU has them.

namespace iso2raw::detail {
namespace {

using namespace layout;

// ---------------------------------------------------------------------------
// EDC by carry-less multiplication: the data is folded 64 bytes at a time into
// four 128-bit remainders, those into one, and the last 16 bytes go through the
// table version. In the bit-reflected order the EDC uses, a 64-bit lane holding
// the coefficient of x^m at bit 63 - m multiplied by a constant K gives
// x * (lane * K) in the 128-bit result, hence the exponents below minus one.

constexpr std::uint32_t kEdcPolyReflected = 0xD8018001u;

// x^n mod P in the reflected 32-bit order (x^0 at bit 31).
constexpr std::uint32_t xPowerMod(unsigned n)
{
    std::uint32_t r = 0x80000000u;
    for (unsigned i = 0; i < n; ++i) {
        r = (r >> 1) ^ ((r & 1u) != 0 ? kEdcPolyReflected : 0u);
    }
    return r;
}

// Moving a 128-bit block `bits` further on: its first half is worth
// x^(bits + 64), its second x^bits.
struct FoldConstants
{
    long long first;
    long long second;
};

constexpr FoldConstants foldBy(unsigned bits)
{
    return {static_cast<long long>(std::uint64_t{xPowerMod(bits + 63)} << 32),
            static_cast<long long>(std::uint64_t{xPowerMod(bits - 1)} << 32)};
}

constexpr FoldConstants kFold1024 = foldBy(1024);
constexpr FoldConstants kFold512 = foldBy(512);
constexpr FoldConstants kFold128 = foldBy(128);

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11));
}

__attribute__((target("avx2,vpclmulqdq"))) inline __m256i fold(__m256i x, __m256i k)
{
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00),
                            _mm256_clmulepi64_epi128(x, k, 0x11));
}

__attribute__((target("avx2"))) inline __m256i load256(const std::uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

__attribute__((target("sse2"))) inline __m128i load128(const std::uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// ---------------------------------------------------------------------------
// Field arithmetic on 16 or 32 bytes at once.

__attribute__((target("sse2"))) inline __m128i mulAlpha(__m128i v)
{
    const __m128i carries = _mm_cmplt_epi8(v, _mm_setzero_si128()); // top bit set
    return _mm_xor_si128(_mm_add_epi8(v, v), _mm_and_si128(carries, _mm_set1_epi8(0x1D)));
}

__attribute__((target("avx2"))) inline __m256i mulAlpha(__m256i v)
{
    const __m256i carries = _mm256_cmpgt_epi8(_mm256_setzero_si256(), v);
    return _mm256_xor_si256(_mm256_add_epi8(v, v),
                            _mm256_and_si256(carries, _mm256_set1_epi8(0x1D)));
}

// p0 = (A + alpha^2 H) / (1 + alpha), as a sum of alpha powers of the
// divisor's bits; it runs once per sector.
__attribute__((target("sse2"))) inline __m128i firstParity(__m128i sum, __m128i horner)
{
    __m128i x = _mm_xor_si128(sum, mulAlpha(mulAlpha(horner)));
    __m128i result = _mm_setzero_si128();
#pragma GCC unroll 8
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (((gf::kDivOnePlusAlpha >> bit) & 1u) != 0) {
            result = _mm_xor_si128(result, x);
        }
        x = mulAlpha(x);
    }
    return result;
}

__attribute__((target("avx2"))) inline __m256i firstParity(__m256i sum, __m256i horner)
{
    __m256i x = _mm256_xor_si256(sum, mulAlpha(mulAlpha(horner)));
    __m256i result = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (unsigned bit = 0; bit < 8; ++bit) {
        if (((gf::kDivOnePlusAlpha >> bit) & 1u) != 0) {
            result = _mm256_xor_si256(result, x);
        }
        x = mulAlpha(x);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Q: the matrix is transposed so that each column's 26 words lie in a row,
// written twice over (words 0..25 and 26..51). Column i's diagonal elements,
// words (d + i) mod 26 for d = 0..25, are then the 26 words from word i mod 26
// on: one unaligned load instead of a gather.

constexpr std::size_t kColumnWords = 64; // 52 used, 58 written, the loads stop at 57

struct Columns
{
    alignas(32) std::uint16_t words[kColumns][kColumnWords];
};

// Rows 8a..8a+7 of the matrix into the columns, both copies. Rows past 25 are
// zeros, landing in words the second copy or nothing reads.
__attribute__((target("sse2"))) inline void transposeRows(const std::uint8_t* matrix, std::size_t a,
                                                          Columns& columns)
{
#pragma GCC unroll 8
    for (std::size_t b = 0; b * 8 < kColumns; ++b) {
        __m128i r[8];
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 8; ++k) {
            const std::size_t row = 8 * a + k;
            // The last block of a row reads up to ten bytes into the next one
            // (for row 25, into the Q parity): still inside the sector.
            r[k] = row < kRows ? load128(matrix + row * kRowBytes + 16 * b) : _mm_setzero_si128();
        }
        const __m128i t0 = _mm_unpacklo_epi16(r[0], r[1]);
        const __m128i t1 = _mm_unpackhi_epi16(r[0], r[1]);
        const __m128i t2 = _mm_unpacklo_epi16(r[2], r[3]);
        const __m128i t3 = _mm_unpackhi_epi16(r[2], r[3]);
        const __m128i t4 = _mm_unpacklo_epi16(r[4], r[5]);
        const __m128i t5 = _mm_unpackhi_epi16(r[4], r[5]);
        const __m128i t6 = _mm_unpacklo_epi16(r[6], r[7]);
        const __m128i t7 = _mm_unpackhi_epi16(r[6], r[7]);
        const __m128i u0 = _mm_unpacklo_epi32(t0, t2);
        const __m128i u1 = _mm_unpackhi_epi32(t0, t2);
        const __m128i u2 = _mm_unpacklo_epi32(t1, t3);
        const __m128i u3 = _mm_unpackhi_epi32(t1, t3);
        const __m128i u4 = _mm_unpacklo_epi32(t4, t6);
        const __m128i u5 = _mm_unpackhi_epi32(t4, t6);
        const __m128i u6 = _mm_unpacklo_epi32(t5, t7);
        const __m128i u7 = _mm_unpackhi_epi32(t5, t7);
        const __m128i c[8] = {_mm_unpacklo_epi64(u0, u4), _mm_unpackhi_epi64(u0, u4),
                              _mm_unpacklo_epi64(u1, u5), _mm_unpackhi_epi64(u1, u5),
                              _mm_unpacklo_epi64(u2, u6), _mm_unpackhi_epi64(u2, u6),
                              _mm_unpacklo_epi64(u3, u7), _mm_unpackhi_epi64(u3, u7)};
#pragma GCC unroll 8
        for (std::size_t j = 0; j < 8; ++j) {
            if (8 * b + j < kColumns) {
                std::uint16_t* column = columns.words[8 * b + j];
                _mm_storeu_si128(reinterpret_cast<__m128i*>(column + 8 * a), c[j]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(column + kRows + 8 * a), c[j]);
            }
        }
    }
}

__attribute__((target("sse2"))) inline void transposeMatrix(const std::uint8_t* sector,
                                                            Columns& columns)
{
    const std::uint8_t* matrix = sector + kMatrixOffset;
    // The short last block first: its zero rows fall where the second copy of
    // rows 0..5 then goes.
    transposeRows(matrix, 3, columns);
    for (std::size_t a = 0; a < 3; ++a) {
        transposeRows(matrix, a, columns);
    }
}

inline const std::uint16_t* diagonalStart(const Columns& columns, std::size_t i)
{
    return columns.words[i] + i % kRows;
}

__attribute__((target("sse2"))) inline void
storeQParity(std::uint8_t* sector, const std::uint8_t* p0, const std::uint8_t* sum)
{
    std::uint8_t* q = sector + kQParityOffset;
    std::memcpy(q, p0, kQBytes);
    for (std::size_t k = 0; k < 48; k += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + kQBytes + k),
                         _mm_xor_si128(load128(p0 + k), load128(sum + k)));
    }
    for (std::size_t k = 48; k < kQBytes; ++k) {
        q[kQBytes + k] = static_cast<std::uint8_t>(p0[k] ^ sum[k]);
    }
}

} // namespace

__attribute__((target("pclmul,sse4.1"))) std::uint32_t
edcPclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    if (size < 64) {
        return edcPortable(crc, data, size);
    }
    const __m128i k512 = _mm_set_epi64x(kFold512.second, kFold512.first);
    const __m128i k128 = _mm_set_epi64x(kFold128.second, kFold128.first);
    // A running EDC is the same as its value XORed into the next four bytes.
    __m128i x0 = _mm_xor_si128(load128(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load128(data + 16);
    __m128i x2 = load128(data + 32);
    __m128i x3 = load128(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x0 = _mm_xor_si128(fold(x0, k512), load128(data));
        x1 = _mm_xor_si128(fold(x1, k512), load128(data + 16));
        x2 = _mm_xor_si128(fold(x2, k512), load128(data + 32));
        x3 = _mm_xor_si128(fold(x3, k512), load128(data + 48));
    }
    __m128i x = _mm_xor_si128(fold(x0, k128), x1);
    x = _mm_xor_si128(fold(x, k128), x2);
    x = _mm_xor_si128(fold(x, k128), x3);
    for (; size >= 16; data += 16, size -= 16) {
        x = _mm_xor_si128(fold(x, k128), load128(data));
    }
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return edcPortable(edcPortable(0, rest, sizeof rest), data, size);
}

// The same folding with two 128-bit remainders per register, 128 bytes a step.
__attribute__((target("avx2,pclmul,vpclmulqdq"))) std::uint32_t
edcVpclmul(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    if (size < 128) {
        return edcPclmul(crc, data, size);
    }
    const __m256i k1024 =
        _mm256_set_epi64x(kFold1024.second, kFold1024.first, kFold1024.second, kFold1024.first);
    const __m128i k128 = _mm_set_epi64x(kFold128.second, kFold128.first);
    __m256i y[4] = {_mm256_xor_si256(load256(data), _mm256_zextsi128_si256(
                                                        _mm_cvtsi32_si128(static_cast<int>(crc)))),
                    load256(data + 32), load256(data + 64), load256(data + 96)};
    data += 128;
    size -= 128;
    for (; size >= 128; data += 128, size -= 128) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < 4; ++k) {
            y[k] = _mm256_xor_si256(fold(y[k], k1024), load256(data + 32 * k));
        }
    }
    // The eight remainders in the order of the data they stand for.
    __m128i x = _mm256_castsi256_si128(y[0]);
    x = _mm_xor_si128(fold(x, k128), _mm256_extracti128_si256(y[0], 1));
#pragma GCC unroll 4
    for (std::size_t k = 1; k < 4; ++k) {
        x = _mm_xor_si128(fold(x, k128), _mm256_castsi256_si128(y[k]));
        x = _mm_xor_si128(fold(x, k128), _mm256_extracti128_si256(y[k], 1));
    }
    for (; size >= 16; data += 16, size -= 16) {
        x = _mm_xor_si128(fold(x, k128), load128(data));
    }
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    return edcPortable(edcPortable(0, rest, sizeof rest), data, size);
}

// P with 32 bytes per step: a row is three loads, the last reading ten bytes
// past it (row 23's reach the P parity, still to be written).
__attribute__((target("avx2"))) void pParityAvx2(std::uint8_t* sector)
{
    __m256i sum[3] = {_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i horner[3] = {sum[0], sum[0], sum[0]};
    const std::uint8_t* row = sector + kMatrixOffset;
    for (std::size_t r = 0; r < kDataRows; ++r, row += kRowBytes) {
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 3; ++k) {
            const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32 * k));
            sum[k] = _mm256_xor_si256(sum[k], w);
            horner[k] = _mm256_xor_si256(mulAlpha(horner[k]), w);
        }
    }
    // The p0 stores run ten bytes into p1's place, and p1's into the Q
    // parity's: both are written afterwards.
    std::uint8_t* p0 = sector + kPParityOffset;
    std::uint8_t* p1 = p0 + kRowBytes;
    __m256i first[3];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 3; ++k) {
        first[k] = firstParity(sum[k], horner[k]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p0 + 32 * k), first[k]);
    }
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 3; ++k) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p1 + 32 * k),
                            _mm256_xor_si256(sum[k], first[k]));
    }
}

__attribute__((target("sse2"))) void qParitySse2(std::uint8_t* sector)
{
    Columns columns;
    transposeMatrix(sector, columns);
    __m128i sum[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128()};
    __m128i horner[4] = {sum[0], sum[0], sum[0], sum[0]};
    for (std::size_t i = 0; i < kColumns; ++i) {
        const auto* diagonal = reinterpret_cast<const std::uint8_t*>(diagonalStart(columns, i));
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 4; ++k) {
            const __m128i w = load128(diagonal + 16 * k);
            sum[k] = _mm_xor_si128(sum[k], w);
            horner[k] = _mm_xor_si128(mulAlpha(horner[k]), w);
        }
    }
    alignas(16) std::uint8_t sumBytes[64];
    alignas(16) std::uint8_t firstBytes[64];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 4; ++k) {
        _mm_store_si128(reinterpret_cast<__m128i*>(sumBytes + 16 * k), sum[k]);
        _mm_store_si128(reinterpret_cast<__m128i*>(firstBytes + 16 * k),
                        firstParity(sum[k], horner[k]));
    }
    storeQParity(sector, firstBytes, sumBytes);
}

__attribute__((target("avx2"))) void qParityAvx2(std::uint8_t* sector)
{
    Columns columns;
    transposeMatrix(sector, columns);
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i horner[2] = {sum[0], sum[0]};
    for (std::size_t i = 0; i < kColumns; ++i) {
        const auto* diagonal = reinterpret_cast<const std::uint8_t*>(diagonalStart(columns, i));
#pragma GCC unroll 8
        for (std::size_t k = 0; k < 2; ++k) {
            const __m256i w =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(diagonal + 32 * k));
            sum[k] = _mm256_xor_si256(sum[k], w);
            horner[k] = _mm256_xor_si256(mulAlpha(horner[k]), w);
        }
    }
    alignas(32) std::uint8_t sumBytes[64];
    alignas(32) std::uint8_t firstBytes[64];
#pragma GCC unroll 8
    for (std::size_t k = 0; k < 2; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(sumBytes + 32 * k), sum[k]);
        _mm256_store_si256(reinterpret_cast<__m256i*>(firstBytes + 32 * k),
                           firstParity(sum[k], horner[k]));
    }
    storeQParity(sector, firstBytes, sumBytes);
}

} // namespace iso2raw::detail

#endif
