#pragma once

#include "host/Result.h"

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole content of `path` through a flushed and synced
// copy renamed into place, so a failure never leaves a half-written file in
// place of an earlier one.
Result<void> writeFileAtomically(const QString& path, const QByteArray& bytes);
