#pragma once

#include "core/DiscReport.h"
#include "host/audio/AudioFileInfo.h"

#include <QString>

// The disc check's words for faults that a folder's disc and a sheet's disc
// share, so that both say the same fault the same way.

// The audio library's reason without its full stop, for parentheses.
QString reasonText(QString reason);

// "00:16:07 (1,207 sectors)".
QString lengthText(qint64 sectors);

// A track shorter than 4 seconds.
void checkShortest(DiscReport& report, const DiscReport::Track& track, bool shorter);

// Audio that is not what a CD holds (or, listed as MP3, what a burning
// program must convert).
void checkFormat(DiscReport& report, const DiscReport::Track& track, const AudioFileInfo& info,
                 bool listedAsMp3);

// A WAV's extensible header, and a WAV cut short of what its header announces.
void checkWavHeader(DiscReport& report, const DiscReport::Track& track, const AudioFileInfo& info);

// An MP3 stream that breaks off, or whose Xing/Info header miscounts its frames.
void checkMp3Stream(DiscReport& report, const DiscReport::Track& track, const AudioFileInfo& info);

// The disc's length against 74- and 80-minute blanks.
void checkCapacity(DiscReport& report);

// A data file not a whole number of sectors: `past` bytes after the last whole one.
QString notWholeSectorsText(const QString& name, qint64 length, int sectorSize, qint64 past);

// CD audio with `leftOver` sample frames after its last whole sector.
QString partialSectorText(const QString& name, qint64 leftOver);

// The note on an MP3 track that some burning programs cannot read.
QString mp3NoteText(const QString& name);
