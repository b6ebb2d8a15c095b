/*
 * Turns a scanned folder into a cue sheet and handles the files such a sheet names. composeFolder
 * fills a TrackList, orders it and calls GenerateCue, which has composeDisc check every name and
 * size the data image before writeSheet renders the disc. Any notice stops the chain and is handed
 * back in place of a sheet. listedNames and listedFiles give the files a sheet lists, image first,
 * and listedFileAt matches a path against them by file rather than by spelling. The small type and
 * mode functions hold the words the sheet writes for each file.
 */
#include "core/CueSheet.h"

#include "core/DiscReport.h"
#include "core/SheetWriter.h"
#include "core/TrackList.h"
#include "host/HostServices.h"
#include "host/audio/CdAudio.h"

#include <algorithm>

namespace {

// Ends every line of a saved .cue file; cueFileBytes adds one after the sheet's last line.
const QString LineEnd = QStringLiteral("\r\n");

// The gap after the data track and before the first audio track, in sectors.
constexpr qint64 TwoSeconds = 2 * 75;

// A cue sheet quotes file names and ends lines, so a double quote, CR or LF in a name would end
// the name or the line early.
bool isCarriable(const QString& name)
{
    return !name.contains(QLatin1Char('"')) && !name.contains(QLatin1Char('\r')) &&
           !name.contains(QLatin1Char('\n'));
}

// A notice is one readable line, whatever the name holds.
QString shown(QString name)
{
    // Each CR or LF becomes the two characters backslash-r or backslash-n, so a name holding a
    // line break still shows on one line.
    return name.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Why `name` cannot stand in a sheet; nothing when it can.
std::optional<Notice> checkName(const QString& name)
{
    QString why;
    // Carriability is tested first, so a name failing both tests is reported for its quote or line
    // break.
    if (!isCarriable(name))
        why = QStringLiteral("it holds a double quote or a line break");
    else if (!isFaithfulName(name))
        // Written as it was decoded, the sheet would name a file that is not there.
        why = QStringLiteral("it is not valid text in this system's encoding");
    else
        return std::nullopt;
    return Notice{QStringLiteral("Error: The file name %1 cannot be written into a cue sheet (%2)")
                      .arg(shown(name), why),
                  NoticeWarning, QStringLiteral("Bad File Name")};
}

} // namespace

QByteArray cdSyncPattern()
{
    return QByteArray::fromHex("00ffffffffffffffffffff00");
}

int dataSectorSize(qint64 length, const QByteArray& start)
{
    // A length that is no multiple of 2048 is raw without a look inside: 3 × 2352 = 7056 is not a
    // multiple of 2048, so it gives 2352.
    if (length % 2048 != 0)
        return CdAudio::SectorBytes;
    // Only here do both sizes divide the length, as for 301056 = 147 × 2048 = 128 × 2352; it
    // counts as raw only when the start opens with the sync pattern. An empty image reaches the
    // 2048 below.
    if (length > 0 && length % CdAudio::SectorBytes == 0 && start.startsWith(cdSyncPattern()))
        return CdAudio::SectorBytes;
    return 2048;
}

QString dataFileType()
{
    return QStringLiteral("BINARY");
}

QString dataTrackMode(int sectorSize)
{
    return QStringLiteral("MODE1/%1").arg(sectorSize);
}

QString audioFileType(const QString& name)
{
    // Only the last character is tested: a name ending in .mp3 gives MP3, one ending in .wav gives
    // WAVE.
    return name.endsWith(QLatin1Char('3')) ? QStringLiteral("MP3") : QStringLiteral("WAVE");
}

QString audioTrackMode()
{
    return QStringLiteral("AUDIO");
}

Noticed<DiscSheet> composeDisc(const TrackList& tracks, const QString& folder,
                               const HostServices& host)
{
    // Every name is checked before any file is read, so a bad name is reported even when the image
    // is also unreadable.
    if (std::optional<Notice> refused = checkName(tracks.DataImageName))
        return *refused;
    for (int k = 0; k < tracks.AudioTotal; ++k) {
        if (std::optional<Notice> refused = checkName(tracks.AudioNames[k]))
            return *refused;
    }

    const QString imagePath = joinPath(folder, tracks.DataImageName);
    const Result<qint64> length = host.fileLength(imagePath);
    if (!length) {
        return Notice{QStringLiteral("Error: Cannot read the data image %1").arg(imagePath),
                      NoticeWarning, QStringLiteral("Image Not Readable")};
    }
    // Only a length that fits both sizes needs a look inside.
    const bool ambiguous =
        *length > 0 && *length % 2048 == 0 && *length % CdAudio::SectorBytes == 0;
    // Reads just the sync pattern's length, and only for an ambiguous length; otherwise start
    // stays empty, and dataSectorSize decides before ever looking at it.
    const QByteArray start =
        ambiguous ? host.readFileStart(imagePath, cdSyncPattern().size()) : QByteArray();
    const int sectorSize = dataSectorSize(*length, start);

    DiscSheet disc;
    SheetTrack data;
    data.number = 1;
    data.mode = dataTrackMode(sectorSize);
    data.sectorSize = sectorSize;
    data.indexes = {SheetIndex{}};
    data.postgap = TwoSeconds;
    disc.files.append(SheetFile{tracks.DataImageName, dataFileType(), {data}, {}, 0});
    for (int k = 0; k < tracks.AudioTotal; ++k) {
        const QString& name = tracks.AudioNames[k];
        SheetTrack audio;
        // Audio tracks number from 2, after the data track: AudioNames[0] is track 2.
        audio.number = k + 2;
        audio.mode = audioTrackMode();
        audio.sectorSize = CdAudio::SectorBytes;
        audio.indexes = {SheetIndex{}};
        // With the data track's postgap, only the first audio track takes a pregap, giving the 150
        // sectors (2 seconds at 75 a second) between data and audio.
        audio.pregap = k == 0 ? TwoSeconds : 0;
        disc.files.append(SheetFile{name, audioFileType(name), {audio}, {}, 0});
    }
    return disc;
}

Noticed<QString> GenerateCue(const TrackList& tracks, const QString& folder,
                             const HostServices& host)
{
    const Noticed<DiscSheet> disc = composeDisc(tracks, folder, host);
    // composeDisc's notice passes straight through and writeSheet is never called.
    if (!disc)
        return disc.notice();
    return writeSheet(*disc, SheetForm::composed());
}

FolderComposition composeFolder(const QString& folder, const HostServices& host)
{
    FolderComposition result;
    TrackList tracks(host);
    const bool filled = tracks.FillArray(folder);
    // The scan's notices are kept even when the fill succeeds, and any from GenerateCue follow
    // them, in the order they arose.
    result.notices = tracks.notices;
    if (!filled)
        return result;
    // Sorting must come before GenerateCue, which numbers tracks in AudioNames order.
    tracks.SortTracks();
    Noticed<QString> sheet = GenerateCue(tracks, folder, host);
    if (!sheet) {
        result.notices.append(sheet.notice());
        return result;
    }
    result.disc = ComposedFolder{std::move(tracks), std::move(*sheet)};
    return result;
}

QStringList listedFiles(const TrackList& tracks, const QString& folder)
{
    QStringList listed;
    for (const QString& name : listedNames(tracks))
        listed.append(joinPath(folder, name));
    return listed;
}

QStringList listedNames(const TrackList& tracks)
{
    // The same order composeDisc writes FILE lines in: the image, then audio in AudioNames order.
    QStringList names{tracks.DataImageName};
    for (int k = 0; k < tracks.AudioTotal; ++k)
        names.append(tracks.AudioNames[k]);
    return names;
}

QString listedFileAt(const QString& path, const QStringList& listed, const HostServices& host)
{
    for (const QString& file : listed) {
        // The first listed file the host reports as the same one is returned.
        if (host.sameFile(path, file))
            return file;
    }
    return {};
}

QByteArray cueFileBytes(const QString& sheet)
{
    return (sheet + LineEnd).toLocal8Bit();
}

Noticed<void> writeCueFile(HostServices& host, const QString& path, const QString& sheet)
{
    const Result<void> saved = host.saveFile(path, cueFileBytes(sheet));
    if (saved)
        return {};
    return Notice{QStringLiteral("Error: Cannot save %1: %2").arg(path, saved.reason()),
                  NoticeWarning, QStringLiteral("Save Error")};
}

bool holdsSheetOrBin(const QString& folder, const HostServices& host)
{
    const Result<std::vector<QStringList>> listed =
        host.listFolder(folder, {QStringLiteral("cue"), QStringLiteral("bin")});
    // A folder that cannot be listed counts as holding neither; otherwise any non-empty list of
    // names is enough.
    return listed && std::any_of(listed->begin(), listed->end(),
                                 [](const QStringList& names) { return !names.isEmpty(); });
}
