/*
 * Builds small CD images for tests: raw 2352-byte data and audio sectors, 2048-byte ISO sectors,
 * WAV files and the cue sheets that point at them. The write*Set functions write a sheet and its
 * files straight into a TempFolder. The DiscSet builders only return a name, a sheet and a file
 * map, which writeDiscSet later writes under a subfolder. The noise generators draw every byte
 * from a walk seeded by a tag, so a given tag always gives the same bytes. chdmanSha1 runs chdman
 * on a written sheet for a digest made apart from the program's own.
 */
#include "tests/support/SheetSets.h"

#include "tests/support/FixtureTool.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

namespace {

// Writes in place: the array must already reach at + 4 bytes, because nothing grows it.
void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// Returns the name with the text, so a test can find the sheet or compare against it.
SheetSet writeSheet(TempFolder& folder, const QString& name, const QByteArray& sheet)
{
    folder.write(name, sheet);
    return {name, sheet};
}

} // namespace

// firstSector is the first sector's place on the disc, and only the headers' addresses depend on
// it.
QByteArray rawDataSectors(int sectors, int firstSector)
{
    QByteArray bytes;
    bytes.reserve(sectors * 2352);
    for (int s = 0; s < sectors; ++s) {
        QByteArray sector(2352, '\0');
        // The 12 bytes that open every raw sector, before its 4-byte header.
        sector.replace(0, 12, QByteArray::fromHex("00ffffffffffffffffffff00"));
        // Addresses count from 150 sectors, two seconds at 75 a second, before the first track.
        // For firstSector 0 and s 0, at is 150, which gives minute 0, second 2, frame 0; for
        // firstSector 450 it is 600, which is 00:08:00.
        const int at = firstSector + s + 150;
        // Packs two decimal digits into one byte: 12 becomes 0x12.
        const auto bcd = [](int v) { return static_cast<char>((v / 10) << 4 | (v % 10)); };
        sector[12] = bcd(at / 75 / 60);
        sector[13] = bcd(at / 75 % 60);
        sector[14] = bcd(at % 75);
        sector[15] = '\1';
        // Only the 2048 user bytes get a pattern, shifted by the sector index so neighbouring
        // sectors differ; bytes 2064 on stay zero.
        for (int i = 16; i < 2064; ++i)
            sector[i] = static_cast<char>((i + s) % 253);
        bytes += sector;
    }
    return bytes;
}

QByteArray cdAudioSectors(int sectors, int tone)
{
    // The cast comes before the multiplication, so a large sector count cannot overflow int. With
    // tone 3 the bytes run 0, 3, 6, and so on, wrapping at 251.
    QByteArray bytes(static_cast<qsizetype>(sectors) * 2352, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * tone) % 251);
    return bytes;
}

// Text only: no track files are written for it.
QByteArray twoTrackSheet()
{
    return "FILE \"Game (Track 1).bin\" BINARY\r\n"
           "  TRACK 01 MODE1/2352\r\n"
           "    INDEX 01 00:00:00\r\n"
           "FILE \"Game (Track 2).bin\" BINARY\r\n"
           "  TRACK 02 AUDIO\r\n"
           "    INDEX 00 00:00:00\r\n"
           "    INDEX 01 00:02:00\r\n";
}

// A 44-byte header. The RIFF size is the file size less 8, which is 36 + data. The byte rate is
// 44100 × 2 channels × 2 bytes = 176400, and a frame is 4 bytes.
QByteArray cdWav(const QByteArray& samples)
{
    QByteArray header(44, '\0');
    header.replace(0, 4, "RIFF");
    put32(header, 4, static_cast<quint32>(36 + samples.size()));
    header.replace(8, 8, "WAVEfmt ");
    put32(header, 16, 16);
    put16(header, 20, 1);
    put16(header, 22, 2);
    put32(header, 24, 44100);
    put32(header, 28, 176400);
    put16(header, 32, 4);
    put16(header, 34, 16);
    header.replace(36, 4, "data");
    put32(header, 40, static_cast<quint32>(samples.size()));
    return header + samples;
}

// Each audio file opens with 150 sectors of pregap, since INDEX 01 at 00:02:00 is sector 150 of
// its file. Track 2 thus keeps 300 sectors of its own and track 3 keeps 350.
SheetSet writePerTrackSet(TempFolder& folder)
{
    folder.write("Game (Track 1).bin", rawDataSectors(300));
    folder.write("Game (Track 2).bin", cdAudioSectors(450, 3));
    folder.write("Game (Track 3).bin", cdAudioSectors(500, 5));
    return writeSheet(folder, "Game.cue",
                      "FILE \"Game (Track 1).bin\" BINARY\r\n"
                      "  TRACK 01 MODE1/2352\r\n"
                      "    INDEX 01 00:00:00\r\n"
                      "FILE \"Game (Track 2).bin\" BINARY\r\n"
                      "  TRACK 02 AUDIO\r\n"
                      "    INDEX 00 00:00:00\r\n"
                      "    INDEX 01 00:02:00\r\n"
                      "FILE \"Game (Track 3).bin\" BINARY\r\n"
                      "  TRACK 03 AUDIO\r\n"
                      "    INDEX 00 00:00:00\r\n"
                      "    INDEX 01 00:02:00\r\n");
}

// The PREGAP's 150 sectors are on the disc but not in the file. Track 2 begins at file sector 300
// (00:04:00), which is disc sector 450, so its headers start there. The audio begins at file
// sector 600 (00:08:00).
SheetSet writeSingleBinSet(TempFolder& folder)
{
    folder.write("game.bin",
                 rawDataSectors(300) + rawDataSectors(300, 450) + cdAudioSectors(600, 7));
    return writeSheet(folder, "game.cue",
                      "FILE \"game.bin\" BINARY\r\n"
                      "  TRACK 01 MODE1/2352\r\n"
                      "    INDEX 01 00:00:00\r\n"
                      "  TRACK 02 MODE1/2352\r\n"
                      "    PREGAP 00:02:00\r\n"
                      "    INDEX 01 00:04:00\r\n"
                      "  TRACK 03 AUDIO\r\n"
                      "    INDEX 00 00:08:00\r\n"
                      "    INDEX 01 00:10:00\r\n");
}

SheetSet writeIsoWaveSet(TempFolder& folder)
{
    QByteArray iso(300 * 2048, '\0');
    // The literal is split because "\x01CD001" would be read as one hex escape swallowing C, D, 0,
    // 0 and 1. At sector 16 this puts ISO 9660's primary volume descriptor marker; sectors 0 to 15
    // stay zero.
    iso.replace(16 * 2048, 6,
                "\x01"
                "CD001");
    for (qsizetype i = 17 * 2048; i < iso.size(); ++i)
        iso[i] = static_cast<char>(i % 239);
    folder.write("game.iso", iso);
    folder.write("Track02.wav", cdWav(cdAudioSectors(400, 11)));
    return writeSheet(folder, "game.cue",
                      "FILE \"game.iso\" BINARY\r\n"
                      "  TRACK 01 MODE1/2048\r\n"
                      "    INDEX 01 00:00:00\r\n"
                      "    POSTGAP 00:02:00\r\n"
                      "FILE \"Track02.wav\" WAVE\r\n"
                      "  TRACK 02 AUDIO\r\n"
                      "    PREGAP 00:02:00\r\n"
                      "    INDEX 01 00:00:00\r\n");
}

namespace {

// Bytes that never fall into a short cycle: a linear congruential walk.
QByteArray walk(qsizetype size, quint32 state)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        // Only the top 8 bits are kept, because the low bits of a walk modulo 2^32 repeat with
        // short periods.
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

QByteArray crlf(const char* text)
{
    // The sheets are typed with \n and written with CR LF line ends.
    return QByteArray(text).replace("\n", "\r\n");
}

} // namespace

// Each sector is the 12 opening bytes plus 2340 of noise, which makes 2352; its header is noise
// too. The seed mixes the tag with the sector index, so each sector walks from its own start.
QByteArray noiseDataSectors(int count, int tag)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += QByteArray::fromHex("00ffffffffffffffffffff00");
        bytes += walk(2340, static_cast<quint32>(tag * 100003 + i));
    }
    return bytes;
}

QByteArray noiseIsoSectors(int count, int tag)
{
    // The sizes are reckoned in qsizetype, so a large count does not overflow int.
    return walk(qsizetype{count} * 2048, static_cast<quint32>(tag * 7919));
}

QByteArray noiseAudioSectors(int count, int tag)
{
    return walk(qsizetype{count} * 2352, static_cast<quint32>(tag * 104729 + 17));
}

// Swaps each pair of bytes, turning little-endian 16-bit samples big-endian, as the MOTOROLA file
// type holds them; an odd last byte stays where it is.
QByteArray swappedSamples(QByteArray pcm)
{
    for (qsizetype i = 0; i + 1 < pcm.size(); i += 2)
        std::swap(pcm[i], pcm[i + 1]);
    return pcm;
}

// Track 2's file is 150 sectors of pregap (INDEX 01 at 00:02:00) plus 310 sectors, and track 3's
// is 75 (00:01:00) plus 320.
DiscSet perTrackBins()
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
            {{"Game (Track 01).bin", noiseDataSectors(300, 1)},
             {"Game (Track 02).bin", noiseAudioSectors(150 + 310, 2)},
             {"Game (Track 03).bin", noiseAudioSectors(75 + 320, 3)}}};
}

// The audio runs from file sector 750 (00:10:00) to track 4 at 1275 (00:17:00), which is 525
// sectors; track 4 then has the last 310.
DiscSet singleBinTwoDataTracks()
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
            {{"disc.bin", noiseDataSectors(750, 4) + noiseAudioSectors(525 + 310, 5)}}};
}

DiscSet isoAndWavs()
{
    // The WAVs hold 300 and 330 sectors of samples after their headers.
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
            {{"game.iso", noiseIsoSectors(320, 6)},
             {"Track 02.wav", cdWav(noiseAudioSectors(300, 7))},
             {"Track 03.wav", cdWav(noiseAudioSectors(330, 8))}}};
}

DiscSet dataAfterAudio()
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
            {{"01.bin", noiseAudioSectors(320, 9)},
             {"02.bin", noiseDataSectors(450, 10)},
             {"03.bin", noiseAudioSectors(450, 11)}}};
}

// audio.bin holds 675 sectors: track 3 begins at 00:05:00, which is sector 375, and keeps the last
// 300.
DiscSet motorolaAudio()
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
            {{"data.bin", noiseDataSectors(300, 12)},
             {"audio.bin", swappedSamples(noiseAudioSectors(375 + 300, 13))}}};
}

QList<DiscSet> discSets()
{
    // motorolaAudio is not among them, so a test has to ask for it by name.
    return {perTrackBins(), singleBinTwoDataTracks(), isoAndWavs(), dataAfterAudio()};
}

// Writes the files first and the sheet last, under sub, and returns what folder.write gives for
// the sheet.
QString writeDiscSet(TempFolder& folder, const QString& sub, const DiscSet& set)
{
    for (auto it = set.files.cbegin(); it != set.files.cend(); ++it)
        folder.write(sub + "/" + it.key(), it.value());
    return folder.write(sub + "/" + set.sheetName, set.sheet);
}

bool chdmanInstalled()
{
    return !QStandardPaths::findExecutable("chdman").isEmpty();
}

// why must point somewhere whenever a failure can happen; on every failure it is set and an empty
// string is returned.
QString chdmanSha1(const QString& sheet, QString* why)
{
    if (!chdmanInstalled()) {
        *why = "chdman is not installed (package mame-tools)";
        return {};
    }
    TempFolder out;
    const QString chd = out.path("disc.chd");
    // runProcess is called directly, not runFixtureTool, so no Wine route is taken.
    ToolRun run = runProcess("chdman", {"createcd", "-i", sheet, "-o", chd}, {});
    if (!run.ran || run.exitCode != 0) {
        *why = "chdman createcd failed: " + run.error + QString::fromLocal8Bit(run.output);
        return {};
    }
    // This run's status is not checked: a failed info gives no match and ends in the "no SHA1"
    // message with its output.
    run = runProcess("chdman", {"info", "-i", chd}, {});
    // Matches a line that starts with "SHA1:" and 40 lowercase hex digits; MultilineOption lets ^
    // match at any line, and the static expression is compiled once.
    static const QRegularExpression sha1(QStringLiteral("^SHA1:\\s+([0-9a-f]{40})"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = sha1.match(QString::fromLocal8Bit(run.output));
    if (!match.hasMatch()) {
        *why = "chdman info gave no SHA1: " + QString::fromLocal8Bit(run.output);
        return {};
    }
    return match.captured(1);
}
