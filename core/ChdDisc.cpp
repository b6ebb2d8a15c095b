/*
 * Turns a CHD disc image into a CUE sheet and a BIN by running chdman twice: `info`, to learn what
 * the image holds and refuse anything but a CD, then `extractcd` into a staging folder while
 * watching the BIN grow to report progress and catch a stall. chdman's sheet is then checked
 * against the BIN's size by cutOf before either file is kept. The second path takes such a
 * one-file sheet and BIN and lays them out as a dump: one BIN per track copied out of the shared
 * BIN, or the one BIN renamed, plus a new sheet. cutOf's check is shared by both paths. Written
 * removes half-made outputs on every early return until it is released on success.
 */
#include "core/ChdDisc.h"

#include "core/PreparationParts.h"
#include "core/SheetFiles.h"
#include "core/SheetReader.h"
#include "core/SheetWriter.h"
#include "host/files/FileRangeCopy.h"
#include "host/process/ProgramRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// chdman's info is a page; anything far beyond is not chdman's.
constexpr qsizetype MaxOutputRead = 256 * 1024;
// Caps the tags kept from `info` output, so a long listing cannot grow info.tags without end.
constexpr int MaxTags = 256;
// Characters of chdman's reason kept before it is cut short with an ellipsis.
constexpr qsizetype MaxReasonLength = 300;

QString joined(const QString& folder, const QString& name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

QList<QByteArray> outputLines(const QByteArray& output)
{
    // Keeps the tail of the output, where chdman's last lines, and so its error, are found.
    QByteArray text = output.right(MaxOutputRead);
    // Progress is redrawn with CR.
    text.replace('\r', '\n');
    return text.split('\n');
}

// "2,212,992" or "2,212,992 bytes"; -1 when not a count.
qint64 count(QByteArray value)
{
    // Worked example: " 2,212,992 bytes" is trimmed, cut at the blank to "2,212,992", then loses
    // its commas to give 2212992. More than 15 digits is refused, which keeps any value well
    // inside qint64. A sign or any other character fails the conversion, or is caught by the
    // non-negative test, and gives -1.
    value = value.trimmed();
    const qsizetype blank = value.indexOf(' ');
    if (blank >= 0)
        value.truncate(blank);
    value.replace(',', QByteArray());
    if (value.isEmpty() || value.size() > 15)
        return -1;
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok && number >= 0 ? number : -1;
}

// Matches must include a tag's trailing blank, as in "KEY " and "DVD ", because the tag is always
// four characters.
ChdInfo::Kind tagKind(const QByteArray& tag)
{
    if (tag == "CHGD" || tag == "CHGT")
        return ChdInfo::GdRom;
    if (tag == "CHT2" || tag == "CHTR" || tag == "CHCD")
        return ChdInfo::Cd;
    if (tag == "GDDD" || tag == "IDNT" || tag == "KEY " || tag == "CIS ")
        return ChdInfo::HardDisk;
    if (tag == "DVD ")
        return ChdInfo::Dvd;
    return ChdInfo::Other;
}

// On a match, `value` is the untrimmed rest of the line; callers trim it themselves.
bool after(const QByteArray& line, const char* key, QByteArray& value)
{
    if (!line.startsWith(key))
        return false;
    value = line.mid(static_cast<qsizetype>(qstrlen(key)));
    return true;
}

// A Refused failure: the content was read but cannot be used, as opposed to a missing program or
// file.
Failure refused(const QString& why)
{
    return Failure{why, Failure::Refused};
}

// What a CHD holds none of: its track metadata has no room for them.
QStringList cannotKeep(const DiscSheet& sheet)
{
    // The first three losses are listed for every sheet; ISRC and FLAGS are added only when some
    // track is audio.
    bool audio = false;
    for (const SheetFile& file : sheet.files) {
        for (const SheetTrack& track : file.tracks)
            audio = audio || track.isAudio();
    }
    QStringList lost{QStringLiteral("CD-TEXT (the disc's and the tracks' titles and performers)"),
                     QStringLiteral("the disc's catalog number (CATALOG)"),
                     QStringLiteral("indexes after INDEX 01 (INDEX 02 and on)")};
    if (audio) {
        lost.append(QStringLiteral("the audio tracks' recording codes (ISRC)"));
        lost.append(QStringLiteral("the audio tracks' flags (FLAGS DCP, PRE, 4CH)"));
    }
    return lost;
}

// Both lists are indexed like the file's tracks.
struct Cut
{
    QList<TrackStretch> stretches;
    QList<qint64> firstSectors; // where each track's stretch starts, in its file's sectors
};

// Whether `sheet` is one FILE whose tracks fit a BIN of `binBytes`: the sheet
// chdman wrote of a CHD from the net is believed only this far.
Result<Cut> cutOf(const DiscSheet& sheet, qint64 binBytes)
{
    if (sheet.files.size() != 1)
        return refused(QStringLiteral("the sheet lists %1 files, not one").arg(sheet.files.size()));
    const SheetFile& file = sheet.files.constFirst();
    if (file.tracks.isEmpty() || file.tracks.size() > 99)
        return refused(QStringLiteral("the sheet lists %1 tracks").arg(file.tracks.size()));
    Result<QList<TrackStretch>> stretches = trackStretches(file, binBytes);
    if (!stretches)
        return refused(stretches.reason());
    Cut cut;
    cut.stretches = std::move(*stretches);
    int number = 0;
    for (int k = 0; k < file.tracks.size(); ++k) {
        const SheetTrack& track = file.tracks[k];
        const TrackStretch& stretch = cut.stretches[k];
        // `number` starts at 0, so track numbers must run strictly upward within 1 to 99; a gap is
        // allowed but a repeat is not.
        if (track.number <= number || track.number > 99)
            return refused(QStringLiteral("track %1 is out of order").arg(track.number));
        number = track.number;
        // Track 0's stretch starts at the file's first byte, so its first sector is 0. Any other
        // track starts at its first index. For example, INDEX 00 at 15000 and INDEX 01 at 15150
        // give a first sector of 15000.
        const qint64 first =
            k == 0 || track.indexes.isEmpty() ? 0 : track.indexes.constFirst().position;
        cut.firstSectors.append(first);
        bool start = false;
        qint64 previous = -1;
        for (const SheetIndex& index : track.indexes) {
            // Indexes may not go backward, nor fall before the track's own first sector.
            if (index.position < previous || index.position < first)
                return refused(QStringLiteral("track %1's indexes are out of order").arg(number));
            previous = index.position;
            start = start || index.number == 1;
        }
        if (!start)
            return refused(QStringLiteral("track %1 has no INDEX 01").arg(number));
        // Every index inside the track's own bytes, and whole sectors.
        const qint64 sectors = stretch.bytes / track.sectorSize;
        // For example, a stretch of 300 × 2352 bytes in a 2352-byte mode holds 300 sectors, so the
        // last index may lie at most 299 sectors past `first`. A stretch with a partial sector is
        // refused.
        if (stretch.bytes % track.sectorSize != 0 || previous - first >= sectors) {
            return refused(QStringLiteral("track %1 does not fit the BIN of %2 bytes")
                               .arg(number)
                               .arg(binBytes));
        }
    }
    return cut;
}

// Removes the files on its list unless released.
class Written
{
public:
    // Each listed path is removed whether or not it was ever made. release() empties the list, so
    // the files stay.
    ~Written()
    {
        for (const QString& path : m_paths)
            QFile::remove(path);
    }
    void add(const QString& path) { m_paths.append(path); }
    void release() { m_paths.clear(); }

private:
    QStringList m_paths;
};

Result<void> writeNew(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // NewOnly makes an existing file a failure of kind Exists instead of overwriting it. A short
    // write or a failed flush removes the partial file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return Failure{QStringLiteral("cannot make %1: %2").arg(path, file.errorString()),
                       file.exists() ? Failure::Exists : Failure::Other};
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString why = file.errorString();
        file.close();
        file.remove();
        return Failure{QStringLiteral("cannot write %1: %2").arg(path, why)};
    }
    return {};
}

} // namespace

ChdInfo parseChdInfo(const QByteArray& output)
{
    ChdInfo info;
    // Captures exactly the four characters between the quotes, blanks included.
    static const QRegularExpression tagPattern(QStringLiteral("^Metadata:\\s+Tag='(.{4})'"));
    static const QRegularExpression hex40(QStringLiteral("^[0-9a-fA-F]{40}$"));
    bool cd = false;
    bool gd = false;
    ChdInfo::Kind other = ChdInfo::Unknown;
    for (const QByteArray& raw : outputLines(output)) {
        const QByteArray line = raw.trimmed();
        QByteArray value;
        if (after(line, "SHA1:", value)) {
            const QString sha1 = QString::fromLatin1(value.trimmed());
            // A SHA1 is kept only when it is 40 hex digits, and it is lower-cased. Counts that are
            // not counts become 0 rather than -1.
            if (hex40.match(sha1).hasMatch())
                info.sha1 = sha1.toLower();
        } else if (after(line, "Total Units:", value)) {
            info.units = std::max<qint64>(0, count(value));
        } else if (after(line, "Unit Size:", value)) {
            info.unitBytes = std::max<qint64>(0, count(value));
        } else if (line.startsWith("Metadata:") && info.tags.size() < MaxTags) {
            const QRegularExpressionMatch match = tagPattern.match(QString::fromLatin1(line));
            if (!match.hasMatch())
                continue;
            const QString tag = match.captured(1);
            info.tags.append(tag);
            const ChdInfo::Kind kind = tagKind(tag.toLatin1());
            cd = cd || kind == ChdInfo::Cd;
            gd = gd || kind == ChdInfo::GdRom;
            // Only the first non-CD, non-GD kind is remembered; later tags do not replace it.
            if (kind != ChdInfo::Cd && kind != ChdInfo::GdRom && other == ChdInfo::Unknown)
                other = kind;
        }
    }
    // A GD-ROM's tracks say so whatever else is there.
    info.kind = gd ? ChdInfo::GdRom : cd ? ChdInfo::Cd : other;
    return info;
}

// The reason is the last line that is not blank and not chdman's banner, usage, progress or
// summary text.
QString chdmanReason(const QByteArray& output)
{
    QString reason;
    for (const QByteArray& raw : outputLines(output)) {
        QByteArray line = raw.trimmed();
        // "Extracting, 0.0% complete... Error opening …" when its progress and
        // its error meet on one line.
        if (line.contains("% complete")) {
            const qsizetype dots = line.lastIndexOf("...");
            // A progress line with no "..." left to split on is dropped entirely.
            line = dots < 0 ? QByteArray() : line.mid(dots + 3).trimmed();
        }
        if (line.isEmpty() || line.startsWith("chdman - MAME") ||
            line.startsWith("Fatal error occurred") || line.startsWith("Input ") ||
            line.startsWith("Output ") || line.startsWith("Extraction complete") ||
            line.startsWith("Usage:"))
            continue;
        reason = QString::fromLocal8Bit(line);
    }
    // Printed where the user reads it: no control character, no escape.
    QString shown;
    for (const QChar c : reason) {
        const char16_t code = c.unicode();
        // C0 and C1 control characters are escaped, so ESC (0x1b) appears as the four characters
        // \x1b.
        if (code < 0x20 || (code >= 0x7f && code < 0xa0))
            shown += QString::asprintf("\\x%02x", static_cast<unsigned>(code));
        else
            shown += c;
    }
    if (shown.size() > MaxReasonLength) {
        qsizetype keep = MaxReasonLength;
        // Steps back one character rather than split a surrogate pair at the cut.
        if (shown[keep - 1].isHighSurrogate())
            --keep;
        shown = shown.left(keep) + QStringLiteral("…");
    }
    return shown;
}

Result<ExtractedChd> extractChd(const QString& chd, const QString& stagingFolder,
                                const ProgressCallback& progress, const ChdExtractOptions& options)
{
    const QString chdman = findProgram(QStringLiteral("chdman"));
    if (chdman.isEmpty()) {
        return Failure{QStringLiteral("chdman was not found on the PATH; install MAME's tools "
                                      "(the mame-tools package on Debian and Ubuntu)"),
                       Failure::Missing};
    }
    const QFileInfo chdFile(chd);
    if (!chdFile.isFile())
        return Failure{QStringLiteral("%1 is not there").arg(chd), Failure::NotFound};
    const QString name = chdFile.fileName();
    const QString absolute = QDir::toNativeSeparators(chdFile.absoluteFilePath());

    bool stopped = false;
    // Reports a single step at `fraction`. A false return from the user's callback is passed back
    // to runProgram to stop the run.
    const auto keepGoing = [&](double fraction) {
        stopped = !goOn(progress, {1, 1, {}, fraction});
        return !stopped;
    };

    // The `info` run reports progress 0 but can still be stopped by the user.
    const Result<ProgramRun> shown =
        runProgram(chdman, {QStringLiteral("info"), QStringLiteral("-i"), absolute}, stagingFolder,
                   [&] { return keepGoing(0); });
    if (!shown)
        return Failure{QStringLiteral("chdman could not start (%1)").arg(shown.reason()),
                       Failure::Missing};
    if (shown->cancelled)
        return Failure{QStringLiteral("stopped"), Failure::Cancelled};
    if (shown->exitCode != 0) {
        return refused(
            QStringLiteral("chdman cannot read %1: %2").arg(name, chdmanReason(shown->output)));
    }
    const ChdInfo info = parseChdInfo(shown->output);
    // Only a plain CD passes. Every other kind returns here with a reason that names it.
    switch (info.kind) {
    case ChdInfo::Cd:
        break;
    case ChdInfo::GdRom:
        return refused(QStringLiteral("%1 holds a GD-ROM disc (a Dreamcast's), which no CD can "
                                      "hold")
                           .arg(name));
    case ChdInfo::HardDisk:
        return refused(QStringLiteral("%1 holds a hard disk, not a CD").arg(name));
    case ChdInfo::Dvd:
        return refused(QStringLiteral("%1 holds a DVD, not a CD").arg(name));
    case ChdInfo::Other:
    case ChdInfo::Unknown:
        return refused(QStringLiteral("%1 holds no CD that chdman names").arg(name));
    }
    // A CD addresses no more; a CHD claiming more would only fill the drive.
    if (info.units > preparation::AddressableSectors) {
        return refused(
            QStringLiteral("%1 claims %2 sectors, more than a CD holds").arg(name).arg(info.units));
    }

    // For example, "Game.v1.chd" gives "Game.v1". A file named ".chd" has an empty stem and falls
    // back to "disc".
    QString stem = chdFile.completeBaseName();
    if (stem.isEmpty())
        stem = QStringLiteral("disc");
    const QString sheetPath = joined(stagingFolder, stem + QStringLiteral(".cue"));
    const QString binPath = joined(stagingFolder, stem + QStringLiteral(".bin"));
    // Refused before Written lists the paths: otherwise a failure would make its destructor delete
    // files the user already had.
    if (QFileInfo::exists(sheetPath) || QFileInfo::exists(binPath)) {
        return Failure{QStringLiteral("%1 already holds %2.cue or %2.bin").arg(stagingFolder, stem),
                       Failure::Exists};
    }
    Written written;
    written.add(sheetPath);
    written.add(binPath);

    // At least 1, so the progress ratio never has a zero denominator when chdman reports 0 units.
    const qint64 expected = std::max<qint64>(1, info.units * preparation::RawSectorBytes);
    qint64 grown = -1;
    bool stalled = false;
    QDeadlineTimer stall(options.stallMilliseconds);
    const Result<ProgramRun> run =
        runProgram(chdman,
                   {QStringLiteral("extractcd"), QStringLiteral("-i"), absolute,
                    QStringLiteral("-o"), sheetPath, QStringLiteral("-ob"), binPath},
                   stagingFolder, [&] {
                       // The timer restarts each time the BIN's size changes. If the size stays
                       // the same until the timer expires, the callback ends the run.
                       const qint64 size = QFileInfo(binPath).size();
                       if (size != grown) {
                           grown = size;
                           stall.setRemainingTime(options.stallMilliseconds);
                       } else if (stall.hasExpired()) {
                           stalled = true;
                           return false;
                       }
                       return keepGoing(preparation::ratio(size, expected));
                   });
    if (!run)
        return Failure{QStringLiteral("chdman could not start (%1)").arg(run.reason()),
                       Failure::Missing};
    // Both a stall and a user's stop end the run through the callback returning false. The stall
    // is tested first so that it is reported as a damaged CHD.
    if (stalled) {
        return refused(QStringLiteral("chdman stopped making progress on %1 (%2 s without "
                                      "writing): it is damaged")
                           .arg(name)
                           .arg(options.stallMilliseconds / 1000.0));
    }
    if (run->cancelled)
        return Failure{QStringLiteral("stopped"), Failure::Cancelled};
    if (run->exitCode != 0) {
        const QString why = chdmanReason(run->output);
        return refused(
            QStringLiteral("chdman cannot extract %1: %2")
                .arg(name, why.isEmpty()
                               ? QStringLiteral("it ended with code %1").arg(run->exitCode)
                               : why));
    }

    QFile sheetFile(sheetPath);
    if (!sheetFile.open(QIODevice::ReadOnly))
        return refused(QStringLiteral("chdman wrote no sheet of %1").arg(name));
    // Reads one byte past the limit, so a sheet that is too long shows up as longer than
    // SheetLimits::MaxBytes rather than as one that fits exactly.
    const QByteArray sheetBytes = sheetFile.read(SheetLimits::MaxBytes + 1);
    sheetFile.close();
    const qint64 binBytes = QFileInfo(binPath).size();
    ExtractedChd extracted;
    extracted.sheet = readSheet(sheetBytes).sheet;
    // chdman's own sheet is trusted only after it fits the BIN that was actually written.
    if (const Result<Cut> cut = cutOf(extracted.sheet, binBytes); !cut)
        return refused(QStringLiteral("chdman's sheet of %1 does not fit its BIN: %2")
                           .arg(name, cut.reason()));
    keepGoing(1);
    extracted.sheetPath = sheetPath;
    extracted.binPath = binPath;
    extracted.sha1 = info.sha1;
    extracted.cannotKeep = cannotKeep(extracted.sheet);
    // From here on both extracted files stay.
    written.release();
    return extracted;
}

// With stem "Game": 1 track gives "Game.bin"; track 3 of 5 gives "Game (Track 3).bin"; track 3 of
// 12 gives "Game (Track 03).bin".
QString dumpTrackName(const QString& stem, int number, int tracks)
{
    if (tracks <= 1)
        return stem + QStringLiteral(".bin");
    return QStringLiteral("%1 (Track %2).bin")
        .arg(stem)
        .arg(number, tracks >= 10 ? 2 : 1, 10, QLatin1Char('0'));
}

Result<DiscSheet> dumpShapeSheet(const DiscSheet& sheet, qint64 binBytes, const QString& stem,
                                 bool singleBin)
{
    const Result<Cut> cut = cutOf(sheet, binBytes);
    if (!cut)
        return Failure{cut.why()};
    DiscSheet shaped;
    shaped.catalog = sheet.catalog;
    shaped.discLines = sheet.discLines;
    const SheetFile& file = sheet.files.constFirst();
    // A single BIN keeps every index where it was, because the bytes do not move; only the file's
    // name and type change.
    if (singleBin) {
        SheetFile one = file;
        one.name = stem + QStringLiteral(".bin");
        one.type = QStringLiteral("BINARY");
        shaped.files.append(one);
        return shaped;
    }
    const int tracks = static_cast<int>(file.tracks.size());
    for (int k = 0; k < tracks; ++k) {
        SheetTrack track = file.tracks[k];
        // Each track's indexes become relative to its own file. If the track's first sector is
        // 15000, INDEX 00 at 15000 becomes 0 and INDEX 01 at 15150 becomes 150.
        for (SheetIndex& index : track.indexes)
            index.position -= cut->firstSectors[k];
        SheetFile own;
        own.name = dumpTrackName(stem, track.number, tracks);
        own.type = QStringLiteral("BINARY");
        own.tracks.append(track);
        shaped.files.append(own);
    }
    return shaped;
}

Result<DumpShape> writeDumpShape(const DiscSheet& sheet, const QString& binPath,
                                 const QString& stem, const QString& into, bool singleBin,
                                 const ProgressCallback& progress)
{
    const QFileInfo bin(binPath);
    if (!bin.isFile())
        return Failure{QStringLiteral("%1 is not there").arg(binPath), Failure::NotFound};
    const qint64 binBytes = bin.size();
    const Result<DiscSheet> shaped = dumpShapeSheet(sheet, binBytes, stem, singleBin);
    if (!shaped)
        return Failure{shaped.why()};
    const QString text = writeSheet(*shaped);
    if (!fitsSheetFile(text)) {
        return refused(
            QStringLiteral("the name %1 cannot be written in this system's encoding").arg(stem));
    }
    DumpShape shape;
    shape.sheetPath = joined(into, stem + QStringLiteral(".cue"));
    for (const SheetFile& file : shaped->files)
        shape.files.append(joined(into, file.name));
    for (const QString& path : shape.files) {
        // A target equal to the source BIN is allowed, because that file is cut short or renamed
        // in place rather than made anew.
        if (QFileInfo(path).absoluteFilePath() != bin.absoluteFilePath() && QFileInfo::exists(path))
            return Failure{QStringLiteral("%1 already exists").arg(path), Failure::Exists};
    }

    Written written;
    // The first track is the BIN's start: it keeps its place, cut short; the
    // others are copied out of it, each read once.
    const QList<TrackStretch> stretches =
        singleBin ? QList<TrackStretch>{} : cutOf(sheet, binBytes)->stretches;
    qint64 toCopy = 0;
    for (int k = 1; k < stretches.size(); ++k)
        toCopy += stretches[k].bytes;
    qint64 copied = 0;
    // Track 0 stays in the source BIN, so copying starts at track 1. Progress is the share of all
    // bytes to be copied, counting every earlier track that is already done.
    for (int k = 1; k < stretches.size(); ++k) {
        const TrackStretch& stretch = stretches[k];
        const Result<FileCopy> copy = copyFileRange(
            binPath, stretch.byte, stretch.bytes, shape.files[k], [&](qint64 done, qint64) {
                return goOn(progress, {1, 1, {}, preparation::ratio(copied + done, toCopy)});
            });
        if (!copy) {
            return Failure{QStringLiteral("cannot write %1: %2").arg(shape.files[k], copy.reason()),
                           copy.why().kind};
        }
        // The file is listed even when its copy was stopped, so the partial file is removed on the
        // return that follows.
        written.add(shape.files[k]);
        if (copy->cancelled)
            return Failure{QStringLiteral("stopped"), Failure::Cancelled};
        copied += stretch.bytes;
    }
    // The sheet is written only after every track file exists. writeNew refuses a sheet that is
    // already there.
    if (const Result<void> saved = writeNew(shape.sheetPath, sheetFileBytes(text)); !saved)
        return saved.why();
    written.add(shape.sheetPath);

    const QString first = shape.files.constFirst();
    // The BIN is cut down to track 0 only after every other track has been copied out of it,
    // because those copies read the bytes that lie beyond that point.
    if (!singleBin && stretches.constFirst().bytes != binBytes &&
        !QFile::resize(binPath, stretches.constFirst().bytes)) {
        return Failure{QStringLiteral("cannot cut %1 short").arg(binPath)};
    }
    // The BIN is renamed to track 0's name, unless that name is already the BIN's own.
    if (QFileInfo(first).absoluteFilePath() != bin.absoluteFilePath() &&
        !QFile::rename(binPath, first)) {
        return Failure{QStringLiteral("cannot rename %1 to %2").arg(binPath, first)};
    }
    // On success no file is removed; the final progress report is 1 whatever the callback answers.
    written.release();
    (void)goOn(progress, {1, 1, {}, 1});
    return shape;
}
