#pragma once

#include <QString>

class TempFolder;

// An audio file for a test to write: a quiet tone of `frames` sample frames.
struct TestAudio
{
    enum Kind
    {
        WavPcm16,
        WavExtensiblePcm16,
        WavPcmU8,
        WavFloat,
        AiffPcm16,
        Mp3
    };

    Kind kind = WavPcm16;
    int rate = 44100;
    int channels = 2;
    qint64 frames = 4 * 44100;
    // Writes only the last frame and leaves the rest a hole, so that a long
    // track costs no disk (PCM WAV only).
    bool sparse = false;
};

// Writes `audio` as `name` in `folder` through libsndfile and returns its
// path; throws when libsndfile refuses.
QString writeAudio(TempFolder& folder, const QString& name, const TestAudio& audio);

// Whether the installed libsndfile can write MPEG layer III.
bool canWriteMp3();

// The sample frames libsndfile yields when it reads the file to its end
// (decoding it whole where it is compressed); -1 when it cannot open it.
qint64 decodedFrames(const QString& path);
