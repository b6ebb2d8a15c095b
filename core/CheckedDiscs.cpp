#include "core/CheckedDiscs.h"

#include "core/DiscReport.h"
#include "core/SheetReader.h"
#include "host/Paths.h"
#include "host/files/AtomicWrite.h"
#include "host/files/FileIdentity.h"
#include "host/files/FixedNameFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <algorithm>

namespace {

// Past this the file is no record of ours: it is not read.
constexpr qint64 MostBytes = 64 * 1024 * 1024;

// One entry of the disc's own folder, never a way out of it.
bool isOwnName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) &&
           !name.contains(QLatin1Char('\\')) && name != QLatin1String("..") &&
           name != QLatin1String(".");
}

QByteArray lineOf(const QString& target, const CheckedDiscs::Disc& disc)
{
    QJsonArray files;
    for (const auto& [name, stamp] : disc.files)
        files.append(QJsonArray{name, stamp});
    const QJsonObject line{
        {QStringLiteral("disc"), target},
        {QStringLiteral("sheet"), disc.sheet},
        {QStringLiteral("chd"), disc.chd},
        {QStringLiteral("sectors"), disc.sectors},
        {QStringLiteral("known"), disc.lengthKnown},
        {QStringLiteral("files"), files},
    };
    return QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<std::pair<QString, CheckedDiscs::Disc>> discOf(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString target = object.value(QLatin1String("disc")).toString();
    CheckedDiscs::Disc disc;
    disc.sheet = object.value(QLatin1String("sheet")).toString();
    disc.chd = object.value(QLatin1String("chd")).toString();
    disc.sectors = object.value(QLatin1String("sectors")).toInteger(-1);
    disc.lengthKnown = object.value(QLatin1String("known")).toBool();
    for (const QJsonValue file : object.value(QLatin1String("files")).toArray()) {
        const QJsonArray pair = file.toArray();
        const QString name = pair.at(0).toString();
        const QString stamp = pair.at(1).toString();
        if (!isOwnName(name) || stamp.isEmpty())
            return std::nullopt;
        disc.files.emplace_back(name, stamp);
    }
    // The sheet and the CHD a run reports are among the files it compares.
    const auto listed = [&](const QString& name) {
        return std::any_of(disc.files.cbegin(), disc.files.cend(),
                           [&](const auto& entry) { return entry.first == name; });
    };
    if (target.isEmpty() || !listed(disc.sheet) || (!disc.chd.isEmpty() && !listed(disc.chd)) ||
        disc.sectors < 0)
        return std::nullopt;
    return std::make_pair(target, std::move(disc));
}

} // namespace

CheckedDiscs::CheckedDiscs(QString path) : m_path(std::move(path))
{
    const QFileInfo info(m_path);
    if (info.isSymLink() || (info.exists() && !info.isFile())) {
        m_refusal = info.isSymLink()
                        ? QStringLiteral("it is a symbolic link, which is never followed there")
                        : QStringLiteral("it is not a regular file");
        return;
    }
    const Result<QByteArray> read = readFixedNameFile(m_path, MostBytes);
    if (!read)
        return;
    const QByteArray& bytes = *read;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', from);
        if (end < 0)
            end = bytes.size(); // cut short: parsed, and passed over if it does not hold
        ++m_lines;
        if (auto disc = discOf(bytes.mid(from, end - from)))
            m_read.insert(disc->first, std::move(disc->second));
        from = end + 1;
    }
}

std::optional<CheckedDiscs::Disc>
CheckedDiscs::unchanged(const QString& target, const QString& destination, bool chd) const
{
    const auto found = m_read.constFind(target);
    if (found == m_read.cend() || (chd && found->chd.isEmpty()))
        return std::nullopt;
    for (const auto& [name, stamp] : found->files) {
        if (fileStamp(joinPath(destination, name)) != stamp)
            return std::nullopt;
    }
    // A record that leaves out a file the sheet lists vouches for nothing.
    const Result<QByteArray> sheet =
        readFixedNameFile(joinPath(destination, found->sheet), SheetLimits::MaxBytes);
    if (!sheet)
        return std::nullopt;
    const auto recorded = [&](const QString& name) {
        return std::any_of(found->files.cbegin(), found->files.cend(),
                           [&](const auto& entry) { return entry.first == name; });
    };
    // The sheet is the one the writer made, unchanged since (its stamp held):
    // its FILE lines are `FILE "name" TYPE`, read here without the full reader,
    // which a run over a finished library would pay for on every disc.
    const QString text = sheetText(*sheet);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (!line.startsWith(u"FILE "))
            continue;
        const qsizetype open = line.indexOf(u'"');
        const qsizetype close = line.lastIndexOf(u'"');
        if (open < 0 || close <= open || !recorded(line.mid(open + 1, close - open - 1).toString()))
            return std::nullopt;
    }
    return *found;
}

void CheckedDiscs::add(const QString& target, const QString& destination, const QString& sheetPath,
                       const QString& chdPath, const DiscReport& report)
{
    Disc disc;
    disc.sheet = QFileInfo(sheetPath).fileName();
    disc.chd = chdPath.isEmpty() ? QString() : QFileInfo(chdPath).fileName();
    disc.sectors = report.totalSectors;
    disc.lengthKnown = report.totalKnown();
    // What the check read: the sheet, the files it lists, and the CHD made beside.
    QStringList names{disc.sheet};
    for (const DiscReport::Track& track : report.tracks) {
        if (!names.contains(track.file))
            names.append(track.file);
    }
    if (!disc.chd.isEmpty())
        names.append(disc.chd);
    for (const QString& name : names) {
        if (!isOwnName(name))
            return;
        const std::optional<QString> stamp = fileStamp(joinPath(destination, name));
        if (!stamp)
            return;
        disc.files.emplace_back(name, *stamp);
    }
    const QByteArray line = lineOf(target, disc);
    const QMutexLocker lock(&m_mutex);
    if (!m_refusal.isEmpty())
        return;
    QFile file;
    if (!openFixedNameToAppend(file, m_path) || file.write(line) != line.size() || !file.flush())
        return;
    m_added.insert(target, std::move(disc));
}

void CheckedDiscs::compact()
{
    const QMutexLocker lock(&m_mutex);
    if (!m_refusal.isEmpty())
        return;
    QHash<QString, Disc> all = m_read;
    for (auto added = m_added.cbegin(); added != m_added.cend(); ++added)
        all.insert(added.key(), added.value());
    if (m_lines + m_added.size() <= all.size())
        return;
    QByteArray bytes;
    for (auto disc = all.cbegin(); disc != all.cend(); ++disc)
        bytes += lineOf(disc.key(), disc.value());
    // A link put there since is replaced, never written through; a record that
    // cannot be written only costs the next run a full check.
    (void)writeFileAtomically(m_path, bytes, LinkAtPath::Replace);
}
