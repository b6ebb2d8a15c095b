#pragma once

#include <QStringList>

// `pellidor-cue --prepare DEST FOLDER [--single-bin] [--chd] [--force]`: the
// arguments after the program's name, in any order. Returns the exit status:
// 0 when DEST is complete and its disc check finds nothing wrong, 3 when
// complete but the check finds errors or warnings (listed on standard error),
// 1 when it could not be made (the reason on standard error; no DEST left
// behind), 2 for wrong usage.
int runPrepareCommand(const QStringList& arguments);

// Whether the arguments ask for --prepare.
bool asksToPrepare(const QStringList& arguments);
