#include "host/archive/ArchiveReader.h"

#include "host/files/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

namespace {

// Large reads keep the system calls few on a disc image of hundreds of MB.
constexpr qint64 ReadBlockBytes = 1 << 20;

Failure failure(Failure::Kind kind, const QString& reason)
{
    return Failure{reason, kind};
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString bytesInWords(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The archive read through the project's regular-file opener: a FIFO or a
// device put at its name is refused, never waited on, and reads never move a
// shared file position.
struct Source
{
    explicit Source(const QString& path) : file(path), buffer(ReadBlockBytes, Qt::Uninitialized) {}

    RegularFile file;
    QByteArray buffer;
    qint64 position = 0;
};

la_ssize_t readFromSource(archive* handle, void* data, const void** block)
{
    auto* source = static_cast<Source*>(data);
    const qint64 got = source->file.readAt(source->position, source->buffer.data(),
                                           static_cast<qint64>(source->buffer.size()));
    if (got < 0) {
        archive_set_error(handle, EIO, "the archive cannot be read");
        return ARCHIVE_FATAL;
    }
    source->position += got;
    *block = source->buffer.constData();
    return static_cast<la_ssize_t>(got);
}

la_int64_t seekInSource(archive*, void* data, la_int64_t offset, int whence)
{
    auto* source = static_cast<Source*>(data);
    qint64 from = 0;
    if (whence == SEEK_CUR)
        from = source->position;
    else if (whence == SEEK_END)
        from = source->file.size();
    else if (whence != SEEK_SET)
        return ARCHIVE_FATAL;
    if (offset < -from || offset > std::numeric_limits<qint64>::max() - from)
        return ARCHIVE_FATAL;
    source->position = from + offset;
    return source->position;
}

la_int64_t skipInSource(archive*, void* data, la_int64_t request)
{
    auto* source = static_cast<Source*>(data);
    const qint64 left = std::max<qint64>(0, source->file.size() - source->position);
    const qint64 skipped = std::clamp<qint64>(request, 0, left);
    source->position += skipped;
    return skipped;
}

struct ArchiveFree
{
    void operator()(archive* handle) const { archive_read_free(handle); }
};

// The handle and what it reads from; the handle goes first.
struct OpenArchive
{
    std::unique_ptr<Source> source;
    std::unique_ptr<archive, ArchiveFree> handle;
};

QString libraryError(archive* handle)
{
    const char* text = archive_error_string(handle);
    return text ? QString::fromUtf8(text) : QStringLiteral("unreadable data");
}

Result<OpenArchive> openArchive(const QString& path)
{
    OpenArchive opened{std::make_unique<Source>(path), nullptr};
    if (!opened.source->file.isOpen()) {
        const QFileInfo info(path);
        const Failure::Kind kind = !info.exists() && !info.isSymLink() ? Failure::NotFound
                                   : info.exists() && !info.isFile()   ? Failure::Refused
                                                                       : Failure::Other;
        return failure(kind, QStringLiteral("%1 cannot be opened: %2")
                                 .arg(shown(path), opened.source->file.errorString()));
    }
    opened.handle.reset(archive_read_new());
    if (!opened.handle)
        return failure(Failure::Other, QStringLiteral("the archive reader cannot start"));
    archive* handle = opened.handle.get();
    archive_read_support_filter_all(handle);
    // The seekable reader takes the names and sizes from the central
    // directory, where streamed entries announce none; the streaming one
    // still reads a zip whose directory is lost.
    archive_read_support_format_zip_seekable(handle);
    archive_read_support_format_zip_streamable(handle);
    archive_read_support_format_7zip(handle);
    archive_read_support_format_rar(handle);
    archive_read_support_format_rar5(handle);
    archive_read_set_read_callback(handle, readFromSource);
    archive_read_set_seek_callback(handle, seekInSource);
    archive_read_set_skip_callback(handle, skipInSource);
    archive_read_set_callback_data(handle, opened.source.get());
    if (archive_read_open1(handle) != ARCHIVE_OK) {
        return failure(Failure::Refused, QStringLiteral("%1 is not a ZIP, 7-Zip or RAR archive "
                                                        "that can be read: %2")
                                             .arg(shown(path), libraryError(handle)));
    }
    return opened;
}

// One header as read: its name made relative and clean, or why it is refused.
struct Header
{
    QString name; // folders joined by '/', no "." or empty pieces
    bool file = false;
    qint64 size = 0;
    bool sizeKnown = false;
};

QString rawName(archive_entry* entry)
{
    // The name converted from the archive's own encoding; bytes that do not
    // convert stand as replacement characters rather than reach the disk.
    if (const char* utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char* bytes = archive_entry_pathname(entry))
        return QString::fromUtf8(bytes);
    return {};
}

bool isAbsolute(const QString& name)
{
    if (name.startsWith(u'/') || name.startsWith(u'\\'))
        return true;
    // A drive letter, with or without a separator after it.
    return name.size() >= 2 && name[1] == u':' && name[0].unicode() < 128 && name[0].isLetter();
}

Result<Header> readHeader(archive_entry* entry, const QString& archiveName)
{
    const QString raw = rawName(entry);
    const auto refuse = [&](const QString& why) {
        return failure(Failure::Refused,
                       QStringLiteral("%1: the entry \"%2\" %3").arg(archiveName, raw, why));
    };
    if (raw.isEmpty())
        return failure(Failure::Refused,
                       QStringLiteral("%1: an entry has no name").arg(archiveName));
    if (isAbsolute(raw))
        return refuse(QStringLiteral("names an absolute path"));
    QStringList pieces;
    // Backslashes separate folders in archives made on Windows.
    for (const QString& piece : QString(raw).replace(u'\\', u'/').split(u'/')) {
        if (piece == u"..")
            return refuse(QStringLiteral("climbs out of the folder it is extracted into"));
        if (!piece.isEmpty() && piece != u".")
            pieces.append(piece);
    }
    if (archive_entry_hardlink(entry))
        return refuse(QStringLiteral("is a hard link"));
    const auto type = archive_entry_filetype(entry);
    if (type == AE_IFLNK || archive_entry_symlink(entry))
        return refuse(QStringLiteral("is a symbolic link"));
    if (type != AE_IFREG && type != AE_IFDIR)
        return refuse(QStringLiteral("is a device, a FIFO or a socket, not a file"));
    if (archive_entry_is_encrypted(entry))
        return refuse(QStringLiteral("is encrypted"));
    Header header;
    header.name = pieces.join(u'/');
    header.file = type == AE_IFREG;
    if (header.file && header.name.isEmpty())
        return refuse(QStringLiteral("has no file name"));
    header.sizeKnown = archive_entry_size_is_set(entry) != 0;
    header.size = header.sizeKnown ? archive_entry_size(entry) : 0;
    if (header.sizeKnown && header.size < 0)
        return refuse(QStringLiteral("announces a negative size"));
    return header;
}

// The next header; nothing at the end of the archive.
Result<std::optional<Header>> nextHeader(archive* handle, const QString& archiveName)
{
    archive_entry* entry = nullptr;
    const int read = archive_read_next_header(handle, &entry);
    if (read == ARCHIVE_EOF)
        return std::optional<Header>{};
    // A warning here is about the name's encoding, which rawName() handles.
    if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
        return failure(Failure::Refused,
                       QStringLiteral("%1 is damaged: %2").arg(archiveName, libraryError(handle)));
    }
    Result<Header> header = readHeader(entry, archiveName);
    if (!header)
        return header.why();
    return std::optional<Header>(std::move(*header));
}

Result<QList<ArchiveEntry>> listOpen(archive* handle, const QString& archiveName)
{
    QList<ArchiveEntry> files;
    QSet<QString> fileNames;
    QSet<QString> folderNames;
    for (;;) {
        Result<std::optional<Header>> next = nextHeader(handle, archiveName);
        if (!next)
            return next.why();
        if (!next->has_value())
            break;
        const Header& header = **next;
        const auto refuse = [&](const QString& why) {
            return failure(
                Failure::Refused,
                QStringLiteral("%1: the entry \"%2\" %3").arg(archiveName, header.name, why));
        };
        // Every folder on the way, so that no file can stand where a folder
        // must be made, whichever comes first.
        const QStringList pieces = header.name.split(u'/');
        const qsizetype folders = header.file ? pieces.size() - 1 : pieces.size();
        for (qsizetype i = 1; i <= folders; ++i) {
            const QString folder = pieces.mid(0, i).join(u'/');
            if (fileNames.contains(folder))
                return refuse(QStringLiteral("needs a folder where the archive has a file"));
            folderNames.insert(folder);
        }
        if (!header.file)
            continue;
        if (fileNames.contains(header.name))
            return refuse(QStringLiteral("appears twice"));
        if (folderNames.contains(header.name))
            return refuse(QStringLiteral("is a file where the archive has a folder"));
        fileNames.insert(header.name);
        files.append({header.name, header.size, header.sizeKnown});
    }
    return files;
}

// What one extraction has written, removed again unless kept.
class Written
{
public:
    explicit Written(QString into) : m_into(std::move(into)) {}
    ~Written()
    {
        if (m_kept)
            return;
        for (auto file = m_files.crbegin(); file != m_files.crend(); ++file)
            QFile::remove(*file);
        for (auto folder = m_folders.crbegin(); folder != m_folders.crend(); ++folder)
            QDir().rmdir(*folder);
    }
    Written(const Written&) = delete;
    Written& operator=(const Written&) = delete;

    void keep() { m_kept = true; }

    // Makes each folder on the way to `name` that is not there; one that is
    // there must be a real folder, never a link.
    Result<void> makeFoldersFor(const QString& name, const QString& archiveName)
    {
        const QStringList pieces = name.split(u'/');
        QString relative;
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            relative += (i ? QStringLiteral("/") : QString()) + pieces[i];
            if (m_ready.contains(relative))
                continue;
            const QString path = m_into + u'/' + relative;
            if (QDir(m_into).mkdir(relative)) {
                m_folders.append(path);
            } else {
                const QFileInfo info(path);
                if (!info.isDir() || info.isSymLink()) {
                    return failure(info.exists() || info.isSymLink() ? Failure::Exists
                                                                     : Failure::Other,
                                   QStringLiteral("%1: the folder for \"%2\" cannot be made in %3")
                                       .arg(archiveName, name, shown(m_into)));
                }
            }
            m_ready.insert(relative);
        }
        return {};
    }

    void created(const QString& path) { m_files.append(path); }

private:
    QString m_into;
    QStringList m_files;
    QStringList m_folders;
    QSet<QString> m_ready;
    bool m_kept = false;
};

qint64 roomOn(const QString& folder)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0)
        return std::numeric_limits<qint64>::max();
    return storage.bytesAvailable();
}

struct Extraction
{
    archive* handle = nullptr;
    QString archiveName;
    QString into;
    qint64 room = 0;
    qint64 total = -1;
    qint64 done = 0;
    const ArchiveProgress* keepGoing = nullptr;
};

Result<void> cancelled()
{
    return failure(Failure::Cancelled, QStringLiteral("the extraction was cancelled"));
}

// One entry's data into a file created for it alone.
Result<void> writeEntry(Extraction& work, const ArchiveEntry& entry, Written& written)
{
    const auto refuse = [&](Failure::Kind kind, const QString& why) {
        return failure(
            kind, QStringLiteral("%1: the entry \"%2\" %3").arg(work.archiveName, entry.name, why));
    };
    const QString path = work.into + u'/' + entry.name;
    QFile out(path);
    // Created here or not at all: never over a file, never through a link.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        const QFileInfo info(path);
        return refuse(
            info.exists() || info.isSymLink() ? Failure::Exists : Failure::Other,
            QStringLiteral("cannot be written to %1: %2").arg(shown(work.into), out.errorString()));
    }
    written.created(path);
    const auto writeFailed = [&]() {
        // Qt reports a full drive (ENOSPC) as a resource error.
        const bool full = out.error() == QFileDevice::ResourceError;
        return refuse(
            full ? Failure::NoSpace : Failure::Other,
            QStringLiteral("cannot be written to %1: %2").arg(shown(work.into), out.errorString()));
    };
    qint64 length = 0;
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(work.handle, &block, &size, &offset);
        if (read == ARCHIVE_EOF)
            break;
        // A checksum that does not match comes as a warning: never taken.
        if (read != ARCHIVE_OK)
            return refuse(Failure::Refused,
                          QStringLiteral("is damaged: %1").arg(libraryError(work.handle)));
        const auto bytes = static_cast<qint64>(size);
        if (offset < length || bytes > std::numeric_limits<qint64>::max() - offset)
            return refuse(Failure::Refused, QStringLiteral("is damaged: its data overlaps"));
        const qint64 end = offset + bytes;
        if (entry.sizeKnown && end > entry.size) {
            return refuse(
                Failure::Refused,
                QStringLiteral("holds more data than the %1 bytes it announces").arg(entry.size));
        }
        if (end - length > work.room - work.done) {
            return failure(Failure::NoSpace,
                           QStringLiteral("%1 needs more than the %2 free on %3")
                               .arg(work.archiveName, bytesInWords(work.room), shown(work.into)));
        }
        // A gap the archive leaves is zeros, as a hole in the file.
        if (offset > length && !out.seek(offset))
            return writeFailed();
        if (bytes > 0 && out.write(static_cast<const char*>(block), bytes) != bytes)
            return writeFailed();
        work.done += end - length;
        length = end;
        if (*work.keepGoing && !(*work.keepGoing)(work.done, work.total))
            return cancelled();
    }
    if (entry.sizeKnown && length != entry.size) {
        return refuse(Failure::Refused, QStringLiteral("ends after %1 of the %2 bytes it announces")
                                            .arg(length)
                                            .arg(entry.size));
    }
    if (out.size() < length && !out.resize(length))
        return writeFailed();
    out.close();
    if (out.error() != QFileDevice::NoError)
        return writeFailed();
    return {};
}

} // namespace

bool isArchiveName(const QString& path)
{
    for (const QLatin1String extension :
         {QLatin1String(".zip"), QLatin1String(".7z"), QLatin1String(".rar")}) {
        if (path.endsWith(extension, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

Result<QList<ArchiveEntry>> listArchive(const QString& archive)
{
    Result<OpenArchive> opened = openArchive(archive);
    if (!opened)
        return opened.why();
    return listOpen(opened->handle.get(), QFileInfo(archive).fileName());
}

Result<QStringList> extractArchive(const QString& archive, const QString& into,
                                   const ArchiveProgress& keepGoing, qint64 room)
{
    const QString archiveName = QFileInfo(archive).fileName();
    // Every header is checked before the first byte is written.
    Result<QList<ArchiveEntry>> listed = listArchive(archive);
    if (!listed)
        return listed.why();
    const QList<ArchiveEntry>& entries = *listed;

    Extraction work;
    work.archiveName = archiveName;
    work.into = QDir::cleanPath(into);
    const QFileInfo folder(work.into);
    if (!folder.isDir()) {
        return failure(folder.exists() ? Failure::Refused : Failure::NotFound,
                       QStringLiteral("%1 is not a folder to extract into").arg(shown(work.into)));
    }
    work.room = room >= 0 ? room : roomOn(work.into);
    work.keepGoing = &keepGoing;
    qint64 announced = 0;
    bool allKnown = true;
    for (const ArchiveEntry& entry : entries) {
        allKnown = allKnown && entry.sizeKnown;
        if (entry.sizeKnown)
            announced += qMin(entry.size, std::numeric_limits<qint64>::max() - announced);
    }
    if (announced > work.room) {
        return failure(Failure::NoSpace, QStringLiteral("%1 needs %2, %3 free on %4")
                                             .arg(archiveName, bytesInWords(announced),
                                                  bytesInWords(work.room), shown(work.into)));
    }
    work.total = allKnown ? announced : -1;
    if (keepGoing && !keepGoing(0, work.total))
        return cancelled().why();

    Result<OpenArchive> opened = openArchive(archive);
    if (!opened)
        return opened.why();
    work.handle = opened->handle.get();
    Written written(work.into);
    QStringList names;
    for (;;) {
        Result<std::optional<Header>> next = nextHeader(work.handle, archiveName);
        if (!next)
            return next.why();
        if (!next->has_value())
            break;
        const Header& header = **next;
        if (!header.file)
            continue;
        // The archive read again must say what it said when listed.
        const qsizetype index = names.size();
        if (index >= entries.size() || entries[index].name != header.name ||
            entries[index].size != header.size || entries[index].sizeKnown != header.sizeKnown) {
            return Failure{QStringLiteral("%1: the entry \"%2\" changed while the archive was read")
                               .arg(archiveName, header.name),
                           Failure::Refused};
        }
        const ArchiveEntry& entry = entries[index];
        if (Result<void> made = written.makeFoldersFor(entry.name, archiveName); !made)
            return made.why();
        if (Result<void> wrote = writeEntry(work, entry, written); !wrote)
            return wrote.why();
        names.append(entry.name);
    }
    if (names.size() != entries.size()) {
        return Failure{QStringLiteral("%1: the entry \"%2\" is missing when the archive is read")
                           .arg(archiveName, entries[names.size()].name),
                       Failure::Refused};
    }
    written.keep();
    return names;
}
