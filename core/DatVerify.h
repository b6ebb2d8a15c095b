#pragma once

#include "core/DatFile.h"
#include "host/Result.h"
#include "host/hash/FileHashes.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class HostServices;

// Tells a good dump from a bad one against a DAT. A target is first opened
// into a disc on disk (a sheet, or a folder's image and audio); CHDs and
// archives are to open the same way, into a temporary folder released with
// the disc. Each of the disc's tracks is hashed as the groups dump it (a file
// a track; a merged BIN cut at each track's first INDEX), and the sheet as
// text with CR LF line ends. The disc is the game whose data files all match
// its tracks, whatever the files are called.

struct OpenedDisc
{
    QString shown;          // how verdicts name it
    QString sheetPath;      // empty for a folder of an image and its audio
    QStringList looseFiles; // a folder disc's image and audio, hashed whole
    // Holds what the opening made (a temporary folder) until the disc is done.
    std::shared_ptr<void> keep;
};

// A cue sheet, or a folder of an image and audio (whose sheet is composed).
Result<OpenedDisc> openSheetDisc(const QString& sheet, const QString& shown);
Result<OpenedDisc> openFolderDisc(const QString& folder, const QString& shown,
                                  const HostServices& host);

// Digests already made, keyed by the file's path, stamp and stretch: a
// second verify of an unchanged library costs a listing. Kept in a file at a
// name the program fixes, read and written only as a regular file. Shared
// by a library's workers.
class HashCache
{
public:
    // Reads `path`; a missing or unreadable cache starts empty.
    explicit HashCache(QString path);
    const QString& path() const { return m_path; }

    std::optional<FileHashes> find(const QString& file, const QString& stamp,
                                   const ByteStretch& stretch) const;
    void store(const QString& file, const QString& stamp, const ByteStretch& stretch,
               const FileHashes& hashes);
    // Writes the cache when it changed, atomically.
    Result<void> save();

    static constexpr const char* FileName = "pellidor-verify.hashes";
    // Where a DAT's digests are kept: beside it.
    static QString besideDat(const QString& datPath);

private:
    QString m_path;
    mutable QMutex m_mutex;
    QHash<QString, FileHashes> m_entries;
    QHash<QString, FileHashes> m_added;
};

// The DAT indexed by digest.
class DatIndex
{
public:
    explicit DatIndex(DatFile dat);
    const DatFile& dat() const { return m_dat; }
    // (game, rom) pairs whose digests all agree with `hashes`.
    QList<QPair<int, int>> matches(const FileHashes& hashes) const;

private:
    DatFile m_dat;
    QHash<QString, QList<QPair<int, int>>> m_bySha1;
    QHash<QString, QList<QPair<int, int>>> m_bySizeCrc;
};

// A verified disc's files given the DAT's names; empty `steps` when they
// have them already.
struct RenamePlan
{
    struct Step
    {
        QString from; // native paths
        QString to;
    };
    QList<Step> steps;     // the track files
    QString sheetFrom;     // the sheet
    QString sheetTo;       // its DAT name, or itself
    QByteArray sheetBytes; // the sheet naming the new names
    // Where no plan can be made (a merged BIN, a folder disc): why.
    QString refusal;
    // The sheet for the first `done` steps: names those files anew, the rest as before.
    std::function<QByteArray(int done)> partialSheet;
};

struct DiscVerdict
{
    enum Kind
    {
        Verified,
        Bad,
        Unknown,
        Unreadable,
    };
    Kind kind = Unknown;
    QString game; // the game matched, or the closest
    // The verdict's line: "Verified  TARGET = GAME", "Bad  TARGET: ...".
    QString line;
    // Verified discs whose names differ from the DAT's.
    std::optional<RenamePlan> rename;

    // What differs, or why it was not read: the line past the disc's name;
    // empty when verified.
    QString details;

    // "Verified", "Bad", "Unknown", "Unreadable": how the line opens.
    static QString word(Kind kind);
    // A disc that could not be read, and why.
    static DiscVerdict unreadable(const QString& shown, const QString& why);
};

// The count of a run.
struct VerifyTally
{
    int discs = 0; // those given a verdict
    int verified = 0;
    int bad = 0;
    int unknown = 0;
    int unreadable = 0;

    void add(DiscVerdict::Kind kind);
    bool allVerified() const { return verified == discs; }
    // "3 discs: 1 verified, 1 bad, 1 unknown", with ", N unreadable" where any.
    QString text() const;

    // Stopped before every disc had its verdict.
    bool stopped = false;
    // Why the digests could not be kept for the next run, where they could not.
    QString cacheNotKept;
};

// The verdict on one opened disc; `cache` may be null.
DiscVerdict verifyDisc(const DatIndex& index, const OpenedDisc& disc, HashCache* cache,
                       const HostServices& host);

// Gives the files and the sheet their new names. Every new name is looked at
// first, and where any is taken by another file nothing is done (Exists).
//
// The order keeps a sheet that names its files at every step. Where the file
// system has hard links, each file first gets its new name beside its old
// one, then the new sheet is written (atomically), then the old sheet and the
// old names go: a stop anywhere leaves the old sheet with its files, or the
// new one with its, or both. Without hard links (FAT, exFAT) each file is
// renamed and the sheet rewritten at once to name it, so a stop leaves at
// most one name the sheet has not caught up with yet; the sheet gets its own
// new name last. A journal would add a file of its own to every disc folder
// and a recovery step to every start, for the same single step.
Result<void> renameToDat(const RenamePlan& plan, HostServices& host);
