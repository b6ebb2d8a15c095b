/*
 * Turns a DiscReport's tracks, gaps, totals and problems into text for display: table rows, spans
 * for a drawn layout, room lines against the 74- and 80-minute blanks, and one full plain-text
 * report. rows() and spans() walk the tracks in the same order and put the gaps in the same
 * places, so the table and the layout agree. Lengths count sectors at SectorsPerSecond; the time
 * unit line says 75 a second. Totals become "at least" bounds when any track's length is unknown.
 * addProblem keeps `problems` sorted, and toText prints that order unchanged.
 */
#include "core/DiscReport.h"

#include <QStringList>
#include <algorithm>

namespace {

QString padded(const QString& text, int width)
{
    // leftJustified does not truncate, so text wider than its column pushes every later column
    // right.
    return text.leftJustified(width, QLatin1Char(' '));
}

QString tableLine(const DiscReport::Row& row)
{
    // Columns are 7, 8, 12 and 10 wide, then sectors right-aligned in 7 and two spaces before the
    // file.
    QString line = padded(row.number, 7) + padded(row.type, 8) + padded(row.mode, 12) +
                   padded(row.length, 10) + row.sectors.rightJustified(7, QLatin1Char(' ')) +
                   QStringLiteral("  ") + row.file;
    // Gap rows name no file.
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    // With the trailing spaces chopped, a gap row, whose file is empty, ends at its sector count.
    return line + QLatin1Char('\n');
}

DiscReport::Row gapRow(const QString& name, qint64 sectors)
{
    // The gap's name goes in the Type column, and its number column stays empty.
    return {0, {}, name, {}, DiscReport::sectorTime(sectors), DiscReport::grouped(sectors), {}};
}

QString trackNumber(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Whole seconds, a started one counted whole.
qint64 startedSeconds(qint64 sectors)
{
    // Rounds up: with 75 a second, 75 sectors give 1 and 76 give 2.
    return (sectors + DiscReport::SectorsPerSecond - 1) / DiscReport::SectorsPerSecond;
}

QString secondsInWords(qint64 seconds)
{
    // For example, 59 gives "59 s" and 125 gives "2 min 05 s".
    if (seconds < 60)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s")
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

bool DiscReport::totalKnown() const
{
    // True for a report with no tracks.
    return std::all_of(tracks.begin(), tracks.end(),
                       [](const Track& track) { return track.sectors.has_value(); });
}

bool DiscReport::nothingWrong() const
{
    // Information entries do not count as wrong, and an empty list is true.
    return std::all_of(problems.begin(), problems.end(),
                       [](const Problem& problem) { return problem.severity == Information; });
}

QList<DiscReport::Problem> DiscReport::problemsOf(int number) const
{
    QList<Problem> found;
    for (const Problem& problem : problems) {
        if (problem.track == number)
            found.append(problem);
    }
    return found;
}

void DiscReport::addProblem(Severity severity, int track, const QString& text, int line)
{
    // Orders by severity value, then by track number.
    const auto before = [](const Problem& a, const Problem& b) {
        return a.severity != b.severity ? a.severity < b.severity : a.track < b.track;
    };
    const Problem problem{severity, track, text, line};
    // upper_bound places the new problem after any with the same severity and track, so those stay
    // in the order they were added.
    problems.insert(std::upper_bound(problems.begin(), problems.end(), problem, before), problem);
}

QList<DiscReport::Row> DiscReport::rows() const
{
    QList<Row> rows;
    for (const Track& track : tracks) {
        // The disc-wide pregap sits before track 2, ahead of that track's own pregap. The
        // disc-wide postgap follows track 1.
        if (track.number == 2 && pregapSectors > 0)
            rows.append(gapRow(QStringLiteral("pregap"), pregapSectors));
        if (track.pregap > 0)
            rows.append(gapRow(QStringLiteral("pregap"), track.pregap));
        const bool known = track.sectors.has_value();
        // A track without a length shows "unknown" and "?" instead of numbers.
        rows.append({track.number, trackNumber(track.number), track.type, track.mode,
                     known ? sectorTime(*track.sectors) : QStringLiteral("unknown"),
                     known ? grouped(*track.sectors) : QStringLiteral("?"), track.file});
        if (track.number == 1 && postgapSectors > 0)
            rows.append(gapRow(QStringLiteral("postgap"), postgapSectors));
        if (track.postgap > 0)
            rows.append(gapRow(QStringLiteral("postgap"), track.postgap));
    }
    return rows;
}

QList<DiscReport::Span> DiscReport::spans() const
{
    const auto gap = [](const QString& name, qint64 sectors) {
        return Span{Span::Gap, 0, sectors,
                    name + QStringLiteral(", ") + minutesAndSeconds(sectors)};
    };
    QList<Span> spans;
    for (const Track& track : tracks) {
        if (track.number == 2 && pregapSectors > 0)
            spans.append(gap(QStringLiteral("Pregap"), pregapSectors));
        if (track.pregap > 0)
            spans.append(gap(QStringLiteral("Pregap"), track.pregap));
        // Only the exact mode "AUDIO" counts as audio, and every other mode is drawn as data.
        const bool audio = track.mode == QLatin1String("AUDIO");
        // The span carries the optional length as it is, so an unknown track keeps no sector
        // count.
        spans.append({audio ? Span::Audio : Span::Data, track.number, track.sectors,
                      QStringLiteral("Track %1, %2, %3")
                          .arg(trackNumber(track.number),
                               audio ? QStringLiteral("audio") : QStringLiteral("data"),
                               track.sectors ? minutesAndSeconds(*track.sectors)
                                             : QStringLiteral("length unknown"))});
        if (track.number == 1 && postgapSectors > 0)
            spans.append(gap(QStringLiteral("Postgap"), postgapSectors));
        if (track.postgap > 0)
            spans.append(gap(QStringLiteral("Postgap"), track.postgap));
    }
    return spans;
}

QString DiscReport::totalText() const
{
    // totalSectors then leaves out the unknown tracks, so it is only a lower bound.
    return (totalKnown() ? QString() : QStringLiteral("at least ")) +
           QStringLiteral("%1 (%2)").arg(sectorTime(totalSectors), sectorCount(totalSectors));
}

QString DiscReport::blankCaption(qint64 capacity)
{
    // Integer division: a capacity of 333,000 sectors gives 333000 / 4500 = 74.
    return QStringLiteral("%1-minute blank (%2)")
        .arg(capacity / (60 * SectorsPerSecond))
        .arg(sectorCount(capacity));
}

QString DiscReport::roomText(qint64 capacity) const
{
    // With a length unknown the total is a lower bound, so the room left is
    // an upper one and an overrun again a lower one.
    const bool known = totalKnown();
    const qint64 room = roomLeft(capacity);
    if (room < 0) {
        // sectorTime shows the overrun's absolute value, and the count is negated so it reads as a
        // positive "over".
        return (known ? QString() : QStringLiteral("at least ")) +
               QStringLiteral("%1 too long (%2 over)").arg(sectorTime(room), sectorCount(-room));
    }
    return (known ? QString() : QStringLiteral("at most ")) +
           QStringLiteral("%1 left (%2)").arg(sectorTime(room), sectorCount(room));
}

QString DiscReport::unknownLengthText() const
{
    QStringList unknown;
    for (const Track& track : tracks) {
        if (!track.sectors)
            unknown.append(trackNumber(track.number));
    }
    // An empty string tells toText to add no line.
    if (unknown.isEmpty())
        return {};
    return (unknown.size() == 1 ? QStringLiteral("The disc is longer still: the total leaves out "
                                                 "track %1, whose length is unknown.")
                                : QStringLiteral("The disc is longer still: the total leaves out "
                                                 "tracks %1, whose lengths are unknown."))
        .arg(unknown.join(QStringLiteral(", ")));
}

QString DiscReport::noProblemsText()
{
    return QStringLiteral("No problems found.");
}

QString DiscReport::capacityText() const
{
    const bool known = totalKnown();
    const QString atLeast = known ? QString() : QStringLiteral("at least ");
    // Rounded, but never 100% for a disc that is not full nor for one that is too long.
    qint64 percent = (totalSectors * 100 + Blank80Sectors / 2) / Blank80Sectors;
    if (totalSectors < Blank80Sectors)
        percent = std::min<qint64>(percent, 99);
    else if (totalSectors > Blank80Sectors)
        percent = std::max<qint64>(percent, 101);
    // The room left is counted from the used time as written, so that the two add up.
    const qint64 used = startedSeconds(totalSectors);
    const qint64 blank = Blank80Sectors / SectorsPerSecond;
    const QString room =
        used > blank ? atLeast + QStringLiteral("%1 too long").arg(secondsInWords(used - blank))
                     : (known ? QString() : QStringLiteral("at most ")) +
                           QStringLiteral("%1 left").arg(secondsInWords(blank - used));
    // atLeast fills two slots, so an unknown length reads "Disc at least N% …: at least … used".
    return QStringLiteral("Disc %1%2% of an 80-minute blank: %3%4 used, %5.")
        .arg(atLeast, QString::number(percent), atLeast, secondsInWords(used), room);
}

QString DiscReport::toText() const
{
    QString text = QStringLiteral("Disc check of %1\n\n").arg(folder);
    text +=
        tableLine({0, QStringLiteral("Track"), QStringLiteral("Type"), QStringLiteral("Mode"),
                   QStringLiteral("Length"), QStringLiteral("Sectors"), QStringLiteral("File")});
    for (const Row& row : rows())
        text += tableLine(row);
    // Lines are added in a fixed order: table, time unit, total, unknown-length note, one room
    // line for each blank, problems, then the capacity sentence last.
    text += QLatin1Char('\n') + timeUnitText() + QLatin1Char('\n');
    text += QStringLiteral("Total: ") + totalText() + QLatin1Char('\n');
    const QString unknown = unknownLengthText();
    if (!unknown.isEmpty())
        text += unknown + QLatin1Char('\n');
    for (const qint64 capacity : {Blank74Sectors, Blank80Sectors})
        text +=
            blankCaption(capacity) + QStringLiteral(": ") + roomText(capacity) + QLatin1Char('\n');
    text += QLatin1Char('\n');

    // Tests for an empty list, not nothingWrong(), so a report that holds only Information entries
    // still lists them.
    if (problems.isEmpty()) {
        text += noProblemsText() + QLatin1Char('\n');
    } else {
        text += QStringLiteral("Problems, worst first:\n");
        for (const Problem& problem : problems)
            text += padded(severityName(problem.severity), 13) + problem.text + QLatin1Char('\n');
    }
    return text + QLatin1Char('\n') + capacityText() + QLatin1Char('\n');
}

QString DiscReport::timeUnitText()
{
    return QStringLiteral("Lengths in min:sec:frames, 75 frames a second.");
}

QString DiscReport::sectorTime(qint64 sectors)
{
    // The sign is dropped, so callers say themselves whether the time is over or left.
    const qint64 s = sectors < 0 ? -sectors : sectors;
    const QLatin1Char zero('0');
    // For example, 4,501 sectors give "01:00:01". The minutes are padded to two digits but not
    // capped.
    return QStringLiteral("%1:%2:%3")
        .arg(s / (60 * SectorsPerSecond), 2, 10, zero)
        .arg(s / SectorsPerSecond % 60, 2, 10, zero)
        .arg(s % SectorsPerSecond, 2, 10, zero);
}

QString DiscReport::minutesAndSeconds(qint64 sectors)
{
    return secondsInWords(startedSeconds(sectors));
}

QString DiscReport::grouped(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    // Inserts from the right every three digits: 1234567 becomes "1234,567" and then "1,234,567".
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return count < 0 ? QLatin1Char('-') + digits : digits;
}

QString DiscReport::sectorCount(qint64 sectors)
{
    // Only exactly 1 is singular, so -1 still reads "sectors".
    return grouped(sectors) +
           (sectors == 1 ? QStringLiteral(" sector") : QStringLiteral(" sectors"));
}

QString DiscReport::severityName(Severity severity)
{
    switch (severity) {
    case Error:
        return QStringLiteral("Error");
    case Warning:
        return QStringLiteral("Warning");
    case Information:
        break;
    }
    // Information, and any value the switch does not name, falls through to this line.
    return QStringLiteral("Information");
}
