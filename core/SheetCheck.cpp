/*
 * Checks a parsed cue sheet against the files it names and builds a DiscReport of problems, each
 * tied to a sheet line and a track. checkSheet reads the sheet's bytes through HostServices,
 * parses them with readSheet and hands the reading to SheetChecker. Its run() first checks the
 * text's encoding and line ends and the track numbering. It then checks each FILE in order:
 * whether it is there, its sniffed content against its type, its sector layout or decoded audio
 * length, the modes at each INDEX 01 and the order of its indexes. Track rows with sector counts
 * and gaps are appended file by file, then summed into the disc's total for the capacity check.
 * The checker keeps a sorted line-to-track table so that a problem on any line is credited to the
 * track whose lines it falls among.
 */
#include "core/SheetCheck.h"

#include "core/CheckWording.h"
#include "core/CueSheet.h"
#include "core/SheetFiles.h"
#include "host/HostServices.h"
#include "host/audio/CdAudio.h"
#include "host/audio/Mp3Length.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace {

using Severity = DiscReport::Severity;

constexpr qint64 FramesPerSector = CdAudio::FramesPerSector;
constexpr int RawSector = CdAudio::SectorBytes;

// Integer ceiling for non-negative operands: roundedUp(23620, 2352) gives 11, because a partial
// last sector still takes a whole one.
qint64 roundedUp(qint64 dividend, qint64 divisor)
{
    return (dividend + divisor - 1) / divisor;
}

// The sniffed kinds that are audio files with their own headers or compression, as opposed to raw
// sectors, ISO images or unmarked bytes.
bool isAudioContainer(SheetContent content)
{
    return content == SheetContent::Wav || content == SheetContent::Aiff ||
           content == SheetContent::Mp3 || content == SheetContent::Flac ||
           content == SheetContent::Ogg;
}

// MOTOROLA is counted with BINARY: both are byte-counted sector data, so placement and mode checks
// treat them alike.
bool isBinaryType(const QString& type)
{
    return type == QLatin1String("BINARY") || type == QLatin1String("MOTOROLA");
}

// Wording of a sniffed kind, used inside "holds %2" sentences; Unknown falls through to the
// closing sentence.
QString contentText(SheetContent content)
{
    switch (content) {
    case SheetContent::Wav:
        return QStringLiteral("WAV audio");
    case SheetContent::Aiff:
        return QStringLiteral("AIFF audio");
    case SheetContent::Mp3:
        return QStringLiteral("MP3 audio");
    case SheetContent::Flac:
        return QStringLiteral("FLAC audio");
    case SheetContent::Ogg:
        return QStringLiteral("Ogg audio");
    case SheetContent::RawSectors:
        return QStringLiteral("raw 2,352-byte sectors");
    case SheetContent::Iso:
        return QStringLiteral("an ISO image of 2,048-byte sectors");
    case SheetContent::Unknown:
        break;
    }
    return QStringLiteral("bytes with no mark of an audio file");
}

// Two-digit, zero-padded form as sheets write it: 7 gives "07", 12 gives "12".
QString trackNumber(int number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// The mode byte raw sectors of `mode` carry: 1 or 2; 0 when any.
int modeByte(const QString& mode)
{
    // A CDI/ mode is treated as mode 2; any other mode, AUDIO included, gives 0, which makes
    // checkModes skip the mode-byte comparison.
    if (mode.startsWith(QLatin1String("MODE1/")))
        return 1;
    if (mode.startsWith(QLatin1String("MODE2/")) || mode.startsWith(QLatin1String("CDI/")))
        return 2;
    return 0;
}

// Encodes é (U+00E9) with the locale's 8-bit codec: only a UTF-8 locale yields the two bytes C3
// A9, so any other result is named as a code page.
QString hostEncodingName()
{
    return QString(QChar(0xe9)).toLocal8Bit() == QByteArray("\xC3\xA9")
               ? QStringLiteral("UTF-8")
               : QStringLiteral("the system's code page");
}

// For a Legacy reading the name comes from the reading itself; wide encodings are named only by
// their width, not by byte order.
QString encodingName(const SheetReading& reading)
{
    switch (reading.encoding) {
    case SheetEncoding::Utf8:
        return QStringLiteral("UTF-8");
    case SheetEncoding::Utf16LE:
    case SheetEncoding::Utf16BE:
        return QStringLiteral("UTF-16");
    case SheetEncoding::Utf32LE:
    case SheetEncoding::Utf32BE:
        return QStringLiteral("UTF-32");
    case SheetEncoding::Legacy:
        break;
    }
    return reading.legacyEncodingName;
}

// True when any UTF-16 unit is above 0x7F, so surrogate halves count as non-ASCII too.
bool hasNonAscii(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0x7f; });
}

// Where a track's stretches lie in its file, in sectors of the file.
struct Placement
{
    qint64 first = 0;  // its first index (INDEX 00 when there is one)
    qint64 start = 0;  // its INDEX 01
    qint64 offset = 0; // byte offset of its first index in a BINARY file
    // A track with no known sector size is laid out as raw sectors, which is also how placements()
    // fills it in.
    int size = RawSector;
};

// Holds the reading and the host by reference, so both must outlive the checker; it is built and
// run once per check.
class SheetChecker
{
public:
    SheetChecker(const SheetReading& reading, const QString& sheetPath, const HostServices& host)
        : m_reading(reading), m_sheet(reading.sheet), m_host(host)
    {
        m_folder = QDir::toNativeSeparators(QFileInfo(sheetPath).absolutePath());
        m_report.folder = sheetPath;
        m_report.fromSheet = true;
        // Each track's line maps to its number. Each FILE line maps to its file's first track, so
        // file problems land on that track. Lines before any entry map to track 0 in trackAt.
        for (const SheetFile& file : m_sheet.files) {
            for (const SheetTrack& track : file.tracks) {
                m_trackLines.append({track.line, track.number});
                // Counts tracks across all files; run() reports it to progress as the total.
                ++m_trackCount;
            }
            if (!file.tracks.isEmpty())
                m_trackLines.append({file.line, file.tracks.constFirst().number});
        }
        // Pairs sort by line first, which trackAt's early break relies on.
        std::sort(m_trackLines.begin(), m_trackLines.end());
    }

    // Text problems come first, then numbering, then each file with a progress report before it. A
    // stop returns checkCancelled() and discards the partial report. Otherwise the disc total is
    // summed from the rows checkFile appended.
    Result<DiscReport> run(const ProgressCallback& progress)
    {
        checkText();
        if (m_sheet.files.isEmpty()) {
            m_report.addProblem(
                DiscReport::Error, 0,
                QStringLiteral("The sheet lists no file: there is no disc to burn."));
        }
        // previous stays 0 until the first track, so the first number may be anything; after it,
        // each track must be exactly one more. Tracks 01, 02, 04 flag track 04.
        int previous = 0;
        for (const SheetFile& file : m_sheet.files) {
            for (const SheetTrack& track : file.tracks) {
                if (previous > 0 && track.number != previous + 1) {
                    add(DiscReport::Error, track.number, track.line,
                        QStringLiteral("track %1 follows track %2: tracks must be numbered one "
                                       "after another.")
                            .arg(trackNumber(track.number), trackNumber(previous)));
                }
                previous = track.number;
            }
        }
        for (const SheetFile& file : m_sheet.files) {
            const int number = file.tracks.isEmpty() ? 0 : file.tracks.constFirst().number;
            // A FILE without tracks reports track 1, never 0, to progress.
            if (!goOn(progress, {std::max(number, 1), m_trackCount, file.name, 0}))
                return checkCancelled();
            checkFile(file);
        }
        m_report.totalSectors = 0;
        for (const DiscReport::Track& track : m_report.tracks)
            m_report.totalSectors += track.sectors.value_or(0) + track.pregap + track.postgap;
        checkCapacity(m_report);
        return m_report;
    }

private:
    void add(Severity severity, int track, int line, const QString& text)
    {
        // File names and modes come from the sheet: its control characters are shown.
        const QString shown = shownSheetText(text);
        m_report.addProblem(severity, track,
                            line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(shown) : shown,
                            line);
    }

    // Problems the folder check's words gave on a scratch report, put on `line`.
    void addFrom(const DiscReport& scratch, int line)
    {
        for (const DiscReport::Problem& problem : scratch.problems)
            add(problem.severity, problem.track, line, problem.text);
    }

    int trackAt(int line) const
    {
        int number = 0;
        for (const auto& [at, track] : m_trackLines) {
            if (at > line)
                break;
            number = track;
        }
        return number;
    }

    // True when the sheet's first command is a FILE line, the line a byte-order mark would hide
    // from chdman.
    bool opensWithLayout() const
    {
        const int first = m_reading.firstCommandLine;
        for (const SheetFile& file : m_sheet.files) {
            if (file.line == first)
                return true;
        }
        return false;
    }

    // The severity defaults to Error. Only lower case, unreadable and misplaced findings drop to
    // Warning, and only when the finding does not touch the layout.
    void checkText()
    {
        for (const SheetFinding& finding : m_reading.findings) {
            Severity severity = DiscReport::Error;
            switch (finding.kind) {
            case SheetFinding::LowerCase:
            case SheetFinding::Unreadable:
            case SheetFinding::Misplaced:
                severity = finding.layout ? DiscReport::Error : DiscReport::Warning;
                break;
            case SheetFinding::UnquotedName:
            case SheetFinding::UnknownCommand:
            case SheetFinding::BadCatalog:
            case SheetFinding::BadIsrc:
            case SheetFinding::TooLong:
            case SheetFinding::Repeated:
                break;
            }
            // Findings come without a closing period and with the line they were found on; trackAt
            // credits them to the track in force there.
            add(severity, trackAt(finding.line), finding.line, finding.text + QLatin1Char('.'));
        }
        // Wide means UTF-16 or UTF-32, which every named consumer misreads whether or not a
        // byte-order mark is present.
        const bool wide = m_reading.encoding != SheetEncoding::Utf8 &&
                          m_reading.encoding != SheetEncoding::Legacy;
        if (wide && !m_reading.byteOrderMark) {
            add(DiscReport::Error, 0, 1,
                QStringLiteral("the sheet is UTF-16 %1 text without a byte-order mark: cdrdao, "
                               "chdman and libcue read sheets of 8-bit text only, and find no "
                               "command in it.")
                    .arg(m_reading.encoding == SheetEncoding::Utf16BE ? QStringLiteral("BE")
                                                                      : QStringLiteral("LE")));
        } else if (wide) {
            add(DiscReport::Error, 0, 1,
                QStringLiteral("the sheet is %1 text: cdrdao, chdman and libcue read sheets of "
                               "8-bit text only, and find no command in it.")
                    .arg(encodingName(m_reading)));
        } else if (m_reading.byteOrderMark) {
            const int line = std::max(m_reading.firstCommandLine, 1);
            add(opensWithLayout() ? DiscReport::Error : DiscReport::Warning, trackAt(line), line,
                QStringLiteral("the sheet opens with a byte-order mark: chdman does not read the "
                               "line behind it."));
        }
        if (m_reading.loneCr) {
            add(DiscReport::Error, 0, 1,
                QStringLiteral("lines end with a carriage return alone (CR): chdman and libcue "
                               "end a line at LF only, and read the sheet as one long line."));
        }
        // Applies to 8-bit text that does not match the host encoding. It becomes an Error when a
        // FILE name has non-ASCII letters, since those names would not be found on disk.
        if (!wide && !m_reading.inHostEncoding) {
            bool names = false;
            for (const SheetFile& file : m_sheet.files)
                names = names || hasNonAscii(file.name);
            const int line = std::max(m_reading.firstNonAsciiLine, 1);
            add(names ? DiscReport::Error : DiscReport::Warning, trackAt(line), line,
                QStringLiteral("the sheet is %1 text, not %2 as this system's file names are: "
                               "programs here read its letters beyond ASCII as others%3.")
                    .arg(encodingName(m_reading), hostEncodingName(),
                         names ? QStringLiteral(", and find no file by its names") : QString()));
        }
    }

    // Appends one report row for each track of the file, except when the file has no tracks or its
    // path leaves the sheet's folder; both of those return after one problem.
    void checkFile(const SheetFile& file)
    {
        const int firstTrack = file.tracks.isEmpty() ? 0 : file.tracks.constFirst().number;
        if (file.tracks.isEmpty()) {
            add(DiscReport::Error, 0, file.line,
                QStringLiteral("%1 holds no TRACK: burning programs refuse a FILE without one.")
                    .arg(file.name));
            return;
        }
        QString path = sheetFilePath(m_folder, file.name, m_host);
        if (!inSheetFolder(m_folder, path)) {
            add(DiscReport::Error, firstTrack, file.line, outsideSheetFolder(file.name));
            return;
        }
        // When the length cannot be read, the message depends on why. An existing file is
        // unreadable. An absolute name is simply missing. A relative name is looked up by letter
        // case, and a single case-only match is then checked in its place, so the rest of the
        // report describes that file.
        Result<qint64> length = m_host.fileLength(path);
        if (!length) {
            if (m_host.exists(path)) {
                add(DiscReport::Error, firstTrack, file.line,
                    QStringLiteral("%1 cannot be read.").arg(file.name));
            } else if (QDir::isAbsolutePath(QDir::fromNativeSeparators(file.name))) {
                add(DiscReport::Error, firstTrack, file.line,
                    QStringLiteral("%1 does not exist.").arg(file.name));
            } else {
                const QString match = caseOnlyMatch(m_folder, file.name, m_host);
                add(DiscReport::Error, firstTrack, file.line,
                    match.isEmpty()
                        ? QStringLiteral("%1 is not in the sheet's folder.").arg(file.name)
                        : QStringLiteral("%1 is not in the sheet's folder, but %2 is: the names "
                                         "differ only in letter case, which Windows ignores but "
                                         "Linux and Android do not.")
                              .arg(file.name, match));
                if (!match.isEmpty()) {
                    path = joinPath(m_folder, match);
                    length = m_host.fileLength(path);
                }
            }
        }
        // Stays -1 when neither the name nor a case match gave a length; sniffing, sizing and mode
        // checks are then skipped, and only index order is checked.
        const qint64 bytes = length ? *length : -1; // -1: unknown
        const SheetContent content =
            bytes >= 0 ? sniffContent(path, m_host) : SheetContent::Unknown;
        // An empty file is reported, but checking goes on: its bytes still place the tracks,
        // giving the last track 0 sectors.
        if (bytes == 0) {
            add(DiscReport::Error, firstTrack, file.line,
                QStringLiteral("%1 is empty (0 bytes): its tracks hold nothing. Copy it again "
                               "from where it came from.")
                    .arg(file.name));
        }

        // The file's length in sectors, where it is known.
        std::optional<qint64> fileSectors;
        const QString& type = file.type;
        const bool binary = isBinaryType(type);
        bool typeFits = true;
        // An unknown type stops the content check, and typeFits=false then sizes the file from its
        // bytes with no whole-sector or mode checks.
        if (!type.isEmpty() && !isKnownFileType(type)) {
            typeFits = false;
            add(DiscReport::Error, firstTrack, file.line,
                QStringLiteral("the file type %1 of %2 is not one burning programs know "
                               "(BINARY, WAVE, MP3…).")
                    .arg(type, file.name));
        } else if (bytes > 0 && !type.isEmpty()) {
            typeFits = checkType(file, content, firstTrack);
        }

        QList<Placement> places = placements(file);
        // Byte-counted sizing applies to BINARY or MOTOROLA files, to files whose content
        // contradicts their type and to files with no type; a fitting audio type is decoded
        // instead.
        if (bytes >= 0 && (binary || !typeFits || type.isEmpty())) {
            // Sectors as they lie in the bytes, the last track's size for what follows it.
            const Placement& last = places.constLast();
            // Example: the last track's first index is sector 1000 at offset 2,352,000, and the
            // file has 2,375,620 bytes. Then rest is 23,620, which is 11 sectors rounded up, so
            // fileSectors is 1011, and the 100 bytes left over are reported.
            const qint64 rest = std::max<qint64>(bytes - last.offset, 0);
            fileSectors = last.first + roundedUp(rest, last.size);
            if (rest % last.size != 0 && bytes > 0 && typeFits) {
                add(DiscReport::Error, firstTrack, file.line,
                    notWholeSectorsText(file.name, bytes, last.size, rest % last.size));
            }
            // Mode checks need the byte offsets placements() derived, so they run only for a
            // byte-counted type that fits its content.
            if (binary && typeFits)
                checkModes(file, places, path, bytes, content);
        } else if (bytes > 0 && typeFits) {
            fileSectors = checkAudio(file, path, firstTrack);
        }
        checkIndexes(file, fileSectors);

        for (int k = 0; k < file.tracks.size(); ++k) {
            const SheetTrack& track = file.tracks[k];
            const Placement& place = places[k];
            DiscReport::Track row{track.number, file.name, type, track.mode, {}};
            // A track ends where the next track's first index begins; the last one ends at the
            // file's end, and sectors stay unset when that is unknown.
            std::optional<qint64> end = k + 1 < file.tracks.size()
                                            ? std::optional<qint64>(places[k + 1].first)
                                            : fileSectors;
            if (end)
                row.sectors = std::max<qint64>(*end - place.start, 0);
            // Sectors are counted from INDEX 01, so an INDEX 00 stretch joins PREGAP in the
            // pregap: INDEX 00 at 100 and INDEX 01 at 250 add 150 sectors.
            row.pregap = track.pregap + std::max<qint64>(place.start - place.first, 0);
            row.postgap = track.postgap;
            if (row.sectors) {
                DiscReport scratch;
                // The shortest-track check writes into a scratch report so that its wording can be
                // re-added with this track's line.
                checkShortest(scratch, row, *row.sectors < DiscReport::ShortestTrackSectors);
                addFrom(scratch, track.line);
            }
            m_report.tracks.append(row);
        }
    }

    // Offsets build track by track, each advanced by the previous track's own sector size, since
    // one BINARY file may mix sizes. Example: a MODE1/2048 track at 0 followed by a track at
    // sector 100 puts the second at byte 204,800. Only the first track's offset assumes its own
    // size from byte 0.
    QList<Placement> placements(const SheetFile& file) const
    {
        QList<Placement> places;
        for (const SheetTrack& track : file.tracks) {
            Placement place;
            place.size = track.sectorSize > 0 ? track.sectorSize : RawSector;
            // A track without indexes stays at sector 0; checkIndexes reports its missing INDEX
            // 01.
            if (!track.indexes.isEmpty())
                place.first = place.start = track.indexes.constFirst().position;
            for (const SheetIndex& index : track.indexes) {
                if (index.number == 1)
                    place.start = index.position;
            }
            if (places.isEmpty()) {
                place.offset = place.first * place.size;
            } else {
                const Placement& before = places.constLast();
                place.offset =
                    before.offset + std::max<qint64>(place.first - before.first, 0) * before.size;
            }
            places.append(place);
        }
        return places;
    }

    // False when the content contradicts the type.
    bool checkType(const SheetFile& file, SheetContent content, int firstTrack)
    {
        const QString& type = file.type;
        if (isBinaryType(type)) {
            if (!isAudioContainer(content))
                return true;
            const QString why =
                content == SheetContent::Wav || content == SheetContent::Aiff
                    ? QStringLiteral("a burning program would play its header as a click and "
                                     "shift every sample after it")
                    : QStringLiteral("a burning program would burn its compressed bytes as noise");
            add(DiscReport::Error, firstTrack, file.line,
                QStringLiteral("%1 holds %2, yet the sheet lists it as %3: %4. Its type must be "
                               "%5.")
                    .arg(file.name, contentText(content), type, why, fileTypeFor(content)));
            return false;
        }
        if (fileTypeFor(content) == type)
            return true;
        add(DiscReport::Error, firstTrack, file.line,
            QStringLiteral("%1 holds %2, yet the sheet lists it as %3: burning programs will not "
                           "read it.")
                .arg(file.name, contentText(content), type));
        return false;
    }

    // The sectors of an audio file listed as such, and what its format shows.
    std::optional<qint64> checkAudio(const SheetFile& file, const QString& path, int firstTrack)
    {
        const AudioFileInfo info = m_host.audioFileInfo(path);
        DiscReport scratch;
        DiscReport::Track track{firstTrack, file.name, file.type, {}, {}};
        if (info.container == AudioFileInfo::Unreadable ||
            info.container == AudioFileInfo::NotAudio || info.sampleRate <= 0) {
            add(DiscReport::Error, firstTrack, file.line,
                QStringLiteral("%1 does not decode as audio (%2).")
                    .arg(file.name, reasonText(info.reason)));
            return std::nullopt;
        }
        const bool mp3 = file.type == QLatin1String("MP3");
        if (file.type == QLatin1String("WAVE") || mp3)
            checkFormat(scratch, track, info, mp3);
        if (file.type == QLatin1String("WAVE"))
            checkWavHeader(scratch, track, info);
        // Converts the file's frames to CD-rate frames, rounding up: 96,000 frames at 48 kHz give
        // 88,200, and 1,000 at 22,050 Hz give 2,000.
        const qint64 cdFrames = roundedUp(info.frames * CdAudio::Rate, info.sampleRate);
        const qint64 leftOver = cdFrames % FramesPerSector;
        // The partial-sector warning applies only to non-MP3 files already at the CD rate.
        if (info.sampleRate == CdAudio::Rate && leftOver != 0 && !mp3)
            scratch.addProblem(DiscReport::Warning, firstTrack,
                               partialSectorText(file.name, leftOver));
        if (mp3) {
            checkMp3Stream(scratch, track, info);
            scratch.addProblem(DiscReport::Information, firstTrack, mp3NoteText(file.name));
        }
        if (!mp3 && file.type != QLatin1String("WAVE")) {
            scratch.addProblem(DiscReport::Warning, firstTrack,
                               QStringLiteral("%1 is listed as %2: cdrdao and chdman do not read "
                                              "%2 from a cue sheet. Prepare Disc converts it to "
                                              "a 44.1 kHz 16-bit stereo WAV.")
                                   .arg(file.name, file.type));
        }
        addFrom(scratch, file.line);
        // The file's length in sectors, with a partial last sector counted whole: with 588 frames
        // to a sector, 1,000 frames take 2.
        return roundedUp(cdFrames, FramesPerSector);
    }

    // Each track's mode against the sectors at its INDEX 01.
    void checkModes(const SheetFile& file, const QList<Placement>& places, const QString& path,
                    qint64 bytes, SheetContent content)
    {
        const QByteArray sync = cdSyncPattern();
        for (int k = 0; k < file.tracks.size(); ++k) {
            const SheetTrack& track = file.tracks[k];
            const Placement& place = places[k];
            // Byte position of INDEX 01: the track's first-index offset plus the INDEX 00 stretch
            // at this track's size. Offset 204,800 with first 100, start 102 and size 2,048 gives
            // 208,896.
            const qint64 at = place.offset + (place.start - place.first) * place.size;
            // Positions outside the file are skipped here, since the index checks report them. A
            // sectorSize of 0 gives no size to test against.
            if (at < 0 || at >= bytes || track.sectorSize == 0)
                continue;
            const QByteArray head = m_host.readFileAt(path, at, 16);
            // A short read counts as not raw.
            const bool raw = head.size() == 16 && head.startsWith(sync);
            const QString number = trackNumber(track.number);
            if (track.isAudio()) {
                if (raw) {
                    add(DiscReport::Error, track.number, track.line,
                        QStringLiteral("track %1 is AUDIO, yet its first sector in %2 is a data "
                                       "sector (it opens with the sync pattern): it would be "
                                       "burned as noise.")
                            .arg(number, file.name));
                }
                continue;
            }
            // A 2,352-byte data track must open with the sync. For the first track of a file that
            // sniffed as ISO, the message names MODE1/2048 instead.
            if (track.sectorSize == RawSector) {
                if (!raw) {
                    add(DiscReport::Error, track.number, track.line,
                        k == 0 && content == SheetContent::Iso
                            ? QStringLiteral("%1 holds 2,048-byte sectors (an ISO image), yet "
                                             "track %2 is %3, which reads it as 2,352-byte ones: "
                                             "its mode must be MODE1/2048.")
                                  .arg(file.name, number, track.mode)
                            : QStringLiteral("track %1 is %2, yet its first sector in %3 does "
                                             "not open with the sync pattern that starts every "
                                             "raw sector: it is not a data track of that mode.")
                                  .arg(number, track.mode, file.name));
                    continue;
                }
                const int expected = modeByte(track.mode);
                const int found = static_cast<quint8>(head[15]);
                // The byte is compared only when the sheet's mode names 1 or 2 and the byte itself
                // is 1 or 2, so other values in the header go unreported.
                if (expected != 0 && (found == 1 || found == 2) && found != expected) {
                    add(DiscReport::Error, track.number, track.line,
                        QStringLiteral("track %1 is %2, yet its sectors in %3 are mode %4 "
                                       "sectors.")
                            .arg(number, track.mode, file.name)
                            .arg(found));
                }
            } else if (raw) {
                add(DiscReport::Error, track.number, track.line,
                    QStringLiteral("track %1 is %2, yet %3 holds raw 2,352-byte sectors there: "
                                   "its mode must be MODE%4/2352.")
                        .arg(number, track.mode, file.name)
                        .arg(static_cast<quint8>(head[15]) == 2 ? 2 : 1));
            }
        }
    }

    // Positions must ascend across the whole file, track after track, while index numbers must
    // ascend only within one track.
    void checkIndexes(const SheetFile& file, std::optional<qint64> fileSectors)
    {
        qint64 previous = -1;
        for (const SheetTrack& track : file.tracks) {
            const QString number = trackNumber(track.number);
            bool hasStart = false;
            int previousNumber = -1;
            for (const SheetIndex& index : track.indexes) {
                const QString name = QStringLiteral("INDEX %1").arg(trackNumber(index.number));
                hasStart = hasStart || index.number == 1;
                if (index.number <= previousNumber) {
                    add(DiscReport::Error, track.number, index.line,
                        QStringLiteral("%1 of track %2 comes after INDEX %3: index numbers "
                                       "must ascend within a track.")
                            .arg(name, number, trackNumber(previousNumber)));
                }
                previousNumber = index.number;
                // Equal positions pass, so INDEX 00 and INDEX 01 may share a sector. An index at
                // or past fileSectors lies beyond the file's last sector.
                if (index.position < previous) {
                    add(DiscReport::Error, track.number, index.line,
                        QStringLiteral("%1 of track %2 is at %3, before the index above it "
                                       "(%4): the indexes of a file must ascend.")
                            .arg(name, number, DiscReport::sectorTime(index.position),
                                 DiscReport::sectorTime(previous)));
                } else if (fileSectors && index.position >= *fileSectors) {
                    add(DiscReport::Error, track.number, index.line,
                        QStringLiteral("%1 of track %2 is at %3, past the end of %4, which "
                                       "lasts %5.")
                            .arg(name, number, DiscReport::sectorTime(index.position), file.name,
                                 lengthText(*fileSectors)));
                }
                // Keeps the highest position seen, so after a backward index every later index
                // below that highest one is flagged too.
                previous = std::max(previous, index.position);
            }
            if (!hasStart) {
                add(DiscReport::Error, track.number, track.line,
                    QStringLiteral("track %1 has no INDEX 01, where a track starts: burning "
                                   "programs refuse the sheet.")
                        .arg(number));
            }
        }
    }

    const SheetReading& m_reading;
    const DiscSheet& m_sheet;
    const HostServices& m_host;
    QString m_folder;
    DiscReport m_report;
    QList<std::pair<int, int>> m_trackLines; // line, track number
    int m_trackCount = 0;
};

} // namespace

namespace {

// Raw sound may open with a frame header by chance (a sample of -1 is FF FF),
// never with a run of frames one after another.
bool opensWithFrames(const QString& path, const HostServices& host)
{
    // Mp3Length walks frames over the first 16 KiB only. The reader copies what lies inside that
    // buffer and returns 0 for any offset past its end, which ends the walk there.
    const QByteArray start = host.readFileStart(path, 16 * 1024);
    const Mp3Length mp3 = Mp3Length::measure(
        start.size(), [&start](std::int64_t offset, char* to, std::int64_t count) -> std::int64_t {
            const qint64 got = std::max<qint64>(0, std::min<qint64>(count, start.size() - offset));
            if (got > 0)
                std::memcpy(to, start.constData() + offset, static_cast<std::size_t>(got));
            return got;
        });
    // Three frames found in a row are taken as MP3; raw audio that opens with one header by chance
    // rarely chains further.
    return mp3.verdict != Mp3Length::NotLayerThree && mp3.walkedFrames >= 3;
}

} // namespace

// Tests run in order: container magics first, then the frame-header test, the raw-sector sync and
// last the ISO mark.
SheetContent sniffContent(const QString& path, const HostServices& host)
{
    const QByteArray head = host.readFileStart(path, 16);
    // Bytes past a short read count as 0, so a file under 3 bytes never passes the frame-header
    // test.
    const auto at = [&](int i) { return i < head.size() ? static_cast<quint8>(head[i]) : 0; };
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
        return SheetContent::Wav;
    if (head.startsWith("FORM") && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC"))
        return SheetContent::Aiff;
    if (head.startsWith("fLaC"))
        return SheetContent::Flac;
    if (head.startsWith("OggS"))
        return SheetContent::Ogg;
    if (head.startsWith("ID3"))
        return SheetContent::Mp3;
    // A frame header: sync, a layer, a bit rate that is not the forbidden one.
    if (at(0) == 0xff && (at(1) & 0xe0) == 0xe0 && (at(1) & 0x06) != 0 && (at(2) >> 4) != 0x0f &&
        (at(2) & 0x0c) != 0x0c && opensWithFrames(path, host))
        return SheetContent::Mp3;
    if (head.startsWith(cdSyncPattern()))
        return SheetContent::RawSectors;
    // An ISO 9660 volume descriptor at sector 16 carries "CD001" from its second byte, hence the
    // +1.
    if (host.readFileAt(path, 16 * 2048 + 1, 5) == "CD001")
        return SheetContent::Iso;
    return SheetContent::Unknown;
}

QString fileTypeFor(SheetContent content)
{
    switch (content) {
    case SheetContent::Wav:
        return QStringLiteral("WAVE");
    case SheetContent::Aiff:
        return QStringLiteral("AIFF");
    case SheetContent::Mp3:
        return QStringLiteral("MP3");
    case SheetContent::Flac:
        return QStringLiteral("FLAC");
    case SheetContent::Ogg:
        return QStringLiteral("OGG");
    case SheetContent::RawSectors:
    case SheetContent::Iso:
        return QStringLiteral("BINARY");
    case SheetContent::Unknown:
        break;
    }
    return {};
}

// The exact name is skipped. A second case-only candidate returns empty at once, since a
// Windows-style lookup could pick either.
QString caseOnlyMatch(const QString& folder, const QString& name, const HostServices& host)
{
    QString found;
    for (const QString& file : host.listFolderContents(folder).files) {
        if (file != name && file.compare(name, Qt::CaseInsensitive) == 0) {
            if (!found.isEmpty())
                return {};
            found = file;
        }
    }
    return found;
}

Result<DiscReport> checkSheetReading(const SheetReading& reading, const QString& sheetPath,
                                     const HostServices& host, const ProgressCallback& progress)
{
    return SheetChecker(reading, sheetPath, host).run(progress);
}

// A sheet whose length cannot be read fails with the host's reason; a readable empty sheet is
// still checked, and it reports that no file is listed.
Result<DiscReport> checkSheet(const QString& sheetPath, const HostServices& host,
                              const ProgressCallback& progress)
{
    const Result<qint64> length = host.fileLength(sheetPath);
    if (!length)
        return Failure{length.reason()};
    // Past the limit by a little, so that the reader sees there is more.
    const QByteArray bytes = host.readFileStart(sheetPath, SheetLimits::MaxBytes + 8);
    // Nothing read from a sheet whose length is above 0 means the read failed; this is the only
    // other failure before the check proper.
    if (bytes.isEmpty() && *length > 0)
        return Failure{QStringLiteral("%1 cannot be read").arg(sheetPath)};
    return checkSheetReading(readSheet(bytes), sheetPath, host, progress);
}
