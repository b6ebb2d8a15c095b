/*
 * Repairs a cue sheet in memory and reports each change. repairSheet reads the sheet's bytes
 * through the host and parses them with readSheet. A Repairer then records text mends from that
 * reading, and file mends that rename FILE entries or correct their type in the parsed model. The
 * mended model is written back with writeSheet and encoded as a saved file would be. That text is
 * read and checked again, so the report describes the repaired file. Mends accumulate in recording
 * order and are sorted by line only when read.
 */
#include "core/SheetRepair.h"

#include "core/SheetCheck.h"
#include "core/SheetFiles.h"
#include "core/SheetReader.h"
#include "core/SheetWriter.h"
#include "host/HostServices.h"
#include "host/audio/CdAudio.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// The text after the last dot, or empty when there is none: "game.bin" gives "bin", while "game."
// and "game" both give an empty string.
QString extensionOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Extensions that name the same kind of file: raw sectors are saved as .bin,
// .img or .raw by whichever program ripped them.
QStringList sameKind(const QString& extension)
{
    static const QStringList raw{QStringLiteral("bin"), QStringLiteral("img"),
                                 QStringLiteral("raw")};
    return raw.contains(extension, Qt::CaseInsensitive) ? raw : QStringList{extension};
}

// The last INDEX of `file`, in its sectors; the file must hold more.
qint64 lastIndex(const SheetFile& file)
{
    // Gives 0 when the file holds no index, so fits then asks only for at least one whole sector.
    qint64 last = 0;
    for (const SheetTrack& track : file.tracks) {
        for (const SheetIndex& index : track.indexes)
            last = std::max(last, index.position);
    }
    return last;
}

int lastSectorSize(const SheetFile& file)
{
    const int size = file.tracks.isEmpty() ? 0 : file.tracks.constLast().sectorSize;
    return size > 0 ? size : CdAudio::SectorBytes;
}

class Repairer
{
public:
    Repairer(const QString& sheetPath, const HostServices& host) : m_host(host)
    {
        m_folder = QDir::toNativeSeparators(QFileInfo(sheetPath).absolutePath());
    }

    void mendText(const SheetReading& reading)
    {
        if (reading.byteOrderMark)
            mend(1, QStringLiteral("the byte-order mark is left out"));
        // An ANSI sheet on Windows is already in this system's encoding.
        if (!reading.inHostEncoding)
            mend(std::max(reading.firstNonAsciiLine, 1),
                 QStringLiteral("the text is written in this system's encoding"));
        // Only CrLf and None leave nothing to mend; any other line-end kind is reported, since
        // writeSheet ends every line with CR LF.
        if (reading.lineEnds != SheetLineEnds::CrLf && reading.lineEnds != SheetLineEnds::None)
            mend(1, QStringLiteral("every line ends with CR LF"));
        for (const SheetFinding& finding : reading.findings) {
            switch (finding.kind) {
            case SheetFinding::LowerCase:
                mend(finding.line, QStringLiteral("written in upper case"));
                break;
            case SheetFinding::UnquotedName:
                mend(finding.line, QStringLiteral("the file name is put in quotes"));
                break;
            default:
                mend(finding.line, QStringLiteral("left out: %1").arg(finding.text));
                break;
            }
        }
    }

    void mendFiles(DiscSheet& sheet)
    {
        // Names are gathered before any rename, so onlyFitting skips the files as the sheet first
        // listed them.
        QStringList listed;
        for (const SheetFile& file : sheet.files)
            listed.append(file.name);
        for (SheetFile& file : sheet.files) {
            const QString path = sheetFilePath(m_folder, file.name, m_host);
            // A name resolving outside the folder, such as "..\rips\game.bin", is cut to its last
            // component, and is used only when that file exists inside the folder; otherwise the
            // entry is left untouched.
            if (!inSheetFolder(m_folder, path)) {
                // Certain only where a file of that name is in the sheet's own folder.
                QString own = QDir::fromNativeSeparators(file.name);
                own = own.mid(own.lastIndexOf(QLatin1Char('/')) + 1);
                // Backslashes are also replaced by hand, because fromNativeSeparators leaves them
                // alone where the native separator is a slash.
                own.replace(QLatin1Char('\\'), QLatin1Char('/'));
                own = own.mid(own.lastIndexOf(QLatin1Char('/')) + 1);
                const QString there = joinPath(m_folder, own);
                if (own.isEmpty() || own == QLatin1String("..") || !m_host.exists(there) ||
                    !inSheetFolder(m_folder, there))
                    continue;
                mend(file.line, QStringLiteral("%1 is outside the sheet's folder; it names %2, "
                                               "which is in it")
                                    .arg(file.name, own));
                file.name = own;
                mendType(file);
                continue;
            }
            // A missing file inside the folder tries a case-only match first, then the single
            // unlisted file whose size fits; with neither, the entry keeps its name and its type
            // goes unchecked.
            if (!m_host.exists(path)) {
                QString found = caseOnlyMatch(m_folder, file.name, m_host);
                if (!found.isEmpty()) {
                    mend(file.line,
                         QStringLiteral("%1 names %2, whose name differs only in letter case")
                             .arg(file.name, found));
                } else {
                    found = onlyFitting(file, listed);
                    if (!found.isEmpty()) {
                        mend(file.line,
                             QStringLiteral("%1 is not there; it names %2, the one file of its "
                                            "kind the sheet does not list, whose size fits")
                                 .arg(file.name, found));
                    }
                }
                if (found.isEmpty())
                    continue;
                file.name = found;
            }
            mendType(file);
        }
    }

    // A mend may name a file as the sheet wrote it, control characters and all.
    void mend(int line, const QString& text) { m_mends.append({line, shownSheetText(text)}); }

    QList<SheetMend> mends() const
    {
        QList<SheetMend> sorted = m_mends;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const SheetMend& a, const SheetMend& b) { return a.line < b.line; });
        return sorted;
    }

private:
    void mendType(SheetFile& file)
    {
        const QString path = sheetFilePath(m_folder, file.name, m_host);
        const SheetContent content = sniffContent(path, m_host);
        const QString fits = fileTypeFor(content);
        if (fits.isEmpty() || fits == file.type)
            return;
        // Example: a WAVE entry whose file sniffs as BINARY becomes BINARY, while a MOTOROLA entry
        // over such a file is kept by the check below.
        const bool binary =
            file.type == QLatin1String("BINARY") || file.type == QLatin1String("MOTOROLA");
        // Sectors in a BINARY file: any type but BINARY is wrong; an audio file
        // in any other type: only its own.
        if (binary && fits == QLatin1String("BINARY"))
            return;
        mend(file.line,
             QStringLiteral("the type of %1 is %2, not %3: the file holds %2 content")
                 .arg(file.name, fits, file.type.isEmpty() ? QStringLiteral("none") : file.type));
        file.type = fits;
    }

    // The one file in the folder with the extension of `file`'s name (or one
    // of its kind) that the sheet does not list and whose size holds every index.
    QString onlyFitting(const SheetFile& file, const QStringList& listed) const
    {
        const QString extension = extensionOf(file.name);
        // Names without an extension or with any path separator are never matched this way, so
        // only a bare name can be replaced.
        if (extension.isEmpty() || file.name.contains(QLatin1Char('/')) ||
            file.name.contains(QLatin1Char('\\')))
            return {};
        const Result<std::vector<QStringList>> names =
            m_host.listFolder(m_folder, sameKind(extension));
        if (!names)
            return {};
        QStringList fitting;
        for (const QStringList& ofExtension : *names) {
            for (const QString& name : ofExtension) {
                if (listed.contains(name, Qt::CaseInsensitive))
                    continue;
                if (fits(file, joinPath(m_folder, name)))
                    fitting.append(name);
            }
        }
        // Zero fits and several fits both give no answer; the rename is made only for a single
        // candidate.
        return fitting.size() == 1 ? fitting.constFirst() : QString();
    }

    bool fits(const SheetFile& file, const QString& path) const
    {
        // Audio is counted in sectors at CD rate. Frames are rescaled from the file's own rate, so
        // 480000 frames at 48000 Hz count as 10 × CdAudio::Rate frames, then divided by
        // CdAudio::FramesPerSector.
        const SheetContent content = sniffContent(path, m_host);
        if (content == SheetContent::Wav || content == SheetContent::Mp3 ||
            content == SheetContent::Flac || content == SheetContent::Ogg ||
            content == SheetContent::Aiff) {
            const AudioFileInfo info = m_host.audioFileInfo(path);
            // A file reporting a non-positive rate never fits; this also keeps the division below
            // from dividing by zero.
            if (info.sampleRate <= 0)
                return false;
            const qint64 frames = info.frames * CdAudio::Rate / info.sampleRate;
            return frames / CdAudio::FramesPerSector > lastIndex(file);
        }
        // Other content must be a positive whole number of sectors, and more of them than the last
        // INDEX position. With 2048-byte sectors and the last INDEX at 1000, 2048 × 1001 bytes
        // fits but 2048 × 1000 does not.
        const Result<qint64> length = m_host.fileLength(path);
        const int size = lastSectorSize(file);
        return length && *length > 0 && *length % size == 0 && *length / size > lastIndex(file);
    }

    const HostServices& m_host;
    QString m_folder;
    QList<SheetMend> m_mends;
};

} // namespace

Result<SheetRepair> repairSheet(const QString& sheetPath, const HostServices& host)
{
    const Result<qint64> length = host.fileLength(sheetPath);
    if (!length)
        return Failure{length.reason()};
    const QByteArray bytes = host.readFileStart(sheetPath, SheetLimits::MaxBytes + 8);
    // An empty read fails only for a non-empty file; an empty file goes on as an empty sheet.
    if (bytes.isEmpty() && *length > 0)
        return Failure{QStringLiteral("%1 cannot be read").arg(sheetPath)};
    SheetReading reading = readSheet(bytes);
    Repairer repairer(sheetPath, host);
    repairer.mendText(reading);
    repairer.mendFiles(reading.sheet);

    SheetRepair repair;
    repair.text = writeSheet(reading.sheet);
    repair.mends = repairer.mends();
    // The check runs on the written text encoded and read back as a saved file would be, so it
    // reports those bytes rather than the in-memory model.
    repair.after = *checkSheetReading(readSheet(sheetFileBytes(repair.text)), sheetPath, host);
    return repair;
}
