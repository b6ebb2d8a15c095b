#pragma once

#include "core/Library.h"
#include "ui/PreparationDialog.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QTimer>

class QScrollArea;
class QTableWidget;

// Tools › Prepare Library…: a library folder and a destination, the forms,
// then every disc found in a table, shown as soon as the library is chosen
// and filled as the work goes (name, kind, length, how far, status), an
// overall bar with the time left, and a summary at the end. Check only fills
// the same table with each disc's report, and a double-click opens it whole.
// With a DAT named, each disc as it is kept is also verified against it, its
// verdict in a column of its own.
// The work runs beside the window, which keeps answering; Cancel starts no
// more discs and removes the one being written, keeping those done. The
// choices are remembered for the next opening.
class PrepareLibraryDialog : public PreparationDialog
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        KindColumn,
        LengthColumn,
        ProgressColumn,
        VerdictColumn, // shown when a DAT is named
        StatusColumn,
    };

    // Opens on the library and destination chosen last, or else on
    // `library`, with the destination offered beside it.
    PrepareLibraryDialog(Host& host, const QString& library, QWidget* parent = nullptr);

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString stopQuestion() const override;
    QString stoppedText() const override;

private:
    void cmdBrowseLibrary_Click();
    void cmdBrowseDat_Click();
    void showVerdictColumn();
    void cmdStart_Click();
    void chkCheckOnly_Toggled();
    void listDiscs();
    void showDiscs(const QList<LibraryDisc>& discs, bool waiting);
    void showStarted(int index);
    void showDiscProgress(int index, double fraction, const QString& doing);
    void showEnded(int index, const DiscOutcome& outcome);
    void showProgress();
    QString timeLeftText() const;
    void showReport(int row);
    void finish(const Result<LibrarySummary>& ran);
    void setStatus(int row, const QString& text);
    void enableChoices(bool enabled);
    void remember() const;

    bool m_checkOnly = false;
    bool m_chd = false;
    QElapsedTimer m_elapsed;
    // Ticks while a run goes, so the time left moves even when the bar does not.
    QTimer m_clock;
    // The reports of the discs ended, by row, for a double-click; the sheets
    // of those done earlier without a check, checked when asked for.
    QHash<int, DiscReport> m_reports;
    QHash<int, QString> m_unchecked;

    // The run as it goes: the discs, those at work (how far, since when, at
    // what), those ended, and what the discs prepared now took.
    QList<LibraryDisc> m_discs;
    QMap<int, double> m_working;
    QHash<int, qint64> m_startedAt;
    QHash<int, QString> m_doing;
    QSet<int> m_started;
    int m_ended = 0;
    int m_mostAtOnce = 1;
    qint64 m_preparedMilliseconds = 0;
    int m_prepared = 0;
    // What a stop kept and removed, said once the run has ended so.
    QString m_stopped;
    // The latest listing of the library; older ones are let finish unread.
    QObject* m_listing = nullptr;

    QLineEdit* txtLibrary;
    QPushButton* cmdBrowseLibrary;
    QCheckBox* chkCheckOnly;
    QLineEdit* txtDat;
    QPushButton* cmdBrowseDat;
    QLabel* lblIntro;
    QTableWidget* tblDiscs;
    QScrollArea* scrSummary;
    QLabel* lblSummary;
};
