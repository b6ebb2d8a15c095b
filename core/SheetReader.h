#pragma once

#include "core/DiscSheet.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Reads a cue sheet that any program may have written into a DiscSheet.
//
// Written by hand rather than on libcue: a check must point at the line of
// every fault, and libcue keeps no line numbers; and it must read what libcue
// and the burning programs refuse or silently skip (lower-case keywords, a
// byte-order mark, CR-only line ends, unquoted names with spaces, unknown
// commands) so that it can say what is wrong and a repair can write it again.
//
// The reader is lenient: whatever it can tell it takes into the model, and
// every line some consumer here would misread or refuse becomes a finding.
// It never fails; an empty or absurd input gives an empty model and findings.

// Something in the sheet's text that some consumer misreads or refuses.
struct SheetFinding
{
    enum Kind
    {
        LowerCase,      // a keyword, file type, mode or flag not in upper case
        UnquotedName,   // a file name with spaces or tabs, not in quotes
        UnknownCommand, // a command not every program here reads
        BadCatalog,     // CATALOG not 13 digits
        BadIsrc,        // ISRC not the 12 characters of a recording code
        Unreadable,     // a command whose values cannot be read: the line is skipped
        Misplaced,      // a command where it cannot stand (INDEX before any TRACK…)
        TooLong,        // past the reader's limits: the rest is not read
        Repeated,       // CATALOG again, or FLAGS or ISRC again in one track: the line is skipped
    };
    Kind kind = Unreadable;
    int line = 0; // 1-based
    // What is wrong, without the line: "the keyword \"file\" is in lower case";
    // control characters of the sheet's text in it are shown as "\x00".
    QString text;
    bool layout = false; // the line places tracks or indexes: misreading it changes the disc
};

enum class SheetEncoding
{
    Utf8,
    Utf16LE,
    Utf16BE,
    Utf32LE,
    Utf32BE,
    // Not valid UTF-8 and no byte-order mark: the system's 8-bit code page
    // where that is not UTF-8 (the ANSI code page on Windows), else Latin-1.
    Legacy,
};

enum class SheetLineEnds
{
    None, // one line with no end
    CrLf,
    Lf,
    Cr,
    Mixed,
};

struct SheetReading
{
    DiscSheet sheet;
    QList<SheetFinding> findings; // in line order
    SheetEncoding encoding = SheetEncoding::Utf8;
    QString legacyEncodingName; // "ISO-8859-1", the system's code page…; empty unless Legacy
    bool byteOrderMark = false;
    SheetLineEnds lineEnds = SheetLineEnds::None;
    bool finalNewline = false;
    bool loneCr = false;   // some line ends with CR alone
    bool nonAscii = false; // the text holds characters beyond ASCII
    int firstNonAsciiLine = 0;
    // The text's bytes are what sheetFileBytes writes for it (no mark, the
    // host's 8-bit encoding): false for a Latin-1 sheet with accents on Linux.
    bool inHostEncoding = true;
    int lineCount = 0;
    int firstCommandLine = 0; // the first line that holds a command; 0 when none
};

// The limits of what is read. A sheet of 99 tracks with every text command
// is a few tens of kilobytes; anything far beyond is not a sheet, and reading
// it whole would only cost memory.
namespace SheetLimits {
constexpr qsizetype MaxBytes = 1024 * 1024;
constexpr int MaxLines = 20000;
// A path of 4,096 bytes and the keyword fit.
constexpr qsizetype MaxLineLength = 4200;
} // namespace SheetLimits

SheetReading readSheet(const QByteArray& bytes);

// The text readSheet reads in `bytes`: decoded by their byte-order mark, else
// as UTF-16 where every other byte is NUL (text of ASCII letters in UTF-16
// written without a mark), else as UTF-8 where they are valid UTF-8, else in
// the legacy 8-bit encoding.
QString sheetText(const QByteArray& bytes);

// `text` with its control characters but tab shown as "\x00", "\x1b"…, for
// a finding that quotes the sheet: a NUL or an escape would cut or garble the
// report where it is printed.
QString shownSheetText(const QString& text);

// Bytes a sector of `mode` (upper case) takes in its file; 0 when unknown.
int sheetSectorSize(const QString& mode);

// The file types every reader knows.
bool isKnownFileType(const QString& type);

// A CATALOG of 13 digits; an ISRC of 2 letters, 3 letters or digits and 7
// digits.
bool isSheetCatalog(const QString& text);
bool isSheetIsrc(const QString& text);

// "mm:ss:ff" to sectors; -1 when it is not a time.
qint64 sheetTime(const QString& text);
