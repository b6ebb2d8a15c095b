#include "ui/DriveList.h"

#include <QDir>
#include <QSignalBlocker>

DriveList::DriveList(Host& host, QWidget* parent) : QComboBox(parent), m_host(host)
{
    refresh();
    connect(this, &QComboBox::currentIndexChanged, this, &DriveList::driveChanged);
}

QString DriveList::drive() const
{
    return currentData().toString();
}

void DriveList::setDrive(const QString& root)
{
    setCurrentIndex(findData(root));
}

QString DriveList::driveOf(const QString& folder) const
{
    QString best;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        const bool holds =
            folder == root ||
            folder.startsWith(root.endsWith(QDir::separator()) ? root : root + QDir::separator());
        if (holds && root.size() > best.size())
            best = root;
    }
    return best;
}

void DriveList::refresh()
{
    const QSignalBlocker blocker(this);
    const QString chosen = drive();
    clear();
    for (const Volume& volume : m_host.volumes()) {
        const QString shown = volume.label.isEmpty()
                                  ? volume.root
                                  : QStringLiteral("%1 [%2]").arg(volume.root, volume.label);
        addItem(shown, volume.root);
    }
    setCurrentIndex(findData(chosen));
}

void DriveList::showPopup()
{
    refresh();
    QComboBox::showPopup();
}
