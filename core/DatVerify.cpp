/*
 * Checks discs against a DAT and renames their files to the DAT's names. openSheetDisc and
 * openFolderDisc describe a disc as a sheet path or as a list of loose files; verifyDisc cuts it
 * into per-track pieces, hashes them through hashPieces, which consults and feeds a HashCache
 * keyed by path, stamp and byte stretch, looks each piece up in a DatIndex and picks the game that
 * fits best. A verified disc whose names differ carries a RenamePlan, which renameToDat carries
 * out either by hard links and then removal of the old names, or file by file with the sheet
 * rewritten after each. VerifyTally counts the verdicts by kind.
 */
#include "core/DatVerify.h"

#include "core/CueSheet.h"
#include "core/SheetFiles.h"
#include "core/SheetReader.h"
#include "host/HostServices.h"
#include "host/Paths.h"
#include "host/files/AtomicWrite.h"
#include "host/files/FileIdentity.h"
#include "host/files/FixedNameFile.h"
#include "host/files/HardLink.h"
#include "host/files/RegularFile.h"
#include "host/files/RenameJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>
#include <algorithm>
#include <map>

namespace {

QString folderOf(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absolutePath());
}

QString fileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

Result<QByteArray> readSheetBytes(const QString& path)
{
    RegularFile file(path);
    if (!file.isOpen()) {
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                       QFileInfo::exists(path) ? Failure::Other : Failure::NotFound};
    }
    // A sheet longer than SheetLimits::MaxBytes is read only up to that limit rather than refused.
    const qint64 size = std::min<qint64>(file.size(), SheetLimits::MaxBytes);
    QByteArray bytes(size, Qt::Uninitialized);
    if (file.readAt(0, bytes.data(), size) != size)
        return Failure{QStringLiteral("cannot read %1 whole").arg(path)};
    return bytes;
}

// One track's bytes as the groups dump it.
struct Piece
{
    int track = 0;     // the track's number
    int fileIndex = 0; // in the sheet's files, or the folder's
    QString name;      // the file as the sheet names it
    QString path;
    // The bytes of the file that hold this track: the whole file unless the file carries several
    // tracks.
    ByteStretch stretch;
    bool wholeFile = true; // the file holds this track alone
    FileHashes hashes;
};

// Every line of `bytes` with its end, cut after CR LF, LF or CR alone.
QList<QByteArray> linesOf(const QByteArray& bytes)
{
    // Each line keeps its own end, so sheetForDat can tell which had one. "A\r\nB\rC" gives
    // "A\r\n", "B\r" and "C", the last without an end.
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            lines.append(bytes.mid(start, i + 1 - start));
            start = i + 1;
        }
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A FILE line with the name replaced, the rest (type, spacing) as written.
QByteArray renamedFileLine(const QByteArray& line, const QString& name)
{
    // Skips leading blanks, then the four letters of the keyword without checking them; only lines
    // the sheet reader recorded as FILE lines are passed in.
    qsizetype at = 0;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    at += 4; // FILE
    while (at < line.size() && isBlank(line[at]))
        ++at;
    qsizetype end = at;
    // body is where the line end begins, so the search for the name never runs into CR or LF.
    const qsizetype body = line.size() - (line.endsWith("\r\n")                        ? 2
                                          : line.endsWith('\n') || line.endsWith('\r') ? 1
                                                                                       : 0);
    // A quoted name ends after its closing quote; with none before the line end, all of the rest
    // is taken as the name.
    if (at < body && line[at] == '"') {
        end = line.indexOf('"', at + 1);
        end = end < 0 || end >= body ? body : end + 1;
    } else {
        // Unquoted, the name runs to the type, the last word.
        qsizetype last = body;
        while (last > at && isBlank(line[last - 1]))
            --last;
        while (last > at && !isBlank(line[last - 1]))
            --last;
        // With one word after FILE there is no type to keep, so the whole rest is the name.
        // Renaming "FILE a b.bin BINARY" to x.bin gives FILE "x.bin" BINARY.
        end = last > at ? last : body;
        while (end > at && isBlank(line[end - 1]))
            --end;
    }
    // The new name is written as UTF-8 between quotes; verifyDisc builds a renamed sheet only from
    // UTF-8 or 8-bit sheets.
    return line.left(at) + '"' + name.toUtf8() + '"' + line.mid(end);
}

// `bytes` with each line end CR LF and the FILE lines of `names` (by line
// number) renamed: the sheet as the DAT records it.
QByteArray sheetForDat(const QByteArray& bytes, const QHash<int, QString>& names)
{
    QByteArray out;
    const QList<QByteArray> lines = linesOf(bytes);
    for (int k = 0; k < lines.size(); ++k) {
        QByteArray line = lines[k];
        // Line numbers count from 1 while the list counts from 0, hence k + 1.
        if (names.contains(k + 1))
            line = renamedFileLine(line, names.value(k + 1));
        // Every line end becomes CR LF; a last line without an end stays without one.
        const bool ended = line.endsWith('\n') || line.endsWith('\r');
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        out += line;
        if (ended)
            out += "\r\n";
    }
    return out;
}

bool sameRom(const DatRom& rom, const FileHashes& hashes)
{
    // A rom with no digest at all never matches, even when its size agrees.
    if (rom.sha1.isEmpty() && rom.md5.isEmpty() && rom.crc.isEmpty())
        return false;
    // Every digest the rom gives must agree and one it lacks is not checked, so a rom with only a
    // CRC matches on size and CRC alone.
    return (rom.size < 0 || rom.size == hashes.size) &&
           (rom.crc.isEmpty() || rom.crc == hashes.crc) &&
           (rom.md5.isEmpty() || rom.md5 == hashes.md5) &&
           (rom.sha1.isEmpty() || rom.sha1 == hashes.sha1);
}

QString sizeCrcKey(qint64 size, const QString& crc)
{
    return QString::number(size) + QLatin1Char(':') + crc;
}

QString cacheKey(const QString& file, const QString& stamp, const ByteStretch& stretch)
{
    // Tab-joined like the first four fields of a cache line, so a key read from disk and one built
    // for a lookup are the same text.
    return QStringLiteral("%1\t%2\t%3\t%4").arg(file, stamp).arg(stretch.byte).arg(stretch.bytes);
}

// The pieces' hashes, each file read once (or not at all where the cache
// knows it unchanged).
Result<void> hashPieces(QList<Piece>& pieces, HashCache* cache)
{
    // std::map groups pieces by path in sorted order, so each file is hashed once, in a fixed
    // order, however many tracks it holds.
    std::map<QString, QList<int>> byFile;
    for (int k = 0; k < pieces.size(); ++k)
        byFile[pieces[k].path].append(k);
    for (const auto& [path, members] : byFile) {
        const std::optional<QString> stamp = fileStamp(path);
        // Without a cache or a stamp nothing is looked up or stored. One piece missing from the
        // cache makes the file be read again for all its pieces.
        bool known = cache && stamp;
        if (known) {
            for (const int k : members) {
                const std::optional<FileHashes> hashes =
                    cache->find(path, *stamp, pieces[k].stretch);
                if (!hashes) {
                    known = false;
                    break;
                }
                pieces[k].hashes = *hashes;
            }
        }
        if (known)
            continue;
        QList<ByteStretch> stretches;
        for (const int k : members)
            stretches.append(pieces[k].stretch);
        const Result<QList<FileHashes>> hashes = hashFileStretches(path, stretches);
        if (!hashes)
            return hashes.why();
        for (int m = 0; m < members.size(); ++m) {
            pieces[members[m]].hashes = hashes->at(m);
            // Results are stored under the stamp taken before hashing.
            if (cache && stamp)
                cache->store(path, *stamp, stretches[m], hashes->at(m));
        }
    }
    return {};
}

QString pieceText(const Piece& piece)
{
    return QStringLiteral("track %1 (%2): size %3, SHA-1 %4")
        .arg(piece.track)
        .arg(piece.name)
        .arg(piece.hashes.size)
        .arg(piece.hashes.sha1);
}

QString romText(const DatGame& game, const DatRom& rom)
{
    return QStringLiteral("%1 has size %2, SHA-1 %3").arg(game.name).arg(rom.size).arg(rom.sha1);
}

// How the tracks fall on one game: which data rom each track is, -1 for none.
struct Fit
{
    int game = -1;
    QList<int> romOfPiece;
    // matched counts the pieces given a rom; dataRoms counts the game's roms that are not sheets.
    int matched = 0;
    int dataRoms = 0;
};

Fit fitGame(const DatIndex& index, int game, const QList<Piece>& pieces,
            const QList<QList<QPair<int, int>>>& matches)
{
    const DatGame& entry = index.dat().games[game];
    Fit fit;
    fit.game = game;
    QSet<int> used;
    for (int k = 0; k < pieces.size(); ++k) {
        int rom = -1;
        for (const QPair<int, int>& match : matches[k]) {
            // Each piece takes the first of its matches in this game not already taken, so two
            // identical tracks go to two different roms when the game has both.
            if (match.first == game && !used.contains(match.second)) {
                rom = match.second;
                break;
            }
        }
        if (rom >= 0) {
            used.insert(rom);
            ++fit.matched;
        }
        fit.romOfPiece.append(rom);
    }
    for (const DatRom& rom : entry.roms)
        fit.dataRoms += rom.isSheet() ? 0 : 1;
    return fit;
}

} // namespace

Result<OpenedDisc> openSheetDisc(const QString& sheet, const QString& shown)
{
    // The sheet is opened only to find it readable now; verifyDisc reads it again.
    const QString path = QDir::toNativeSeparators(QFileInfo(sheet).absoluteFilePath());
    RegularFile file(path);
    if (!file.isOpen()) {
        return Failure{
            QStringLiteral("cannot read the sheet %1: %2").arg(sheet, file.errorString()),
            QFileInfo::exists(path) ? Failure::Other : Failure::NotFound};
    }
    return OpenedDisc{shown, path, {}, {}};
}

Result<OpenedDisc> openFolderDisc(const QString& folder, const QString& shown,
                                  const HostServices& host)
{
    const FolderComposition composition = composeFolder(folder, host);
    // When no disc composes, the notices' texts are joined into one NotFound failure; with no
    // notices it just names the folder.
    if (!composition.disc) {
        QStringList why;
        for (const Notice& notice : composition.notices)
            why.append(notice.text);
        return Failure{why.isEmpty() ? QStringLiteral("no disc in %1").arg(folder)
                                     : why.join(QLatin1Char(' ')),
                       Failure::NotFound};
    }
    // A folder disc has no sheet path, only the files a composed sheet would list, image first.
    return OpenedDisc{shown, {}, listedFiles(composition.disc->tracks, folder), {}};
}

HashCache::HashCache(QString path) : m_path(std::move(path))
{
    const Result<QByteArray> bytes = readFixedNameFile(m_path, 256LL * 1024 * 1024);
    // A cache that cannot be read simply starts empty.
    if (!bytes)
        return;
    for (const QByteArray& line : bytes->split('\n')) {
        // path, stamp, byte, bytes, then size, crc, md5, sha1
        const QList<QByteArray> fields = line.split('\t');
        // Lines without exactly eight tab-separated fields, such as the empty one after the last
        // newline, are skipped.
        if (fields.size() != 8)
            continue;
        const QString key = cacheKey(QString::fromUtf8(fields[0]), QString::fromUtf8(fields[1]),
                                     ByteStretch{fields[2].toLongLong(), fields[3].toLongLong()});
        m_entries.insert(key, FileHashes{fields[4].toLongLong(), QString::fromLatin1(fields[5]),
                                         QString::fromLatin1(fields[6]),
                                         QString::fromLatin1(fields[7])});
    }
}

QString HashCache::besideDat(const QString& datPath)
{
    return joinPath(QDir::toNativeSeparators(QFileInfo(datPath).absolutePath()),
                    QString::fromLatin1(FileName));
}

std::optional<FileHashes> HashCache::find(const QString& file, const QString& stamp,
                                          const ByteStretch& stretch) const
{
    const QString key = cacheKey(file, stamp, stretch);
    const QMutexLocker lock(&m_mutex);
    const auto found = m_entries.constFind(key);
    // An entry whose size differs from the stretch asked for is not used.
    if (found == m_entries.cend() || found->size != stretch.bytes)
        return std::nullopt;
    return *found;
}

void HashCache::store(const QString& file, const QString& stamp, const ByteStretch& stretch,
                      const FileHashes& hashes)
{
    // A tab or line break in a name would break the line apart.
    if (file.contains(QLatin1Char('\t')) || file.contains(QLatin1Char('\n')))
        return;
    const QString key = cacheKey(file, stamp, stretch);
    // The mutex guards both tables, so find and store can run from several threads.
    const QMutexLocker lock(&m_mutex);
    m_entries.insert(key, hashes);
    m_added.insert(key, hashes);
}

Result<void> HashCache::save()
{
    const QMutexLocker lock(&m_mutex);
    // Nothing is written when nothing was stored since the last save.
    if (m_added.isEmpty())
        return {};
    QByteArray bytes;
    for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry) {
        // Only files still there with the same stamp are kept.
        const QString file = entry.key().section(QLatin1Char('\t'), 0, 0);
        const QString stamp = entry.key().section(QLatin1Char('\t'), 1, 1);
        // Entries stored this run are always kept; older ones only while their file's stamp still
        // matches, so removed or changed files drop out.
        if (!m_added.contains(entry.key()) && fileStamp(file) != stamp)
            continue;
        bytes += entry.key().toUtf8() + '\t' + QByteArray::number(entry->size) + '\t' +
                 entry->crc.toLatin1() + '\t' + entry->md5.toLatin1() + '\t' +
                 entry->sha1.toLatin1() + '\n';
    }
    const Result<void> saved = writeFileAtomically(m_path, bytes, LinkAtPath::Replace);
    // m_added is cleared only on success, so a failed save is tried again by the next.
    if (saved)
        m_added.clear();
    return saved;
}

QString DiscVerdict::word(Kind kind)
{
    switch (kind) {
    case Verified:
        return QStringLiteral("Verified");
    case Bad:
        return QStringLiteral("Bad");
    case Unknown:
        return QStringLiteral("Unknown");
    case Unreadable:
        return QStringLiteral("Unreadable");
    }
    // Reached only for a value outside the enum.
    return {};
}

namespace {

// "Bad  TARGET: what differs", the verdict's line for all but a verified disc.
DiscVerdict verdictOf(DiscVerdict::Kind kind, const QString& shown, const QString& details)
{
    DiscVerdict verdict;
    verdict.kind = kind;
    verdict.details = details;
    // Two spaces follow the word, e.g. "Bad  game.cue: track 2 ...".
    verdict.line =
        DiscVerdict::word(kind) + QStringLiteral("  ") + shown + QStringLiteral(": ") + details;
    return verdict;
}

} // namespace

DiscVerdict DiscVerdict::unreadable(const QString& shown, const QString& why)
{
    return verdictOf(Unreadable, shown, why);
}

void VerifyTally::add(DiscVerdict::Kind kind)
{
    ++discs;
    switch (kind) {
    case DiscVerdict::Verified:
        ++verified;
        break;
    case DiscVerdict::Bad:
        ++bad;
        break;
    case DiscVerdict::Unknown:
        ++unknown;
        break;
    case DiscVerdict::Unreadable:
        ++unreadable;
        break;
    }
}

QString VerifyTally::text() const
{
    QString count = QStringLiteral("%1 %2: %3 verified, %4 bad, %5 unknown")
                        .arg(discs)
                        .arg(discs == 1 ? QStringLiteral("disc") : QStringLiteral("discs"))
                        .arg(verified)
                        .arg(bad)
                        .arg(unknown);
    // e.g. "1 disc: 1 verified, 0 bad, 0 unknown"; the unreadable count shows only when some disc
    // was.
    if (unreadable > 0)
        count += QStringLiteral(", %1 unreadable").arg(unreadable);
    return count;
}

DatIndex::DatIndex(DatFile dat) : m_dat(std::move(dat))
{
    for (int g = 0; g < m_dat.games.size(); ++g) {
        const QList<DatRom>& roms = m_dat.games[g].roms;
        for (int r = 0; r < roms.size(); ++r) {
            // Each rom is indexed by SHA-1 when it has one, else by size and CRC; a rom with
            // neither is never found. Values are game and rom indexes.
            if (!roms[r].sha1.isEmpty())
                m_bySha1[roms[r].sha1].append({g, r});
            else if (!roms[r].crc.isEmpty())
                m_bySizeCrc[sizeCrcKey(roms[r].size, roms[r].crc)].append({g, r});
        }
    }
}

QList<QPair<int, int>> DatIndex::matches(const FileHashes& hashes) const
{
    QList<QPair<int, int>> found;
    for (const QPair<int, int>& candidate :
         m_bySha1.value(hashes.sha1) + m_bySizeCrc.value(sizeCrcKey(hashes.size, hashes.crc))) {
        // Candidates from both tables are confirmed with sameRom. A rom sits in only one table, so
        // no pair is found twice.
        if (sameRom(m_dat.games[candidate.first].roms[candidate.second], hashes))
            found.append(candidate);
    }
    return found;
}

DiscVerdict verifyDisc(const DatIndex& index, const OpenedDisc& disc, HashCache* cache,
                       const HostServices& host)
{
    const auto unreadable = [&](const QString& why) {
        return DiscVerdict::unreadable(disc.shown, why);
    };

    QList<Piece> pieces;
    QByteArray sheetBytes;
    SheetReading reading;
    // A sheet disc is cut by its FILE entries; a folder disc, which has no sheet path, takes each
    // loose file as one track.
    if (!disc.sheetPath.isEmpty()) {
        const Result<QByteArray> bytes = readSheetBytes(disc.sheetPath);
        if (!bytes)
            return unreadable(bytes.reason());
        sheetBytes = *bytes;
        reading = readSheet(sheetBytes);
        const QString folder = folderOf(disc.sheetPath);
        const QList<SheetFile>& files = reading.sheet.files;
        if (files.isEmpty())
            return unreadable(QStringLiteral("the sheet lists no file"));
        for (int f = 0; f < files.size(); ++f) {
            const SheetFile& file = files[f];
            const QString path = sheetFilePath(folder, file.name, host);
            // Every file must resolve inside the sheet's folder, or the whole disc is unreadable.
            if (!inSheetFolder(folder, path))
                return unreadable(outsideSheetFolder(file.name));
            const Result<qint64> length = host.fileLength(path);
            if (!length)
                return unreadable(QStringLiteral("%1: %2").arg(file.name, length.reason()));
            // A piece is numbered by its file's first track, 0 when the file lists none.
            const int first = file.tracks.isEmpty() ? 0 : file.tracks.constFirst().number;
            const bool raw =
                file.type == QLatin1String("BINARY") || file.type == QLatin1String("MOTOROLA");
            // Only BINARY and MOTOROLA files are split by track; any other type, or a file with
            // one track, is hashed whole.
            if (!raw || file.tracks.size() <= 1) {
                pieces.append(Piece{first, f, file.name, path, ByteStretch{0, *length}, true, {}});
                continue;
            }
            const Result<QList<TrackStretch>> stretches = trackStretches(file, *length);
            if (!stretches)
                return unreadable(stretches.reason());
            for (const TrackStretch& stretch : *stretches) {
                // A stretch's track is an index into the file's tracks, not a track number.
                pieces.append(Piece{file.tracks[stretch.track].number,
                                    f,
                                    file.name,
                                    path,
                                    ByteStretch{stretch.byte, stretch.bytes},
                                    false,
                                    {}});
            }
        }
    } else {
        for (int f = 0; f < disc.looseFiles.size(); ++f) {
            const QString& path = disc.looseFiles[f];
            const Result<qint64> length = host.fileLength(path);
            if (!length)
                return unreadable(QStringLiteral("%1: %2").arg(fileNameOf(path), length.reason()));
            // Loose files are numbered from 1 in their listed order.
            pieces.append(
                Piece{f + 1, f, fileNameOf(path), path, ByteStretch{0, *length}, true, {}});
        }
    }
    // A file that cannot be hashed makes the disc unreadable, whatever the others gave.
    if (const Result<void> hashed = hashPieces(pieces, cache); !hashed)
        return unreadable(hashed.reason());

    QList<QList<QPair<int, int>>> matches;
    QSet<int> games;
    for (const Piece& piece : pieces) {
        matches.append(index.matches(piece.hashes));
        for (const QPair<int, int>& match : matches.last())
            games.insert(match.first);
    }
    // Unknown only when no piece matches any rom of any game.
    if (games.isEmpty()) {
        return verdictOf(DiscVerdict::Unknown, disc.shown,
                         QStringLiteral("no game in DAT has these tracks"));
    }
    // Games are tried in index order: a whole fit beats any partial one, more matched pieces beat
    // fewer, and on a tie the earlier game stays.
    QList<int> order = games.values();
    std::sort(order.begin(), order.end());
    std::optional<Fit> best;
    for (const int game : order) {
        const Fit fit = fitGame(index, game, pieces, matches);
        // Whole means every piece matched and the game has no other data rom: 3 pieces against 3
        // data roms, all matched, is whole; against 4 it is not.
        const bool whole = fit.matched == pieces.size() && fit.matched == fit.dataRoms;
        const bool bestWhole =
            best && best->matched == pieces.size() && best->matched == best->dataRoms;
        if (!best || (whole && !bestWhole) || (whole == bestWhole && fit.matched > best->matched))
            best = fit;
    }
    // best is always set here, since games is not empty.
    const DatGame& game = index.dat().games[best->game];

    if (best->matched != pieces.size() || best->matched != best->dataRoms) {
        // Pair each track that differs with the game's data file in its place.
        QList<int> spare;
        // Unmatched pieces put -1 into used, which no rom index equals.
        QSet<int> used(best->romOfPiece.cbegin(), best->romOfPiece.cend());
        for (int r = 0; r < game.roms.size(); ++r) {
            if (!game.roms[r].isSheet() && !used.contains(r))
                spare.append(r);
        }
        QStringList differences;
        for (int k = 0; k < pieces.size(); ++k) {
            if (best->romOfPiece[k] >= 0)
                continue;
            // Unmatched pieces take spare roms in order, so the first differing track is shown
            // beside the game's first unclaimed file.
            if (spare.isEmpty()) {
                differences.append(pieceText(pieces[k]) +
                                   QStringLiteral("; %1 has no such track").arg(game.name));
            } else {
                differences.append(pieceText(pieces[k]) + QStringLiteral("; ") +
                                   romText(game, game.roms[spare.takeFirst()]));
            }
        }
        // Roms left after pairing have no track on the disc.
        for (const int r : spare) {
            differences.append(QStringLiteral("no track is %1; ").arg(game.roms[r].name) +
                               romText(game, game.roms[r]));
        }
        DiscVerdict verdict =
            verdictOf(DiscVerdict::Bad, disc.shown, differences.join(QStringLiteral("; ")));
        verdict.game = game.name;
        return verdict;
    }

    // From here every piece has a rom, so romOfPiece[k] is never -1.
    DiscVerdict verdict;
    verdict.game = game.name;
    verdict.kind = DiscVerdict::Verified;
    verdict.line = QStringLiteral("Verified  %1 = %2").arg(disc.shown, game.name);
    QStringList notes;

    // The names the DAT gives, where the disc's differ.
    const bool oneTrackAFile =
        std::all_of(pieces.cbegin(), pieces.cend(), [](const Piece& p) { return p.wholeFile; });
    QHash<int, QString> lineNames; // FILE line → the DAT's name
    RenamePlan plan;
    QStringList otherwise;
    for (int k = 0; k < pieces.size(); ++k) {
        const DatRom& rom = game.roms[best->romOfPiece[k]];
        if (!disc.sheetPath.isEmpty())
            lineNames.insert(reading.sheet.files[pieces[k].fileIndex].line, rom.name);
        // Only a file holding one track is renamed, within its own folder.
        if (pieces[k].wholeFile && fileNameOf(pieces[k].path) != rom.name) {
            otherwise.append(fileNameOf(pieces[k].path));
            plan.steps.append(
                {pieces[k].path, QDir::toNativeSeparators(
                                     QFileInfo(pieces[k].path).absoluteDir().filePath(rom.name))});
        }
    }
    const auto sheetRom = std::find_if(game.roms.cbegin(), game.roms.cend(),
                                       [](const DatRom& rom) { return rom.isSheet(); });
    if (!disc.sheetPath.isEmpty()) {
        // sheetTo stays the sheet's own path unless the DAT names the sheet otherwise.
        plan.sheetFrom = disc.sheetPath;
        plan.sheetTo = disc.sheetPath;
        const bool asciiText =
            reading.encoding == SheetEncoding::Utf8 || reading.encoding == SheetEncoding::Legacy;
        // A rewritten sheet is built only when every file holds one track and the sheet is UTF-8
        // or 8-bit, since FILE names are written back as UTF-8.
        if (oneTrackAFile && asciiText) {
            plan.sheetBytes = sheetForDat(sheetBytes, lineNames);
            if (sheetRom != game.roms.cend()) {
                // A sheet whose rewritten text hashes differently from the DAT's is only noted;
                // the verdict stays Verified.
                if (!sameRom(*sheetRom, hashBytes(plan.sheetBytes)))
                    notes.append(QStringLiteral("its sheet's text differs from the DAT's"));
                if (fileNameOf(disc.sheetPath) != sheetRom->name) {
                    otherwise.append(fileNameOf(disc.sheetPath));
                    plan.sheetTo = QDir::toNativeSeparators(
                        QFileInfo(disc.sheetPath).absoluteDir().filePath(sheetRom->name));
                }
            }
            // Copies are captured by value, so the function can be called after this call returns.
            const QList<RenamePlan::Step> steps = plan.steps;
            const QByteArray original = sheetBytes;
            const QList<SheetFile> files = reading.sheet.files;
            QHash<QString, int> lineOfPath;
            for (const Piece& piece : pieces)
                lineOfPath.insert(piece.path, files[piece.fileIndex].line);
            const QHash<int, QString> allNames = lineNames;
            // partialSheet(done) renames only the FILE lines of the first done steps, so after
            // each single rename the sheet names the files as they then are; an empty sheet is
            // returned as it was.
            plan.partialSheet = [original, steps, lineOfPath, allNames](int done) {
                QHash<int, QString> names;
                for (int s = 0; s < done; ++s) {
                    const int line = lineOfPath.value(steps[s].from);
                    names.insert(line, allNames.value(line));
                }
                return linesOf(original).isEmpty() ? original : sheetForDat(original, names);
            };
        } else if (!oneTrackAFile) {
            plan.refusal = QStringLiteral("its tracks are in one file; the DAT has a file a track");
        } else {
            plan.refusal = QStringLiteral("its sheet is not in UTF-8 or an 8-bit encoding");
        }
    } else if (!plan.steps.isEmpty()) {
        // A folder disc with names to change gets only a refusal; with none it gets no plan.
        plan.refusal = QStringLiteral("a folder disc keeps its own names");
    }
    if (!otherwise.isEmpty()) {
        notes.append(QStringLiteral("named otherwise than in the DAT: %1")
                         .arg(otherwise.join(QStringLiteral(", "))) +
                     (plan.refusal.isEmpty() ? QStringLiteral("; --rename gives them its names")
                                             : QString()));
    }
    if (!notes.isEmpty())
        verdict.line += QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + QLatin1Char(')');
    // A plan is attached when names differ, or when a refusal explains why none can be made.
    if (!otherwise.isEmpty() || !plan.refusal.isEmpty())
        verdict.rename = plan;
    return verdict;
}

namespace {

bool takenByOther(const QString& from, const QString& to, const HostServices& host)
{
    // A target counts as taken only when it is another name, exists, and is not the same entry as
    // the source.
    return from != to && host.exists(to) && !sameEntry(from, to);
}

} // namespace

Result<void> renameToDat(const RenamePlan& plan, HostServices& host)
{
    // A refused plan fails before anything is touched.
    if (!plan.refusal.isEmpty())
        return Failure{plan.refusal, Failure::Refused};
    // Every target is checked before any change, so a name held by another file stops the whole
    // rename.
    for (const RenamePlan::Step& step : plan.steps) {
        if (takenByOther(step.from, step.to, host)) {
            return Failure{QStringLiteral("%1 is taken by another file; nothing was renamed")
                               .arg(fileNameOf(step.to)),
                           Failure::Exists};
        }
    }
    if (takenByOther(plan.sheetFrom, plan.sheetTo, host)) {
        return Failure{QStringLiteral("%1 is taken by another file; nothing was renamed")
                           .arg(fileNameOf(plan.sheetTo)),
                       Failure::Exists};
    }

    // New names beside the old ones first; undone where any fails. A name
    // differing only in letter case where case is ignored is the file's own:
    // no second name can be made beside it, so each file is renamed instead.
    bool links =
        !isCaseRespelling(plan.sheetFrom, plan.sheetTo) &&
        std::none_of(plan.steps.cbegin(), plan.steps.cend(), [&](const RenamePlan::Step& step) {
            return isCaseRespelling(step.from, step.to);
        });
    QList<QString> linked;
    for (const RenamePlan::Step& step : plan.steps) {
        if (!links)
            break;
        // Each new name is a hard link, so both names exist until the old ones are removed.
        const Result<void> made = linkFile(step.from, step.to);
        if (made) {
            linked.append(step.to);
            continue;
        }
        for (const QString& name : linked)
            QFile::remove(name);
        // A Refused failure on the first link falls back to renaming one file at a time; any other
        // failure, or one after links were made, removes the links made and stops.
        if (made.why().kind != Failure::Refused || !linked.isEmpty()) {
            return Failure{QStringLiteral("cannot name %1 %2: %3; nothing was renamed")
                               .arg(fileNameOf(step.from), fileNameOf(step.to), made.reason()),
                           made.why().kind};
        }
        links = false;
        break;
    }
    if (links) {
        // The new sheet is written before any old name is removed; if it fails, the links are
        // removed.
        if (const Result<void> saved = host.saveFile(plan.sheetTo, plan.sheetBytes); !saved) {
            for (const QString& name : linked)
                QFile::remove(name);
            return Failure{QStringLiteral("cannot write %1: %2; nothing was renamed")
                               .arg(plan.sheetTo, saved.reason()),
                           saved.why().kind};
        }
        QStringList left;
        // The old sheet is removed only when it has another name and is not the same entry as the
        // new one.
        if (plan.sheetTo != plan.sheetFrom && !sameEntry(plan.sheetFrom, plan.sheetTo) &&
            !QFile::remove(plan.sheetFrom))
            left.append(fileNameOf(plan.sheetFrom));
        for (const RenamePlan::Step& step : plan.steps) {
            if (!QFile::remove(step.from))
                left.append(fileNameOf(step.from));
        }
        // Every file answers to its new name by now, so leftover old names are reported, not
        // undone.
        if (!left.isEmpty()) {
            return Failure{QStringLiteral("renamed, but the old names %1 could not be removed")
                               .arg(left.join(QStringLiteral(", ")))};
        }
        return {};
    }

    // No hard links here: a file at a time, the sheet following each.
    for (int s = 0; s < plan.steps.size(); ++s) {
        const RenamePlan::Step& step = plan.steps[s];
        // After each rename the sheet is rewritten with partialSheet(s + 1), so a failure at step
        // s leaves s files renamed and a sheet naming them as they are.
        if (const Result<void> moved = RenameJournal::renameBack(step.from, step.to); !moved) {
            return Failure{QStringLiteral("cannot rename %1 to %2: %3 (%4 of %5 files renamed; "
                                          "the sheet names them)")
                               .arg(fileNameOf(step.from), fileNameOf(step.to), moved.reason())
                               .arg(s)
                               .arg(plan.steps.size()),
                           moved.why().kind};
        }
        if (const Result<void> saved = host.saveFile(plan.sheetFrom, plan.partialSheet(s + 1));
            !saved) {
            return Failure{QStringLiteral("renamed %1 to %2, but cannot write %3: %4")
                               .arg(fileNameOf(step.from), fileNameOf(step.to), plan.sheetFrom,
                                    saved.reason()),
                           saved.why().kind};
        }
    }
    // The full rewritten sheet is written in place, then moved to the DAT's name when that
    // differs.
    if (const Result<void> saved = host.saveFile(plan.sheetFrom, plan.sheetBytes); !saved)
        return Failure{QStringLiteral("cannot write %1: %2").arg(plan.sheetFrom, saved.reason()),
                       saved.why().kind};
    if (plan.sheetTo != plan.sheetFrom) {
        if (const Result<void> moved = RenameJournal::renameBack(plan.sheetFrom, plan.sheetTo);
            !moved)
            return Failure{QStringLiteral("cannot rename the sheet to %1: %2")
                               .arg(fileNameOf(plan.sheetTo), moved.reason()),
                           moved.why().kind};
    }
    return {};
}
