#pragma once

#include "core/Library.h"
#include "ui/PreparationDialog.h"

#include <QElapsedTimer>
#include <QHash>

class QTableWidget;

// Tools › Prepare Library…: a library folder and a destination, the forms,
// then every disc found in a table that fills as the work goes (name, kind,
// length, status), an overall bar with the time left, and a summary at the
// end. Check only fills the same table with each disc's report, and a
// double-click opens it whole. The work is a LibraryJob, so the window keeps
// answering; Cancel starts no more discs and removes the one being written,
// keeping those done.
class PrepareLibraryDialog : public PreparationDialog
{
    Q_OBJECT

public:
    enum Column
    {
        NameColumn,
        KindColumn,
        LengthColumn,
        StatusColumn,
    };

    // Opens on `library`, with the destination offered beside it.
    PrepareLibraryDialog(Host& host, const QString& library, QWidget* parent = nullptr);

private:
    void cmdBrowseLibrary_Click();
    void cmdStart_Click();
    void chkCheckOnly_Toggled();
    void showDiscs(const QList<LibraryDisc>& discs);
    void showStarted(int index);
    void showEnded(int index, const DiscOutcome& outcome);
    void showProgress(double fraction, const QString& doing);
    void showReport(int row);
    void finish(const LibrarySummary& summary);
    void setStatus(int row, const QString& text);
    void enableChoices(bool enabled);

    bool m_checkOnly = false;
    QElapsedTimer m_elapsed;
    // The reports of the discs ended, by row, for a double-click; the sheets
    // of those done earlier without a check, checked when asked for.
    QHash<int, DiscReport> m_reports;
    QHash<int, QString> m_unchecked;

    QLineEdit* txtLibrary;
    QPushButton* cmdBrowseLibrary;
    QCheckBox* chkCheckOnly;
    QTableWidget* tblDiscs;
    QLabel* lblSummary;
};
