#include "tests/support/SheetSets.h"

#include "host/audio/WavHeader.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/TempFolder.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// Bytes that never fall into a short cycle: a linear congruential walk.
QByteArray walk(qsizetype size, quint32 state)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

QByteArray crlf(const char* text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

} // namespace

QByteArray rawDataSectors(int count, int tag)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += QByteArray::fromHex("00ffffffffffffffffffff00");
        bytes += walk(2340, static_cast<quint32>(tag * 100003 + i));
    }
    return bytes;
}

QByteArray isoSectors(int count, int tag)
{
    return walk(qsizetype{count} * 2048, static_cast<quint32>(tag * 7919));
}

QByteArray cdAudioSectors(int count, int tag)
{
    return walk(qsizetype{count} * 2352, static_cast<quint32>(tag * 104729 + 17));
}

QByteArray cdAudioWav(const QByteArray& pcm)
{
    const std::string header = wavHeader(44100, 2, static_cast<std::uint32_t>(pcm.size()));
    return QByteArray(header.data(), static_cast<qsizetype>(header.size())) + pcm;
}

QByteArray swappedSamples(QByteArray pcm)
{
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        std::swap(pcm[i], pcm[i + 1]);
    return pcm;
}

SheetSet perTrackBins()
{
    return {"PerTrackBins",
            "Game.cue",
            crlf("CATALOG 0724384260923\n"
                 "FILE \"Game (Track 01).bin\" BINARY\n"
                 "  TRACK 01 MODE1/2352\n"
                 "    INDEX 01 00:00:00\n"
                 "FILE \"Game (Track 02).bin\" BINARY\n"
                 "  TRACK 02 AUDIO\n"
                 "    FLAGS DCP PRE\n"
                 "    ISRC USRC17607839\n"
                 "    INDEX 00 00:00:00\n"
                 "    INDEX 01 00:02:00\n"
                 "FILE \"Game (Track 03).bin\" BINARY\n"
                 "  TRACK 03 AUDIO\n"
                 "    INDEX 00 00:00:00\n"
                 "    INDEX 01 00:01:00\n"
                 "    INDEX 02 00:03:00\n"
                 "    POSTGAP 00:02:00\n"),
            {{"Game (Track 01).bin", rawDataSectors(300, 1)},
             {"Game (Track 02).bin", cdAudioSectors(150 + 310, 2)},
             {"Game (Track 03).bin", cdAudioSectors(75 + 320, 3)}}};
}

SheetSet singleBinTwoDataTracks()
{
    // 300 MODE1 sectors, then 150 of pregap and 300 of MODE2, then audio.
    return {"SingleBinTwoDataTracks",
            "disc.cue",
            crlf("FILE \"disc.bin\" BINARY\n"
                 "  TRACK 01 MODE1/2352\n"
                 "    INDEX 01 00:00:00\n"
                 "  TRACK 02 MODE2/2352\n"
                 "    INDEX 00 00:04:00\n"
                 "    INDEX 01 00:06:00\n"
                 "  TRACK 03 AUDIO\n"
                 "    INDEX 00 00:10:00\n"
                 "    INDEX 01 00:12:00\n"
                 "  TRACK 04 AUDIO\n"
                 "    INDEX 01 00:17:00\n"),
            {{"disc.bin", rawDataSectors(750, 4) + cdAudioSectors(525 + 310, 5)}}};
}

SheetSet isoAndWavs()
{
    return {"IsoAndWavs",
            "game.cue",
            crlf("FILE \"game.iso\" BINARY\n"
                 "  TRACK 01 MODE1/2048\n"
                 "    INDEX 01 00:00:00\n"
                 "    POSTGAP 00:02:00\n"
                 "FILE \"Track 02.wav\" WAVE\n"
                 "  TRACK 02 AUDIO\n"
                 "    PREGAP 00:02:00\n"
                 "    INDEX 01 00:00:00\n"
                 "FILE \"Track 03.wav\" WAVE\n"
                 "  TRACK 03 AUDIO\n"
                 "    INDEX 01 00:00:00\n"),
            {{"game.iso", isoSectors(320, 6)},
             {"Track 02.wav", cdAudioWav(cdAudioSectors(300, 7))},
             {"Track 03.wav", cdAudioWav(cdAudioSectors(330, 8))}}};
}

SheetSet dataAfterAudio()
{
    return {"DataAfterAudio",
            "mixed.cue",
            crlf("FILE \"01.bin\" BINARY\n"
                 "  TRACK 01 AUDIO\n"
                 "    INDEX 01 00:00:00\n"
                 "FILE \"02.bin\" BINARY\n"
                 "  TRACK 02 MODE2/2352\n"
                 "    INDEX 00 00:00:00\n"
                 "    INDEX 01 00:02:00\n"
                 "FILE \"03.bin\" BINARY\n"
                 "  TRACK 03 AUDIO\n"
                 "    INDEX 00 00:00:00\n"
                 "    INDEX 01 00:02:00\n"),
            {{"01.bin", cdAudioSectors(320, 9)},
             {"02.bin", rawDataSectors(450, 10)},
             {"03.bin", cdAudioSectors(450, 11)}}};
}

SheetSet motorolaAudio()
{
    return {"MotorolaAudio",
            "cd.cue",
            crlf("FILE \"data.bin\" BINARY\n"
                 "  TRACK 01 MODE1/2352\n"
                 "    INDEX 01 00:00:00\n"
                 "FILE \"audio.bin\" MOTOROLA\n"
                 "  TRACK 02 AUDIO\n"
                 "    PREGAP 00:02:00\n"
                 "    INDEX 01 00:00:00\n"
                 "    INDEX 02 00:02:00\n"
                 "    INDEX 03 00:03:00\n"
                 "  TRACK 03 AUDIO\n"
                 "    INDEX 01 00:05:00\n"),
            {{"data.bin", rawDataSectors(300, 12)},
             {"audio.bin", swappedSamples(cdAudioSectors(375 + 300, 13))}}};
}

QList<SheetSet> sheetSets()
{
    return {perTrackBins(), singleBinTwoDataTracks(), isoAndWavs(), dataAfterAudio()};
}

QString writeSheetSet(TempFolder& folder, const QString& sub, const SheetSet& set)
{
    for (auto it = set.files.cbegin(); it != set.files.cend(); ++it)
        folder.write(sub + "/" + it.key(), it.value());
    return folder.write(sub + "/" + set.sheetName, set.sheet);
}

bool chdmanInstalled()
{
    return !QStandardPaths::findExecutable("chdman").isEmpty();
}

QString chdmanSha1(const QString& sheet, QString* why)
{
    if (!chdmanInstalled()) {
        *why = "chdman is not installed (package mame-tools)";
        return {};
    }
    TempFolder out;
    const QString chd = out.path("disc.chd");
    ToolRun run = runProcess("chdman", {"createcd", "-i", sheet, "-o", chd}, {});
    if (!run.ran || run.exitCode != 0) {
        *why = "chdman createcd failed: " + run.error + QString::fromLocal8Bit(run.output);
        return {};
    }
    run = runProcess("chdman", {"info", "-i", chd}, {});
    static const QRegularExpression sha1(QStringLiteral("^SHA1:\\s+([0-9a-f]{40})"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = sha1.match(QString::fromLocal8Bit(run.output));
    if (!match.hasMatch()) {
        *why = "chdman info gave no SHA1: " + QString::fromLocal8Bit(run.output);
        return {};
    }
    return match.captured(1);
}
