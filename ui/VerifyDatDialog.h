#pragma once

#include "host/Result.h"
#include "jobs/Job.h"

#include <QDialog>
#include <QList>
#include <QString>

class Host;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// One disc's verdict as the table shows it.
struct VerdictRow
{
    QString disc;
    QString verdict; // "Verified", "Bad", "Unknown", "Unreadable"
    QString game;
    QString details; // for a bad disc, the tracks that differ
};

// What a verify run gives the dialog.
struct VerifyRun
{
    QList<VerdictRow> rows;
    QString count; // "2 discs: 1 verified, 1 bad, 0 unknown"
    bool cancelled = false;
};

// Tools › Verify Against DAT…: a preservation group's DAT, and the disc shown
// (as the user keeps it: a sheet, a folder, a CHD or an archive) or a library
// folder; each disc's verdict in a table, worked out off the window's thread.
class VerifyDatDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column
    {
        DiscColumn,
        VerdictColumn,
        GameColumn,
        DetailsColumn,
    };

    VerifyDatDialog(Host& host, const QString& target, QWidget* parent = nullptr);
    ~VerifyDatDialog() override;

    bool isRunning() const { return m_job != nullptr; }
    // The file dialog's filter for a DAT, plain or zipped.
    static QString datFilter();

    // Verifies `target` against the DAT at `datPath`; called on a worker.
    // Fails when the DAT or the target cannot be read.
    static Result<VerifyRun> verify(const QString& datPath, const QString& target, Host& host,
                                    const JobControl& control);

signals:
    // A run ended, its verdicts shown.
    void verified();

protected:
    void reject() override;

private:
    void cmdBrowseDat_Click();
    void cmdBrowseTarget_Click();
    void cmdVerify_Click();
    void finish(const Result<VerifyRun>& run);

    Host& m_host;
    QLineEdit* txtDat;
    QPushButton* cmdBrowseDat;
    QLineEdit* txtTarget;
    QPushButton* cmdBrowseTarget;
    QTableWidget* tblVerdicts;
    QProgressBar* prgProgress;
    QLabel* lblCount;
    QPushButton* cmdVerify;
    QPushButton* cmdClose;
    WorkJob<Result<VerifyRun>>* m_job = nullptr;
};
