#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The disc a cue sheet describes, as read from a sheet that any program may
// have written. Positions and lengths are in CD sectors (75 a second); every
// part keeps the line it came from (1-based; 0 for a part no line gave), so a
// check can point at it.

struct SheetIndex
{
    int number = 1;      // 0 for the pregap inside the file, 1 for the track's start, 2…99
    qint64 position = 0; // in sectors from the start of the track's file
    int line = 0;
};

struct SheetTrack
{
    int number = 0;
    // Upper-cased as written: "AUDIO", "MODE1/2048", "MODE1/2352", "MODE2/2336",
    // "MODE2/2352", "CDG", "CDI/2336", "CDI/2352"; anything else kept as written.
    QString mode;
    // Bytes a sector of the mode takes in its file (2352 for AUDIO); 0 when the
    // mode is unknown.
    int sectorSize = 0;
    QList<SheetIndex> indexes; // in the sheet's order
    qint64 pregap = 0;         // PREGAP: silence not held by any file
    qint64 postgap = 0;        // POSTGAP
    QStringList flags;         // FLAGS, upper-cased: DCP, 4CH, PRE, SCMS
    QString isrc;              // empty when none
    // The track's other lines (TITLE, PERFORMER, SONGWRITER, REM, …), as written.
    QStringList otherLines;
    int line = 0;

    bool isAudio() const { return mode == QLatin1String("AUDIO"); }
};

struct SheetFile
{
    QString name; // as the sheet names it, quotes removed
    // Upper-cased as written: "BINARY", "MOTOROLA", "AIFF", "WAVE", "MP3",
    // "FLAC", "OGG"…
    QString type;
    QList<SheetTrack> tracks;
    // Lines between the FILE line and its first TRACK, as written.
    QStringList otherLines;
    int line = 0;
};

struct DiscSheet
{
    QString catalog; // empty when none
    // The disc's other lines before the first FILE (TITLE, PERFORMER, REM,
    // CDTEXTFILE, …), as written.
    QStringList discLines;
    QList<SheetFile> files;
};
