#pragma once

#include "core/DiscReport.h"

#include <QString>

class Host;
class TrackList;

// Checks the disc whose sheet GenerateCue makes from `tracks` (scanned and
// ordered) in `folder`: the data image's sector size and sync pattern, each
// audio file's format, header and length, every track's 4-second minimum, and the
// disc's length against 74- and 80-minute blanks. Reads the image's length and
// first bytes and the audio headers through `host` (an MP3's frame headers; a
// damaged MP3 is decoded whole); shows no notice and changes nothing.
DiscReport checkDisc(const TrackList& tracks, const QString& folder, const Host& host);
