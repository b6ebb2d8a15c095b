#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

// The order in which listings yield names: letter case ignored, ties broken
// ordinally, so the result never depends on the file system's own order.
bool listingLess(const QString& a, const QString& b);

// Orders names as listings yield them, in place.
void sortForListing(QStringList& names);

// Whether a name listed by the host names its file once written in the
// host's 8-bit encoding (as a cue sheet is): false for a name whose bytes were
// not valid text there (decoded as U+FFFD) or that the encoding cannot hold.
bool isFaithfulName(const QString& name);

// Joins a folder and a file name with the host's separator, without doubling
// the separator at a root.
QString joinPath(const QString& folder, const QString& name);

// How the host's file systems compare names: letter case ignored on Windows,
// heeded elsewhere. A drive may differ (a stick on Linux); this is the rule
// a path is compared by where no file tells otherwise.
Qt::CaseSensitivity pathCaseSensitivity();
