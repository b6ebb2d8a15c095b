#pragma once

#include "core/DiscPreparation.h"

#include <QString>

// `pellidor-cue --check-all LIBRARY`: one line a disc on standard output (its
// path in the library, then "no problems" or its worst problem and how many
// more), then the count of discs, sound ones, ones with problems and
// unreadable ones. Returns 0 when every disc is sound, 3 when some have
// problems or cannot be read, 1 when LIBRARY cannot be read.
int runCheckAllCommand(const QString& library, int jobs);

// `pellidor-cue --prepare-all DEST_ROOT LIBRARY [--single-bin] [--chd] [--jobs N]`:
// every disc of LIBRARY prepared under DEST_ROOT, `jobs` at once, progress
// and one line a disc on standard error, then a summary naming each failure.
// Returns 0 when every disc is done or was done earlier, 3 when some failed,
// 1 when nothing could be done (LIBRARY unreadable, DEST_ROOT not writable)
// or the run was interrupted.
int runPrepareAllCommand(const QString& destinationRoot, const QString& library,
                         const PrepareOptions& options, int jobs);
