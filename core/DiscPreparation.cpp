#include "core/DiscPreparation.h"

#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "core/TrackList.h"
#include "host/HostServices.h"
#include "host/audio/AudioLibrary.h"
#include "host/audio/CdAudio.h"
#include "host/audio/WavHeader.h"
#include "host/files/FileCopy.h"
#include "host/files/StagedFolder.h"
#include "host/process/ProgramRun.h"
#include "iso2raw/src/cd_sector.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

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
    PrepareResult::Outcome outcome;
    QString failure;
    qint64 longerThanBlank = 0;
};

[[noreturn]] void fail(const QString& why)
{
    throw Stopped{PrepareResult::Failed, why};
}

class Steps
{
public:
    Steps(const PrepareProgressCallback& callback, int steps) : m_callback(callback), m_steps(steps)
    {}

    void begin(int step, const QString& name)
    {
        m_step = step;
        m_name = name;
        report(0);
    }

    void report(double fraction)
    {
        if (m_callback && !m_callback({m_step, m_steps, m_name, fraction}))
            throw Stopped{PrepareResult::Cancelled, {}};
    }

    // For the host's callbacks, which answer rather than throw.
    bool keepGoing(double fraction)
    {
        return !m_callback || m_callback({m_step, m_steps, m_name, fraction});
    }

private:
    const PrepareProgressCallback& m_callback;
    int m_steps;
    int m_step = 0;
    QString m_name;
};

// Progress as a fraction; an empty whole counts as done.
double ratio(qint64 done, qint64 total)
{
    return total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;
}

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

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString lengthText(qint64 sectors)
{
    return QStringLiteral("%1 (%2)").arg(DiscReport::sectorTime(sectors),
                                         DiscReport::sectorCount(sectors));
}

QString addressableText()
{
    return QStringLiteral("the %1 a CD can address").arg(lengthText(AddressableSectors));
}

QString longestAudioText()
{
    return QStringLiteral("the %1 of an 80-minute blank, the most an audio track may last")
        .arg(lengthText(LongestAudioSectors));
}

// Why a track cannot go on the disc: alone too long, or ending past the last address.
[[noreturn]] void failTooLong(const QString& name, qint64 sectors, qint64 end)
{
    if (sectors > AddressableSectors) {
        fail(QStringLiteral("%1 lasts %2, longer than %3")
                 .arg(name, lengthText(sectors), addressableText()));
    }
    fail(QStringLiteral("%1 lasts %2 and would end the disc at %3, past %4")
             .arg(name, lengthText(sectors), lengthText(end), addressableText()));
}

// The disc as measured before anything is written.
struct DiscPlan
{
    int sectorSize = 0;
    qint64 dataSectors = 0;
    QList<qint64> audioSectors; // 0 where only decoding tells the length
};

// The sectors of CD audio a track becomes, rounded as the conversion rounds;
// 0 when the host cannot tell its length without decoding it.
qint64 audioSectorsOf(const AudioFileInfo& info)
{
    if (info.container == AudioFileInfo::Unreadable || info.container == AudioFileInfo::NotAudio ||
        info.sampleRate <= 0 || info.frames <= 0)
        return 0;
    const double frames =
        std::round(static_cast<double>(info.frames) * CdAudio::Rate / info.sampleRate);
    // Far past any disc, and still a number a qint64 holds.
    return static_cast<qint64>(std::min(std::ceil(frames / FramesPerSector), 1e15));
}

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
        const AudioFileInfo info = host.audioFileInfo(joinPath(folder, name));
        // libsndfile reads such a copy to its end quietly, as a shorter track.
        if (info.container == AudioFileInfo::Wav &&
            info.declaredDataBytes > info.presentDataBytes) {
            fail(QStringLiteral("%1 is cut off: its header announces %2 bytes of sound, but the "
                                "file holds only %3 of them")
                     .arg(name, DiscReport::grouped(info.declaredDataBytes),
                          DiscReport::grouped(info.presentDataBytes)));
        }
        const qint64 sectors = audioSectorsOf(info);
        if (sectors > LongestAudioSectors) {
            fail(QStringLiteral("%1 lasts %2, longer than %3")
                     .arg(name, lengthText(sectors), longestAudioText()));
        }
        end += sectors;
        if (end > AddressableSectors)
            failTooLong(name, sectors, end);
        plan.audioSectors.append(sectors);
    }
    return plan;
}

// The header of a CD-audio WAV; its sizes are 32 bits, so a larger one is
// refused rather than declared wrapped.
QByteArray cdWavHeader(const QString& target, qint64 dataBytes)
{
    if (dataBytes < 0 ||
        dataBytes > qint64{std::numeric_limits<quint32>::max()} - (WavHeaderBytes - 8)) {
        fail(QStringLiteral("%1 would hold %2 bytes of sound, more than a WAV file can declare")
                 .arg(target, DiscReport::grouped(dataBytes)));
    }
    const std::string header =
        wavHeader(CdAudio::Rate, CdAudio::Channels, static_cast<quint32>(dataBytes));
    return QByteArray(header.data(), static_cast<qsizetype>(header.size()));
}

void writeAll(QFile& file, const char* bytes, qint64 count)
{
    if (file.write(bytes, count) != count)
        fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

// Appends the track's CD audio to `out`, padded with silence to whole sectors;
// returns its length in sectors. Refuses to go past `room` sectors: the
// longest audio track, or less where the disc would end past its last address.
qint64 appendAudio(const QString& sourcePath, const QString& name, qint64 room, QFile& out,
                   Steps& steps)
{
    Result<std::unique_ptr<CdAudioStream>> opened = audioLibrary().openCdAudio(sourcePath);
    if (!opened)
        fail(QStringLiteral("%1 cannot be converted (%2)").arg(name, opened.reason()));
    const std::unique_ptr<CdAudioStream> source = std::move(*opened);

    constexpr qint64 Chunk = 32 * FramesPerSector;
    std::vector<qint16> samples(static_cast<std::size_t>(Chunk * 2));
    qint64 frames = 0;
    for (;;) {
        const qint64 got = source->read(samples.data(), Chunk);
        if (got < 0)
            fail(QStringLiteral("%1 cannot be converted (%2)").arg(name, source->failure()));
        if (got == 0)
            break;
        // The length measured before may be short of the decoded one, or the
        // file may have changed since.
        if (frames + got > room * FramesPerSector) {
            if (room >= LongestAudioSectors)
                fail(QStringLiteral("%1 runs longer than %2").arg(name, longestAudioText()));
            fail(QStringLiteral("%1 runs longer than the %2 left for it within %3")
                     .arg(name, lengthText(room), addressableText()));
        }
        for (qint64 i = 0; i < got * 2; ++i)
            samples[static_cast<std::size_t>(i)] =
                qToLittleEndian(samples[static_cast<std::size_t>(i)]);
        writeAll(out, reinterpret_cast<const char*>(samples.data()), got * 4);
        frames += got;
        const qint64 total = source->sourceFrames();
        steps.report(total > 0 ? ratio(source->sourceFramesRead(), total) : 0);
    }
    if (frames == 0)
        fail(QStringLiteral("%1 holds no audio").arg(name));
    const qint64 sectors = (frames + FramesPerSector - 1) / FramesPerSector;
    const QByteArray silence((sectors * FramesPerSector - frames) * 4, '\0');
    writeAll(out, silence.constData(), silence.size());
    steps.report(1);
    return sectors;
}

qint64 writeWav(const QString& sourcePath, const QString& name, qint64 room, const QString& target,
                Steps& steps)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("cannot make %1: %2").arg(target, out.errorString()));
    writeAll(out, cdWavHeader(target, 0).constData(), WavHeaderBytes);
    const qint64 sectors = appendAudio(sourcePath, name, room, out, steps);
    // The lengths are known only now.
    const QByteArray header = cdWavHeader(target, sectors * RawSectorBytes);
    if (!out.seek(0))
        fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    writeAll(out, header.constData(), header.size());
    if (!out.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));
    return sectors;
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

void runChdman(const QString& chdman, const QStringList& arguments, const QString& folder,
               Steps& steps, double fraction)
{
    const Result<ProgramRun> run =
        runProgram(chdman, arguments, folder, [&] { return steps.keepGoing(fraction); });
    if (!run)
        fail(QStringLiteral("chdman could not start (%1)").arg(run.reason()));
    if (run->cancelled)
        throw Stopped{PrepareResult::Cancelled, {}};
    if (run->exitCode != 0) {
        // Its last line says why; the rest is progress.
        const QList<QByteArray> lines = run->output.trimmed().split('\n');
        fail(QStringLiteral("chdman %1 failed: %2")
                 .arg(arguments.constFirst(),
                      QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.constLast())
                          .trimmed()));
    }
}

void saveSheet(HostServices& host, const QString& path, const QString& sheet)
{
    const Result<void> saved = host.saveFile(path, cueFileBytes(sheet));
    if (!saved)
        fail(QStringLiteral("cannot save %1: %2").arg(path, saved.reason()));
}

// Writes into `staged`, which knows the destination.
// The notices for the user go to `notices`, which outlives an unwinding.
PrepareResult prepare(const TrackList& tracks, const QString& folder, const PrepareOptions& options,
                      HostServices& host, const PrepareProgressCallback& progress,
                      StagedFolder& staged, QList<Notice>& notices)
{
    QString chdman;
    if (options.chd) {
        chdman = findProgram(QStringLiteral("chdman"));
        if (chdman.isEmpty()) {
            const QString text = QStringLiteral(
                "Error: chdman was not found on the PATH, so no CHD can be made. Install MAME's "
                "tools (the mame-tools package on Debian and Ubuntu), or leave out the CHD.");
            notices.append({text, NoticeWarning, QStringLiteral("Chdman Not Found")});
            fail(QStringLiteral("chdman was not found on the PATH"));
        }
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
    if (options.stopWhenLongerThanBlank) {
        const qint64 planned =
            plan.dataSectors + DiscReport::GapSectors +
            (tracks.AudioTotal > 0 ? DiscReport::GapSectors : 0) +
            std::accumulate(plan.audioSectors.begin(), plan.audioSectors.end(), qint64{0});
        if (planned > DiscReport::Blank80Sectors) {
            throw Stopped{PrepareResult::Failed,
                          QStringLiteral("the disc would last %1, longer than an 80-minute blank")
                              .arg(DiscReport::minutesAndSeconds(planned)),
                          planned};
        }
    }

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
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail(QStringLiteral("cannot make %1: %2").arg(out.fileName(), out.errorString()));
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
                  composeSingleBinCue(binName, dataSectors, audioSectors));
    } else {
        steps.begin(1, tracks.DataImageName);
        const Result<FileCopy> copy = copyFileContents(
            imagePath, joinPath(work, tracks.DataImageName),
            [&](qint64 done, qint64 total) { return steps.keepGoing(ratio(done, total)); });
        if (!copy)
            fail(QStringLiteral("cannot copy %1: %2").arg(tracks.DataImageName, copy.reason()));
        if (copy->cancelled)
            throw Stopped{PrepareResult::Cancelled, {}};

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
        saveSheet(host, joinPath(work, sheetName), *sheet);
    }

    PrepareResult result;
    if (options.chd) {
        const QString chdName = base + QStringLiteral(".chd");
        steps.begin(2 + tracks.AudioTotal, chdName);
        runChdman(chdman,
                  {QStringLiteral("createcd"), QStringLiteral("-i"), joinPath(work, sheetName),
                   QStringLiteral("-o"), joinPath(work, chdName)},
                  work, steps, 0.2);
        // A chdman that says it succeeded is believed only with its image in hand.
        const QFileInfo made(joinPath(work, chdName));
        if (!made.isFile() || made.size() == 0)
            fail(QStringLiteral("chdman createcd ended without writing %1").arg(chdName));
        steps.report(0.8);
        runChdman(chdman, {QStringLiteral("verify"), QStringLiteral("-i"), joinPath(work, chdName)},
                  work, steps, 0.9);
        steps.report(1);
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
    // Outlives the work, so that a failure can still look at the drive it wrote on.
    StagedFolder staged(QDir::toNativeSeparators(absoluteClean(destination)), folder);
    PrepareResult result;
    QList<Notice> notices;
    try {
        result = prepare(tracks, folder, options, host, progress, staged, notices);
    } catch (const Stopped& stopped) {
        result.outcome = stopped.outcome;
        result.failure = stopped.failure;
        result.longerThanBlank = stopped.longerThanBlank;
        // A write that failed for room says so in words of its own, or in none
        // ("Unknown error"): a full drive is named as such.
        if (stopped.outcome == PrepareResult::Failed && staged.driveFull())
            result.failure = QStringLiteral("no space left on the drive of %1").arg(destination);
    } catch (const std::exception& error) {
        result.failure = QString::fromLocal8Bit(error.what());
    }
    staged.discard();
    result.notes = staged.leftovers();
    result.notices = notices;
    return result;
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
