#pragma once

#include "core/DiscSheet.h"

#include <QByteArray>
#include <QString>

// Writes `sheet` in the one plain form that cdrdao, chdman and libcue all
// read: keywords in upper case, every file name in quotes, CR LF after every
// line, and only the commands all three accept: CATALOG (when 13 digits),
// FILE, TRACK, FLAGS, ISRC (when a valid 12-character code), TITLE,
// PERFORMER and SONGWRITER (their text in quotes), REM, PREGAP, INDEX and
// POSTGAP. Every other line is left out. Indexes stay where the model has
// them, in its order.
//
// Every sheet the program writes goes through here, in one of two forms:
// TRACK two spaces in, a track's commands four (the groups' own form); the
// sheet a folder is composed into keeps its first track's commands six in.
struct SheetForm
{
    int commandIndent = 4;
    int firstTrackCommandIndent = 4;

    // The form of a folder's composed sheet.
    static SheetForm composed() { return {4, 6}; }
};
QString writeSheet(const DiscSheet& sheet, const SheetForm& form = {});

// The bytes of a .cue file holding `text` as writeSheet gives it: no
// byte-order mark, in the host's 8-bit encoding, the one its file names are
// in (UTF-8 on Linux, the ANSI code page on Windows), so that the names find
// their files; as cueFileBytes encodes a composed sheet.
QByteArray sheetFileBytes(const QString& text);

// Whether readSheet reads sheetFileBytes(text) back as `text`: false when the
// host's encoding cannot hold a character of it, or when its 8-bit bytes
// would read as UTF-8 of other letters.
bool fitsSheetFile(const QString& text);
