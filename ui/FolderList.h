#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>
#include <QTreeWidget>

// A folder list: the current folder opened out from its root, with its
// subfolders below it. Activating a folder (double click, Enter) moves there.
class FolderList : public QTreeWidget
{
    Q_OBJECT

public:
    explicit FolderList(QWidget* parent = nullptr);

    // Native path, with a separator at the end only at a root.
    QString path() const { return m_path; }

    // Moves to `path`; pathChanged follows when it differs from the current one.
    void setPath(const QString& path);

    // Shows the subfolders of the current folder (names, in display order).
    // Shown again for the same folder, the chosen folder and the scrolling stay.
    void showSubfolders(const QStringList& names);

signals:
    void pathChanged();

private:
    QString m_path;
    QString m_shownPath; // the folder whose subfolders are shown
    QIcon m_openIcon;
    QIcon m_closedIcon;
};

// The folder part of a path as the folder list keeps it.
QString normalFolderPath(const QString& path);
