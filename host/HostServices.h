#pragma once

#include "host/Paths.h"
#include "host/Result.h"
#include "host/audio/AudioFileInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class ChildProcess;

// A mounted file system the user can store files on.
struct Volume
{
    QString root;  // native path of its root folder
    QString label; // its name, may be empty
};

// Whether a folder can be entered now.
enum class FolderAccess
{
    Ready,
    NotReady, // the folder or its device is not there
    Failed,   // there, but entering it failed
};

// The entries of one folder, both lists in listing order (see listingLess).
struct FolderContents
{
    QStringList files;   // ordinary files, nothing hidden
    QStringList folders; // subfolders, nothing hidden
    // Why the folder could not be listed, or not wholly (its entries cannot
    // be looked at); empty when it was.
    QString failure;
};

struct ProgramVersion
{
    int major = 0;
    int minor = 0;
    int revision = 0;
};

// What the program asks of the operating system: files, folders, processes
// and audio facts; never the user (that is Host, host/Host.h), so the core,
// which takes only these, never talks to the user.
// Every operation that can fail reports through Result (host/Result.h), with
// the reason as text.
// Paths are in the host's native form (native separators); a folder ends with
// a separator only at a root. The const queries only read and are safe to call
// from a worker thread (the disc check and Prepare Disc run on one), and so
// are saveFile and renameFile, which keep no state of the host's own.
class HostServices
{
public:
    virtual ~HostServices() = default;

    // Ordinary files of `folder` (no folders, nothing hidden) whose extension
    // equals one of `extensions` (given without the dot, letter case ignored on
    // every host). Entry i holds the names for extensions[i], bare names without
    // folder, ordered by listingLess(). A missing folder, a file given as the
    // folder and a folder that cannot be read each fail with a reason saying so.
    // Names are decoded from the host's encoding; one that is not valid there
    // holds U+FFFD and names no file (see isFaithfulName).
    virtual Result<std::vector<QStringList>> listFolder(const QString& folder,
                                                        const QStringList& extensions) const = 0;

    // One pass over a folder for both its files and its subfolders; a folder
    // that cannot be read lists nothing and says why in `failure`.
    virtual FolderContents listFolderContents(const QString& folder) const = 0;

    // The roots of the mounted file systems a user keeps files on (no pseudo
    // file systems); on POSIX hosts "/" is always among them.
    virtual QList<Volume> volumes() const = 0;
    virtual FolderAccess folderAccess(const QString& folder) const = 0;

    // Length in bytes of a regular file that can be opened for reading;
    // a failure (NotFound, or Refused: not a regular file, unreadable), whose
    // reason leaves naming the file to the caller. Never
    // waits on a FIFO or device.
    virtual Result<qint64> fileLength(const QString& path) const = 0;

    // Up to `count` bytes from the start of a regular file; empty when
    // unreadable or not a regular file. Never waits on a FIFO or device.
    virtual QByteArray readFileStart(const QString& path, qint64 count) const = 0;

    // Up to `count` bytes from `offset` on, the same way; empty past the end.
    virtual QByteArray readFileAt(const QString& path, qint64 offset, qint64 count) const = 0;

    // What the audio file at `path` holds: its container, encoding, rate,
    // channels and length. Reads headers only, and an MP3's frame headers;
    // an MP3 whose frames do not follow one another cleanly is decoded whole.
    // Opens only a regular file, without waiting on a FIFO or device.
    virtual AudioFileInfo audioFileInfo(const QString& path) const = 0;

    // Renames a file; never replaces an existing `to`.
    virtual Result<void> renameFile(const QString& from, const QString& to) = 0;

    // Writes `bytes` as the whole content of `path` so that a failure never
    // leaves a half-written file in place of an earlier one.
    virtual Result<void> saveFile(const QString& path, const QByteArray& bytes) = 0;

    // Whether anything (file or folder) is there.
    virtual bool exists(const QString& path) const = 0;
    // Whether two paths name the same file: the same existing file however it
    // is reached (links included), or the same path where either does not
    // exist yet.
    virtual bool sameFile(const QString& a, const QString& b) const = 0;

    // Starts `program` with `arguments`, no shell, no window, without waiting.
    // Succeeds once it runs.
    virtual Result<void> startDetached(const QString& program, const QStringList& arguments,
                                       const QString& workingFolder) = 0;

    // Runs a batch file with the host's command interpreter in a console the
    // user can watch, and keeps track of it.
    virtual Result<std::unique_ptr<ChildProcess>> startBatch(const QString& batchFile,
                                                             const QString& workingFolder) = 0;

    virtual QString currentFolder() const = 0;
    virtual Result<void> setCurrentFolder(const QString& folder) = 0;

    // The folder that holds the running program.
    virtual QString programFolder() const = 0;
    virtual ProgramVersion programVersion() const = 0;
};
