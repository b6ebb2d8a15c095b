// Where the system offers no range copy of its own: the bytes are read and written.
#include "host/files/FileRangeCopySystem.h"

std::optional<Result<void>> copyRangeInSystem(int, qint64, qint64, qint64, int,
                                              const FileCopyProgress&, FileCopy&)
{
    return std::nullopt;
}
