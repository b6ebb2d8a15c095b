#pragma once

#include "core/DiscReport.h"

#include <optional>
#include <vector>

inline constexpr qint64 Minute = 60 * DiscReport::SectorsPerSecond;

// A disc of a data track and audio tracks (nothing: length unknown), with its
// gaps and total as the check counts them.
inline DiscReport reportOfDisc(qint64 dataSectors,
                               const std::vector<std::optional<qint64>>& audio = {})
{
    DiscReport report;
    report.folder = QStringLiteral("/games/a game");
    report.tracks.append({1, QStringLiteral("game.iso"), QStringLiteral("BINARY"),
                          QStringLiteral("MODE1/2048"), dataSectors});
    report.postgapSectors = DiscReport::GapSectors;
    report.pregapSectors = audio.empty() ? 0 : DiscReport::GapSectors;
    report.totalSectors = dataSectors + report.postgapSectors + report.pregapSectors;
    int number = 2;
    for (const std::optional<qint64>& sectors : audio) {
        report.tracks.append({number, QStringLiteral("Track%1.wav").arg(number),
                              QStringLiteral("WAVE"), QStringLiteral("AUDIO"), sectors});
        report.totalSectors += sectors.value_or(0);
        ++number;
    }
    return report;
}
