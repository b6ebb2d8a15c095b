/*
 * Checks the discs of a sheet, CHD, archive or library against a DAT and prints one verdict line
 * per disc on standard output, followed by the tally. A progress callback notes whether the target
 * holds a single disc and polls for interrupts. A verdict callback prints each line and any rename
 * result. Afterwards, a failed read, an interrupt, or an unreadable single disc ends with status
 * 1.
 */
#include "app/cue/VerifyCommand.h"

#include "core/LibraryVerify.h"
#include "host/console/ConsoleHost.h"
#include "host/process/Interrupt.h"

#include <cstdio>

namespace {

void say(const QString& line)
{
    ConsoleHost::writeStandardOutput((line + QLatin1Char('\n')).toLocal8Bit());
}

int cannot(const QString& why)
{
    ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
    return 1;
}

} // namespace

int runVerifyCommand(const QString& datPath, const QString& target, bool rename)
{
    catchInterrupts();
    ConsoleHost host;
    // One disc that cannot be read is the target that cannot: an error, no count.
    bool one = false;
    QString unreadableOne;
    VerifyRunCalls calls;
    calls.progress = [&one](const Progress& at) {
        // Set from each progress call, so it reflects the step count the run reports for this
        // target.
        one = at.steps == 1;
        return !interrupted();
    };
    calls.verdict = [&](const VerifiedDisc& disc) {
        // When the only disc cannot be read, its line is held back and becomes the command's
        // error, with status 1, instead of a verdict followed by a tally.
        if (one && disc.verdict.kind == DiscVerdict::Unreadable) {
            unreadableOne = disc.verdict.line;
            return;
        }
        say(disc.verdict.line);
        // The rename result is empty when no rename was tried; when it is set, it holds either
        // success or the reason it failed.
        if (disc.renamed) {
            say(*disc.renamed
                    ? QStringLiteral("Renamed  %1: its files have the DAT's names").arg(disc.shown)
                    : QStringLiteral("Not renamed  %1: %2")
                          .arg(disc.shown, disc.renamed->reason()));
        }
    };
    const Result<VerifyTally> tally =
        verifyAgainstDat(VerifyRequest{datPath, target, rename}, host, calls);
    if (!tally)
        return cannot(tally.reason());
    if (tally->stopped)
        return cannot(QStringLiteral("interrupted"));
    if (!unreadableOne.isEmpty())
        return cannot(unreadableOne);
    // The cache warning is advice only and does not change the exit status.
    if (!tally->cacheNotKept.isEmpty()) {
        ConsoleHost::writeStandardError(
            QStringLiteral("pellidor-cue: the digests are not kept for next time: %1")
                .arg(tally->cacheNotKept));
    }
    say(tally->text());
    // Flushed before the exit status is returned.
    std::fflush(stdout);
    return tally->allVerified() ? 0 : 3;
}
