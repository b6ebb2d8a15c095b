#include "core/DiscPreparation.h"

#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "core/PreparationParts.h"
#include "core/TrackList.h"
#include "host/HostServices.h"
#include "host/audio/CdAudio.h"
#include "host/files/FileCopy.h"
#include "host/files/StagedFolder.h"
#include "iso2raw/src/cd_sector.hpp"

#include <QFile>
#include <QFileInfo>
#include <numeric>
#include <vector>

namespace {

using namespace preparation;

QString baseName(const QString& name)
{
    return QFileInfo(name).completeBaseName();
}

// The WAV names in the destination: each source name with its extension made
// ".wav", unless that would merge two names or change the order the
// destination's own scan finds them in; then every name gets its track number
// in front, which keeps both.
QStringList wavNames(const TrackList& tracks)
{
    QStringList names;
    for (int k = 0; k < tracks.AudioTotal; ++k)
        names.append(baseName(tracks.AudioNames[k]) + QStringLiteral(".wav"));
    bool keepsOrder = true;
    for (int k = 1; k < names.size(); ++k) {
        // The scan lists names by letter case ignored; equal ones would be one file on some hosts.
        if (!(names[k - 1] < names[k]) || names[k - 1].compare(names[k], Qt::CaseInsensitive) == 0)
            keepsOrder = false;
    }
    if (keepsOrder)
        return names;
    for (int k = 0; k < names.size(); ++k)
        names[k] = QStringLiteral("%1 %2").arg(k + 2, 2, 10, QLatin1Char('0')).arg(names[k]);
    return names;
}

// The disc as measured before anything is written.
struct DiscPlan
{
    int sectorSize = 0;
    qint64 dataSectors = 0;
    QList<qint64> audioSectors; // 0 where only decoding tells the length
};

// Every length a disc of `tracks` needs, from the host's facts alone, so that
// a disc no CD can hold, or a copy cut off, is refused before anything is
// written.
DiscPlan planDisc(const TrackList& tracks, const QString& folder, const HostServices& host)
{
    DiscPlan plan;
    const QString imagePath = joinPath(folder, tracks.DataImageName);
    const Result<qint64> length = host.fileLength(imagePath);
    if (!length)
        fail(QStringLiteral("cannot read the data image %1").arg(imagePath));
    if (*length == 0)
        fail(QStringLiteral("%1 is empty (0 bytes)").arg(tracks.DataImageName));
    plan.sectorSize =
        dataSectorSize(*length, host.readFileStart(imagePath, cdSyncPattern().size()));
    if (*length % plan.sectorSize != 0) {
        fail(QStringLiteral("%1 is not a whole number of %2-byte sectors")
                 .arg(tracks.DataImageName)
                 .arg(plan.sectorSize));
    }
    plan.dataSectors = *length / plan.sectorSize;
    qint64 end = plan.dataSectors + DiscReport::GapSectors;
    if (end > AddressableSectors)
        failTooLong(tracks.DataImageName, plan.dataSectors, end);
    if (tracks.AudioTotal > 0)
        end += DiscReport::GapSectors;
    for (int k = 0; k < tracks.AudioTotal; ++k) {
        const QString& name = tracks.AudioNames[k];
        const qint64 sectors =
            measuredAudioSectors(name, host.audioFileInfo(joinPath(folder, name)));
        end += sectors;
        if (end > AddressableSectors)
            failTooLong(name, sectors, end);
        plan.audioSectors.append(sectors);
    }
    return plan;
}

// Appends the data image as raw sectors: a 2,048-byte image through the
// converter's own sector encoder, a raw one as it is: the `sectors` measured
// before, or a failure.
void appendData(const QString& imagePath, int sectorSize, qint64 sectors, QFile& out, Steps& steps)
{
    QFile in(imagePath);
    if (!in.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(imagePath, in.errorString()));
    if (in.size() != sectors * sectorSize)
        fail(QStringLiteral("%1 changed while the disc was being prepared").arg(imagePath));
    constexpr qint64 Batch = 512;
    std::vector<char> input(static_cast<std::size_t>(Batch * sectorSize));
    std::vector<std::uint8_t> output(static_cast<std::size_t>(Batch * RawSectorBytes));
    for (qint64 at = 0; at < sectors; at += Batch) {
        const qint64 count = std::min(Batch, sectors - at);
        const qint64 bytes = count * sectorSize;
        if (in.read(input.data(), bytes) != bytes)
            fail(QStringLiteral("cannot read %1: %2").arg(imagePath, in.errorString()));
        if (sectorSize == RawSectorBytes) {
            writeAll(out, input.data(), bytes);
        } else {
            for (qint64 i = 0; i < count; ++i) {
                const qint64 lba = at + i;
                if (lba > static_cast<qint64>(iso2raw::kMaxLba))
                    fail(QStringLiteral("%1 is longer than a CD can address").arg(imagePath));
                iso2raw::encodeSector(
                    static_cast<std::uint32_t>(lba),
                    reinterpret_cast<const std::uint8_t*>(input.data()) + i * sectorSize,
                    iso2raw::SectorMode::Mode1, output.data() + i * RawSectorBytes);
            }
            writeAll(out, reinterpret_cast<const char*>(output.data()), count * RawSectorBytes);
        }
        steps.report(ratio(at + count, sectors));
    }
}

// Writes into `staged`, which knows the destination.
// The notices for the user go to `notices`, which outlives an unwinding.
PrepareResult prepare(const TrackList& tracks, const QString& folder, const PrepareOptions& options,
                      HostServices& host, const PrepareProgressCallback& progress,
                      StagedFolder& staged, QList<Notice>& notices)
{
    QString chdman;
    if (options.chd) {
        chdman = findChdman(notices);
        if (chdman.isEmpty())
            fail(QStringLiteral("chdman was not found on the PATH"));
    }
    if (const Result<void> allowed = staged.check(options.force); !allowed)
        fail(allowed.reason());
    // The same checks Generate Cue makes: a readable image, names a sheet can carry.
    if (const Noticed<QString> sheet = GenerateCue(tracks, folder, host); !sheet) {
        notices.append(sheet.notice());
        fail(QStringLiteral("no cue sheet can be made for %1").arg(folder));
    }

    const QString imagePath = joinPath(folder, tracks.DataImageName);
    const DiscPlan plan = planDisc(tracks, folder, host);

    if (const Result<void> made = staged.create(); !made)
        fail(made.reason());
    const QString work = staged.path();
    const QString base = baseName(tracks.DataImageName);
    const QString sheetName = base + QStringLiteral(".cue");
    Steps steps(progress, 1 + tracks.AudioTotal + (options.chd ? 1 : 0));

    const qint64 dataSectors = plan.dataSectors;
    QList<qint64> audioSectors;
    // Each track gets what the disc has left once the tracks after it have
    // their measured lengths.
    qint64 used =
        dataSectors + DiscReport::GapSectors + (tracks.AudioTotal > 0 ? DiscReport::GapSectors : 0);
    qint64 later = std::accumulate(plan.audioSectors.begin(), plan.audioSectors.end(), qint64{0});
    const auto room = [&](int k) {
        later -= plan.audioSectors[k];
        return std::min(LongestAudioSectors, AddressableSectors - used - later);
    };
    if (options.singleBin) {
        const QString binName = base + QStringLiteral(".bin");
        QFile out(joinPath(work, binName));
        openNew(out);
        steps.begin(1, tracks.DataImageName);
        appendData(imagePath, plan.sectorSize, dataSectors, out, steps);
        for (int k = 0; k < tracks.AudioTotal; ++k) {
            const QString& name = tracks.AudioNames[k];
            steps.begin(k + 2, name);
            audioSectors.append(appendAudio(joinPath(folder, name), name, room(k), out, steps));
            used += audioSectors.constLast();
        }
        if (!out.flush())
            fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
        out.close();
        saveSheet(host, joinPath(work, sheetName),
                  cueFileBytes(composeSingleBinCue(binName, dataSectors, audioSectors)));
    } else {
        steps.begin(1, tracks.DataImageName);
        const Result<FileCopy> copy = copyFileContents(
            imagePath, joinPath(work, tracks.DataImageName),
            [&](qint64 done, qint64 total) { return steps.keepGoing(ratio(done, total)); });
        if (!copy)
            fail(QStringLiteral("cannot copy %1: %2").arg(tracks.DataImageName, copy.reason()));
        if (copy->cancelled)
            cancelled();

        TrackList written(host);
        written.DataImageName = tracks.DataImageName;
        const QStringList names = wavNames(tracks);
        for (int k = 0; k < tracks.AudioTotal; ++k) {
            const QString& name = tracks.AudioNames[k];
            steps.begin(k + 2, name);
            used +=
                writeWav(joinPath(folder, name), name, room(k), joinPath(work, names[k]), steps);
            written.AudioNames[k] = names[k];
        }
        written.AudioCount = written.AudioTotal = tracks.AudioTotal;
        const Noticed<QString> sheet = GenerateCue(written, work, host);
        if (!sheet) {
            notices.append(sheet.notice());
            fail(QStringLiteral("no cue sheet can be made for the result"));
        }
        saveSheet(host, joinPath(work, sheetName), cueFileBytes(*sheet));
    }

    PrepareResult result;
    if (options.chd) {
        const QString chdName = base + QStringLiteral(".chd");
        steps.begin(2 + tracks.AudioTotal, chdName);
        makeChd(chdman, work, sheetName, chdName, steps);
        result.chdPath = joinPath(staged.destination(), chdName);
    }

    if (const Result<void> moved = staged.commit(options.force); !moved)
        fail(moved.reason());
    const QString done = staged.destination();
    result.outcome = PrepareResult::Done;
    result.sheetPath = joinPath(done, sheetName);
    if (options.singleBin) {
        // The check reads a folder's image and WAV files: here the layout
        // written is the report.
        result.report =
            layoutReport(done, base + QStringLiteral(".bin"), dataSectors, audioSectors);
    } else {
        TrackList check(host);
        const bool filled = check.FillArray(done);
        notices.append(check.notices);
        if (filled) {
            check.SortTracks();
            result.report = checkDisc(check, done, host);
        }
    }
    return result;
}

} // namespace

PrepareResult prepareTracks(const TrackList& tracks, const QString& folder,
                            const QString& destination, const PrepareOptions& options,
                            HostServices& host, const PrepareProgressCallback& progress)
{
    return runStaged(destination, folder, [&](StagedFolder& staged, QList<Notice>& notices) {
        return prepare(tracks, folder, options, host, progress, staged, notices);
    });
}

PrepareResult prepareDisc(const QString& folder, const QString& destination,
                          const PrepareOptions& options, HostServices& host,
                          const PrepareProgressCallback& progress)
{
    TrackList tracks(host);
    if (!tracks.FillArray(folder)) {
        PrepareResult result;
        result.failure = QStringLiteral("there is no ISO or RAW image in %1").arg(folder);
        result.notices = tracks.notices;
        return result;
    }
    tracks.SortTracks();
    PrepareResult result = prepareTracks(tracks, folder, destination, options, host, progress);
    result.notices = tracks.notices + result.notices;
    return result;
}
