#include "tests/support/SheetSets.h"

#include <QtEndian>

namespace {

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void put16(QByteArray& bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

SheetSet writeSheet(TempFolder& folder, const QString& name, const QByteArray& sheet)
{
    folder.write(name, sheet);
    return {name, sheet};
}

} // namespace

QByteArray rawDataSectors(int sectors, int firstSector)
{
    QByteArray bytes;
    bytes.reserve(sectors * 2352);
    for (int s = 0; s < sectors; ++s) {
        QByteArray sector(2352, '\0');
        sector.replace(0, 12, QByteArray::fromHex("00ffffffffffffffffffff00"));
        const int at = firstSector + s + 150;
        const auto bcd = [](int v) { return static_cast<char>((v / 10) << 4 | (v % 10)); };
        sector[12] = bcd(at / 75 / 60);
        sector[13] = bcd(at / 75 % 60);
        sector[14] = bcd(at % 75);
        sector[15] = '\1';
        for (int i = 16; i < 2064; ++i)
            sector[i] = static_cast<char>((i + s) % 253);
        bytes += sector;
    }
    return bytes;
}

QByteArray cdAudioSectors(int sectors, int tone)
{
    QByteArray bytes(static_cast<qsizetype>(sectors) * 2352, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * tone) % 251);
    return bytes;
}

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
