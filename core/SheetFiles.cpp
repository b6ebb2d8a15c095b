/*
 * Turns the names a sheet's FILE lines write into native paths from the sheet's folder, checks
 * that those paths stay inside that folder, and cuts a raw file into each track's byte stretch.
 * sheetFilePath is the path that inSheetFolder expects and that sheetListedFiles returns.
 */
#include "core/SheetFiles.h"

#include "core/DiscSheet.h"
#include "host/HostServices.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString resolved(const QString& folder, const QString& name)
{
    // Both sides are turned to '/' before joining, so a relative name lands under the folder and
    // an absolute one stays as it is; the result goes back to native separators.
    return QDir::toNativeSeparators(QDir(QDir::fromNativeSeparators(folder))
                                        .absoluteFilePath(QDir::fromNativeSeparators(name)));
}

} // namespace

QString sheetFilePath(const QString& folder, const QString& name, const HostServices& host)
{
    const QString path = resolved(folder, name);
    // The name is kept as written unless the host separates with '/', the name holds a backslash
    // and that path is missing. For example, "sub\a.bin" on Linux with no such file is read as
    // "sub/a.bin".
    if (QDir::separator() != QLatin1Char('/') || !name.contains(QLatin1Char('\\')) ||
        host.exists(path))
        return path;
    QString slashed = name;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return resolved(folder, slashed);
}

namespace {

bool within(const QString& folder, const QString& path)
{
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString inner = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The trailing '/' keeps folder "/a/b" from accepting "/a/bc/x". cleanPath folds "..", so
    // "/a/b/../x" becomes "/a/x" and is refused.
    return inner.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

bool inSheetFolder(const QString& folder, const QString& path)
{
    if (!within(folder, path))
        return false;
    // A link in the folder may lead anywhere: judged by its end.
    const QString end = QFileInfo(path).canonicalFilePath();
    const QString root = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, and then only the plain path
    // check above decides.
    return end.isEmpty() || root.isEmpty() || within(root, end);
}

QString outsideSheetFolder(const QString& name)
{
    return QStringLiteral("%1 is outside the sheet's folder: only files in the sheet's folder "
                          "and its subfolders are read.")
        .arg(name);
}

QStringList sheetListedFiles(const DiscSheet& sheet, const QString& folder,
                             const HostServices& host)
{
    QStringList listed;
    for (const QString& name : sheetListedNames(sheet))
        listed.append(sheetFilePath(folder, name, host));
    return listed;
}

QStringList sheetListedNames(const DiscSheet& sheet)
{
    QStringList names;
    for (const SheetFile& file : sheet.files) {
        // FILE entries with an empty name are left out.
        if (!file.name.isEmpty())
            names.append(file.name);
    }
    return names;
}

Result<QList<TrackStretch>> trackStretches(const SheetFile& file, qint64 fileBytes)
{
    QList<TrackStretch> stretches;
    qint64 byte = 0;
    qint64 sector = 0;
    for (int k = 0; k < file.tracks.size(); ++k) {
        const SheetTrack& track = file.tracks[k];
        if (track.sectorSize <= 0) {
            return Failure{QStringLiteral("track %1 has the mode %2, which no disc holds")
                               .arg(track.number)
                               .arg(track.mode),
                           Failure::Refused};
        }
        if (k > 0) {
            // A track without indexes starts where the one before ended, which gives that earlier
            // track an empty stretch.
            const qint64 start =
                track.indexes.isEmpty() ? sector : track.indexes.constFirst().position;
            // Positions count sectors of the tracks before, each of its own size.
            if (start < sector)
                return Failure{
                    QStringLiteral("track %1 starts before the track before it").arg(track.number),
                    Failure::Refused};
            // For example, a 2352-byte first track with the second starting at sector 100 gives
            // byte 235200.
            byte += (start - sector) * file.tracks[k - 1].sectorSize;
            sector = start;
            if (byte > fileBytes) {
                return Failure{QStringLiteral("track %1 starts past the end of %2")
                                   .arg(track.number)
                                   .arg(file.name),
                               Failure::Refused};
            }
            // The previous stretch was given the rest of the file; here it is cut back to end
            // where this track starts.
            stretches.last().bytes = byte - stretches.constLast().byte;
        }
        stretches.append(TrackStretch{k, byte, fileBytes - byte});
    }
    return stretches;
}
