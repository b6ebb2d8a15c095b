#pragma once

#include <QString>
#include <QStringList>

class TempFolder;

// A small library of discs in the window's shape, under `name` in `folder`:
//   Arcade/Mp3 Game         an image and an MP3 track
//   Arcade/Wide Game        an image and a 48 kHz WAV
//   Broken                  an image and a WAV that does not decode
//   Notes                   no disc: a text file (and a link back up, where links are made)
//   Sets/Per Track          a sheet and one BIN a track
//   Sets/Saga               two sheets: a game on two discs
//   Two Disc Game (Disc 1)  an image and a WAV
//   Two Disc Game (Disc 2)  the same
// Returns the discs' paths in the library, in the order they are found.
QStringList writeTestLibrary(TempFolder& folder, const QString& name);

// Three discs under `name` in `folder`, "A Short", "B Long" and "C Short":
// an image and four seconds of 48 kHz WAV each, and after B Long's a track of
// `longMinutes` to resample, long enough to stop a run in its middle. Its
// samples are a hole in the file, so it costs no disk.
void writeStoppableLibrary(TempFolder& folder, const QString& name, int longMinutes);
