/*
 * Decodes a cue sheet's bytes and reads them line by line into a DiscSheet, adding a SheetFinding
 * for each line that some consumer would misread or refuse. decode picks the encoding from a
 * byte-order mark, from unmarked UTF-16, from UTF-8, or else from a legacy 8-bit page. It also
 * cuts input past SheetLimits::MaxBytes at a line end. readSheet then splits the text on CR, LF or
 * CRLF, counts each kind of line end and feeds every line to a single Reader. Reader tokenizes the
 * line, dispatches on its upper-cased keyword and attaches each command to the last file and track
 * read so far, so commands take effect in sheet order.
 */
#include "core/SheetReader.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <optional>

namespace {

using Kind = SheetFinding::Kind;

// CR and LF never reach here, since readSheet splits lines on them before tokenizing.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f') ||
           c == QLatin1Char('\v');
}

// One word of a line, with its span kept so that readFile can take an unquoted name, inner blanks
// included, straight from the line.
struct Token
{
    QString text; // quotes removed
    bool quoted = false;
    bool closed = true; // a quoted token ended by its quote
    qsizetype start = 0;
    qsizetype end = 0; // past the last character, quotes included
};

// A word starting with a quote runs to the next quote, blanks included; an unclosed one takes the
// rest of the line. A quote inside a bare word stays part of its text. For `FILE "a b.bin" BINARY`
// this gives FILE [0,4), a b.bin [5,14) and BINARY [15,21).
QList<Token> tokens(QStringView line)
{
    QList<Token> found;
    qsizetype at = 0;
    const qsizetype size = line.size();
    while (at < size) {
        while (at < size && isBlank(line[at]))
            ++at;
        if (at >= size)
            break;
        Token token;
        token.start = at;
        if (line[at] == QLatin1Char('"')) {
            token.quoted = true;
            const qsizetype close = line.indexOf(QLatin1Char('"'), at + 1);
            token.closed = close >= 0;
            const qsizetype stop = token.closed ? close : size;
            token.text = line.mid(at + 1, stop - at - 1).toString();
            at = token.closed ? close + 1 : size;
        } else {
            const qsizetype from = at;
            while (at < size && !isBlank(line[at]))
                ++at;
            token.text = line.mid(from, at - from).toString();
        }
        token.end = at;
        found.append(token);
    }
    return found;
}

// Empty text is no number, so an empty field is refused by number and sheetTime.
bool allDigits(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A track or index number of at most two digits in [low, 99]; -1 otherwise.
int number(const QString& text, int low)
{
    // Three digits are refused even for a small value: "001" gives -1, "01" with low 1 gives 1,
    // and "00" with low 1 gives -1.
    if (!allDigits(text) || text.size() > 2)
        return -1;
    const int value = text.toInt();
    return value >= low ? value : -1;
}

// Commands outside the layout that are kept as text without a finding; any other command is kept
// too, but reported as unknown.
const QStringList& keptTextCommands()
{
    static const QStringList commands{QStringLiteral("TITLE"), QStringLiteral("PERFORMER"),
                                      QStringLiteral("SONGWRITER"), QStringLiteral("REM")};
    return commands;
}

// The only words FLAGS takes into a track; any other is reported and dropped.
const QStringList& knownFlags()
{
    static const QStringList flags{QStringLiteral("DCP"), QStringLiteral("4CH"),
                                   QStringLiteral("PRE"), QStringLiteral("SCMS")};
    return flags;
}

// Result of decode. legacyName is set only for Legacy, and cut marks input past MaxBytes whose
// last line has been dropped.
struct Decoded
{
    QString text;
    SheetEncoding encoding = SheetEncoding::Utf8;
    QString legacyName;
    bool byteOrderMark = false;
    bool cut = false;
};

// Text of ASCII letters written as UTF-16 without a mark: in most units one
// byte is NUL, in almost none the other. 8-bit text holds NUL only where it is
// damaged, never at every other byte; NUL in both bytes is no text at all.
std::optional<SheetEncoding> unmarkedUtf16(const QByteArray& bytes)
{
    // Only whole 16-bit units within MaxBytes are counted, and an odd last byte is ignored; fewer
    // than 4 units are too few to tell.
    const qsizetype units = std::min(bytes.size(), SheetLimits::MaxBytes) / 2;
    if (units < 4)
        return std::nullopt;
    qsizetype evenNul = 0;
    qsizetype oddNul = 0;
    for (qsizetype k = 0; k < units; ++k) {
        evenNul += bytes[2 * k] == '\0';
        oddNul += bytes[2 * k + 1] == '\0';
    }
    // Most means at least half the units and few at most a sixteenth: with 100 units, 50 NULs in
    // odd bytes and at most 6 in even bytes mean little-endian.
    const auto most = [&](qsizetype nul) { return nul * 2 >= units; };
    const auto few = [&](qsizetype nul) { return nul * 16 <= units; };
    if (most(oddNul) && few(evenNul))
        return SheetEncoding::Utf16LE;
    if (most(evenNul) && few(oddNul))
        return SheetEncoding::Utf16BE;
    return std::nullopt;
}

// Takes the bytes by value so that the mark can be removed and the input truncated in place.
Decoded decode(QByteArray bytes)
{
    Decoded decoded;
    struct Mark
    {
        const char* bytes;
        int size;
        SheetEncoding encoding;
        QStringConverter::Encoding qt;
    };
    // UTF-32 LE before UTF-16 LE: its mark begins with the other's.
    static const Mark marks[] = {
        {"\xEF\xBB\xBF", 3, SheetEncoding::Utf8, QStringConverter::Utf8},
        {"\xFF\xFE\x00\x00", 4, SheetEncoding::Utf32LE, QStringConverter::Utf32LE},
        {"\x00\x00\xFE\xFF", 4, SheetEncoding::Utf32BE, QStringConverter::Utf32BE},
        {"\xFF\xFE", 2, SheetEncoding::Utf16LE, QStringConverter::Utf16LE},
        {"\xFE\xFF", 2, SheetEncoding::Utf16BE, QStringConverter::Utf16BE},
    };
    QStringConverter::Encoding qt = QStringConverter::Utf8;
    int unit = 1;
    for (const Mark& mark : marks) {
        if (bytes.startsWith(QByteArray::fromRawData(mark.bytes, mark.size))) {
            decoded.byteOrderMark = true;
            decoded.encoding = mark.encoding;
            qt = mark.qt;
            // unit is the size of one code unit, so that the cut below never splits one.
            unit =
                mark.encoding == SheetEncoding::Utf8 ? 1
                : mark.encoding == SheetEncoding::Utf16LE || mark.encoding == SheetEncoding::Utf16BE
                    ? 2
                    : 4;
            // The mark is removed before the size check, so it does not count against MaxBytes.
            bytes.remove(0, mark.size);
            break;
        }
    }
    if (!decoded.byteOrderMark) {
        // Unmarked UTF-16 is looked for only when no mark was found; UTF-32 is recognised only by
        // its mark.
        if (const std::optional<SheetEncoding> wide = unmarkedUtf16(bytes)) {
            decoded.encoding = *wide;
            qt = *wide == SheetEncoding::Utf16LE ? QStringConverter::Utf16LE
                                                 : QStringConverter::Utf16BE;
            unit = 2;
        }
    }
    if (bytes.size() > SheetLimits::MaxBytes) {
        decoded.cut = true;
        // keep rounds MaxBytes down to a whole unit; 1,048,576 is already a multiple of 2 and 4.
        qsizetype keep = SheetLimits::MaxBytes - SheetLimits::MaxBytes % unit;
        if (unit == 1) {
            // Cut after a line end, so that no character is split.
            const qsizetype lf = bytes.lastIndexOf('\n', keep - 1);
            const qsizetype cr = bytes.lastIndexOf('\r', keep - 1);
            // With no line end in the kept part, both searches give -1 and keep becomes 0, so
            // nothing is decoded.
            keep = std::max(lf, cr) + 1;
        }
        bytes.truncate(keep);
    }

    const auto flags = QStringConverter::Flag::Stateless;
    // A mark or a detected wide encoding fixes the decoder; only unmarked 8-bit text is tried as
    // UTF-8 and falls back when that fails.
    if (decoded.byteOrderMark || qt != QStringConverter::Utf8) {
        QStringDecoder decoder(qt, flags);
        decoded.text = decoder.decode(bytes);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8, flags);
        decoded.text = utf8.decode(bytes);
        if (utf8.hasError()) {
            // Not UTF-8: the system's own 8-bit code page where it is not
            // UTF-8 (Windows' ANSI page), else Latin-1, which every byte is.
            decoded.encoding = SheetEncoding::Legacy;
            QStringEncoder probe(QStringConverter::System);
            // A system codec that turns é into its two UTF-8 bytes is UTF-8 itself, which has just
            // failed, so Latin-1 is taken instead.
            if (probe.encode(QStringView(u"\u00e9")) == QByteArray("\xC3\xA9")) {
                decoded.text = QString::fromLatin1(bytes);
                decoded.legacyName = QStringLiteral("Latin-1");
            } else {
                QStringDecoder system(QStringConverter::System, flags);
                decoded.text = system.decode(bytes);
                decoded.legacyName = QStringLiteral("the system's code page");
            }
        }
    }
    if (decoded.cut) {
        // Drop the last line, which the cut may have split.
        const qsizetype lf = decoded.text.lastIndexOf(QLatin1Char('\n'));
        const qsizetype cr = decoded.text.lastIndexOf(QLatin1Char('\r'));
        // With no line end in the text, max gives -1 and the whole text is dropped.
        decoded.text.truncate(std::max<qsizetype>(std::max(lf, cr) + 1, 0));
    }
    return decoded;
}

// Builds the model one line at a time: FILE appends a file, TRACK appends a track to the last
// file, and INDEX, the gaps, FLAGS and ISRC change the last track. Between lines it keeps only the
// current line number, that line's words not in upper case, and where CATALOG, FLAGS and ISRC were
// first given.
class Reader
{
public:
    explicit Reader(SheetReading& reading) : m_reading(reading) {}

    // Takes one line without its end. A blank line is skipped with no finding. firstCommandLine is
    // set by the first line holding any word, even an unknown one.
    void readLine(QStringView line, int lineNumber)
    {
        m_line = lineNumber;
        // A line past MaxLineLength is reported as a layout finding and not tokenized at all.
        if (line.size() > SheetLimits::MaxLineLength) {
            find(Kind::TooLong,
                 QStringLiteral("the line is %1 characters long, longer than any sheet's line "
                                "can be: it is not read")
                     .arg(line.size()),
                 true);
            return;
        }
        const QList<Token> words = tokens(line);
        if (words.isEmpty())
            return;
        if (m_reading.firstCommandLine == 0)
            m_reading.firstCommandLine = lineNumber;
        const Token& first = words.constFirst();
        const QString keyword = first.text.toUpper();
        const bool layout = isLayout(keyword);
        m_lower.clear();
        m_layout = layout;
        // A quoted first word is not a keyword, so its case is not reported; it is reported as an
        // unknown command instead.
        if (first.text != keyword && !first.quoted)
            m_lower.append(first.text);
        const QString trimmed = line.trimmed().toString();

        if (keyword == QLatin1String("FILE"))
            readFile(line, words);
        else if (keyword == QLatin1String("TRACK"))
            readTrack(words);
        else if (keyword == QLatin1String("INDEX"))
            readIndex(words);
        else if (keyword == QLatin1String("PREGAP") || keyword == QLatin1String("POSTGAP"))
            readGap(keyword, words);
        else if (keyword == QLatin1String("FLAGS"))
            readFlags(words);
        else if (keyword == QLatin1String("ISRC"))
            readIsrc(words);
        else if (keyword == QLatin1String("CATALOG"))
            readCatalog(words);
        else {
            // `title` upper-cases to TITLE, so it is kept with no unknown-command finding, but it
            // still gets a case finding below.
            if (!keptTextCommands().contains(keyword) || first.quoted) {
                find(Kind::UnknownCommand,
                     QStringLiteral("%1 is not a command every program here reads: some refuse "
                                    "the sheet, others skip the line")
                         .arg(first.text.left(40)),
                     false);
            }
            otherLines().append(trimmed);
        }
        // The case finding follows the command's own findings for the line and takes the keyword's
        // layout flag. For example, `file "a.bin" binary` gives `"file", "binary" are not in upper
        // case`, marked as layout.
        if (!m_lower.isEmpty()) {
            for (QString& word : m_lower)
                word = QLatin1Char('"') + word.left(40) + QLatin1Char('"');
            find(Kind::LowerCase,
                 QStringLiteral("%1 %2 not in upper case: chdman reads keywords, file types and "
                                "modes in upper case only, and skips a line it cannot read")
                     .arg(m_lower.join(QStringLiteral(", ")),
                          m_lower.size() == 1 ? QStringLiteral("is") : QStringLiteral("are")),
                 m_layout);
        }
    }

private:
    // The commands that place files, tracks or indexes, where a misread line changes the disc.
    static bool isLayout(const QString& keyword)
    {
        return keyword == QLatin1String("FILE") || keyword == QLatin1String("TRACK") ||
               keyword == QLatin1String("INDEX") || keyword == QLatin1String("PREGAP") ||
               keyword == QLatin1String("POSTGAP");
    }

    // Every finding passes through shownSheetText, so control characters quoted from the sheet are
    // escaped.
    void find(Kind kind, const QString& text, bool layout)
    {
        m_reading.findings.append({kind, m_line, shownSheetText(text), layout});
    }

    // A command a track or the disc takes once: the first stands, cdrdao
    // refuses the sheet, and the line is skipped.
    void repeated(const QString& keyword, int first, const SheetTrack* track)
    {
        m_lower.clear(); // the line is left out whatever its case
        find(Kind::Repeated,
             track ? QStringLiteral("%1 comes again in track %2 after line %3: cdrdao refuses a "
                                    "track that gives it twice")
                         .arg(keyword)
                         .arg(track->number, 2, 10, QLatin1Char('0'))
                         .arg(first)
                   : QStringLiteral("%1 comes again after line %2: cdrdao refuses a sheet that "
                                    "gives it twice")
                         .arg(keyword)
                         .arg(first),
             false);
    }

    // Where a line the model keeps as text belongs: the last track of the
    // last file, the file before its first track, or the disc.
    QStringList& otherLines()
    {
        DiscSheet& sheet = m_reading.sheet;
        if (sheet.files.isEmpty())
            return sheet.discLines;
        SheetFile& file = sheet.files.last();
        if (file.tracks.isEmpty())
            return file.otherLines;
        return file.tracks.last().otherLines;
    }

    // Once a newer FILE has no track yet, a track under an earlier FILE no longer counts: the
    // command is reported as misplaced before any TRACK of its FILE.
    SheetTrack* currentTrack(const QString& keyword)
    {
        DiscSheet& sheet = m_reading.sheet;
        if (sheet.files.isEmpty() || sheet.files.last().tracks.isEmpty()) {
            find(Kind::Misplaced,
                 QStringLiteral("%1 comes before any TRACK%2: the line is skipped")
                     .arg(keyword,
                          sheet.files.isEmpty() ? QString() : QStringLiteral(" of its FILE")),
                 isLayout(keyword));
            return nullptr;
        }
        return &sheet.files.last().tracks.last();
    }

    // Called for words taken into the model after upper-casing: a file type, a mode or a flag.
    void checkUpper(const Token& word)
    {
        if (word.text != word.text.toUpper())
            m_lower.append(word.text);
    }

    // A quoted name is the second word and the type the third. An unquoted name runs from the
    // second word to the word before the last known file type, so `FILE my disc.bin BINARY` names
    // `my disc.bin` and gives an UnquotedName finding. The file is appended unless FILE names
    // nothing, even without a type, so later TRACKs still attach to it.
    void readFile(QStringView line, const QList<Token>& words)
    {
        SheetFile file;
        file.line = m_line;
        if (words.size() < 2) {
            find(Kind::Unreadable, QStringLiteral("FILE names no file: the line is skipped"), true);
            return;
        }
        // An unclosed quote is reported, but the line is still read.
        if (!words[1].closed) {
            find(Kind::Unreadable, QStringLiteral("the file name's closing quote is missing"),
                 true);
        }
        qsizetype typeAt = -1;
        if (words[1].quoted) {
            file.name = words[1].text;
            if (words.size() > 2)
                typeAt = 2;
            const qsizetype blank = file.name.lastIndexOf(QLatin1Char(' '));
            if (!words[1].closed && blank > 0 &&
                isKnownFileType(file.name.mid(blank + 1).toUpper())) {
                // The quote is missing at the name's end: the type is still there.
                const QString type = file.name.mid(blank + 1);
                file.name = file.name.left(blank);
                file.type = type.toUpper();
                checkUpper({type});
                m_reading.sheet.files.append(file);
                return;
            }
        } else {
            // Unquoted, the name runs to the last word that is a file type.
            for (qsizetype k = words.size() - 1; k >= 2 && typeAt < 0; --k) {
                if (isKnownFileType(words[k].text.toUpper()))
                    typeAt = k;
            }
            // With no known type the last word is taken as the type, so `FILE a.bin XYZ` names
            // a.bin with type XYZ; a line of two words has no type.
            if (typeAt < 0 && words.size() > 2)
                typeAt = words.size() - 1;
            const qsizetype nameEnd = typeAt < 0 ? words.constLast().end : words[typeAt - 1].end;
            file.name = line.mid(words[1].start, nameEnd - words[1].start).toString();
            if (typeAt > 2) {
                find(Kind::UnquotedName,
                     QStringLiteral("the file name %1 holds spaces but is not in quotes: most "
                                    "programs take its first word for the whole name")
                         .arg(file.name),
                     true);
            }
        }
        if (typeAt >= 0 && words[typeAt].quoted)
            typeAt = -1; // a type is one bare word
        if (typeAt < 0) {
            find(Kind::Unreadable,
                 QStringLiteral("FILE %1 gives no file type (BINARY, WAVE, MP3…)").arg(file.name),
                 true);
        } else {
            file.type = words[typeAt].text.toUpper();
            checkUpper(words[typeAt]);
        }
        m_reading.sheet.files.append(file);
    }

    // A TRACK needs a FILE before it, a number from 01 to 99 and a bare mode. A mode of unknown
    // size still adds the track, with sectorSize 0 and a finding. Starting a track resets the
    // FLAGS and ISRC lines, so each track may give each of them once.
    void readTrack(const QList<Token>& words)
    {
        if (m_reading.sheet.files.isEmpty()) {
            find(Kind::Misplaced,
                 QStringLiteral("TRACK comes before any FILE: the line is skipped"), true);
            return;
        }
        const int value = words.size() > 1 ? number(words[1].text, 1) : -1;
        if (words.size() < 3 || value < 0 || words[2].quoted) {
            find(Kind::Unreadable,
                 QStringLiteral("TRACK needs a number from 01 to 99 and a mode "
                                "(TRACK 01 MODE1/2352): the line is skipped"),
                 true);
            return;
        }
        SheetTrack track;
        track.number = value;
        track.mode = words[2].text.toUpper();
        track.sectorSize = sheetSectorSize(track.mode);
        track.line = m_line;
        checkUpper(words[2]);
        m_flagsLine = 0;
        m_isrcLine = 0;
        if (track.sectorSize == 0) {
            find(Kind::Unreadable,
                 QStringLiteral("the mode %1 is not one a CD track can have").arg(words[2].text),
                 true);
        }
        m_reading.sheet.files.last().tracks.append(track);
    }

    // INDEX 00 is allowed. The time is kept in sectors, so 00:02:00 gives 150. Indexes are
    // appended as read; neither their order nor duplicates are checked here.
    void readIndex(const QList<Token>& words)
    {
        SheetTrack* track = currentTrack(QStringLiteral("INDEX"));
        if (!track)
            return;
        const int value = words.size() > 1 ? number(words[1].text, 0) : -1;
        const qint64 at = words.size() > 2 ? sheetTime(words[2].text) : -1;
        if (value < 0 || at < 0) {
            find(Kind::Unreadable,
                 QStringLiteral("INDEX needs a number from 00 to 99 and a time in minutes, "
                                "seconds and frames (INDEX 01 00:00:00): the line is skipped"),
                 true);
            return;
        }
        track->indexes.append({value, at, m_line});
    }

    // A later PREGAP or POSTGAP in the same track replaces the earlier one without a finding.
    void readGap(const QString& keyword, const QList<Token>& words)
    {
        SheetTrack* track = currentTrack(keyword);
        if (!track)
            return;
        const qint64 length = words.size() > 1 ? sheetTime(words[1].text) : -1;
        if (length < 0) {
            find(Kind::Unreadable,
                 QStringLiteral("%1 needs a length in minutes, seconds and frames (%1 "
                                "00:02:00): the line is skipped")
                     .arg(keyword),
                 true);
            return;
        }
        (keyword == QLatin1String("PREGAP") ? track->pregap : track->postgap) = length;
    }

    // Known flags are upper-cased and kept once each, so `FLAGS dcp DCP` keeps one DCP and reports
    // the lower case. A FLAGS line with no flags still counts as the track's FLAGS.
    void readFlags(const QList<Token>& words)
    {
        SheetTrack* track = currentTrack(QStringLiteral("FLAGS"));
        if (!track)
            return;
        if (m_flagsLine > 0) {
            repeated(QStringLiteral("FLAGS"), m_flagsLine, track);
            return;
        }
        m_flagsLine = m_line;
        for (qsizetype k = 1; k < words.size(); ++k) {
            const QString flag = words[k].text.toUpper();
            if (!knownFlags().contains(flag)) {
                find(Kind::Unreadable,
                     QStringLiteral("FLAGS knows DCP, 4CH, PRE and SCMS, not %1")
                         .arg(words[k].text.left(40)),
                     false);
                continue;
            }
            checkUpper(words[k]);
            if (!track->flags.contains(flag))
                track->flags.append(flag);
        }
    }

    // A missing value leaves an empty ISRC, which isSheetIsrc refuses, so it is reported as
    // BadIsrc; the value is kept as written either way.
    void readIsrc(const QList<Token>& words)
    {
        SheetTrack* track = currentTrack(QStringLiteral("ISRC"));
        if (!track)
            return;
        if (m_isrcLine > 0) {
            repeated(QStringLiteral("ISRC"), m_isrcLine, track);
            return;
        }
        m_isrcLine = m_line;
        track->isrc = words.size() > 1 ? words[1].text : QString();
        if (!isSheetIsrc(track->isrc)) {
            find(Kind::BadIsrc,
                 QStringLiteral("the ISRC \"%1\" is not a recording code of 12 characters "
                                "(2 letters, 3 letters or digits, 7 digits): cdrdao refuses "
                                "the sheet")
                     .arg(track->isrc.left(40)),
                 false);
        }
    }

    // CATALOG is taken wherever it stands, even inside a track, and m_catalogLine is never reset,
    // so it counts once per sheet.
    void readCatalog(const QList<Token>& words)
    {
        if (m_catalogLine > 0) {
            repeated(QStringLiteral("CATALOG"), m_catalogLine, nullptr);
            return;
        }
        m_catalogLine = m_line;
        DiscSheet& sheet = m_reading.sheet;
        sheet.catalog = words.size() > 1 ? words[1].text : QString();
        if (!isSheetCatalog(sheet.catalog)) {
            find(Kind::BadCatalog,
                 QStringLiteral("the CATALOG number \"%1\" is not 13 digits: cdrdao refuses "
                                "the sheet")
                     .arg(sheet.catalog.left(40)),
                 false);
        }
    }

    // Filled in place: the Reader holds only a reference, so the SheetReading must outlive it.
    SheetReading& m_reading;
    int m_line = 0;
    QStringList m_lower; // the line's words that are not in upper case
    // Whether the current line's keyword is a layout command; it sets the layout flag of the
    // line's case finding.
    bool m_layout = false;
    // Where the disc's CATALOG and the current track's FLAGS and ISRC stand; 0 before.
    int m_catalogLine = 0;
    int m_flagsLine = 0;
    int m_isrcLine = 0;
};

} // namespace

bool isSheetCatalog(const QString& text)
{
    return text.size() == 13 && allDigits(text);
}

// Letters must be upper case: `USABC1234567` passes, while `usabc1234567` fails at its first
// character.
bool isSheetIsrc(const QString& text)
{
    if (text.size() != 12)
        return false;
    for (int i = 0; i < 12; ++i) {
        const QChar c = text[i];
        const bool letter = c >= QLatin1Char('A') && c <= QLatin1Char('Z');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // Country, owner, year and number.
        if (!(i < 2 ? letter : i < 5 ? letter || digit : digit))
            return false;
    }
    return true;
}

// The mode is compared exactly, so callers pass it upper-cased. MODE1/2048 gives 2048; a mode not
// listed, such as MODE1, gives 0.
int sheetSectorSize(const QString& mode)
{
    static const QList<std::pair<QLatin1String, int>> sizes{
        {QLatin1String("AUDIO"), 2352},      {QLatin1String("CDG"), 2448},
        {QLatin1String("MODE1/2048"), 2048}, {QLatin1String("MODE1/2352"), 2352},
        {QLatin1String("MODE2/2048"), 2048}, {QLatin1String("MODE2/2324"), 2324},
        {QLatin1String("MODE2/2336"), 2336}, {QLatin1String("MODE2/2352"), 2352},
        {QLatin1String("CDI/2336"), 2336},   {QLatin1String("CDI/2352"), 2352},
    };
    for (const auto& [name, size] : sizes) {
        if (mode == name)
            return size;
    }
    return 0;
}

// The comparison is case-sensitive, so callers upper-case the type first.
bool isKnownFileType(const QString& type)
{
    static const QStringList types{QStringLiteral("BINARY"), QStringLiteral("MOTOROLA"),
                                   QStringLiteral("AIFF"),   QStringLiteral("WAVE"),
                                   QStringLiteral("MP3"),    QStringLiteral("FLAC"),
                                   QStringLiteral("OGG")};
    return types.contains(type);
}

// Every field must be all digits, so a sign, a blank or an empty field gives -1. `1:2:3` is read
// as 1 minute, 2 seconds and 3 frames: (60 + 2) × 75 + 3 = 4653 sectors.
qint64 sheetTime(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    for (const QString& part : parts) {
        if (!allDigits(part))
            return -1;
    }
    // Minutes past 99 are no CD's; a fourth digit is kept for sheets of longer media.
    if (parts[0].size() > 4 || parts[1].size() > 2 || parts[2].size() > 2)
        return -1;
    const qint64 minutes = parts[0].toLongLong();
    const qint64 seconds = parts[1].toLongLong();
    const qint64 frames = parts[2].toLongLong();
    // A CD second holds 75 frames, so 00:60:00 and 00:00:75 are refused.
    if (seconds >= 60 || frames >= 75)
        return -1;
    return (minutes * 60 + seconds) * 75 + frames;
}

// Only the decoded text, with the last line of a cut sheet already dropped; no lines are read and
// no findings are made.
QString sheetText(const QByteArray& bytes)
{
    return decode(bytes).text;
}

QString shownSheetText(const QString& text)
{
    // C0 controls except tab, DEL and the C1 range up to 0x9f.
    const auto control = [](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t') || (u >= 0x7f && u < 0xa0);
    };
    // Text with no controls is returned as it is, so the common case builds no new string.
    if (std::none_of(text.begin(), text.end(), control))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (control(c))
            shown += QStringLiteral("\\x%1").arg(uint(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

// Decodes once, then reads every line through one Reader. CR, LF and CRLF each end one line, so
// `A\r\nB\rC\n` has three lines, Mixed line ends, a lone CR and a final newline.
SheetReading readSheet(const QByteArray& bytes)
{
    SheetReading reading;
    const Decoded decoded = decode(bytes);
    reading.encoding = decoded.encoding;
    reading.legacyEncodingName = decoded.legacyName;
    reading.byteOrderMark = decoded.byteOrderMark;
    const QString& text = decoded.text;
    for (const QChar c : text) {
        if (c.unicode() > 0x7f) {
            reading.nonAscii = true;
            break;
        }
    }
    // Only text beyond ASCII can be in another encoding than the host's; wide
    // text never is, with a mark or without.
    const bool wide =
        decoded.encoding != SheetEncoding::Utf8 && decoded.encoding != SheetEncoding::Legacy;
    // Pure ASCII counts as the host's encoding. With a UTF-8 mark only ASCII text does. Otherwise
    // the decoded text must turn back into exactly the same bytes through toLocal8Bit, which a cut
    // sheet never can, since its bytes were truncated.
    reading.inHostEncoding =
        !wide && (decoded.byteOrderMark
                      ? !reading.nonAscii
                      : !reading.nonAscii || (!decoded.cut && text.toLocal8Bit() == bytes));

    Reader reader(reading);
    int crlf = 0;
    int lf = 0;
    int cr = 0;
    qsizetype start = 0;
    int line = 0;
    const qsizetype size = text.size();
    bool cut = decoded.cut;
    while (start < size) {
        qsizetype end = start;
        while (end < size && text[end] != QLatin1Char('\n') && text[end] != QLatin1Char('\r'))
            ++end;
        ++line;
        // Past MaxLines reading stops: the count stays at MaxLines and the cut finding goes at
        // line MaxLines + 1.
        if (line > SheetLimits::MaxLines) {
            cut = true;
            --line;
            break;
        }
        const QStringView content = QStringView(text).mid(start, end - start);
        // Searched only once the whole text is known to hold such a character, and only until the
        // first line with one is found.
        if (reading.nonAscii && reading.firstNonAsciiLine == 0) {
            for (const QChar c : content) {
                if (c.unicode() > 0x7f) {
                    reading.firstNonAsciiLine = line;
                    break;
                }
            }
        }
        reader.readLine(content, line);
        // A last line with no end stops here; a text ending in a line end starts no empty line
        // after it, so `A\n` is one line.
        if (end >= size)
            break;
        if (text[end] == QLatin1Char('\r') && end + 1 < size &&
            text[end + 1] == QLatin1Char('\n')) {
            ++crlf;
            start = end + 2;
        } else {
            ++(text[end] == QLatin1Char('\n') ? lf : cr);
            reading.loneCr = reading.loneCr || text[end] == QLatin1Char('\r');
            start = end + 1;
        }
    }
    reading.lineCount = line;
    if (cut) {
        // Appended after the findings of every line that was read, and numbered past them, so
        // findings stay in line order.
        reading.findings.append(
            {Kind::TooLong, line + 1,
             QStringLiteral("the sheet goes on past %1 lines or %2 bytes, more than any sheet "
                            "of a CD holds: the rest is not read")
                 .arg(SheetLimits::MaxLines)
                 .arg(SheetLimits::MaxBytes),
             true});
    }
    // Only CRLF gives CrLf; a text with no line end at all, one unended line or none, gives None.
    const int kinds = (crlf > 0) + (lf > 0) + (cr > 0);
    reading.lineEnds = kinds == 0  ? SheetLineEnds::None
                       : kinds > 1 ? SheetLineEnds::Mixed
                       : crlf > 0  ? SheetLineEnds::CrLf
                       : lf > 0    ? SheetLineEnds::Lf
                                   : SheetLineEnds::Cr;
    reading.finalNewline =
        !text.isEmpty() && (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')));
    return reading;
}
