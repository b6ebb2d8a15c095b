#pragma once

#include "jobs/Job.h"

#include <QDialog>
#include <utility>

class Host;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
struct PrepareOptions;

// What Prepare Disc and Prepare Library share: the destination folder, the
// forms a disc is written in, the progress bar and status line, the start
// and Cancel buttons, and the one job that works while the dialog stays
// open. Cancel stops the job, or closes when none runs; Escape or the close
// box ask first, then stop the job, wait for its cleanup, say what is kept and
// close; the window it was opened over closing stops it without asking.
class PreparationDialog : public QDialog
{
    Q_OBJECT

public:
    ~PreparationDialog() override;

    bool isRunning() const { return m_job != nullptr; }

protected:
    PreparationDialog(Host& host, QWidget* parent);

    // Each makes its controls; called in the dialog's tab order.
    QHBoxLayout* makeDestination(const QString& destination, const QString& browseName,
                                 const QString& browseCaption = QStringLiteral("&Browse..."));
    // A caption with an access key that moves the focus to `buddy`.
    QLabel* makeLabel(const QString& caption, QWidget* buddy);
    void makeForms();
    void makeProgress();
    QHBoxLayout* makeButtons(const QString& startName);

    // A save dialog: the user names the new folder where it should be made.
    void cmdBrowseDestination_Click();
    void enableDestinationAndForms(bool enabled);
    // The forms chosen; a CHD only where chdman was found.
    void readForms(PrepareOptions& options) const;
    void showFraction(double fraction, const QString& text);
    // The status line, which a screen reader reads as "Status: ...".
    void showStatus(const QString& text);
    // Before a run Enter starts one; after it, Enter must not start another
    // unasked, so Close takes it.
    void makeStartDefault(bool start);

    // What Escape asks before stopping the work, and, once it has stopped,
    // what is kept and what was removed; empty when the work ended on its own.
    virtual QString stopQuestion() const = 0;
    virtual QString stoppedText() const = 0;

    // Starts `job`, which the dialog owns from now on; once it has finished
    // and isRunning() is false again, `ended` takes its result.
    template <typename Result, typename Ended> void run(WorkJob<Result>* job, Ended ended)
    {
        m_job = job;
        connect(job, &Job::finished, this, [this, job, ended = std::move(ended)] {
            Result result = job->result();
            // Still sending this signal: deleted once it has been delivered.
            job->deleteLater();
            m_job = nullptr;
            ended(std::move(result));
        });
        job->start();
    }

    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    Host& m_host;
    QLineEdit* txtDestination = nullptr;
    QPushButton* cmdBrowseDestination = nullptr;
    QCheckBox* chkSingleBin = nullptr;
    QCheckBox* chkChd = nullptr;
    QProgressBar* prgProgress = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;

private:
    void cmdCancel_Click();
    void stopAndWait();

    Job* m_job = nullptr;
    bool m_stopping = false;
};

// Sets what a screen reader says of `widget`: its name, and what it does
// where that needs saying.
void setAccessibleTexts(QWidget* widget, const QString& name, const QString& description = {});

// The folder offered at first: beside `folder`, named after it with " (CD)";
// after `fallback` where it has no name of its own.
QString destinationBeside(const QString& folder, const QString& fallback);
