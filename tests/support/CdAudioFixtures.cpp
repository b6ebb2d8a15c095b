/*
 * Helpers for audio fixtures, built with the external sox and lame tools through runFixtureTool
 * and checked by reading back 16-bit stereo WAV data. Launch failures and unexpected exit codes
 * become Google Test failures that do not abort, so a missing tool fails the test. The writers
 * make sine tones in plain WAV, MP3, or WAV with an extensible header rewritten by hand. readCdWav
 * and splitPcm turn a file into header fields and left and right samples. zeroCrossings and onset
 * then measure those sample vectors.
 */
#include "tests/support/CdAudioFixtures.h"

#include "tests/support/FixtureTool.h"

#include <QFile>
#include <QtEndian>
#include <cstdlib>
#include <gtest/gtest.h>

QByteArray runTool(const QString& program, const QStringList& arguments,
                   const QString& workingFolder, int* exitCode)
{
    // A tool that cannot start is a failure in its own right. The message points to the dependency
    // install script, and the output is empty.
    const ToolRun run = runFixtureTool(program, arguments, workingFolder);
    if (!run.ran) {
        ADD_FAILURE() << program.toStdString()
                      << " did not run (scripts/install-deps.sh): " << run.error.toStdString();
        return {};
    }
    // When the caller passes exitCode it judges the exit itself; otherwise any non-zero exit fails
    // the test with the tool's output.
    if (exitCode)
        *exitCode = run.exitCode;
    else if (run.exitCode != 0)
        ADD_FAILURE() << program.toStdString() << " " << arguments.join(' ').toStdString()
                      << " exited " << run.exitCode << ": " << run.output.toStdString();
    return run.output;
}

void writeSine(const QString& path, int rate, int channels, int bits, double seconds,
               double leadSeconds, bool floating)
{
    // sox options: -n for no input file, then the rate, channel count and bits per sample of the
    // output.
    QStringList arguments{"-n",
                          "-r",
                          QString::number(rate),
                          "-c",
                          QString::number(channels),
                          "-b",
                          QString::number(bits)};
    if (floating)
        arguments << "-e"
                  << "floating-point";
    // A 1000 Hz sine for the given seconds at volume 0.5, so its peaks reach about half of full
    // scale.
    arguments << path << "synth" << QString::number(seconds) << "sine"
              << "1000"
              << "vol"
              << "0.5";
    if (leadSeconds > 0)
        arguments << "pad" << QString::number(leadSeconds) << "0";
    runTool("sox", arguments);
}

void writeSineMp3(const QString& path, double seconds, double leadSeconds)
{
    // lame needs a WAV to encode, so a 16-bit stereo 44.1 kHz file is written beside the target,
    // encoded at 192 kbps, then removed.
    const QString wav = path + ".source.wav";
    writeSine(wav, 44100, 2, 16, seconds, leadSeconds);
    runTool("lame", {"--quiet", "-b", "192", wav, path});
    QFile::remove(wav);
}

void writeExtensibleSine(const QString& path, double seconds)
{
    const QString plain = path + ".plain.wav";
    writeSine(plain, 44100, 2, 16, seconds);
    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray whole = in.readAll();
    in.close();
    QFile::remove(plain);
    // The samples start eight bytes after the "data" tag, past its four-byte size. Everything
    // after that is taken as samples, so the data chunk must be the last one.
    const qint64 at = whole.indexOf("data");
    ASSERT_GT(at, 0);
    const QByteArray data = whole.mid(at + 8);

    // A 68-byte header replaces sox's: the 12-byte RIFF part, 48 for the 40-byte fmt chunk with
    // its tag and size, then eight for the data chunk's tag and size.
    QByteArray header(68, '\0');
    char* p = header.data();
    memcpy(p, "RIFF", 4);
    // The RIFF size counts everything after its own eight bytes: 68 − 8 = 60 plus the data.
    qToLittleEndian<quint32>(static_cast<quint32>(60 + data.size()), p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(40, p + 16);
    // 0xFFFE is the WAV format tag for the extensible layout, whose real sample format comes from
    // the sub-format GUID below.
    qToLittleEndian<quint16>(0xFFFE, p + 20);
    qToLittleEndian<quint16>(2, p + 22);
    qToLittleEndian<quint32>(44100, p + 24);
    // Byte rate 44100 × 2 channels × 2 bytes = 176400; block align 4 is one stereo frame.
    qToLittleEndian<quint32>(176400, p + 28);
    qToLittleEndian<quint16>(4, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    qToLittleEndian<quint16>(22, p + 36); // size of the extension
    qToLittleEndian<quint16>(16, p + 38); // valid bits
    qToLittleEndian<quint32>(3, p + 40);  // front left and right
    // The PCM sub-format's GUID: 00000001-0000-0010-8000-00aa00389b71.
    const QByteArray pcm = QByteArray::fromHex("0100000000001000800000aa00389b71");
    memcpy(p + 44, pcm.constData(), 16);
    memcpy(p + 60, "data", 4);
    qToLittleEndian<quint32>(static_cast<quint32>(data.size()), p + 64);
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(header + data);
}

void splitPcm(const QByteArray& pcm, std::vector<qint16>& left, std::vector<qint16>& right)
{
    // One frame is four bytes, a little-endian left then right sample; a trailing partial frame is
    // ignored.
    const qint64 frames = pcm.size() / 4;
    left.resize(static_cast<std::size_t>(frames));
    right.resize(static_cast<std::size_t>(frames));
    for (qint64 i = 0; i < frames; ++i) {
        left[static_cast<std::size_t>(i)] = qFromLittleEndian<qint16>(pcm.constData() + 4 * i);
        right[static_cast<std::size_t>(i)] = qFromLittleEndian<qint16>(pcm.constData() + 4 * i + 2);
    }
}

CdWav readCdWav(const QString& path)
{
    CdWav wav;
    QFile file(path);
    // An unreadable file gives a CdWav with every field left at its default.
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    // The file size is recorded even when the file is too short for a header.
    wav.fileBytes = bytes.size();
    // 44 bytes is the canonical header: the fields below are read at its fixed offsets, whatever
    // chunks the file holds.
    if (bytes.size() < 44)
        return wav;
    const char* p = bytes.constData();
    wav.format = qFromLittleEndian<quint16>(p + 20);
    wav.channels = qFromLittleEndian<quint16>(p + 22);
    wav.rate = static_cast<int>(qFromLittleEndian<quint32>(p + 24));
    wav.bits = qFromLittleEndian<quint16>(p + 34);
    wav.dataBytes = qFromLittleEndian<quint32>(p + 40);
    // plainHeader is true only for exactly that layout: RIFF and WAVEfmt tags, a 16-byte fmt
    // chunk, data at offset 36 and a RIFF size equal to the file size minus eight.
    wav.plainHeader = bytes.startsWith("RIFF") && bytes.mid(8, 8) == "WAVEfmt " &&
                      qFromLittleEndian<quint32>(p + 16) == 16 && bytes.mid(36, 4) == "data" &&
                      qFromLittleEndian<quint32>(p + 4) == wav.fileBytes - 8;
    // Samples are taken from offset 44 on, as 16-bit stereo, whatever the header says.
    splitPcm(bytes.mid(44), wav.left, wav.right);
    return wav;
}

// Counts sign changes between neighbours in [from, to), treating zero as positive. For example, 1,
// −1, −1, 2 gives two. The end is clipped to the vector's length.
int zeroCrossings(const std::vector<qint16>& samples, qint64 from, qint64 to)
{
    int count = 0;
    for (qint64 i = from + 1; i < to && i < static_cast<qint64>(samples.size()); ++i) {
        if ((samples[static_cast<std::size_t>(i - 1)] < 0) !=
            (samples[static_cast<std::size_t>(i)] < 0))
            ++count;
    }
    return count;
}

// Index of the first sample whose magnitude reaches 8192, a quarter of full scale, or −1 if none
// does. With the 0.5-volume sine this finds where the tone begins after any padding.
qint64 onset(const std::vector<qint16>& samples)
{
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) >= 8192)
            return static_cast<qint64>(i);
    }
    return -1;
}
