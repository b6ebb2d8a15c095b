/*
 * Reads a Logiqx DAT into a DatFile, from a plain file or from the single DAT inside a zip.
 * readDat picks the route by a .zip ending; both routes read the DAT's bytes with readRegular,
 * which takes a regular file of at most DatLimits::MaxBytes whole, and hand them to parseDat.
 * parseDat walks the XML token by token, counting depth to know whether it stands in the root, the
 * header, a game or a rom, and refuses any entity declaration or reference outright. Failures come
 * back as Failure values: Refused for anything not a DAT or not allowed, NotFound or Other for a
 * file that cannot be opened.
 */
#include "core/DatFile.h"

#include "host/archive/ArchiveReader.h"
#include "host/files/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

namespace {

// No entity is taken at all; the limit is a second wall should one get past.
constexpr int EntityExpansionLimit = 64;

Failure notDat(const QString& shownName, const QString& why)
{
    return Failure{QStringLiteral("%1 is not a DAT: %2").arg(shownName, why), Failure::Refused};
}

Failure unsafe(const QString& shownName, const QString& why)
{
    return Failure{QStringLiteral("%1 is refused: %2; a DAT needs none").arg(shownName, why),
                   Failure::Refused};
}

QString hexAttribute(const QXmlStreamAttributes& attributes, QLatin1String name)
{
    // Digests are compared as lower-case text, so a crc of " ABCD1234 " is kept as abcd1234.
    return attributes.value(name).toString().trimmed().toLower();
}

DatRom readRom(const QXmlStreamAttributes& attributes)
{
    DatRom rom;
    rom.name = attributes.value(QLatin1String("name")).toString();
    bool number = false;
    // A missing, non-numeric or negative size becomes -1, the same as none: "12k" and "-5" both
    // give -1.
    const qint64 size = attributes.value(QLatin1String("size")).toLongLong(&number);
    rom.size = number && size >= 0 ? size : -1;
    rom.crc = hexAttribute(attributes, QLatin1String("crc"));
    rom.md5 = hexAttribute(attributes, QLatin1String("md5"));
    rom.sha1 = hexAttribute(attributes, QLatin1String("sha1"));
    return rom;
}

bool isGameElement(QStringView name)
{
    // MAME-style DATs call a game a machine.
    return name == QLatin1String("game") || name == QLatin1String("machine");
}

} // namespace

Result<DatFile> parseDat(const QByteArray& xml, const QString& shownName)
{
    QXmlStreamReader reader(xml);
    // Set before the first token, so the bound holds for anything that gets past the checks below.
    reader.setEntityExpansionLimit(EntityExpansionLimit);
    DatFile dat;
    // rooted records that the first element was <datafile>; depth counts the open elements, 1 for
    // the root.
    bool rooted = false;
    int depth = 0;
    // Points at the game last appended and is cleared when its element closes; it is taken again
    // right after each append, so a move of the list's elements never leaves it stale.
    DatGame* game = nullptr;
    bool inHeader = false;
    // Element text is gathered token by token: reading it whole would pass
    // over an entity reference inside it unseen.
    QString* text = nullptr;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            // Declared entities are how a DAT would swell in memory or reach
            // a file; the text is looked at too, for parameter entities.
            if (!reader.entityDeclarations().isEmpty() ||
                reader.text().contains(QLatin1String("<!ENTITY")))
                return unsafe(shownName, QStringLiteral("it declares entities"));
            break;
        case QXmlStreamReader::EntityReference:
            return unsafe(shownName, QStringLiteral("it names the entity &%1;, which it does not "
                                                    "declare")
                                         .arg(reader.name().toString()));
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QStringView name = reader.name();
            // Only the first element decides the root: a different one is refused at once, before
            // any of its content is read.
            if (depth == 1) {
                if (name != QLatin1String("datafile")) {
                    return notDat(
                        shownName,
                        QStringLiteral("its root is <%1>, not <datafile>").arg(name.toString()));
                }
                rooted = true;
            } else if (depth == 2 && name == QLatin1String("header")) {
                inHeader = true;
            } else if (depth == 3 && inHeader && name == QLatin1String("name")) {
                text = &dat.name;
            } else if (depth == 3 && inHeader && name == QLatin1String("version")) {
                text = &dat.version;
            } else if (depth == 2 && isGameElement(name)) {
                dat.games.append(
                    DatGame{reader.attributes().value(QLatin1String("name")).toString(), {}, {}});
                game = &dat.games.last();
            } else if (depth == 3 && game && name == QLatin1String("description")) {
                text = &game->description;
            } else if (depth == 3 && game && name == QLatin1String("rom")) {
                game->roms.append(readRom(reader.attributes()));
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Text can come in several tokens, so each is appended rather than set.
            if (text)
                text->append(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            text = nullptr;
            // Closing any depth-2 element ends the game or header, so a depth-3 <rom> under some
            // other element is passed over.
            if (depth == 2) {
                game = nullptr;
                inHeader = false;
            }
            --depth;
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // An entity past the limit, or one not declared, ends the read here.
        return notDat(
            shownName,
            QStringLiteral("line %1: %2").arg(reader.lineNumber()).arg(reader.errorString()));
    }
    // Reached only when the reader saw no error yet no element at all.
    if (!rooted)
        return notDat(shownName, QStringLiteral("it holds no XML element"));
    // A header without any game or machine is refused.
    if (dat.games.isEmpty())
        return notDat(shownName, QStringLiteral("it lists no game"));
    return dat;
}

namespace {

Result<QByteArray> readRegular(const QString& path)
{
    RegularFile file(path);
    if (!file.isOpen()) {
        // A file that will not open is NotFound only when nothing exists at its path; otherwise it
        // is Other.
        return Failure{QStringLiteral("cannot read %1: %2").arg(path, file.errorString()),
                       QFileInfo::exists(path) ? Failure::Other : Failure::NotFound};
    }
    // The size is checked before the buffer is made, so an oversized file is refused without
    // allocating for it.
    if (file.size() > DatLimits::MaxBytes) {
        return Failure{
            QStringLiteral("%1 is too large for a DAT (%2 bytes)").arg(path).arg(file.size()),
            Failure::Refused};
    }
    QByteArray bytes(file.size(), Qt::Uninitialized);
    // A short read fails rather than yielding part of a DAT.
    if (file.readAt(0, bytes.data(), bytes.size()) != bytes.size())
        return Failure{QStringLiteral("cannot read %1 whole").arg(path)};
    return bytes;
}

// The one DAT in a zip, extracted into a temporary folder: the archive reader
// refuses unsafe names, and the room keeps a bomb from filling the drive.
Result<DatFile> readZippedDat(const QString& path)
{
    // Only names are looked at first, so a zip with no DAT or several is refused before anything
    // is extracted.
    const Result<QList<ArchiveEntry>> entries = listArchive(path);
    if (!entries)
        return entries.why();
    QStringList dats;
    for (const ArchiveEntry& entry : *entries) {
        // Both .dat and .xml count, in any letter case; two such entries refuse the zip, naming
        // how many it holds.
        if (entry.name.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive) ||
            entry.name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            dats.append(entry.name);
    }
    if (dats.size() != 1) {
        return Failure{
            dats.isEmpty()
                ? QStringLiteral("%1 holds no .dat").arg(path)
                : QStringLiteral("%1 holds %2 DATs; give one").arg(path).arg(dats.size()),
            Failure::Refused};
    }
    // The folder and everything extracted into it are removed when it leaves scope, after the
    // bytes are read.
    QTemporaryDir folder;
    if (!folder.isValid())
        return Failure{
            QStringLiteral("cannot make a temporary folder: %1").arg(folder.errorString())};
    const Result<QStringList> written =
        extractArchive(path, QDir::toNativeSeparators(folder.path()), {}, DatLimits::MaxBytes);
    if (!written)
        return written.why();
    const Result<QByteArray> bytes =
        readRegular(QDir::toNativeSeparators(folder.filePath(dats.constFirst())));
    if (!bytes)
        return bytes.why();
    // The shown name joins the zip's name and the entry's, e.g. set.zip/set.dat, so a failure says
    // which.
    return parseDat(*bytes, QFileInfo(path).fileName() + QLatin1Char('/') + dats.constFirst());
}

} // namespace

Result<DatFile> readDat(const QString& path)
{
    // A path ending in .zip, in any letter case, goes through the archive; any other is read as a
    // DAT directly.
    if (path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive))
        return readZippedDat(path);
    const Result<QByteArray> bytes = readRegular(path);
    if (!bytes)
        return bytes.why();
    return parseDat(*bytes, QFileInfo(path).fileName());
}
