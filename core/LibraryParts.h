#pragma once
// What finding the discs and running over them share. Internal to the
// library's run.
#include "core/DiscCheck.h"
#include "core/Library.h"

class HostServices;

namespace library {

QString parentOf(const QString& relative);
QString absoluteNative(const QString& path);
QString destinationOf(const QString& root, const LibraryDisc& disc);
// Why the destination root must not be used (it is the library or lies in
// it); empty when it may.
QString rootRefusal(const QString& library, const QString& root);
DiscOutcome prepareOne(const LibraryDisc& disc, const QString& destination,
                       const PrepareOptions& options, HostServices& host,
                       const ProgressCallback& progress);
DiscOutcome checkOne(const LibraryDisc& disc, const HostServices& host,
                     const ProgressCallback& progress);

} // namespace library
