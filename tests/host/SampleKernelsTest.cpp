/*
 * Checks every kernel variant listed by SampleKernels::variants(), skipping any the CPU cannot
 * run. The float-to-16-bit dither is checked in two ways. Its error must have the statistics of
 * triangular dither. Its output and final DitherNoise state must also equal the first listed
 * variant's, however the input is split across calls. A separate test checks that mono-to-stereo
 * duplication writes exactly two equal samples per frame and nothing past the end.
 */
#include "host/audio/SampleKernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using SampleKernels::DitherNoise;
using SampleKernels::Kernels;

std::string variantName(const testing::TestParamInfo<Kernels>& info)
{
    return info.param.name;
}

class EveryVariant : public testing::TestWithParam<Kernels>
{
protected:
    void SetUp() override
    {
        // Skipping here in SetUp keeps the test body from calling instructions the CPU lacks.
        if (!GetParam().supported)
            GTEST_SKIP() << "this CPU lacks the instructions of " << GetParam().name;
    }
};

struct Moments
{
    double mean = 0;
    double variance = 0;
};

// Population moments, dividing by n rather than n-1. An empty vector divides by zero and gives
// NaN.
Moments momentsOf(const std::vector<double>& values)
{
    Moments m;
    for (double v : values)
        m.mean += v;
    m.mean /= static_cast<double>(values.size());
    for (double v : values)
        m.variance += (v - m.mean) * (v - m.mean);
    m.variance /= static_cast<double>(values.size());
    return m;
}

// Pearson correlation of two equally long series; b must hold at least a.size() values.
double correlation(const std::vector<double>& a, const std::vector<double>& b)
{
    const Moments ma = momentsOf(a);
    const Moments mb = momentsOf(b);
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += (a[i] - ma.mean) * (b[i] - mb.mean);
    return sum / static_cast<double>(a.size()) / std::sqrt(ma.variance * mb.variance);
}

// Triangular dither of one step each side makes the error of the 16-bit
// result independent of the level: mean 0 and variance 1/4 of a step squared
// (1/6 of the dither, 1/12 of the rounding), never a step and a half away,
// with no correlation between the channels or from one sample to the next.
// Plain rounding would give a level of 0 a variance of 0 and 0.3 a mean of -0.3.
TEST_P(EveryVariant, DitherIsTriangularAndIndependent)
{
    // 131072 frames, enough for the tolerances of 0.01 on mean and variance and 0.02 on
    // correlations.
    constexpr std::size_t Frames = 1 << 17;
    for (const double level : {0.0, 0.3, 0.5, -7.75, 1000.25}) {
        SCOPED_TRACE(level);
        // Dividing the level by 32768 makes a full-scale step of 1/32768 one 16-bit step, so the
        // level is the exact 16-bit value. For example, 0.3 should come out as 0 or 1 with a mean
        // of 0.3.
        const std::vector<float> in(2 * Frames, static_cast<float>(level / 32768.0));
        std::vector<std::int16_t> out(in.size());
        DitherNoise noise;
        GetParam().dither(in.data(), out.data(), in.size(), noise);

        std::vector<double> left(Frames);
        std::vector<double> right(Frames);
        for (std::size_t i = 0; i < Frames; ++i) {
            // The error in 16-bit steps: the output minus the exact level, read per channel from
            // interleaved left-right pairs.
            left[i] = out[2 * i] - level;
            right[i] = out[2 * i + 1] - level;
            // At most one step of dither plus half a step of rounding, so every error is under
            // 1.5.
            ASSERT_LT(std::abs(left[i]), 1.5);
            ASSERT_LT(std::abs(right[i]), 1.5);
        }
        for (const std::vector<double>* channel : {&left, &right}) {
            const Moments m = momentsOf(*channel);
            EXPECT_NEAR(m.mean, 0.0, 0.01);
            EXPECT_NEAR(m.variance, 0.25, 0.01);
            // The channel without its first sample against the channel without its last gives the
            // lag-one correlation between neighbouring samples.
            const std::vector<double> next(channel->begin() + 1, channel->end());
            const std::vector<double> previous(channel->begin(), channel->end() - 1);
            EXPECT_NEAR(correlation(previous, next), 0.0, 0.02);
        }
        EXPECT_NEAR(correlation(left, right), 0.0, 0.02);
    }
}

// Every version gives the portable one's bytes, however the input is split
// into calls: full scale and beyond clip, NaN gives the lowest value, halves
// round to even once the dither is added, tiny values stay near zero.
TEST_P(EveryVariant, GivesThePortableBytesForAnySplit)
{
    // Fixed seed, so the input is the same on every run and for every variant.
    std::mt19937 random(2352);
    // The range of ±1.2 goes past full scale, so ordinary samples also exercise clipping.
    std::uniform_real_distribution<float> music(-1.2f, 1.2f);
    std::vector<float> in(20000);
    for (float& v : in)
        v = music(random);
    const float special[] = {1.0f,
                             -1.0f,
                             1.5f,
                             -1.5f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::denorm_min(),
                             0.5f / 32768.0f,
                             -1.5f / 32768.0f,
                             32767.0f / 32768.0f,
                             1e30f};
    // Every 97th sample is replaced by the next special value, cycling through all twelve about
    // seventeen times across the 20000 samples.
    for (std::size_t i = 0; i < in.size(); i += 97)
        in[i] = special[(i / 97) % std::size(special)];

    std::vector<std::int16_t> expected(in.size());
    DitherNoise portableNoise;
    // The reference output comes from the first listed variant over the whole input in one call,
    // with its own fresh noise.
    SampleKernels::variants().front().dither(in.data(), expected.data(), in.size(), portableNoise);

    std::vector<std::int16_t> out(in.size());
    DitherNoise noise;
    // Split sizes mix single samples, odd counts and larger blocks, so lengths below, at and
    // across vector widths all meet the noise carried between calls.
    const std::size_t splits[] = {1, 3, 8, 7, 64, 13, 1000, 2, 4093};
    std::size_t at = 0;
    for (std::size_t k = 0; at < in.size(); ++k) {
        // The last count is cut to what remains, so the loop ends exactly at in.size().
        const std::size_t count = std::min(splits[k % std::size(splits)], in.size() - at);
        GetParam().dither(in.data() + at, out.data() + at, count, noise);
        at += count;
    }
    EXPECT_EQ(out, expected);
    // The noise state must also match, so a stream continued after these calls keeps giving the
    // same bytes.
    EXPECT_EQ(noise.lanes, portableNoise.lanes);
    EXPECT_EQ(noise.next, portableNoise.next);

    const std::int16_t clipped[] = {32767, -32768, -32768};
    const float beyond[] = {1.5f, -1.5f, std::numeric_limits<float>::quiet_NaN()};
    for (std::size_t i = 0; i < std::size(beyond); ++i) {
        std::int16_t sample = 0;
        // Single-sample calls continue with the already advanced noise: clipping and NaN handling
        // must hold whatever the dither adds.
        GetParam().dither(&beyond[i], &sample, 1, noise);
        EXPECT_EQ(sample, clipped[i]) << beyond[i];
    }
}

TEST_P(EveryVariant, MonoBecomesTwoEqualChannels)
{
    // Frame counts of 0, 1, 7, 8, 9 and 1001 cover an empty call and lengths just around a block
    // of eight.
    for (const std::size_t frames : {0u, 1u, 7u, 8u, 9u, 1001u}) {
        std::vector<std::int16_t> mono(frames);
        for (std::size_t i = 0; i < frames; ++i)
            mono[i] = static_cast<std::int16_t>(i * 7919 - 32768);
        // One extra slot holding 123 acts as a guard: a write beyond 2 × frames changes it.
        std::vector<std::int16_t> stereo(2 * frames + 1, 123);
        GetParam().duplicate(mono.data(), stereo.data(), frames);
        for (std::size_t i = 0; i < frames; ++i) {
            ASSERT_EQ(stereo[2 * i], mono[i]) << i;
            ASSERT_EQ(stereo[2 * i + 1], mono[i]) << i;
        }
        EXPECT_EQ(stereo.back(), 123) << "wrote past the end";
    }
}

// Each instantiated test is named after the variant's name field.
INSTANTIATE_TEST_SUITE_P(SampleKernels, EveryVariant, testing::ValuesIn(SampleKernels::variants()),
                         variantName);

} // namespace
