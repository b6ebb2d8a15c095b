#pragma once

#include "host/Result.h"

// Whether a window can be shown here: a display (or a platform chosen through
// QT_QPA_PLATFORM) is there; else a failure saying why, in one line.
Result<void> displayAvailable();
