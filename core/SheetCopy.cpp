#include "core/SheetCopy.h"

#include "core/PreparationParts.h"
#include "core/SheetCheck.h"
#include "core/SheetFiles.h"
#include "host/HostServices.h"
#include "host/audio/WavHeader.h"
#include "host/files/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <vector>

namespace preparation {

namespace {

constexpr int IsoSectorBytes = 2048;
constexpr qint64 HeadedBytes = 2336;

// Whether a file holds audio the decoder reads (WAV, AIFF, FLAC, Ogg, MP3)
// rather than raw sectors: the type a sheet declares is often wrong, the
// content never is.
bool holdsEncodedAudio(const QString& path, const HostServices& host)
{
    switch (sniffContent(path, host)) {
    case SheetContent::Wav:
    case SheetContent::Aiff:
    case SheetContent::Flac:
    case SheetContent::Ogg:
        return true;
    case SheetContent::Mp3:
        return true;
    default:
        return false;
    }
}

bool isRawType(const QString& type)
{
    return type == QLatin1String("BINARY") || type == QLatin1String("MOTOROLA");
}

QString lineText(int line)
{
    return line > 0 ? QStringLiteral("line %1: ").arg(line) : QString();
}

QString trackText(const SheetTrack& track)
{
    return QStringLiteral("track %1").arg(track.number, 2, 10, QLatin1Char('0'));
}

QString indexText(const SheetIndex& index)
{
    return QStringLiteral("%1INDEX %2")
        .arg(lineText(index.line))
        .arg(index.number, 2, 10, QLatin1Char('0'));
}

qint64 firstPosition(const SheetTrack& track)
{
    return track.indexes.isEmpty() ? 0 : track.indexes.constFirst().position;
}

// Every track has a mode a disc holds and an INDEX 01, its indexes ascend, and
// track numbers follow one another: the table of contents written must be
// the one read.
void checkTracks(const DiscSheet& sheet)
{
    int previous = 0;
    for (const SheetFile& file : sheet.files) {
        qint64 last = -1;
        for (const SheetTrack& track : file.tracks) {
            if (track.number <= previous || track.number > 99) {
                fail(QStringLiteral("%1track %2 cannot follow track %3")
                         .arg(lineText(track.line))
                         .arg(track.number)
                         .arg(previous));
            }
            previous = track.number;
            if (track.sectorSize <= 0) {
                fail(QStringLiteral("%1%2 has the mode %3, which no disc holds")
                         .arg(lineText(track.line), trackText(track), track.mode));
            }
            bool hasStart = false;
            int number = -1;
            for (const SheetIndex& index : track.indexes) {
                if (index.number <= number || index.position <= last) {
                    fail(QStringLiteral("%1 of %2 does not come after the one before it")
                             .arg(indexText(index), trackText(track)));
                }
                number = index.number;
                last = index.position;
                hasStart = hasStart || index.number == 1;
            }
            if (!hasStart)
                fail(QStringLiteral("%1%2 has no INDEX 01")
                         .arg(lineText(track.line), trackText(track)));
        }
    }
    if (previous == 0)
        fail(QStringLiteral("the sheet lists no track"));
}

// The last INDEX of a file's tracks must lie inside it.
void checkInside(const SheetFile& file, qint64 sectors)
{
    const SheetTrack& track = file.tracks.constLast();
    const SheetIndex& index = track.indexes.constLast();
    if (index.position >= sectors) {
        fail(QStringLiteral("%1 of %2 lies past the end of %3, which lasts %4")
                 .arg(indexText(index), trackText(track), file.name, lengthText(sectors)));
    }
}

CopySource findSource(const DiscSheet& sheet, int f, const QString& folder,
                      const HostServices& host)
{
    const SheetFile& file = sheet.files[f];
    CopySource source;
    source.file = f;
    source.path = sheetFilePath(folder, file.name, host);
    if (!inSheetFolder(folder, source.path)) {
        QString words = outsideSheetFolder(file.name);
        words.chop(1);
        fail(lineText(file.line) + words);
    }
    const Result<qint64> length = host.fileLength(source.path);
    if (!length) {
        fail(QStringLiteral("%1%2 cannot be read (%3)")
                 .arg(lineText(file.line), file.name, length.reason()));
    }
    source.bytes = *length;
    source.encoded = !isRawType(file.type) || holdsEncodedAudio(source.path, host);
    if (source.encoded) {
        for (const SheetTrack& track : file.tracks) {
            if (!track.isAudio()) {
                fail(QStringLiteral("%1%2 is a data track (%3), but %4 holds encoded audio")
                         .arg(lineText(track.line), trackText(track), track.mode, file.name));
            }
        }
        source.sectors = measuredAudioSectors(file.name, host.audioFileInfo(source.path));
        if (source.sectors > 0)
            checkInside(file, source.sectors);
        return source;
    }

    source.bigEndian = file.type == QLatin1String("MOTOROLA");
    qint64 byte = 0;
    for (int k = 0; k < file.tracks.size(); ++k) {
        const SheetTrack& track = file.tracks[k];
        const qint64 start = k == 0 ? 0 : firstPosition(track);
        if (k > 0) {
            byte += (start - source.trackSector.constLast()) * file.tracks[k - 1].sectorSize;
            if (byte > source.bytes) {
                fail(QStringLiteral("%1 of %2 lies past the end of %3")
                         .arg(indexText(track.indexes.constFirst()), trackText(track), file.name));
            }
        }
        source.trackSector.append(start);
        source.trackByte.append(byte);
    }
    if (source.bytes == 0)
        fail(QStringLiteral("%1 is empty (0 bytes)").arg(file.name));
    const SheetTrack& last = file.tracks.constLast();
    const qint64 rest = source.bytes - byte;
    if (!last.isAudio() && rest % last.sectorSize != 0) {
        fail(QStringLiteral("%1 is not a whole number of %2-byte sectors")
                 .arg(file.name)
                 .arg(last.sectorSize));
    }
    // Audio cut off inside a sector is padded with silence as it is copied.
    source.sectors =
        source.trackSector.constLast() + (rest + last.sectorSize - 1) / last.sectorSize;
    checkInside(file, source.sectors);
    return source;
}

// One piece a source: programs that read a sheet of several files take each
// file's tracks as they find them (chdman counts a whole file to the first of
// several tracks in it), so the destination keeps the files' tracks together
// as the source has them.
QList<CopyPiece> piecesOf(const DiscSheet& sheet, const QList<CopySource>& sources)
{
    QList<CopyPiece> pieces;
    for (int s = 0; s < sources.size(); ++s) {
        const QList<SheetTrack>& tracks = sheet.files[sources[s].file].tracks;
        CopyPiece piece;
        piece.source = s;
        piece.audio = std::all_of(tracks.begin(), tracks.end(),
                                  [](const SheetTrack& track) { return track.isAudio(); });
        piece.sectors = sources[s].sectors;
        pieces.append(piece);
    }
    return pieces;
}

// A file name for the destination: the source's own, flattened out of any
// subfolder and free of the quote no sheet can carry.
QFileInfo plainName(const QString& name)
{
    QString flat = name;
    flat.replace(QLatin1Char('\\'), QLatin1Char('/')).replace(QLatin1Char('"'), QLatin1Char('\''));
    return QFileInfo(flat.section(QLatin1Char('/'), -1));
}

// Whether a piece is written under its source's own name: data, and raw
// audio where audio stays raw.
bool keepsItsName(const CopyPlan& plan, const CopyPiece& piece)
{
    return !piece.audio || (!plan.rules.audioAsWav && !plan.sources[piece.source].encoded);
}

// Names in the destination: a file copied as it is keeps its name, audio
// made anew takes ".wav" (or ".bin" where audio stays raw); a name taken
// already (letter case ignored, as some drives do) gets the first track's
// number, then a count. Files that keep their names choose first, so that a
// made name never pushes one aside.
void namePieces(CopyPlan& plan)
{
    QSet<QString> taken;
    for (const QString& name : plan.rules.taken)
        taken.insert(name.toCaseFolded());
    for (const bool kept : {true, false}) {
        for (CopyPiece& piece : plan.pieces) {
            if (keepsItsName(plan, piece) != kept)
                continue;
            const SheetFile& file = plan.sheet.files[plan.sources[piece.source].file];
            const QFileInfo name = plainName(file.name);
            const QString extension =
                !kept ? (plan.rules.audioAsWav ? QStringLiteral("wav") : QStringLiteral("bin"))
                      : (name.suffix().isEmpty() ? QStringLiteral("bin") : name.suffix());
            const QString base = name.completeBaseName().isEmpty() ? QStringLiteral("track")
                                                                   : name.completeBaseName();
            const QString numbered =
                QStringLiteral("%1 (Track %2)")
                    .arg(base)
                    .arg(file.tracks.constFirst().number, 2, 10, QLatin1Char('0'));
            QString candidate = kept ? name.fileName() : base + QLatin1Char('.') + extension;
            if (taken.contains(candidate.toCaseFolded()))
                candidate = numbered + QLatin1Char('.') + extension;
            for (int count = 2; taken.contains(candidate.toCaseFolded()); ++count)
                candidate = QStringLiteral("%1 %2.%3").arg(numbered).arg(count).arg(extension);
            taken.insert(candidate.toCaseFolded());
            piece.name = candidate;
        }
    }
}

// One .bin is read by one sector size (cdrdao takes a single size for the
// whole file), so every track in it gets the same: 2,048-byte MODE1 data is
// encoded raw where the rules say, and where sizes still differ, other data
// is made 2,352-byte sectors, or refused where no encoding is certain.
void chooseSectorForms(CopyPlan& plan)
{
    const auto encodesMode1 = [&plan](const SheetTrack& track) {
        return plan.rules.rawData && track.mode == QLatin1String("MODE1/2048");
    };
    QSet<int> sizes;
    for (const SheetFile& file : plan.sheet.files) {
        for (const SheetTrack& track : file.tracks)
            sizes.insert(encodesMode1(track) ? int{RawSectorBytes} : track.sectorSize);
    }
    const bool oneSize = sizes.size() == 1;
    for (CopyPiece& piece : plan.pieces) {
        for (const SheetTrack& track : plan.sheet.files[plan.sources[piece.source].file].tracks) {
            SectorForm form = SectorForm::AsTheyAre;
            if (encodesMode1(track))
                form = SectorForm::Mode1;
            else if (oneSize || track.sectorSize == RawSectorBytes)
                form = SectorForm::AsTheyAre;
            else if (track.mode == QLatin1String("MODE2/2048"))
                form = SectorForm::Mode2Form1;
            else if (track.sectorSize == 2336)
                form = SectorForm::Headed;
            else
                fail(QStringLiteral("%1%2 (%3) has %4-byte sectors, which cannot be made "
                                    "%5-byte ones to share one .bin with the other tracks; "
                                    "prepare it without a single .bin")
                         .arg(lineText(track.line), trackText(track), track.mode)
                         .arg(track.sectorSize)
                         .arg(RawSectorBytes));
            piece.forms.append(form);
        }
    }
}

// Copies bytes `from` to `to` of `path` into `out`, 16-bit samples swapped
// where `swap`; then silence up to `padTo` bytes.
void appendRange(const QString& path, qint64 from, qint64 to, bool swap, qint64 padTo, QFile& out,
                 Steps& steps)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(from))
        fail(QStringLiteral("cannot read %1: %2").arg(path, in.errorString()));
    constexpr qint64 Chunk = 256 * RawSectorBytes;
    std::vector<char> buffer(static_cast<std::size_t>(Chunk));
    for (qint64 at = from; at < to;) {
        const qint64 count = std::min(Chunk, to - at);
        if (in.read(buffer.data(), count) != count)
            fail(QStringLiteral("%1 changed while the disc was being prepared").arg(path));
        if (swap) {
            for (std::size_t i = 0; i + 1 < static_cast<std::size_t>(count); i += 2)
                std::swap(buffer[i], buffer[i + 1]);
        }
        writeAll(out, buffer.data(), count);
        at += count;
        steps.report(ratio(at - from, to - from));
    }
    if (padTo > to - from) {
        const QByteArray silence(padTo - (to - from), '\0');
        writeAll(out, silence.constData(), silence.size());
    }
}

// Appends `sectors` sectors of `path` from byte `from` as raw 2,352-byte
// sectors in `form`, addressed from disc sector `lba`: user data encoded by the
// converter's own sector code, or 2,336 bytes given the sync and header that
// code writes.
void appendMade(const QString& path, qint64 from, qint64 sectors, qint64 lba, SectorForm form,
                QFile& out, Steps& steps)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(from))
        fail(QStringLiteral("cannot read %1: %2").arg(path, in.errorString()));
    const qint64 inBytes = form == SectorForm::Headed ? HeadedBytes : IsoSectorBytes;
    constexpr qint64 Batch = 512;
    std::vector<char> input(static_cast<std::size_t>(Batch * inBytes));
    std::vector<std::uint8_t> output(static_cast<std::size_t>(Batch * RawSectorBytes));
    for (qint64 at = 0; at < sectors; at += Batch) {
        const qint64 count = std::min(Batch, sectors - at);
        const qint64 bytes = count * inBytes;
        if (in.read(input.data(), bytes) != bytes)
            fail(QStringLiteral("%1 changed while the disc was being prepared").arg(path));
        for (qint64 i = 0; i < count; ++i) {
            if (lba + at + i > static_cast<qint64>(iso2raw::kMaxLba))
                fail(QStringLiteral("%1 is longer than a CD can address").arg(path));
            const auto* data = reinterpret_cast<const std::uint8_t*>(input.data()) + i * inBytes;
            std::uint8_t* sector = output.data() + i * RawSectorBytes;
            const auto address = static_cast<std::uint32_t>(lba + at + i);
            if (form == SectorForm::Headed) {
                // The encoder's sync and address; the mode byte and the rest as read.
                iso2raw::encodeSector(address, nullptr, iso2raw::SectorMode::Mode1, sector);
                sector[15] = 2;
                std::memcpy(sector + 16, data, static_cast<std::size_t>(HeadedBytes));
            } else {
                iso2raw::encodeSector(address, data,
                                      form == SectorForm::Mode1 ? iso2raw::SectorMode::Mode1
                                                                : iso2raw::SectorMode::Mode2Form1,
                                      sector);
            }
        }
        writeAll(out, reinterpret_cast<const char*>(output.data()), count * RawSectorBytes);
        steps.report(ratio(at + count, sectors));
    }
}

// The tracks of `file` as they stand in the destination, their indexes moved
// by `shift` sectors.
QList<SheetTrack> movedTracks(const SheetFile& file, qint64 shift)
{
    QList<SheetTrack> tracks = file.tracks;
    for (SheetTrack& track : tracks) {
        for (SheetIndex& index : track.indexes)
            index.position += shift;
    }
    return tracks;
}

// Appends a raw source's tracks to the single .bin, each in its form, the
// stretch of track k addressed from disc sector `starts[k]`: audio in
// MOTOROLA order turned little-endian, a partial last sector of audio padded.
void appendRaw(const CopySource& source, const SheetFile& file, const QList<SectorForm>& forms,
               const QList<qint64>& starts, QFile& out, Steps& steps)
{
    for (int k = 0; k < file.tracks.size(); ++k) {
        const bool last = k + 1 == file.tracks.size();
        const qint64 from = source.trackByte[k];
        const qint64 to = last ? source.bytes : source.trackByte[k + 1];
        const qint64 sectors =
            (last ? source.sectors : source.trackSector[k + 1]) - source.trackSector[k];
        const bool audio = file.tracks[k].isAudio();
        if (forms[k] != SectorForm::AsTheyAre)
            appendMade(source.path, from, sectors, starts[k], forms[k], out, steps);
        else
            appendRange(source.path, from, to, audio && source.bigEndian,
                        audio ? sectors * RawSectorBytes : 0, out, steps);
    }
}

// The mode a track in `form` has in the single .bin: "MODE1/2048" made raw is
// "MODE1/2352".
void setForm(SheetTrack& track, SectorForm form)
{
    if (form == SectorForm::AsTheyAre)
        return;
    track.mode =
        track.mode.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/%1").arg(RawSectorBytes);
    track.sectorSize = RawSectorBytes;
}

} // namespace

CopyPlan planCopy(DiscSheet sheet, const QString& folder, const HostServices& host,
                  const CopyRules& rules)
{
    CopyPlan plan;
    // A FILE without tracks adds nothing to the disc.
    sheet.files.erase(std::remove_if(sheet.files.begin(), sheet.files.end(),
                                     [](const SheetFile& file) { return file.tracks.isEmpty(); }),
                      sheet.files.end());
    checkTracks(sheet);
    plan.sheet = std::move(sheet);
    plan.rules = rules;
    // Each file measured in turn, and the disc so far against the last address.
    for (int f = 0; f < plan.sheet.files.size(); ++f) {
        const CopySource source = findSource(plan.sheet, f, folder, host);
        plan.sources.append(source);
        qint64 gaps = 0;
        for (const SheetTrack& track : plan.sheet.files[f].tracks)
            gaps += track.pregap + track.postgap;
        plan.discSectors += source.sectors + gaps;
        if (plan.discSectors > AddressableSectors)
            failTooLong(plan.sheet.files[f].name, source.sectors, plan.discSectors);
    }
    plan.pieces = piecesOf(plan.sheet, plan.sources);
    if (rules.singleBin)
        chooseSectorForms(plan);
    if (!rules.names.isEmpty() && rules.names.size() == plan.pieces.size()) {
        for (int p = 0; p < plan.pieces.size(); ++p)
            plan.pieces[p].name = rules.names[p];
    } else {
        namePieces(plan);
    }
    return plan;
}

CopiedDisc writeCopy(const CopyPlan& plan, const QString& work, Steps& steps)
{
    const bool singleBin = plan.rules.singleBin;
    CopiedDisc copied;
    copied.sheet.catalog = plan.sheet.catalog;
    copied.sheet.discLines = plan.sheet.discLines;
    QFile bin(joinPath(work, plan.rules.binName));
    if (singleBin) {
        openNew(bin);
        SheetFile file;
        file.name = plan.rules.binName;
        file.type = QStringLiteral("BINARY");
        copied.sheet.files.append(file);
    }
    qint64 total = plan.discSectors;
    qint64 binSectors = 0;
    // PREGAP and POSTGAP take disc sectors no file holds, so the sectors made
    // for the single .bin are addressed past them.
    qint64 discGaps = 0;
    for (int p = 0; p < plan.pieces.size(); ++p) {
        const CopyPiece& piece = plan.pieces[p];
        const CopySource& source = plan.sources[piece.source];
        const SheetFile& file = plan.sheet.files[source.file];
        steps.begin(p + 1, file.name);
        qint64 sectors = piece.sectors;
        QFile own(joinPath(work, piece.name));
        QFile& out = singleBin ? bin : own;
        const bool wav = !singleBin && piece.audio && plan.rules.audioAsWav;
        // Raw audio that needs neither swapping nor padding is copied as data is.
        const bool asItIs =
            !singleBin && !source.encoded && !wav &&
            (!piece.audio || (!source.bigEndian && source.bytes == sectors * RawSectorBytes));
        QList<qint64> starts;
        for (const SheetTrack& track : file.tracks) {
            discGaps += track.pregap;
            starts.append(binSectors + (source.encoded ? 0 : source.trackSector[starts.size()]) +
                          discGaps);
            discGaps += track.postgap;
        }
        if (source.encoded) {
            // What the disc has left, once the other files have their lengths.
            const qint64 room = std::min(LongestAudioSectors, AddressableSectors - total + sectors);
            if (!singleBin) {
                openNew(out);
                if (wav)
                    writeAll(out, cdWavHeader(out.fileName(), 0).constData(), WavHeaderBytes);
            }
            sectors = appendAudio(source.path, file.name, room, out, steps);
            if (wav)
                finishWav(out, sectors);
            total += sectors - piece.sectors;
            checkInside(file, sectors);
        } else if (singleBin) {
            appendRaw(source, file, piece.forms, starts, out, steps);
        } else if (asItIs) {
            // As it is, a clone where the drive can.
            const Result<FileCopy> copy =
                copyFileContents(source.path, own.fileName(), [&](qint64 done, qint64 all) {
                    return steps.keepGoing(ratio(done, all));
                });
            if (!copy)
                fail(QStringLiteral("cannot copy %1: %2").arg(file.name, copy.reason()));
            if (copy->cancelled)
                cancelled();
        } else {
            openNew(out);
            if (wav)
                writeAll(out, cdWavHeader(out.fileName(), sectors * RawSectorBytes).constData(),
                         WavHeaderBytes);
            appendRange(source.path, 0, source.bytes, source.bigEndian, sectors * RawSectorBytes,
                        out, steps);
        }
        if (!singleBin && own.isOpen() && !own.flush())
            fail(QStringLiteral("cannot write %1: %2").arg(own.fileName(), own.errorString()));

        if (singleBin) {
            QList<SheetTrack> tracks = movedTracks(file, binSectors);
            for (int k = 0; k < tracks.size() && k < piece.forms.size(); ++k)
                setForm(tracks[k], piece.forms[k]);
            copied.sheet.files.last().tracks += tracks;
            binSectors += sectors;
        } else {
            SheetFile written;
            written.name = piece.name;
            written.type =
                wav ? QStringLiteral("WAVE") : (piece.audio ? QStringLiteral("BINARY") : file.type);
            written.tracks = file.tracks;
            written.otherLines = file.otherLines;
            copied.sheet.files.append(written);
        }
        copied.pieceSectors.append(sectors);
    }
    if (singleBin && !bin.flush())
        fail(QStringLiteral("cannot write %1: %2").arg(bin.fileName(), bin.errorString()));
    return copied;
}

} // namespace preparation
