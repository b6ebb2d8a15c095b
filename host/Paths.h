#pragma once

#include <QString>
#include <QStringList>

// The order in which listings yield names: letter case ignored, ties broken
// ordinally, so the result never depends on the file system's own order.
bool listingLess(const QString& a, const QString& b);

// Orders names as listings yield them, in place.
void sortForListing(QStringList& names);

// Joins a folder and a file name with the host's separator, without doubling
// the separator at a root.
QString joinPath(const QString& folder, const QString& name);
