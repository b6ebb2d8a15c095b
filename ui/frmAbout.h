#pragma once

#include "host/Host.h"

#include <QDialog>
#include <memory>

class QLabel;
class QPushButton;

// The About box: the program's name, version and credits over a picture, with
// a chime (data1.bnk in the program's folder) playing while it is open.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    // The box belongs to `owner`, over which it is centred and which it keeps
    // from taking input while shown (exec()). Each showing loads it afresh:
    // caption, version line, and the sound from its start.
    frmAbout(Host& host, QWidget* owner);
    ~frmAbout() override;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void Form_Unload();
    void cmdOK_Click();

    Host& m_host;
    std::unique_ptr<WaveAudio> MMControl1;
    bool m_loaded = false;

    QLabel* Image1;
    QLabel* Image2;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* Label1;
    QPushButton* cmdOK;
};
