#include "ui/FolderList.h"

#include "forms/Artwork.h"
#include "host/Host.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>

namespace {

constexpr int PathRole = Qt::UserRole;

QStringList ancestorsOf(const QString& path)
{
    QStringList chain;
    QDir dir(path);
    chain.prepend(normalFolderPath(dir.absolutePath()));
    while (!dir.isRoot() && dir.cdUp())
        chain.prepend(normalFolderPath(dir.absolutePath()));
    return chain;
}

QString displayName(const QString& folder)
{
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? folder : name;
}

} // namespace

QString normalFolderPath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

FolderList::FolderList(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    // Read out by screen readers even while hidden.
    setHeaderLabel(QStringLiteral("Folders"));
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    setUniformRowHeights(true);
    // The program's own folder pictures: asking the style for its folder icons
    // searches every icon theme on the system, which costs the start dearly.
    // Each is drawn when a row first shows it.
    m_openIcon = artIcon(QStringLiteral("folder-open"));
    m_closedIcon = artIcon(QStringLiteral("folder-closed"));
    connect(this, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { setPath(item->data(0, PathRole).toString()); });
}

void FolderList::setPath(const QString& path)
{
    const QString normal = normalFolderPath(path);
    if (normal == m_path)
        return;
    m_path = normal;
    emit pathChanged();
}

void FolderList::showSubfolders(const QStringList& names)
{
    // Shown again for the same folder (its contents changed): the user's place stays.
    const bool again = m_shownPath == m_path;
    const QString chosen =
        again && currentItem() ? currentItem()->data(0, PathRole).toString() : QString();
    const int scrolled = verticalScrollBar()->value();
    m_shownPath = m_path;

    clear();
    const QIcon& open = m_openIcon;
    const QIcon& closed = m_closedIcon;

    QTreeWidgetItem* parentItem = nullptr;
    for (const QString& folder : ancestorsOf(m_path)) {
        auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(this);
        item->setText(0, displayName(folder));
        item->setIcon(0, open);
        item->setData(0, PathRole, folder);
        parentItem = item;
    }
    for (const QString& name : names) {
        auto* item = new QTreeWidgetItem(parentItem);
        item->setText(0, name);
        item->setIcon(0, closed);
        item->setData(0, PathRole, joinPath(m_path, name));
    }
    expandAll();
    if (again) {
        QTreeWidgetItem* keep = parentItem;
        for (int i = 0; parentItem && i < parentItem->childCount(); ++i) {
            if (parentItem->child(i)->data(0, PathRole).toString() == chosen)
                keep = parentItem->child(i);
        }
        setCurrentItem(keep);
        verticalScrollBar()->setValue(scrolled);
        return;
    }
    setCurrentItem(parentItem);
    // The way up stays in sight as far as the current folder allows.
    scrollToTop();
    scrollToItem(parentItem, QAbstractItemView::EnsureVisible);
}
