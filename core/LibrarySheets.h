#pragma once

#include "core/DiscPreparation.h"
#include "core/DiscReport.h"

#include <QString>
#include <optional>

class HostServices;

// Where a library's discs of the sheet kind meet the sheet reading: what a
// disc given by its cue sheet is checked and prepared with, and how a
// prepared destination, whatever its form, is checked.

// The report on the disc `sheet` describes; nothing when it cannot be read.
std::optional<DiscReport> checkSheetDisc(const QString& sheet, const HostServices& host);

// Prepares the disc `sheet` describes into `destination`, as prepareDisc does a folder.
PrepareResult prepareSheetDisc(const QString& sheet, const QString& destination,
                               const PrepareOptions& options, HostServices& host,
                               const PrepareProgressCallback& progress);

// The check of a destination a preparation wrote, `sheet` its cue sheet;
// nothing when it cannot be checked.
std::optional<DiscReport> checkPreparedDisc(const QString& destination, const QString& sheet,
                                            const HostServices& host);
