#pragma once

#include <QString>
#include <optional>

// What makes a file itself whatever path reaches it: the device it is on and
// its number there (device and inode on POSIX; volume serial number and file
// index on Windows). Two paths with one identity name one file, through
// other spellings, symbolic links or bind mounts alike. POSIX and Windows
// each have their own source file.
struct FileIdentity
{
    quint64 device = 0;
    quint64 file = 0;

    friend bool operator==(const FileIdentity& a, const FileIdentity& b)
    {
        return a.device == b.device && a.file == b.file;
    }
    friend bool operator!=(const FileIdentity& a, const FileIdentity& b) { return !(a == b); }
};

// The identity of what `path` leads to, symbolic links followed; nothing
// when it cannot be reached.
std::optional<FileIdentity> fileIdentity(const QString& path);

// The identity of the entry `path` itself: a symbolic link is the link, a
// mount point the root of the file system mounted there.
std::optional<FileIdentity> entryIdentity(const QString& path);

// Whether two existing paths, their links resolved, name one file or folder.
// The identity settles it on most file systems. Some (exFAT through FUSE)
// number an entry anew for every spelling of its name; there two names
// differing in letter case only are one entry when their parent is one folder
// and lists just one of them, the other having been found by ignoring case.
bool sameEntry(const QString& a, const QString& b);

// Whether `to` is `from` spelt in other letter case only, on a file system
// that ignores case (a stick, exFAT): the file's own name, which no other file
// can hold. A second name of the file (a hard link) is not one.
bool isCaseRespelling(const QString& from, const QString& to);

// What changes whenever a file's content may have: its size and times, and
// on POSIX its identity and status-change time, which no program can set
// back. Compared only for equality, as an opaque text; nothing when `path`
// does not lead to a regular file.
std::optional<QString> fileStamp(const QString& path);
