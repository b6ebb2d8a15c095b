#pragma once
// Each system's own way to copy a range between two open files. Internal to
// copyFileRange.
#include "host/files/FileCopy.h"

#include <optional>

// Copies `bytes` of `in` from `offset` to the start of `out`, telling `copy`
// how; nothing when the system cannot here (then the bytes are streamed).
std::optional<Result<void>> copyRangeInSystem(int in, qint64 offset, qint64 bytes,
                                              qint64 sourceBytes, int out,
                                              const FileCopyProgress& progress, FileCopy& copy);
