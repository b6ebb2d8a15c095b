#pragma once

#include "core/DatVerify.h"
#include "core/DiscPreparation.h"
#include "core/DiscReport.h"
#include "host/Result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class HostServices;

// One disc of a library: a folder in the window's shape (an ISO or RAW image
// and its audio, no sheet), one cue sheet, one CHD or one archive.
struct LibraryDisc
{
    enum Kind
    {
        Folder,
        Sheet,
        Unread, // a folder or sheet the walk could not reach; `reason` says why
        Chd,
        Archive, // a zip, 7z or rar holding one disc
    };

    Kind kind = Folder;
    QString path; // native: the folder, or the sheet
    // From the library, names joined by '/': "Arcade/Game", "Sets/Game.cue";
    // "." for the library itself.
    QString relative;
    // Where it goes under the destination root, names joined by '/': the
    // folder's own relative path; a sheet's folder, or a folder named after
    // the sheet where its folder holds several.
    QString target;
    QString reason;

    // The folder's name, or the sheet's without ".cue".
    QString name() const;
    QString kindName() const;
};

// Every disc under `library`, walked recursively in listing order without
// entering symbolic links: each folder whose own files make a disc gives one
// (a folder with a sheet gives one a sheet, and is no folder disc), and each
// CHD (but one beside a sheet of its name) and archive is one. Folders
// with neither are walked, not reported; what cannot be reached (a folder
// that cannot be read, a name not in this system's encoding) is an Unread
// entry, which every run reports as not read. Fails when `library` cannot be read.
Result<QList<LibraryDisc>> findDiscs(const QString& library);

// A game on several discs: names that differ only in "(Disc N)" or
// "(Disc N of M)". The name without it ("Game (Europe)") and N; nothing when
// the name has no such part.
struct DiscNumber
{
    QString game;
    int number = 0;
};
std::optional<DiscNumber> discNumber(const QString& name);

struct LibraryOptions
{
    // Only check every disc; write nothing.
    bool checkOnly = false;
    // The root the discs are prepared under.
    QString destinationRoot;
    PrepareOptions prepare;
    // Discs worked on at once; 0 or less: one a processor core.
    int jobs = 0;
    // A DAT each disc is verified against as it is kept; empty for none.
    QString dat;
};

// How one disc ended, or where it is.
struct DiscOutcome
{
    enum Status
    {
        Waiting,
        Working,
        Done,        // prepared now
        DoneEarlier, // its destination was there and checks clean, or is
                     // unchanged since it did
        Failed,      // not prepared; nothing of it is left
        Checked,     // checked; the report says how it is
        Unreadable,  // no report can be made
        Stopped,     // the run was stopped before or while it was worked on
    };

    Status status = Waiting;
    QString reason; // why, when Failed or Unreadable
    // The check of the disc (check only), or of its destination; nothing
    // for a disc done earlier whose files are unchanged since their check.
    std::optional<DiscReport> report;
    // The disc's length in sectors, and whether each track's was known,
    // when no report tells it.
    qint64 recordedSectors = -1;
    bool recordedLengthKnown = true;
    QString sheetPath; // the destination's sheet, when done
    QString chdPath;   // its CHD, when done and asked for
    // What was left behind and where (see PrepareResult::notes).
    QStringList notes;
    qint64 milliseconds = 0;
    // Held to the DAT, where one was named and the run was not stopped first.
    std::optional<DiscVerdict> verdict;

    // "done", "done earlier", "failed: why", "no problems", "Error: ... (2 more problems)".
    QString statusText() const;
    // The disc's length in words, "52 min 10 s"; empty when unknown.
    QString lengthText() const;
};

// Told of each disc as the run goes, from the run's threads, one call at a time.
class LibraryObserver
{
public:
    virtual ~LibraryObserver() = default;
    virtual void discStarted(int index) { (void)index; }
    // `fraction` of the disc done (0 to 1), `doing` what it is at.
    virtual void discProgressed(int index, double fraction, const QString& doing)
    {
        (void)index;
        (void)fraction;
        (void)doing;
    }
    virtual void discEnded(int index, const DiscOutcome& outcome) = 0;
};

struct LibrarySummary
{
    int discs = 0;
    int done = 0;
    int doneEarlier = 0;
    int failed = 0;
    int sound = 0;        // checked, nothing wrong
    int withProblems = 0; // checked, errors or warnings
    int unreadable = 0;
    bool stopped = false;
    // Playlists written, relative to the destination root.
    QStringList playlists;
    // Leftovers named by the preparations, playlists that could not be written.
    QStringList notes;
    QString logPath;
    // The verdicts' count, where a DAT was named.
    std::optional<VerifyTally> verified;
};

// Checks or prepares every disc of `discs`, `options.jobs` at once, each as
// --check or --prepare does: each disc into destinationRoot/target, skipping
// one whose destination is already there and checks clean. What checked
// clean is recorded (pellidor-library.checked in the destination root), and
// a destination whose files are unchanged since is not read again. A disc that fails
// leaves nothing behind and does not stop the others. Writes one playlist
// (.m3u) for each game on several discs all done, in the folder that holds
// their folders, and a log of the run (pellidor-library.log in the
// destination root). With a DAT, each disc as it is kept is then verified
// against it. `stop` is asked often, from every worker: once it says true no
// disc is started, and the ones being written are removed. Fails, doing
// nothing, when the DAT cannot be read or the destination root cannot be used.
Result<LibrarySummary> runLibrary(const QString& library, const QList<LibraryDisc>& discs,
                                  const LibraryOptions& options, HostServices& host,
                                  LibraryObserver& observer, const std::function<bool()>& stop);
