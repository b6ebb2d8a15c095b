#include "host/StagedFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// A name no one else is using beside `destination`.
QString besideName(const QString& destination, const QString& tag)
{
    return QStringLiteral("%1.%2-%3")
        .arg(destination, tag)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

bool renamePath(const QString& from, const QString& to)
{
    return QDir().rename(from, to);
}

} // namespace

StagedFolder::StagedFolder(QString destination) : m_destination(std::move(destination)) {}

StagedFolder::~StagedFolder()
{
    discard();
}

bool StagedFolder::create(QString* failure)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString candidate = besideName(m_destination, QStringLiteral("partial"));
        if (QFileInfo::exists(candidate))
            continue;
        if (QDir().mkdir(candidate)) {
            m_path = QDir::toNativeSeparators(candidate);
            return true;
        }
        break;
    }
    *failure = QStringLiteral("cannot make a folder beside %1").arg(m_destination);
    return false;
}

bool StagedFolder::commit(bool replace, QString* failure)
{
    const QFileInfo existing(m_destination);
    if (!existing.exists() && !existing.isSymLink()) {
        if (!renamePath(m_path, m_destination)) {
            *failure = QStringLiteral("cannot rename %1 to %2").arg(m_path, m_destination);
            return false;
        }
        m_committed = true;
        return true;
    }
    if (!replace) {
        *failure = QStringLiteral("%1 already exists").arg(m_destination);
        return false;
    }
    const QString aside = besideName(m_destination, QStringLiteral("old"));
    if (!renamePath(m_destination, aside)) {
        *failure = QStringLiteral("cannot move the old %1 aside").arg(m_destination);
        return false;
    }
    if (!renamePath(m_path, m_destination)) {
        renamePath(aside, m_destination);
        *failure = QStringLiteral("cannot rename %1 to %2").arg(m_path, m_destination);
        return false;
    }
    m_committed = true;
    // A symbolic link moved aside is removed as a link, never followed.
    if (QFileInfo(aside).isSymLink() || !QFileInfo(aside).isDir())
        QFile::remove(aside);
    else
        QDir(aside).removeRecursively();
    return true;
}

void StagedFolder::discard()
{
    if (m_committed || m_path.isEmpty())
        return;
    QDir(m_path).removeRecursively();
    m_path.clear();
}
