/*
 * Builds Qt dialog name filters from alternating description and pattern parts, skipping pairs
 * whose patterns are empty.
 */
#include "host/files/FileFilter.h"

QStringList qtNameFilters(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Steps two parts at a time. An odd last part, a description without patterns, is dropped:
    // "Images|*.png;*.jpg|Odd" gives only "Images (*.png *.jpg)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QString patterns = parts[i + 1].trimmed();
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        if (patterns.isEmpty())
            continue;
        // Qt reads the patterns from the last parentheses of the text.
        if (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')')))
            result.append(description);
        else
            result.append(description + QLatin1String(" (") + patterns + QLatin1Char(')'));
    }
    return result;
}
