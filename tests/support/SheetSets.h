#pragma once

#include "tests/support/TempFolder.h"

#include <QByteArray>
#include <QString>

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
// A plain 44-byte header WAV of those samples.
QByteArray cdWav(const QByteArray& samples);
