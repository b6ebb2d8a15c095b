#pragma once

#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <ostream>

// Small disc sets of the layouts users hold, with the sound sheet of each,
// written into a test's folder: a few hundred sectors a track.
struct SheetSet
{
    QString sheetName; // the sheet's file name in the folder
    QByteArray sheet;  // its sound bytes, as written there
};

// One BIN per track (a data track, two audio tracks), each audio track's
// pregap inside its file behind INDEX 00: "Game (Track 1).bin"…, "Game.cue".
SheetSet writePerTrackSet(TempFolder& folder);

// One BIN holding two data tracks (the second after a PREGAP) and an audio
// track with an INDEX 00: "game.bin", "game.cue".
SheetSet writeSingleBinSet(TempFolder& folder);

// An ISO image and a CD-audio WAV, as a composed sheet lists them:
// "game.iso", "Track02.wav", "game.cue".
SheetSet writeIsoWaveSet(TempFolder& folder);

// `sectors` raw mode-1 sectors: sync, header, then a pattern.
QByteArray rawDataSectors(int sectors, int firstSector = 0);
// `sectors` of CD audio that is not silence.
QByteArray cdAudioSectors(int sectors, int tone = 1);
// The sound sheet of "Game (Track 1).bin", a data track, and "Game (Track
// 2).bin", an audio track with its pregap behind INDEX 00; CR LF.
QByteArray twoTrackSheet();
// A plain 44-byte header WAV of those samples.
QByteArray cdWav(const QByteArray& samples);

// Sets with their files in memory, for preparing and judging a disc: made in memory: every sector's
// bytes differ, so a track moved by a single sector or cut short shows.

// `count` raw 2,352-byte data sectors: the sync pattern, then bytes that
// follow from `tag` and the sector's number.
QByteArray noiseDataSectors(int count, int tag);
// `count` 2,048-byte sectors of user data, as an ISO image holds them.
QByteArray noiseIsoSectors(int count, int tag);
// `count` sectors of CD audio as raw little-endian PCM: a sound that never
// repeats a sector.
QByteArray noiseAudioSectors(int count, int tag);
// 16-bit samples with their bytes swapped (MOTOROLA order, and back).
QByteArray swappedSamples(QByteArray pcm);

struct DiscSet
{
    const char* name; // for a test's name
    QString sheetName;
    QByteArray sheet; // CR LF line ends
    QMap<QString, QByteArray> files;
};

// One BIN a track, with INDEX 00 pregaps in the files (audio pregap audio
// too), a third index, CATALOG, FLAGS, ISRC and POSTGAP.
DiscSet perTrackBins();
// One BIN: a MODE1 and a MODE2 data track, then two audio tracks.
DiscSet singleBinTwoDataTracks();
// An ISO image and CD-audio WAVs, with PREGAP commands.
DiscSet isoAndWavs();
// Audio first, a data track after it, then audio again.
DiscSet dataAfterAudio();
// Audio in MOTOROLA byte order, two tracks in one file. chdman 0.251 reads
// MOTOROLA as BINARY, and counts a file of a sheet of several files whole to
// its first track: it cannot judge this one.
DiscSet motorolaAudio();

// A failing test names the set, not its bytes.
inline void PrintTo(const DiscSet& set, std::ostream* os)
{
    *os << set.name;
}

// Every set above but the last, which chdman reads as the sheet says: for
// tests that take each in turn.
QList<DiscSet> discSets();

// Writes the set into `folder`'s subfolder `sub`; returns the sheet's path.
QString writeDiscSet(TempFolder& folder, const QString& sub, const DiscSet& set);

// The SHA-1 chdman gives the disc `sheet` describes (`chdman createcd`, then
// the SHA1 line of `chdman info`): the same for two sheets that describe the
// same tracks, modes, gaps and indexes. Empty, with `why`, when chdman is
// missing or fails.
QString chdmanSha1(const QString& sheet, QString* why);
bool chdmanInstalled();
