#pragma once

#include "host/CommonDialog.h"

#include <QDialog>

class Host;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The area-code patch: pick an image and a new area, and the area-code tool
// beside the program rewrites it.
class Dialog : public QDialog
{
    Q_OBJECT

public:
    // `currentFolder` is where the file dialog opens: the main window's folder.
    Dialog(Host& host, const QString& currentFolder, QWidget* parent = nullptr);

    QString IsoPath;
    QString AreaCode;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Command1_Click();
    void OKButton_Click();
    // Label3 shows `path` (none: empty), to the eye and to screen readers.
    void showImage(const QString& path);
    bool toolPresent() const;
    // Says in the dialog, as it opens, that the tool is not beside the program.
    void sayIfToolMissing();

    Host& m_host;
    QString m_currentFolder;
    CommonDialog CommonDialog1;

    QLabel* Label3;
    QLabel* lblToolMissing;
    QPushButton* Command1;
    QGroupBox* Frame1;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
