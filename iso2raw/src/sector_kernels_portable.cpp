#include "sector_kernels.hpp"

#include <array>
#include <cstring>

namespace iso2raw::detail {
namespace {

using namespace layout;

// The tables below are built by constexpr functions but declared const, not
// constexpr: a compiler may fold them at compile time, and one whose step
// limit is too small for that fills them at start-up instead of failing.

// ---------------------------------------------------------------------------
// EDC, slice-by-16: sixteen table lookups per sixteen bytes.

constexpr std::uint32_t kEdcPolyReflected = 0xD8018001u;
constexpr std::size_t kEdcSlices = 16;

struct EdcTables
{
    std::uint32_t t[kEdcSlices][256];
};

constexpr EdcTables makeEdcTables()
{
    EdcTables tables{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1u) != 0 ? kEdcPolyReflected : 0u);
        }
        tables.t[0][i] = crc;
    }
    // t[k][b]: byte b followed by k zero bytes.
    for (std::size_t k = 1; k < kEdcSlices; ++k) {
        for (std::size_t i = 0; i < 256; ++i) {
            const std::uint32_t prev = tables.t[k - 1][i];
            tables.t[k][i] = (prev >> 8) ^ tables.t[0][prev & 0xFFu];
        }
    }
    return tables;
}

const EdcTables kEdcTables = makeEdcTables();

inline std::uint32_t loadLe32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// ---------------------------------------------------------------------------
// Parity, eight field elements at a time in 64-bit lanes.

using ByteTable = std::array<std::uint8_t, 256>;

constexpr ByteTable makeMulTable(std::uint8_t factor)
{
    ByteTable table{};
    for (std::size_t i = 0; i < 256; ++i) {
        table[i] = gf::mul(static_cast<std::uint8_t>(i), factor);
    }
    return table;
}

const ByteTable kMulAlpha2 = makeMulTable(4);
const ByteTable kDivOnePlusAlpha = makeMulTable(gf::kDivOnePlusAlpha);

// Multiplies each byte lane by alpha.
inline std::uint64_t mulAlphaLanes(std::uint64_t v)
{
    const std::uint64_t high = (v >> 7) & 0x0101010101010101u;
    return ((v & 0x7F7F7F7F7F7F7F7Fu) << 1) ^ (high * 0x1Du);
}

inline std::uint64_t load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// See gf::kDivOnePlusAlpha for the formula.
inline void finishParity(const std::uint8_t* sum, const std::uint8_t* horner, std::size_t count,
                         std::uint8_t* p0, std::uint8_t* p1)
{
    for (std::size_t j = 0; j < count; ++j) {
        const auto first =
            kDivOnePlusAlpha[static_cast<std::uint8_t>(sum[j] ^ kMulAlpha2[horner[j]])];
        p0[j] = first;
        p1[j] = static_cast<std::uint8_t>(sum[j] ^ first);
    }
}

constexpr std::size_t kLaneWords = (kRowBytes + 7) / 8; // 11, the last two lanes unused

// Q: gathering the diagonals into rows first turns the Horner sums into the
// same contiguous lane arithmetic as P; a table of offsets keeps the gather
// free of index arithmetic.
constexpr std::size_t kQLaneWords = (kQBytes + 7) / 8; // 7
constexpr std::size_t kQStride = 8 * kQLaneWords;

struct QGatherOffsets
{
    std::uint16_t offset[kColumns][kRows];
};

constexpr QGatherOffsets makeQGatherOffsets()
{
    QGatherOffsets table{};
    for (std::size_t i = 0; i < kColumns; ++i) {
        for (std::size_t d = 0; d < kRows; ++d) {
            table.offset[i][d] = static_cast<std::uint16_t>(((d + i) % kRows) * kRowBytes + 2 * i);
        }
    }
    return table;
}

const QGatherOffsets kQGather = makeQGatherOffsets();

} // namespace

std::uint32_t edcPortable(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    const auto& t = kEdcTables.t;
    while (size >= 16) {
        const std::uint32_t a = crc ^ loadLe32(data);
        const std::uint32_t b = loadLe32(data + 4);
        const std::uint32_t c = loadLe32(data + 8);
        const std::uint32_t d = loadLe32(data + 12);
        crc = t[15][a & 0xFFu] ^ t[14][(a >> 8) & 0xFFu] ^ t[13][(a >> 16) & 0xFFu] ^
              t[12][a >> 24] ^ t[11][b & 0xFFu] ^ t[10][(b >> 8) & 0xFFu] ^
              t[9][(b >> 16) & 0xFFu] ^ t[8][b >> 24] ^ t[7][c & 0xFFu] ^ t[6][(c >> 8) & 0xFFu] ^
              t[5][(c >> 16) & 0xFFu] ^ t[4][c >> 24] ^ t[3][d & 0xFFu] ^ t[2][(d >> 8) & 0xFFu] ^
              t[1][(d >> 16) & 0xFFu] ^ t[0][d >> 24];
        data += 16;
        size -= 16;
    }
    for (; size > 0; --size, ++data) {
        crc = (crc >> 8) ^ t[0][(crc ^ *data) & 0xFFu];
    }
    return crc;
}

// P: one RS(26,24) codeword per column; all 86 advance together row by row.
// The last load of each row reads two bytes past it, still inside the sector.
void pParityPortable(std::uint8_t* sector)
{
    std::uint64_t sum[kLaneWords] = {};
    std::uint64_t horner[kLaneWords] = {};
    const std::uint8_t* row = sector + kMatrixOffset;
    for (std::size_t r = 0; r < kDataRows; ++r, row += kRowBytes) {
        for (std::size_t k = 0; k < kLaneWords; ++k) {
            const std::uint64_t w = load64(row + 8 * k);
            sum[k] ^= w;
            horner[k] = mulAlphaLanes(horner[k]) ^ w;
        }
    }
    std::uint8_t sumBytes[8 * kLaneWords];
    std::uint8_t hornerBytes[8 * kLaneWords];
    std::memcpy(sumBytes, sum, sizeof sum);
    std::memcpy(hornerBytes, horner, sizeof horner);
    finishParity(sumBytes, hornerBytes, kRowBytes, sector + kPParityOffset,
                 sector + kPParityOffset + kRowBytes);
}

void qParityPortable(std::uint8_t* sector)
{
    // Not zero-filled as a whole: only each row's unused tail is cleared.
    std::uint8_t skew[kColumns][kQStride];
    const std::uint8_t* base = sector + kMatrixOffset;
    for (std::size_t i = 0; i < kColumns; ++i) {
        const std::uint16_t* offsets = kQGather.offset[i];
        std::uint8_t* out = skew[i];
        for (std::size_t d = 0; d < kRows; ++d) {
            std::memcpy(out + 2 * d, base + offsets[d], 2);
        }
        std::memset(out + kQBytes, 0, kQStride - kQBytes);
    }

    std::uint64_t sum[kQLaneWords] = {};
    std::uint64_t horner[kQLaneWords] = {};
    for (std::size_t i = 0; i < kColumns; ++i) {
        for (std::size_t k = 0; k < kQLaneWords; ++k) {
            const std::uint64_t w = load64(skew[i] + 8 * k);
            sum[k] ^= w;
            horner[k] = mulAlphaLanes(horner[k]) ^ w;
        }
    }
    std::uint8_t sumBytes[kQStride];
    std::uint8_t hornerBytes[kQStride];
    std::memcpy(sumBytes, sum, sizeof sum);
    std::memcpy(hornerBytes, horner, sizeof horner);
    finishParity(sumBytes, hornerBytes, kQBytes, sector + kQParityOffset,
                 sector + kQParityOffset + kQBytes);
}

} // namespace iso2raw::detail
