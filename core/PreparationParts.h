#pragma once

// What preparing a disc from a folder and from a sheet share: the limits, the
// progress, the WAV and audio writers, chdman and the staged run. Internal to
// the core's preparations.

#include "core/CheckWording.h"
#include "core/DiscPreparation.h"
#include "core/DiscReport.h"
#include "host/audio/CdAudio.h"
#include "iso2raw/src/cd_sector.hpp"

#include <QByteArray>
#include <QString>
#include <functional>

class QFile;
class StagedFolder;
struct AudioFileInfo;

namespace preparation {

constexpr qint64 FramesPerSector = CdAudio::FramesPerSector;
constexpr qint64 RawSectorBytes = CdAudio::SectorBytes;
// 99:59:74 is the last time code a CD has, and the first track starts at
// 00:02:00, so the last sector a disc can address is 449,849 (the converter's
// limit too): past it, tracks have no address a player can find. It also keeps
// every WAV far below the 4 GiB its header can declare.
constexpr qint64 AddressableSectors = qint64{iso2raw::kMaxLba} + 1;
// The longest audio track taken: what an 80-minute blank holds. Its length
// comes from a header's rate and frame count, and one claiming more is as good
// as always broken (20 KB of sound said to be 1 Hz would last 83 minutes).
constexpr qint64 LongestAudioSectors = DiscReport::Blank80Sectors;

// Unwinds a preparation; the staged folder's destructor removes what was written.
struct Stopped
{
    Failure why; // Failure::Cancelled when the user stopped it
    qint64 longerThanBlank = 0;
};

[[noreturn]] void fail(const QString& why, Failure::Kind kind = Failure::Other);
// A host failure, its kind kept.
[[noreturn]] void fail(const Failure& failure);
[[noreturn]] void cancelled();

class Steps
{
public:
    Steps(const ProgressCallback& callback, int steps) : m_callback(callback), m_steps(steps) {}

    void begin(int step, const QString& name);
    // Throws Stopped when the callback says stop.
    void report(double fraction);
    // For the host's callbacks, which answer rather than throw.
    bool keepGoing(double fraction);

private:
    const ProgressCallback& m_callback;
    int m_steps;
    int m_step = 0;
    QString m_name;
};

// Progress as a fraction; an empty whole counts as done.
double ratio(qint64 done, qint64 total);

QString addressableText();
QString longestAudioText();

// Why a track cannot go on the disc: alone too long, or ending past the last address.
[[noreturn]] void failTooLong(const QString& name, qint64 sectors, qint64 end);

// The sectors of CD audio a track becomes, rounded as the conversion rounds;
// 0 when the host cannot tell its length without decoding it.
qint64 audioSectorsOf(const AudioFileInfo& info);

// Refuses audio whose header announces more sound than the file holds, or
// that would last longer than an 80-minute blank; returns its sectors (0 when
// unknown before decoding).
qint64 measuredAudioSectors(const QString& name, const AudioFileInfo& info);

// With `stopWhenLongerThanBlank`, stops before anything is written when the
// disc of `discSectors` would not fit an 80-minute blank, so the user can be
// asked first.
void stopWhenLongerThanBlank(const PrepareOptions& options, qint64 discSectors);

// The header of a CD-audio WAV; its sizes are 32 bits, so a larger one is
// refused rather than declared wrapped.
QByteArray cdWavHeader(const QString& target, qint64 dataBytes);

void writeAll(QFile& file, const char* bytes, qint64 count);

// Opens a new file `path` for writing; fails when it cannot, or is there.
void openNew(QFile& file);

// Appends the track's CD audio to `out`, padded with silence to whole sectors;
// returns its length in sectors. Refuses to go past `room` sectors: the
// longest audio track, or less where the disc would end past its last address.
qint64 appendAudio(const QString& sourcePath, const QString& name, qint64 room, QFile& out,
                   Steps& steps);

// A CD-audio WAV at `target` of `sourcePath` converted; its sectors.
qint64 writeWav(const QString& sourcePath, const QString& name, qint64 room, const QString& target,
                Steps& steps);

// Writes the header of the WAV `out`, once its sound of `sectors` is written after it.
void finishWav(QFile& out, qint64 sectors);

// chdman found on the PATH; empty, with its notice added, when it is not.
QString findChdman(QList<Notice>& notices);

// Makes `chdName` in `work` from the sheet `sheetName` there and verifies it.
void makeChd(const QString& chdman, const QString& work, const QString& sheetName,
             const QString& chdName, Steps& steps);

void saveSheet(HostServices& host, const QString& path, const QByteArray& bytes);

// The one ending of a preparation whose files and sheet `sheetName` are
// written in the staged folder: the CHD made of them when asked for (step
// `chdStep`), the folder moved into place; the disc made, with the sheet's
// and the CHD's paths. The report is the caller's.
PreparedDisc endStaged(StagedFolder& staged, const PrepareOptions& options, const QString& chdman,
                       const QString& sheetName, int chdStep, Steps& steps);

// What every preparation checks before it writes: chdman found when a CHD is
// asked for (its path, else empty) and the destination allowed.
QString startStaged(const PrepareOptions& options, StagedFolder& staged, QList<Notice>& notices);

// Runs `work` writing into a staged folder for `destination` that never
// touches `source`, and turns its unwinding into the result's outcome; the
// staged folder is discarded whatever happened, and what it left is noted.
PrepareResult
runStaged(const QString& destination, const QString& source,
          const std::function<PreparedDisc(StagedFolder& staged, QList<Notice>& notices)>& work);

} // namespace preparation
