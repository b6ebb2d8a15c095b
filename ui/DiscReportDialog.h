#pragma once

#include "core/DiscReport.h"

#include <QDialog>

class QListWidget;
class QTableWidget;

// Shows a disc check: the tracks with their gaps, a picture of how full a
// blank they make, the total against the two common blanks, and the problems
// worst first. Only shows; changes nothing.
class DiscReportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DiscReportDialog(const DiscReport& report, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillTracks(const DiscReport& report);
    void fillProblems(const DiscReport& report);

    QTableWidget* m_tracks;
    QListWidget* m_problems;
};
