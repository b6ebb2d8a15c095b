#pragma once

#include "host/Host.h"

#include <QComboBox>

// The mounted volumes a user keeps files on, read anew each time the list
// opens so a volume mounted meanwhile shows up.
class DriveList : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveList(Host& host, QWidget* parent = nullptr);

    // Root of the chosen volume.
    QString drive() const;

    // Chooses the volume whose root is `root`; driveChanged follows when the
    // choice changes.
    void setDrive(const QString& root);

    // Root of the listed volume that holds `folder`, or nothing.
    QString driveOf(const QString& folder) const;

    // Rereads the volumes, keeping the choice, without raising driveChanged.
    void refresh();

    // Rereads the volumes, then opens the list of them.
    void showPopup() override;

signals:
    void driveChanged();

private:
    Host& m_host;
};
