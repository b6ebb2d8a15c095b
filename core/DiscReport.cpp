#include "core/DiscReport.h"

#include <QStringList>

#include <algorithm>

namespace {

QString padded(const QString& text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

QString tableRow(const QString& track, const QString& type, const QString& mode,
                 const QString& length, const QString& sectors, const QString& file)
{
    const QString row = padded(track, 7) + padded(type, 8) + padded(mode, 12) + padded(length, 10) +
                        sectors.rightJustified(7, QLatin1Char(' ')) + QStringLiteral("  ") + file;
    // Gap and total rows name no file.
    QString trimmed = row;
    while (trimmed.endsWith(QLatin1Char(' ')))
        trimmed.chop(1);
    return trimmed + QLatin1Char('\n');
}

QString gapRow(const QString& name, qint64 sectors)
{
    return tableRow({}, name, {}, DiscReport::sectorTime(sectors), DiscReport::grouped(sectors),
                    {});
}

QString trackNumber(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

QString blankLine(const DiscReport& report, int minutes, qint64 capacity)
{
    const QString blank = QStringLiteral("%1-minute blank (%2): ")
                              .arg(minutes)
                              .arg(DiscReport::sectorCount(capacity));
    const qint64 room = report.roomLeft(capacity);
    if (room < 0) {
        return blank + QStringLiteral("%1 too long (%2 over)\n")
                           .arg(DiscReport::sectorTime(room), DiscReport::sectorCount(-room));
    }
    return blank + QStringLiteral("%1%2 left (%3)\n")
                       .arg(report.totalKnown() ? QString() : QStringLiteral("at most "),
                            DiscReport::sectorTime(room), DiscReport::sectorCount(room));
}

} // namespace

bool DiscReport::totalKnown() const
{
    return std::all_of(tracks.begin(), tracks.end(),
                       [](const Track& track) { return track.sectors.has_value(); });
}

bool DiscReport::nothingWrong() const
{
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

void DiscReport::addProblem(Severity severity, int track, const QString& text)
{
    const auto before = [](const Problem& a, const Problem& b) {
        return a.severity != b.severity ? a.severity < b.severity : a.track < b.track;
    };
    const Problem problem{severity, track, text};
    problems.insert(std::upper_bound(problems.begin(), problems.end(), problem, before), problem);
}

QString DiscReport::toText() const
{
    QString text = QStringLiteral("Disc check of %1\n\n").arg(folder);
    text += tableRow(QStringLiteral("Track"), QStringLiteral("Type"), QStringLiteral("Mode"),
                     QStringLiteral("Length"), QStringLiteral("Sectors"), QStringLiteral("File"));
    QStringList unknown;
    for (const Track& track : tracks) {
        if (track.number == 2 && pregapSectors > 0)
            text += gapRow(QStringLiteral("pregap"), pregapSectors);
        const bool known = track.sectors.has_value();
        if (!known)
            unknown.append(trackNumber(track.number));
        text += tableRow(trackNumber(track.number), track.type, track.mode,
                         known ? sectorTime(*track.sectors) : QStringLiteral("unknown"),
                         known ? grouped(*track.sectors) : QStringLiteral("?"), track.file);
        if (track.number == 1)
            text += gapRow(QStringLiteral("postgap"), postgapSectors);
    }
    text += tableRow(QStringLiteral("Total"), {}, {}, sectorTime(totalSectors),
                     grouped(totalSectors), {});
    if (!unknown.isEmpty()) {
        text += (unknown.size() == 1
                     ? QStringLiteral("The disc is longer still: the total leaves out track %1, "
                                      "whose length is unknown.\n")
                     : QStringLiteral("The disc is longer still: the total leaves out tracks %1, "
                                      "whose lengths are unknown.\n"))
                    .arg(unknown.join(QStringLiteral(", ")));
    }
    text += QLatin1Char('\n');
    text += blankLine(*this, 74, Blank74Sectors);
    text += blankLine(*this, 80, Blank80Sectors);
    text += QLatin1Char('\n');

    if (problems.isEmpty())
        return text + QStringLiteral("No problems found.\n");
    text += QStringLiteral("Problems, worst first:\n");
    for (const Problem& problem : problems)
        text += padded(severityName(problem.severity), 13) + problem.text + QLatin1Char('\n');
    return text;
}

QString DiscReport::sectorTime(qint64 sectors)
{
    const qint64 s = sectors < 0 ? -sectors : sectors;
    const QLatin1Char zero('0');
    return QStringLiteral("%1:%2:%3")
        .arg(s / (60 * SectorsPerSecond), 2, 10, zero)
        .arg(s / SectorsPerSecond % 60, 2, 10, zero)
        .arg(s % SectorsPerSecond, 2, 10, zero);
}

QString DiscReport::grouped(qint64 count)
{
    QString digits = QString::number(count < 0 ? -count : count);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return count < 0 ? QLatin1Char('-') + digits : digits;
}

QString DiscReport::sectorCount(qint64 sectors)
{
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
    return QStringLiteral("Information");
}
