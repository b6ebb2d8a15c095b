#pragma once

#include <QString>

// `pellidor-cue --verify DAT TARGET [--rename]`: one verdict line a disc of
// TARGET (a cue sheet, or a library folder of discs) against the DAT, then
// the count. With `rename`, each verified disc whose files are named
// otherwise than in the DAT gets the DAT's names. Returns 0 when every disc
// is verified, 3 when any is bad, unknown or unreadable, 1 when the DAT or
// TARGET cannot be read.
int runVerifyCommand(const QString& dat, const QString& target, bool rename);
