#pragma once

#include <QString>
#include <QStringList>

// Turns a "description|pattern|description|pattern" filter into the name
// filters a Qt file dialog takes ("description (pattern)"). Patterns separated
// by ';' become space-separated; a description that already shows its pattern
// in parentheses is kept as it is.
QStringList qtNameFilters(const QString& filter);
