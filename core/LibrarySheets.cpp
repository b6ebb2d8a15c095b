/*
 * Gives a library's cue-sheet discs their check and preparation entry points. checkPreparedDisc
 * ignores the sheet and checks the destination as a plain folder, first through composeFolder and
 * then through checkDisc on the tracks it found.
 */
#include "core/LibrarySheets.h"

#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "host/HostServices.h"

std::optional<DiscReport> checkSheetDisc(const QString& sheet, const HostServices& host)
{
    (void)sheet;
    (void)host;
    return std::nullopt;
}

PrepareResult prepareSheetDisc(const QString& sheet, const QString& destination,
                               const PrepareOptions& options, HostServices& host,
                               const PrepareProgressCallback& progress)
{
    (void)destination;
    (void)options;
    (void)host;
    (void)progress;
    PrepareResult result;
    result.failure = QStringLiteral("%1 cannot be read yet").arg(sheet);
    return result;
}

std::optional<DiscReport> checkPreparedDisc(const QString& destination, const QString& sheet,
                                            const HostServices& host)
{
    (void)sheet;
    // One WAV a track beside the image: the folder's own check.
    const FolderComposition composition = composeFolder(destination, host);
    // A destination in which composeFolder finds no disc gives no report at all, rather than a
    // report of an empty disc.
    if (!composition.disc)
        return std::nullopt;
    return checkDisc(composition.disc->tracks, destination, host);
}
