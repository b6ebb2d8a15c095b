#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

class TempFolder;

// Small disc sets as other programs lay them out, a sheet and its files,
// made in memory: every sector's bytes differ, so a track moved by a single
// sector or cut short shows.

// `count` raw 2,352-byte data sectors: the sync pattern, then bytes that
// follow from `tag` and the sector's number.
QByteArray rawDataSectors(int count, int tag);
// `count` 2,048-byte sectors of user data, as an ISO image holds them.
QByteArray isoSectors(int count, int tag);
// `count` sectors of CD audio as raw little-endian PCM: a sound that never
// repeats a sector.
QByteArray cdAudioSectors(int count, int tag);
// The same samples behind the plain 44-byte header of a CD-audio WAV.
QByteArray cdAudioWav(const QByteArray& pcm);
// 16-bit samples with their bytes swapped (MOTOROLA order, and back).
QByteArray swappedSamples(QByteArray pcm);

struct SheetSet
{
    const char* name; // for a test's name
    QString sheetName;
    QByteArray sheet; // CR LF line ends
    QMap<QString, QByteArray> files;
};

// One BIN a track, with INDEX 00 pregaps in the files (audio pregap audio
// too), a third index, CATALOG, FLAGS, ISRC and POSTGAP.
SheetSet perTrackBins();
// One BIN: a MODE1 and a MODE2 data track, then two audio tracks.
SheetSet singleBinTwoDataTracks();
// An ISO image and CD-audio WAVs, with PREGAP commands.
SheetSet isoAndWavs();
// Audio first, a data track after it, then audio again.
SheetSet dataAfterAudio();
// Audio in MOTOROLA byte order, two tracks in one file. chdman 0.251 reads
// MOTOROLA as BINARY, and counts a file of a sheet of several files whole to
// its first track: it cannot judge this one.
SheetSet motorolaAudio();

// Every set above but the last, which chdman reads as the sheet says: for
// tests that take each in turn.
QList<SheetSet> sheetSets();

// Writes the set into `folder`'s subfolder `sub`; returns the sheet's path.
QString writeSheetSet(TempFolder& folder, const QString& sub, const SheetSet& set);

// The SHA-1 chdman gives the disc `sheet` describes (`chdman createcd`, then
// the SHA1 line of `chdman info`): the same for two sheets that describe the
// same tracks, modes, gaps and indexes. Empty, with `why`, when chdman is
// missing or fails.
QString chdmanSha1(const QString& sheet, QString* why);
bool chdmanInstalled();
