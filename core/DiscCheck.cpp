/*
 * Checks a disc folder before burning. The data image and each audio file named in a TrackList are
 * examined through HostServices, and every finding goes into a DiscReport as an error, warning or
 * note tied to a track number, with 0 for the whole disc. checkDisc checks track 1, the data
 * image, and then tracks 2 onward in order, reporting progress before each one. It stops with a
 * cancelled Failure when the progress callback says not to go on. It then sums gaps and track
 * sectors and checks capacity and left-out files, while layoutReport runs only the length and
 * capacity checks over sector counts already known for one BIN.
 */
#include "core/DiscCheck.h"

#include "core/CheckWording.h"
#include "core/CueSheet.h"
#include "core/TrackList.h"
#include "host/HostServices.h"
#include "host/audio/CdAudio.h"

namespace {

constexpr int CdRate = CdAudio::Rate;
// One sector holds 2,352 bytes: 588 stereo frames of 16-bit samples.
constexpr qint64 FramesPerSector = CdAudio::FramesPerSector;

// A partial sector still takes a whole one on the disc.
qint64 quotientRoundedUp(qint64 dividend, qint64 divisor)
{
    // Divisor must be positive and dividend non-negative. At 2,352 bytes a sector, 2,353 bytes
    // gives (2,353 + 2,351) / 2,352 = 2 sectors, 2,352 gives 1, and 0 gives 0.
    return (dividend + divisor - 1) / divisor;
}

QString rateText(int rate)
{
    // Three decimals are cut back to the shortest form. 44,100 gives "44.100" and then "44.1";
    // 48,000 gives "48.000", then "48.", then "48"; 22,050 gives "22.05".
    QString kilohertz = QString::number(rate / 1000.0, 'f', 3);
    while (kilohertz.endsWith(QLatin1Char('0')))
        kilohertz.chop(1);
    if (kilohertz.endsWith(QLatin1Char('.')))
        kilohertz.chop(1);
    return kilohertz + QStringLiteral(" kHz");
}

QString channelsText(int channels)
{
    if (channels == 1)
        return QStringLiteral("mono");
    if (channels == 2)
        return QStringLiteral("stereo");
    // Any other count is spelt as a number, so 6 gives "6-channel".
    return QStringLiteral("%1-channel").arg(channels);
}

// "48 kHz 16-bit stereo PCM", "44.1 kHz mono 32 bit float".
QString describe(const AudioFileInfo& info)
{
    // A positive bit depth marks PCM. Anything else is described by the encoding name the host
    // reports.
    if (info.pcmBits > 0) {
        return QStringLiteral("%1 %2-bit %3 PCM")
            .arg(rateText(info.sampleRate))
            .arg(info.pcmBits)
            .arg(channelsText(info.channels));
    }
    return QStringLiteral("%1 %2 %3")
        .arg(rateText(info.sampleRate), channelsText(info.channels), info.encodingName);
}

} // namespace

// The library's reasons end with a full stop; the check puts them in parentheses.
QString reasonText(QString reason)
{
    // Every trailing full stop goes, so "bad header..." becomes "bad header". An empty reason
    // stays empty.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}

QString lengthText(qint64 sectors)
{
    return QStringLiteral("%1 (%2)").arg(DiscReport::sectorTime(sectors),
                                         DiscReport::sectorCount(sectors));
}

void checkShortest(DiscReport& report, const DiscReport::Track& track, bool shorter)
{
    // The caller judges shortness because data tracks compare whole sectors while audio tracks
    // compare sample frames. The track's sectors must already be set, since the message reads
    // them.
    if (!shorter)
        return;
    report.addProblem(DiscReport::Error, track.number,
                      QStringLiteral("%1 lasts %2; a CD track must last at least 4 seconds "
                                     "(300 sectors), and burning programs refuse a shorter one.")
                          .arg(track.file, lengthText(*track.sectors)));
}

namespace {

DiscReport::Track checkDataTrack(DiscReport& report, const QString& name, const QString& folder,
                                 const HostServices& host)
{
    // The mode and sectors start empty. On a failed read the track is returned with no sector
    // count, and checkDisc's total adds nothing for it.
    DiscReport::Track track{1, name, dataFileType(), {}, {}};
    const QString path = joinPath(folder, name);
    const Result<qint64> length = host.fileLength(path);
    if (!length) {
        report.addProblem(DiscReport::Error, track.number,
                          QStringLiteral("%1 cannot be read.").arg(name));
        return track;
    }

    const QByteArray sync = cdSyncPattern();
    // Only as many bytes as the sync pattern are read: enough for dataSectorSize to choose a
    // sector size and for the raw-image test below.
    const QByteArray start = host.readFileStart(path, sync.size());
    const int sectorSize = dataSectorSize(*length, start);
    track.mode = dataTrackMode(sectorSize);
    // Sectors are set before the empty test, so a 0-byte image still reports 0 sectors.
    track.sectors = quotientRoundedUp(*length, sectorSize);

    if (*length == 0) {
        // Not a track too short, nor a broken sector: there is nothing at all.
        report.addProblem(DiscReport::Error, track.number,
                          QStringLiteral("%1 is empty (0 bytes): there is no data track to burn. "
                                         "Copy the image again from where it came from.")
                              .arg(name));
        // Returning here keeps an empty image from also drawing the not-whole-sectors and
        // too-short errors.
        return track;
    }
    // For example, 300 raw sectors plus 100 bytes is 705,700 bytes. That reports 100 bytes past
    // the last whole sector and counts 301 sectors.
    if (*length % sectorSize != 0) {
        report.addProblem(DiscReport::Error, track.number,
                          notWholeSectorsText(name, *length, sectorSize, *length % sectorSize));
    }
    // Only an image taken as raw sectors is expected to open with the sync pattern; other sector
    // sizes are not tested.
    if (sectorSize == CdAudio::SectorBytes && !start.startsWith(sync)) {
        report.addProblem(
            DiscReport::Error, track.number,
            QStringLiteral("%1 is taken as raw 2,352-byte sectors, but it does not open with the "
                           "sync pattern that starts every raw sector: it is not a raw disc image.")
                .arg(name));
    }
    checkShortest(report, track, *track.sectors < DiscReport::ShortestTrackSectors);
    return track;
}

// False when the file holds another format than the sheet lists.
bool checkContainer(DiscReport& report, const DiscReport::Track& track, const AudioFileInfo& info,
                    bool listedAsMp3)
{
    // Any file not listed as MP3 is expected to hold a WAV container.
    const AudioFileInfo::Container listed = listedAsMp3 ? AudioFileInfo::Mp3 : AudioFileInfo::Wav;
    if (info.container == listed)
        return true;
    report.addProblem(DiscReport::Error, track.number,
                      QStringLiteral("%1 holds audio in the %2 format, yet the sheet lists it as "
                                     "%3: burning programs will not read it.")
                          .arg(track.file, info.formatName, track.type));
    // False tells checkAudioTrack to skip the format and header checks, which would judge the file
    // by a container it does not have.
    return false;
}

} // namespace

void checkFormat(DiscReport& report, const DiscReport::Track& track, const AudioFileInfo& info,
                 bool listedAsMp3)
{
    // For MP3 only the decoded rate and channels matter, and a mismatch is a warning rather than
    // an error.
    if (listedAsMp3) {
        // The encoding of decoded MP3 is the burning program's choice.
        if (info.sampleRate == CdRate && info.channels == 2)
            return;
        report.addProblem(
            DiscReport::Warning, track.number,
            QStringLiteral("%1 decodes to %2 %3; a burning program must convert it "
                           "to 44.1 kHz stereo, and not all of them do.")
                .arg(track.file, rateText(info.sampleRate), channelsText(info.channels)));
        return;
    }
    // A WAV passes only at exactly 16 bits, the CD rate and two channels; any other combination is
    // an error.
    if (info.pcmBits == 16 && info.sampleRate == CdRate && info.channels == 2)
        return;
    report.addProblem(DiscReport::Error, track.number,
                      QStringLiteral("%1 is %2, not the 44.1 kHz 16-bit stereo PCM of a CD: "
                                     "burning programs refuse it or play it at the wrong speed. "
                                     "Convert it.")
                          .arg(track.file, describe(info)));
}

// What a WAV's header hides from the format check: the header's own form,
// and whether the file still holds all the sound the header announces.
void checkWavHeader(DiscReport& report, const DiscReport::Track& track, const AudioFileInfo& info)
{
    if (info.extensible) {
        report.addProblem(DiscReport::Error, track.number,
                          QStringLiteral("%1 has the extensible WAV header (format 0xFFFE) instead "
                                         "of the plain PCM one: burning programs refuse it as "
                                         "\"not PCM\" whatever it holds. Save it again as a plain "
                                         "PCM WAV.")
                              .arg(track.file));
    }
    // This is tested independently of the extensible header, so one file can draw both errors.
    if (info.declaredDataBytes > info.presentDataBytes) {
        report.addProblem(DiscReport::Error, track.number,
                          QStringLiteral("%1 is cut off: its header announces %2 bytes of sound, "
                                         "but the file holds only %3 of them. Copy it again "
                                         "from where it came from.")
                              .arg(track.file, DiscReport::grouped(info.declaredDataBytes),
                                   DiscReport::grouped(info.presentDataBytes)));
    }
}

// What an MP3's frames show beyond its format: a stream that breaks off, and a
// frame count in its Xing/Info header that the frames do not bear out.
void checkMp3Stream(DiscReport& report, const DiscReport::Track& track, const AudioFileInfo& info)
{
    const int number = track.number;
    const QString& name = track.file;
    // A negative offset means the frames ran to the end unbroken.
    if (info.mp3BrokenAt >= 0) {
        report.addProblem(DiscReport::Warning, number,
                          QStringLiteral("%1 is damaged: its MP3 frames break off at byte %2, and "
                                         "the length shown is what the decoder makes of the "
                                         "rest. Copy it again from where it came from.")
                              .arg(name, DiscReport::grouped(info.mp3BrokenAt)));
    }
    // Both counts must be known, shown by being non-negative, before they are compared.
    if (info.mp3HeaderFrames >= 0 && info.mp3Frames >= 0 &&
        info.mp3HeaderFrames != info.mp3Frames) {
        // Left or damaged by a download, a crash or an editor that cut or
        // joined the stream; a decoder that believes it ends the music there.
        report.addProblem(DiscReport::Warning, number,
                          QStringLiteral("%1's Xing/Info header counts %2 MP3 frames, but the file "
                                         "holds %3: the header is wrong, and the length shown is "
                                         "taken from the frames. A program that believes the "
                                         "header plays the track at another length; Prepare Disc "
                                         "converts every frame.")
                              .arg(name, DiscReport::grouped(info.mp3HeaderFrames),
                                   DiscReport::grouped(info.mp3Frames)));
    }
}

namespace {

DiscReport::Track checkAudioTrack(DiscReport& report, int number, const QString& name,
                                  const QString& folder, const HostServices& host)
{
    DiscReport::Track track{number, name, audioFileType(name), audioTrackMode(), {}};
    // Whether the sheet lists the file as MP3 comes from the type audioFileType gives its name.
    const bool listedAsMp3 = track.type == QLatin1String("MP3");

    const AudioFileInfo info = host.audioFileInfo(joinPath(folder, name));
    if (info.container == AudioFileInfo::Unreadable) {
        report.addProblem(
            DiscReport::Error, number,
            QStringLiteral("%1 cannot be read (%2).").arg(name, reasonText(info.reason)));
        return track;
    }
    // A zero or negative rate counts as not audio. This also keeps the length conversion below
    // from dividing by it.
    if (info.container == AudioFileInfo::NotAudio || info.sampleRate <= 0) {
        report.addProblem(
            DiscReport::Error, number,
            QStringLiteral("%1 does not decode as audio (%2).").arg(name, reasonText(info.reason)));
        return track;
    }
    // A container mismatch skips the format and header checks, but the track's length is still
    // worked out.
    const bool asListed = checkContainer(report, track, info, listedAsMp3);
    if (asListed)
        checkFormat(report, track, info, listedAsMp3);
    if (asListed && !listedAsMp3)
        checkWavHeader(report, track, info);

    // Other rates count at the length a conversion to 44.1 kHz gives them.
    const qint64 cdFrames = quotientRoundedUp(info.frames * CdRate, info.sampleRate);
    track.sectors = quotientRoundedUp(cdFrames, FramesPerSector);
    // Frames are compared rather than rounded sectors. A file of 176,000 CD frames rounds up to
    // 300 sectors yet is still short of 300 × 588 = 176,400.
    checkShortest(report, track, cdFrames < DiscReport::ShortestTrackSectors * FramesPerSector);

    const qint64 leftOver = cdFrames % FramesPerSector;
    // Only files already at the CD rate are warned about a partial last sector, since a converted
    // length is an estimate.
    if (info.sampleRate == CdRate && leftOver != 0) {
        report.addProblem(DiscReport::Warning, number, partialSectorText(name, leftOver));
    }
    // The MP3 stream checks and the burning note are given only when the file both is listed as
    // MP3 and holds MP3.
    if (listedAsMp3 && asListed) {
        checkMp3Stream(report, track, info);
        report.addProblem(DiscReport::Information, number, mp3NoteText(name));
    }
    return track;
}

} // namespace

QString notWholeSectorsText(const QString& name, qint64 length, int sectorSize, qint64 past)
{
    return QStringLiteral("%1 is %2 bytes, not a whole number of %3-byte sectors "
                          "(%4 bytes past the last whole one): the image is cut short or damaged.")
        .arg(name, DiscReport::grouped(length), DiscReport::grouped(sectorSize),
             DiscReport::grouped(past));
}

QString partialSectorText(const QString& name, qint64 leftOver)
{
    return QStringLiteral("%1 is not a whole number of sectors: %2 sample frames "
                          "follow its last whole sector of 588. Burning programs "
                          "pad or cut them differently, which can move every "
                          "later track by a sector.")
        .arg(name, DiscReport::grouped(leftOver));
}

QString mp3NoteText(const QString& name)
{
    return QStringLiteral("%1 is an MP3 track: several burning programs cannot "
                          "read MP3 from a cue sheet. If yours is one of them, "
                          "convert it to a 44.1 kHz 16-bit stereo WAV.")
        .arg(name);
}

void checkCapacity(DiscReport& report)
{
    // The length opens with "at least" when the report says its total is not fully known.
    const QString length = (report.totalKnown() ? QString() : QStringLiteral("at least ")) +
                           lengthText(report.totalSectors);
    // The room left is negated, so a positive value is the overrun. Only one problem is raised: an
    // error past 80 minutes, otherwise a warning past 74.
    const qint64 over80 = -report.roomLeft(DiscReport::Blank80Sectors);
    const qint64 over74 = -report.roomLeft(DiscReport::Blank74Sectors);
    if (over80 > 0) {
        report.addProblem(DiscReport::Error, 0,
                          QStringLiteral("The disc lasts %1, %2 more than an 80-minute blank "
                                         "holds. Leave out tracks or shorten them.")
                              .arg(length, DiscReport::sectorTime(over80)));
    } else if (over74 > 0) {
        report.addProblem(DiscReport::Warning, 0,
                          QStringLiteral("The disc lasts %1, %2 more than a 74-minute blank "
                                         "holds: burn it on an 80-minute blank.")
                              .arg(length, DiscReport::sectorTime(over74)));
    }
}

namespace {

void checkLeftOut(DiscReport& report, const TrackList& tracks)
{
    // These are the audio files beyond the sheet's 99-track limit.
    if (!tracks.LeftOut.isEmpty()) {
        report.addProblem(
            DiscReport::Warning, 0,
            QStringLiteral("A cue sheet holds at most 99 tracks, so the sheet leaves out %1: %2.")
                .arg(tracks.LeftOut.size() == 1
                         ? QStringLiteral("1 audio file")
                         : QStringLiteral("%1 audio files").arg(tracks.LeftOut.size()),
                     tracks.LeftOut.join(QStringLiteral(", "))));
    }

    if (!tracks.OtherImages.isEmpty()) {
        // An ISO left beside its RAW conversion is the common case: the sheet
        // takes the ISO, which may not be the image meant.
        report.addProblem(
            DiscReport::Warning, 1,
            QStringLiteral("The folder holds more than one image; the sheet uses %1 and leaves "
                           "out %2. A disc has one data track: move the images you do not "
                           "mean to burn out of the folder.")
                .arg(tracks.DataImageName, tracks.OtherImages.join(QStringLiteral(", "))));
    }

    const QStringList& unlisted = tracks.UnlistedAudio;
    if (unlisted.isEmpty())
        return;
    // The pronoun fills both %2 places in the message.
    const QString them = unlisted.size() == 1 ? QStringLiteral("it") : QStringLiteral("them");
    report.addProblem(DiscReport::Warning, 0,
                      QStringLiteral("The sheet leaves out %1: only WAV and MP3 files become "
                                     "tracks. Convert %2 to 44.1 kHz 16-bit stereo WAV to put "
                                     "%2 on the disc.")
                          .arg(unlisted.join(QStringLiteral(", ")), them));
}

} // namespace

DiscReport layoutReport(const QString& folder, const QString& binName, qint64 dataSectors,
                        const QList<qint64>& audioSectors)
{
    DiscReport report;
    report.folder = folder;
    // Every track is placed in the single BIN with the data file type. The data track is given the
    // raw sector size and the audio tracks follow as numbers 2 onward.
    report.tracks.append(
        {1, binName, dataFileType(), dataTrackMode(CdAudio::SectorBytes), dataSectors});
    for (int k = 0; k < audioSectors.size(); ++k)
        report.tracks.append({k + 2, binName, dataFileType(), audioTrackMode(), audioSectors[k]});
    report.postgapSectors = DiscReport::GapSectors;
    // The pregap counts only when there are audio tracks, while the postgap always counts. For
    // example, 10,000 data sectors with audio of 1,000 and 2,000 sectors totals 13,000 sectors
    // plus two gaps.
    report.pregapSectors = audioSectors.isEmpty() ? 0 : DiscReport::GapSectors;
    report.totalSectors = report.postgapSectors + report.pregapSectors;
    for (const DiscReport::Track& track : report.tracks) {
        report.totalSectors += *track.sectors;
        // Every sector count here was given by the caller, so dereferencing it is sound. Only
        // length and capacity are checked, not file formats.
        checkShortest(report, track, *track.sectors < DiscReport::ShortestTrackSectors);
    }
    checkCapacity(report);
    return report;
}

Failure checkCancelled()
{
    // The Cancelled kind lets callers tell a stop asked for from a check that failed.
    return {QStringLiteral("the check was cancelled"), Failure::Cancelled};
}

DiscReport checkDisc(const TrackList& tracks, const QString& folder, const HostServices& host)
{
    // This runs the progress-reporting version with an empty callback and takes its report
    // directly.
    return *checkDisc(tracks, folder, host, {});
}

Result<DiscReport> checkDisc(const TrackList& tracks, const QString& folder,
                             const HostServices& host, const ProgressCallback& progress)
{
    // The total given to progress is one data track plus every audio track.
    const int trackCount = 1 + tracks.AudioTotal;
    const auto told = [&](int number, const QString& file) {
        return goOn(progress, {number, trackCount, file, 0});
    };

    DiscReport report;
    report.folder = folder;
    // Progress is reported before each track is read, so a cancel stops before the next file is
    // opened.
    if (!told(1, tracks.DataImageName))
        return checkCancelled();
    // The data track is always number 1; audio tracks follow from 2 in the order of AudioNames.
    report.tracks.append(checkDataTrack(report, tracks.DataImageName, folder, host));
    for (int k = 0; k < tracks.AudioTotal; ++k) {
        const QString& name = tracks.AudioNames[k];
        if (!told(k + 2, name))
            return checkCancelled();
        report.tracks.append(checkAudioTrack(report, k + 2, name, folder, host));
    }

    report.postgapSectors = DiscReport::GapSectors;
    report.pregapSectors = tracks.AudioTotal > 0 ? DiscReport::GapSectors : 0;
    report.totalSectors = report.postgapSectors + report.pregapSectors;
    for (const DiscReport::Track& track : report.tracks)
        report.totalSectors += track.sectors.value_or(0);
    checkCapacity(report);
    // Left-out files are reported after capacity, so their warnings follow the length findings.
    checkLeftOut(report, tracks);
    return report;
}
