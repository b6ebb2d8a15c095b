/*
 * Shared machinery for preparing a disc. Failures unwind by throwing Stopped from fail and
 * cancelled, and runStaged catches them and turns them into the PrepareResult's outcome. Steps
 * relays progress to the callback: report throws on a stop, while keepGoing answers with a bool
 * for the host's callbacks. Track lengths are measured in CD sectors against the addressable limit
 * and an 80-minute blank. writeWav writes a placeholder header, appends converted audio padded to
 * whole sectors, then rewrites the header with the real size. startStaged and endStaged bracket
 * the work with chdman lookup, the destination check, CHD creation and the staged folder's commit.
 */
#include "core/PreparationParts.h"

#include "core/DiscReport.h"
#include "host/HostServices.h"
#include "host/audio/AudioFileInfo.h"
#include "host/audio/AudioLibrary.h"
#include "host/audio/WavHeader.h"
#include "host/files/StagedFolder.h"
#include "host/process/ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace preparation {

void fail(const QString& why, Failure::Kind kind)
{
    // Every failure in a preparation is thrown, so the steps need no return checks; runStaged
    // catches it.
    throw Stopped{{why, kind}};
}

void fail(const Failure& failure)
{
    fail(failure.reason, failure.kind);
}

void cancelled()
{
    // A cancellation carries no reason text, only its kind.
    throw Stopped{{{}, Failure::Cancelled}};
}

void Steps::begin(int step, const QString& name)
{
    m_step = step;
    m_name = name;
    // Beginning a step reports 0, so a stop asked for between steps ends the work before the new
    // step does anything.
    report(0);
}

void Steps::report(double fraction)
{
    if (!keepGoing(fraction))
        cancelled();
}

bool Steps::keepGoing(double fraction)
{
    // With no callback the work always goes on.
    return !m_callback || m_callback({m_step, m_steps, m_name, fraction});
}

double ratio(qint64 done, qint64 total)
{
    // Clamped at 1 when done overshoots: 150 of 100 gives 1.0. A total of 0 or less also gives
    // 1.0.
    return total > 0 ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 1.0;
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

void failTooLong(const QString& name, qint64 sectors, qint64 end)
{
    // A track longer than the addressable sectors on its own is named without its end. Otherwise
    // it would fit alone, but from its start it would end the disc past the last address.
    if (sectors > AddressableSectors) {
        fail(QStringLiteral("%1 lasts %2, longer than %3")
                 .arg(name, lengthText(sectors), addressableText()));
    }
    fail(QStringLiteral("%1 lasts %2 and would end the disc at %3, past %4")
             .arg(name, lengthText(sectors), lengthText(end), addressableText()));
}

qint64 audioSectorsOf(const AudioFileInfo& info)
{
    // Lengths the header cannot give come back as 0, leaving the limit to appendAudio's room while
    // decoding.
    if (info.container == AudioFileInfo::Unreadable || info.container == AudioFileInfo::NotAudio ||
        info.sampleRate <= 0 || info.frames <= 0)
        return 0;
    // Frames are resampled to the CD rate, then rounded up to whole sectors. At CD audio's 44,100
    // Hz and 588 frames a sector, a 48,000 Hz file of 96,000 frames becomes 88,200 frames, which
    // is 150 sectors.
    const double frames =
        std::round(static_cast<double>(info.frames) * CdAudio::Rate / info.sampleRate);
    // Far past any disc, and still a number a qint64 holds.
    return static_cast<qint64>(std::min(std::ceil(frames / FramesPerSector), 1e15));
}

qint64 measuredAudioSectors(const QString& name, const AudioFileInfo& info)
{
    // libsndfile reads such a copy to its end quietly, as a shorter track.
    if (info.container == AudioFileInfo::Wav && info.declaredDataBytes > info.presentDataBytes) {
        fail(QStringLiteral("%1 is cut off: its header announces %2 bytes of sound, but the "
                            "file holds only %3 of them")
                 .arg(name, DiscReport::grouped(info.declaredDataBytes),
                      DiscReport::grouped(info.presentDataBytes)));
    }
    const qint64 sectors = audioSectorsOf(info);
    // The measured length is checked against the blank before anything is decoded. An unknown
    // length of 0 passes here.
    if (sectors > LongestAudioSectors) {
        fail(QStringLiteral("%1 lasts %2, longer than %3")
                 .arg(name, lengthText(sectors), longestAudioText()));
    }
    return sectors;
}

void stopWhenLongerThanBlank(const PrepareOptions& options, qint64 discSectors)
{
    // A confirm handler that agrees lets the disc go ahead. Otherwise Stopped carries the disc's
    // sectors, which runStaged puts into the result's longerThanBlank.
    if (options.stopWhenLongerThanBlank && discSectors > DiscReport::Blank80Sectors) {
        if (options.confirmLongerThanBlank && options.confirmLongerThanBlank(discSectors))
            return;
        throw Stopped{{QStringLiteral("the disc would last %1, longer than an 80-minute blank")
                           .arg(DiscReport::minutesAndSeconds(discSectors))},
                      discSectors};
    }
}

QByteArray cdWavHeader(const QString& target, qint64 dataBytes)
{
    // The RIFF size field counts the file less its first 8 bytes, so the data plus the rest of the
    // header must fit a 32-bit count. Negative sizes are refused too.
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
    // A short write is a failure, not a retry.
    if (file.write(bytes, count) != count)
        fail(QStringLiteral("cannot write %1: %2").arg(file.fileName(), file.errorString()));
}

void openNew(QFile& file)
{
    // NewOnly makes an existing file a failure rather than overwriting it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        fail(QStringLiteral("cannot make %1: %2").arg(file.fileName(), file.errorString()));
}

qint64 appendAudio(const QString& sourcePath, const QString& name, qint64 room, QFile& out,
                   Steps& steps)
{
    Result<std::unique_ptr<CdAudioStream>> opened = audioLibrary().openCdAudio(sourcePath);
    if (!opened)
        fail(QStringLiteral("%1 cannot be converted (%2)").arg(name, opened.reason()));
    const std::unique_ptr<CdAudioStream> source = std::move(*opened);

    // Each chunk is 32 sectors' worth of frames, and the buffer holds two 16-bit samples a frame,
    // so one frame is 4 bytes written.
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
            // The wording depends on whether the room was the track limit itself or a smaller room
            // left before the disc's addressable end.
            if (room >= LongestAudioSectors)
                fail(QStringLiteral("%1 runs longer than %2").arg(name, longestAudioText()));
            fail(QStringLiteral("%1 runs longer than the %2 left for it within %3")
                     .arg(name, lengthText(room), addressableText()));
        }
        // Samples are converted to little-endian in place, as a WAV stores them; on a
        // little-endian host this changes nothing.
        for (qint64 i = 0; i < got * 2; ++i)
            samples[static_cast<std::size_t>(i)] =
                qToLittleEndian(samples[static_cast<std::size_t>(i)]);
        writeAll(out, reinterpret_cast<const char*>(samples.data()), got * 4);
        frames += got;
        const qint64 total = source->sourceFrames();
        // Progress follows the source frames read, not the frames written, and stays 0 while the
        // source length is unknown. report throws Stopped when the user stops.
        steps.report(total > 0 ? ratio(source->sourceFramesRead(), total) : 0);
    }
    if (frames == 0)
        fail(QStringLiteral("%1 holds no audio").arg(name));
    // The track is rounded up to whole sectors: 1,000 frames at 588 a sector make 2 sectors,
    // padded with 176 frames (704 bytes) of silence.
    const qint64 sectors = (frames + FramesPerSector - 1) / FramesPerSector;
    const QByteArray silence((sectors * FramesPerSector - frames) * 4, '\0');
    writeAll(out, silence.constData(), silence.size());
    steps.report(1);
    return sectors;
}

void finishWav(QFile& out, qint64 sectors)
{
    // The lengths are known only now.
    const QByteArray header = cdWavHeader(out.fileName(), sectors * RawSectorBytes);
    // Seeks back over the placeholder header that writeWav wrote first.
    if (!out.seek(0))
        fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
    writeAll(out, header.constData(), header.size());
    // Flushing here makes a failed write fail the preparation now, while its reason can still be
    // given.
    if (!out.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString()));
}

qint64 writeWav(const QString& sourcePath, const QString& name, qint64 room, const QString& target,
                Steps& steps)
{
    QFile out(target);
    // The file must be new, and a size-0 header reserves the header's bytes until finishWav
    // rewrites them.
    openNew(out);
    writeAll(out, cdWavHeader(target, 0).constData(), WavHeaderBytes);
    const qint64 sectors = appendAudio(sourcePath, name, room, out, steps);
    finishWav(out, sectors);
    return sectors;
}

namespace {

void runChdman(const QString& chdman, const QStringList& arguments, const QString& folder,
               Steps& steps, double fraction)
{
    // chdman's own output is not read for progress; while it runs, its callback answers keepGoing
    // with the fixed fraction given.
    const Result<ProgramRun> run =
        runProgram(chdman, arguments, folder, [&] { return steps.keepGoing(fraction); });
    if (!run)
        fail(QStringLiteral("chdman could not start (%1)").arg(run.reason()));
    if (run->cancelled)
        cancelled();
    if (run->exitCode != 0) {
        // Its last line says why; the rest is progress.
        const QList<QByteArray> lines = run->output.trimmed().split('\n');
        // The message names the subcommand, which is the first argument.
        fail(QStringLiteral("chdman %1 failed: %2")
                 .arg(arguments.constFirst(),
                      QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.constLast())
                          .trimmed()));
    }
}

} // namespace

QString findChdman(QList<Notice>& notices)
{
    const QString chdman = findProgram(QStringLiteral("chdman"));
    // The notice is added here, and each caller decides whether a missing chdman fails the
    // preparation.
    if (chdman.isEmpty()) {
        const QString text = QStringLiteral(
            "Error: chdman was not found on the PATH, so no CHD can be made. Install MAME's "
            "tools (the mame-tools package on Debian and Ubuntu), or leave out the CHD.");
        notices.append({text, NoticeWarning, QStringLiteral("Chdman Not Found")});
    }
    return chdman;
}

void makeChd(const QString& chdman, const QString& work, const QString& sheetName,
             const QString& chdName, Steps& steps)
{
    // Progress is fixed: 0.2 while createcd runs, 0.8 after it, 0.9 during verify, then 1.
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
}

void saveSheet(HostServices& host, const QString& path, const QByteArray& bytes)
{
    const Result<void> saved = host.saveFile(path, bytes);
    if (!saved)
        fail(QStringLiteral("cannot save %1: %2").arg(path, saved.reason()));
}

PreparedDisc endStaged(StagedFolder& staged, const PrepareOptions& options, const QString& chdman,
                       const QString& sheetName, int chdStep, Steps& steps)
{
    PreparedDisc result;
    if (options.chd) {
        // completeBaseName drops only the last suffix: "a.b.cue" gives "a.b.chd".
        const QString chdName = QFileInfo(sheetName).completeBaseName() + QStringLiteral(".chd");
        steps.begin(chdStep, chdName);
        makeChd(chdman, staged.path(), sheetName, chdName, steps);
        // The CHD is made inside the staging folder, but its path is given where the commit will
        // put it.
        result.chdPath = joinPath(staged.destination(), chdName);
    }
    // The commit comes after the CHD, so a failed CHD throws before anything is moved into the
    // destination.
    if (const Result<void> moved = staged.commit(options.force); !moved)
        fail(moved.why());
    result.sheetPath = joinPath(staged.destination(), sheetName);
    return result;
}

QString startStaged(const PrepareOptions& options, StagedFolder& staged, QList<Notice>& notices)
{
    QString chdman;
    if (options.chd) {
        // A missing chdman fails before anything is written; the notice stays in `notices`, which
        // runStaged passes on to the result.
        chdman = findChdman(notices);
        if (chdman.isEmpty())
            fail(QStringLiteral("chdman was not found on the PATH"));
    }
    // The destination check uses force; its failure keeps its kind.
    if (const Result<void> allowed = staged.check(options.force); !allowed)
        fail(allowed.why());
    return chdman;
}

PrepareResult
runStaged(const QString& destination, const QString& source,
          const std::function<PreparedDisc(StagedFolder& staged, QList<Notice>& notices)>& work)
{
    // Outlives the work, so that a failure can still look at the drive it wrote on.
    StagedFolder staged(
        QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(destination).absoluteFilePath())),
        source);
    PrepareResult result;
    QList<Notice> notices;
    try {
        result.disc = work(staged, notices);
    } catch (const Stopped& stopped) {
        result.disc = stopped.why;
        result.longerThanBlank = stopped.longerThanBlank;
        // A write that failed for room says so in words of its own, or in none
        // ("Unknown error"): a full drive is named as such.
        if (stopped.why.kind != Failure::Cancelled && staged.driveFull()) {
            result.disc =
                Failure{QStringLiteral("no space left on the drive of %1").arg(destination),
                        Failure::NoSpace};
        }
    } catch (const std::exception& error) {
        // Any other exception becomes a plain failure carrying its message.
        result.disc = Failure{QString::fromLocal8Bit(error.what())};
    }
    // Discarded after success and failure alike; whatever the staged folder reports it left behind
    // becomes the result's notes.
    staged.discard();
    result.notes = staged.leftovers();
    result.notices = notices;
    return result;
}

} // namespace preparation
