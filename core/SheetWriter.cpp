/*
 * Turns the parsed sheet model into cue text and encodes it for saving. writeSheet emits CATALOG,
 * the disc's kept text lines, and then each FILE with its own text lines and tracks. textLines
 * filters and normalises the free-form lines through split and textValue. sheetFileBytes and
 * fitsSheetFile share one encoding, so written text can be tested to survive a save.
 */
#include "core/SheetWriter.h"

#include "core/DiscReport.h"
#include "core/SheetReader.h"

#include <QStringList>

namespace {

const QString LineEnd = QStringLiteral("\r\n");

// Space, tab, form feed and vertical tab separate a keyword from its text.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f') ||
           c == QLatin1Char('\v');
}

// A kept text line's keyword, upper-cased, and the rest after it.
std::pair<QString, QString> split(const QString& line)
{
    const QString trimmed = line.trimmed();
    qsizetype at = 0;
    while (at < trimmed.size() && !isBlank(trimmed[at]))
        ++at;
    // "  title  Foo " splits into ("TITLE", "Foo"); a blank line gives two empty strings.
    return {trimmed.left(at).toUpper(), trimmed.mid(at).trimmed()};
}

// The text of a TITLE, PERFORMER or SONGWRITER: the quoted text, else the
// rest of the line; a double quote inside would end it early, so it becomes a
// single one.
QString textValue(const QString& rest)
{
    QString value = rest;
    if (value.startsWith(QLatin1Char('"'))) {
        const qsizetype close = value.indexOf(QLatin1Char('"'), 1);
        // A quote with no closing quote, as in "Foo, gives Foo; the unquoted Foo "Bar" gives Foo
        // 'Bar'.
        value = close < 0 ? value.mid(1) : value.mid(1, close - 1);
    }
    return value.replace(QLatin1Char('"'), QLatin1Char('\''));
}

QString textLines(const QStringList& lines, const QString& indent)
{
    QString written;
    for (const QString& line : lines) {
        const auto [keyword, rest] = split(line);
        // Only REM, TITLE, PERFORMER and SONGWRITER survive; any other stored line is dropped
        // here.
        if (keyword == QLatin1String("REM")) {
            written +=
                indent + (rest.isEmpty() ? keyword : keyword + QLatin1Char(' ') + rest) + LineEnd;
        } else if (keyword == QLatin1String("TITLE") || keyword == QLatin1String("PERFORMER") ||
                   keyword == QLatin1String("SONGWRITER")) {
            written += indent + keyword + QStringLiteral(" \"") + textValue(rest) +
                       QLatin1Char('"') + LineEnd;
        }
    }
    return written;
}

} // namespace

QString writeSheet(const DiscSheet& sheet, const SheetForm& form)
{
    QString text;
    if (isSheetCatalog(sheet.catalog))
        text += QStringLiteral("CATALOG ") + sheet.catalog + LineEnd;
    text += textLines(sheet.discLines, QString());
    // first spans every FILE, so only the sheet's first track takes firstTrackCommandIndent.
    bool first = true;
    for (const SheetFile& file : sheet.files) {
        const QString type = file.type.isEmpty() ? QStringLiteral("BINARY") : file.type;
        text += QStringLiteral("FILE \"") + file.name + QStringLiteral("\" ") + type + LineEnd;
        text += textLines(file.otherLines, QStringLiteral("  "));
        for (const SheetTrack& track : file.tracks) {
            const QString in(first ? form.firstTrackCommandIndent : form.commandIndent,
                             QLatin1Char(' '));
            first = false;
            // TRACK is always two spaces in, whatever the form; numbers are padded to two digits,
            // so 3 becomes 03.
            text += QStringLiteral("  TRACK %1 ").arg(track.number, 2, 10, QLatin1Char('0')) +
                    track.mode + LineEnd;
            if (!track.flags.isEmpty())
                text +=
                    in + QStringLiteral("FLAGS ") + track.flags.join(QLatin1Char(' ')) + LineEnd;
            if (isSheetIsrc(track.isrc))
                text += in + QStringLiteral("ISRC ") + track.isrc + LineEnd;
            text += textLines(track.otherLines, in);
            // A gap of zero sectors writes no PREGAP line; POSTGAP below follows the same rule.
            if (track.pregap > 0)
                text +=
                    in + QStringLiteral("PREGAP ") + DiscReport::sectorTime(track.pregap) + LineEnd;
            for (const SheetIndex& index : track.indexes) {
                text += in +
                        QStringLiteral("INDEX %1 ").arg(index.number, 2, 10, QLatin1Char('0')) +
                        DiscReport::sectorTime(index.position) + LineEnd;
            }
            if (track.postgap > 0)
                text += in + QStringLiteral("POSTGAP ") + DiscReport::sectorTime(track.postgap) +
                        LineEnd;
        }
    }
    return text;
}

QByteArray sheetFileBytes(const QString& text)
{
    // Encodes in the host's local 8-bit encoding, with no byte-order mark added.
    return text.toLocal8Bit();
}

bool fitsSheetFile(const QString& text)
{
    // Read back, not merely decoded: 8-bit text that happens to be valid UTF-8
    // (Windows' "Ã©") would be read as other letters.
    return sheetText(sheetFileBytes(text)) == text;
}
