#pragma once

#include "core/Job.h"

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
// open. Cancel stops the job, or closes when none runs; Escape, the close box
// or the window it was opened over closing stop the job, wait for its
// cleanup and close.
class PreparationDialog : public QDialog
{
    Q_OBJECT

public:
    ~PreparationDialog() override;

    bool isRunning() const { return m_job != nullptr; }

protected:
    PreparationDialog(Host& host, QWidget* parent);

    // Each makes its controls; called in the dialog's tab order.
    QHBoxLayout* makeDestination(const QString& destination, const QString& browseName);
    void makeForms();
    void makeProgress();
    QHBoxLayout* makeButtons(const QString& startName);

    // A save dialog: the user names the new folder where it should be made.
    void cmdBrowseDestination_Click();
    void enableDestinationAndForms(bool enabled);
    // The forms chosen; a CHD only where chdman was found.
    void readForms(PrepareOptions& options) const;
    void showFraction(double fraction, const QString& text);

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
};

// Sets what a screen reader says of `widget`: its name, and what it does
// where that needs saying.
void setAccessibleTexts(QWidget* widget, const QString& name, const QString& description = {});

// The folder offered at first: beside `folder`, named after it with " (CD)";
// after `fallback` where it has no name of its own.
QString destinationBeside(const QString& folder, const QString& fallback);
