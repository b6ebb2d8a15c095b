#include "ui/FolderList.h"

#include "host/Host.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>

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

FolderList::FolderList(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setIndentation(12);
    setUniformRowHeights(true);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) {
        setPath(item->data(0, PathRole).toString());
    });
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
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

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
    setCurrentItem(parentItem);
    // The way up stays in sight as far as the current folder allows.
    scrollToTop();
    scrollToItem(parentItem, QAbstractItemView::EnsureVisible);
}
