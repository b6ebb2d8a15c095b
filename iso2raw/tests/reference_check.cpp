/*
 * Checks a 2352-byte CD sector against values computed independently here: sync pattern, BCD
 * address, mode byte, user data, EDC, and the P and Q syndromes of its error-correction code.
 * checkSector drives the checks and returns one message for each failing field, naming the first
 * wrong byte. gfMultiply supplies the GF(2^8) arithmetic the syndromes need, edcBytes computes the
 * 32-bit EDC one bit at a time, and expectedAddress turns a sector number into minutes, seconds
 * and frames. scramblerSequence builds its pattern from a 15-bit shift register.
 */
#include "iso2raw/tests/reference_check.hpp"

#include <algorithm>
#include <cstdio>

namespace refcheck {
namespace {

std::string hexByte(unsigned v)
{
    char text[8];
    // Masking to the low byte keeps "%02X" at two digits, so the 8-byte buffer always fits them
    // and the terminator.
    std::snprintf(text, sizeof text, "%02X", v & 0xFFu);
    return text;
}

// Repeated doubling: gfPower(1) is 2, and gfPower(8) is 0x1D once 0x100 is reduced by 0x11D.
std::uint8_t gfPower(unsigned exponent)
{
    std::uint8_t value = 1;
    for (unsigned i = 0; i < exponent; ++i) {
        value = gfMultiply(value, 2);
    }
    return value;
}

std::uint8_t at(const std::vector<std::uint8_t>& bytes, std::size_t planeByte)
{
    // Offset 12 skips the sync, so plane byte 0 is the first header byte.
    return bytes[12 + planeByte];
}

} // namespace

// Shift-and-add from the high bit of b, reducing by 0x11D whenever the result reaches bit 8; for
// example, 0x80 times 2 gives 0x100, which reduces to 0x1D.
std::uint8_t gfMultiply(std::uint8_t a, std::uint8_t b)
{
    unsigned result = 0;
    for (int bit = 7; bit >= 0; --bit) {
        result <<= 1;
        if ((result & 0x100u) != 0) {
            result ^= 0x11Du;
        }
        if (((b >> bit) & 1u) != 0) {
            result ^= a;
        }
    }
    return static_cast<std::uint8_t>(result);
}

std::vector<std::uint8_t> edcBytes(const std::uint8_t* data, std::size_t size)
{
    // (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), multiplied out.
    const std::uint64_t poly = (1ull << 32) | (1ull << 31) | (1ull << 16) | (1ull << 15) |
                               (1ull << 4) | (1ull << 3) | (1ull << 1) | 1ull;
    std::uint64_t remainder = 0;
    // Long division from the top: once bit 32 is set, xoring the polynomial clears it.
    auto shiftIn = [&](unsigned bit) {
        remainder = (remainder << 1) | bit;
        if ((remainder >> 32) != 0) {
            remainder ^= poly;
        }
    };
    for (std::size_t i = 0; i < size; ++i) {
        // Bits of each byte enter least significant first.
        for (unsigned bit = 0; bit < 8; ++bit) {
            shiftIn((data[i] >> bit) & 1u);
        }
    }
    // The 32 zero bits multiply the message by x^32, so what remains is the check value itself.
    for (int i = 0; i < 32; ++i) {
        shiftIn(0);
    }
    // The highest coefficient goes first, into the lowest bit of the first byte.
    std::vector<std::uint8_t> out(4, 0);
    for (unsigned k = 0; k < 32; ++k) {
        const unsigned coefficient = static_cast<unsigned>((remainder >> (31 - k)) & 1u);
        out[k / 8] = static_cast<std::uint8_t>(out[k / 8] | (coefficient << (k % 8)));
    }
    return out;
}

std::vector<std::uint8_t> scramblerSequence()
{
    std::vector<std::uint8_t> out(2340, 0);
    // Seeded with 1, the register first emits a 1 and then 14 zeros, so byte 0 is 0x01. The 2340
    // bytes cover the sector after its 12-byte sync.
    unsigned reg = 1;
    for (std::size_t bitIndex = 0; bitIndex < out.size() * 8; ++bitIndex) {
        const unsigned output = reg & 1u;
        out[bitIndex / 8] =
            static_cast<std::uint8_t>(out[bitIndex / 8] | (output << (bitIndex % 8)));
        const unsigned feedback = (reg & 1u) ^ ((reg >> 1) & 1u);
        reg = (reg >> 1) | (feedback << 14);
    }
    return out;
}

std::vector<std::uint8_t> expectedAddress(std::uint32_t lba)
{
    // The 150-frame offset makes lba 0 read 00:02:00. As a second example, lba 1000 gives 1150
    // frames, which is 0 minutes, 15 seconds and 25 frames, stored in BCD as 00 15 25.
    const std::uint32_t frames = lba + 150;
    const std::uint32_t values[3] = {frames / 75 / 60, frames / 75 % 60, frames % 75};
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values) {
        out.push_back(static_cast<std::uint8_t>(16 * (v / 10) + v % 10));
    }
    return out;
}

std::vector<std::uint8_t> syndromes(const std::uint8_t* sector, Layout layout)
{
    std::vector<std::uint8_t> bytes(sector, sector + 2352);
    // Syndromes for this layout count the header as zero. Only the copy is cleared, so the
    // caller's sector is left unchanged.
    if (layout == Layout::Mode2Form1) {
        std::fill(bytes.begin() + 12, bytes.begin() + 16, std::uint8_t{0});
    }
    std::vector<std::uint8_t> out;
    for (unsigned plane = 0; plane < 2; ++plane) {
        // P vectors: word 43 * m + n, m = 0..25, for each n = 0..42.
        for (unsigned n = 0; n < 43; ++n) {
            std::uint8_t s0 = 0;
            std::uint8_t s1 = 0;
            // Each P vector holds 26 words. s0 is their plain xor, and s1 weights word m by
            // 2^(25-m); both are zero for a valid codeword.
            for (unsigned m = 0; m < 26; ++m) {
                const std::uint8_t v = at(bytes, 2 * (43 * m + n) + plane);
                s0 = static_cast<std::uint8_t>(s0 ^ v);
                s1 = static_cast<std::uint8_t>(s1 ^ gfMultiply(gfPower(25 - m), v));
            }
            out.push_back(s0);
            out.push_back(s1);
        }
    }
    for (unsigned plane = 0; plane < 2; ++plane) {
        // Q vectors: word (44 * m + 43 * n) mod 1118 for m = 0..42, then the
        // two parity words 1118 + n and 1144 + n, for each n = 0..25.
        for (unsigned n = 0; n < 26; ++n) {
            std::uint8_t s0 = 0;
            std::uint8_t s1 = 0;
            for (unsigned m = 0; m < 45; ++m) {
                // Indices 43 and 44 reach the parity words; the first 1118 words (43 × 26) are the
                // same data and P parity that the P vectors cover.
                const unsigned word = m < 43 ? (44 * m + 43 * n) % 1118 : 1118 + 26 * (m - 43) + n;
                const std::uint8_t v = at(bytes, 2 * word + plane);
                s0 = static_cast<std::uint8_t>(s0 ^ v);
                s1 = static_cast<std::uint8_t>(s1 ^ gfMultiply(gfPower(44 - m), v));
            }
            out.push_back(s0);
            out.push_back(s1);
        }
    }
    return out;
}

std::vector<std::string> checkSector(const std::uint8_t* sector, std::uint32_t lba, Layout layout,
                                     const std::uint8_t* userData)
{
    std::vector<std::string> problems;
    auto expectBytes = [&](const char* what, std::size_t offset,
                           const std::vector<std::uint8_t>& expected) {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (sector[offset + i] != expected[i]) {
                problems.push_back(std::string(what) + ": byte " + std::to_string(offset + i) +
                                   " is " + hexByte(sector[offset + i]) + ", expected " +
                                   hexByte(expected[i]));
                return;
            }
        }
    };

    // The sync pattern is 00, ten FF bytes, then 00.
    std::vector<std::uint8_t> sync(12, 0xFF);
    sync.front() = 0;
    sync.back() = 0;
    expectBytes("sync", 0, sync);
    expectBytes("address", 12, expectedAddress(lba));
    expectBytes("mode", 15, {static_cast<std::uint8_t>(layout == Layout::Mode1 ? 1 : 2)});

    const std::size_t dataOffset = layout == Layout::Mode1 ? 16 : 24;
    // A null userData means the user data is expected to be all zeros.
    std::vector<std::uint8_t> data(2048, 0);
    if (userData != nullptr) {
        data.assign(userData, userData + 2048);
    }
    expectBytes("user data", dataOffset, data);

    if (layout == Layout::Mode1) {
        // Mode 1's EDC covers bytes 0 to 2063, sync and header included. The other layout's EDC
        // covers from the subheader at 16 up to byte 2071.
        expectBytes("EDC", 2064, edcBytes(sector, 2064));
        expectBytes("zero field", 2068, std::vector<std::uint8_t>(8, 0));
    } else {
        const std::vector<std::uint8_t> subheader = {0, 0, 0x08, 0};
        expectBytes("subheader", 16, subheader);
        expectBytes("subheader copy", 20, subheader);
        expectBytes("EDC", 2072, edcBytes(sector + 16, 2056));
    }

    const std::vector<std::uint8_t> s = syndromes(sector, layout);
    // Only the first nonzero syndrome is reported. The first 172 are P (2 planes × 43 vectors ×
    // 2), and the remaining 104 are Q.
    const auto bad = std::find_if(s.begin(), s.end(), [](std::uint8_t v) { return v != 0; });
    if (bad != s.end()) {
        const auto index = static_cast<std::size_t>(bad - s.begin());
        problems.push_back(std::string(index < 172 ? "P" : "Q") + " syndrome " +
                           std::to_string(index) + " is " + hexByte(*bad));
    }
    return problems;
}

} // namespace refcheck
