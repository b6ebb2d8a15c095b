#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// Audio fixtures made by the real tools (sox, lame) and readers for what a
// prepared disc holds.

// Runs `program` with `arguments` to its end; fails the test and returns the
// output when it cannot start or exits non-zero.
QByteArray runTool(const QString& program, const QStringList& arguments,
                   const QString& workingFolder = {}, int* exitCode = nullptr);

// A 1 kHz sine at half scale, `seconds` long, after `leadSeconds` of silence,
// written by sox at `rate` Hz with `channels` channels of `bits`-bit PCM
// (`bits` 32 with `floating` for float). The file type follows the extension.
void writeSine(const QString& path, int rate, int channels, int bits, double seconds,
               double leadSeconds = 0, bool floating = false);

// The same tone as a 44.1 kHz stereo MP3 made by lame (which writes the LAME
// tag with its encoder delay and padding).
void writeSineMp3(const QString& path, double seconds, double leadSeconds = 0);

// 44.1 kHz 16-bit stereo with the extensible header (format 0xFFFE), which
// burning programs refuse although the samples are what a CD holds.
void writeExtensibleSine(const QString& path, double seconds);

// A WAV as a prepared disc must hold it, taken apart.
struct CdWav
{
    bool plainHeader = false; // RIFF, "fmt " of 16 bytes, PCM, then "data" at byte 36
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    qint64 dataBytes = 0; // as the header says
    qint64 fileBytes = 0;
    std::vector<qint16> left; // every frame's left sample
    std::vector<qint16> right;
};

CdWav readCdWav(const QString& path);

// Raw little-endian 16-bit stereo PCM taken apart into its two channels.
void splitPcm(const QByteArray& pcm, std::vector<qint16>& left, std::vector<qint16>& right);

// Sign changes of `samples` from `from` to `to` (frames); a tone of f Hz
// gives 2·f a second.
int zeroCrossings(const std::vector<qint16>& samples, qint64 from, qint64 to);

// The first frame whose sample reaches a quarter of full scale; -1 if none.
qint64 onset(const std::vector<qint16>& samples);
