// pellidor_make_chime FILE: writes the About box's chime, a short bell-like
// rising arpeggio, as 44.1 kHz 16-bit mono wave audio. Run by the build.

#include "ui/sound/WaveFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr std::uint32_t SampleRate = 44100;
constexpr double Length = 1.6;   // seconds
constexpr double FadeOut = 0.25; // seconds; the last sample is exactly silent
constexpr double Attack = 0.004; // seconds; a softer start than a click
constexpr double Peak = 0.5;     // of full scale, leaving room for the system's own mixing
constexpr double Pi = 3.14159265358979323846;

struct Note
{
    double start;     // seconds
    double frequency; // Hz
    double loudness;
};

// A major triad on C, climbing: G5, C6, E6, then the octave ringing on.
constexpr Note Notes[] = {
    {0.00, 783.99, 0.8},
    {0.09, 1046.50, 0.9},
    {0.18, 1318.51, 1.0},
    {0.27, 2093.00, 0.45},
};

// Slightly stretched overtones give the ring of a small bell rather than a beep;
// the higher ones die away faster.
struct Partial
{
    double ratio;
    double loudness;
    double decay; // per second
};

constexpr Partial Partials[] = {
    {1.0, 1.0, 2.6},
    {2.01, 0.32, 4.0},
    {3.03, 0.12, 6.5},
    {4.17, 0.05, 9.0},
};

std::vector<double> mix()
{
    const auto count = static_cast<std::size_t>(Length * SampleRate);
    std::vector<double> signal(count, 0.0);
    for (const Note& note : Notes) {
        const auto first = static_cast<std::size_t>(note.start * SampleRate);
        for (std::size_t i = first; i < count; ++i) {
            const double t = static_cast<double>(i - first) / SampleRate;
            const double rise = std::min(1.0, t / Attack);
            double value = 0.0;
            for (const Partial& partial : Partials)
                value += partial.loudness * std::exp(-partial.decay * t) *
                         std::sin(2.0 * Pi * note.frequency * partial.ratio * t);
            signal[i] += note.loudness * rise * value;
        }
    }
    return signal;
}

std::vector<std::int16_t> toSamples(const std::vector<double>& signal)
{
    double loudest = 0.0;
    for (const double value : signal)
        loudest = std::max(loudest, std::abs(value));
    const double gain = loudest > 0.0 ? Peak * 32767.0 / loudest : 0.0;

    const std::size_t count = signal.size();
    const auto fadeCount = static_cast<std::size_t>(FadeOut * SampleRate);
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t left = count - 1 - i;
        const double fade =
            left < fadeCount ? static_cast<double>(left) / static_cast<double>(fadeCount) : 1.0;
        samples[i] = static_cast<std::int16_t>(std::lround(signal[i] * gain * fade));
    }
    return samples;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pellidor_make_chime FILE\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << waveFileBytes(toSamples(mix()), SampleRate);
    out.close();
    if (!out) {
        std::fprintf(stderr, "pellidor_make_chime: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
