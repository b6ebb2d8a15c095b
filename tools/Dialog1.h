#pragma once

#include "host/CommonDialog.h"
#include "tools/ConversionRunner.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class Host;
class QCheckBox;
class QLabel;
class QProgressDialog;
class QPushButton;

// The image conversion: the converter beside the program turns an ISO image
// into a RAW one, run through a generated batch file on temporary names
// (see ConversionRunner). The dialog picks the files, shows the notices and
// waits for the end.
class Dialog1 : public QDialog
{
    Q_OBJECT

public:
    // `currentFolder` is where the file dialogs open: the main window's folder.
    Dialog1(Host& host, const QString& currentFolder, QWidget* parent = nullptr);

    QString InputPath;
    QString InputFolder;
    QString OutputPath;
    QString OutputFolder;
    QString TempIsoPath;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void Command1_Click();
    void Command2_Click();
    void OKButton_Click();

    // The batch has ended: what is left to tell, then the dialog closes.
    void conversionEnded();
    void showNotice(const Notice& notice);
    void warn(const QString& text, const QString& title);

    Host& m_host;
    QString m_currentFolder;
    bool m_replaceOutput = false;
    CommonDialog CommonDialog1;
    // The conversion started last, and the box saying that the program waits for it.
    std::unique_ptr<ConversionRunner> m_runner;
    QPointer<QProgressDialog> m_waiting;

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Command1;
    QPushButton* Command2;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* Check3;
    QPushButton* OKButton;
    QPushButton* CancelButton;
};
