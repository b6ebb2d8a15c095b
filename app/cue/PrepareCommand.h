#pragma once

#include "core/DiscPreparation.h"

#include <QString>

// `pellidor-cue --prepare DEST FOLDER|SHEET.cue [--single-bin] [--chd]
// [--force]`, its command line read: `folder` may name a cue sheet. Returns the exit status: 0 when
// DEST is complete and its disc check finds nothing wrong, 3 when complete but the check finds
// errors or warnings (listed on standard error), 1 when it could not be made (the reason on
// standard error; no DEST left behind).
int runPrepareCommand(const QString& destination, const QString& folder,
                      const PrepareOptions& options);
