#pragma once

#include "core/SheetRepair.h"

#include <QDialog>

class Host;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// Tools › Repair Cue Sheet…: the mends a repair of a sheet made, each with
// its line, the problems the mended sheet still has, and the mended text;
// Save As… writes it where the user chooses, never over a file the sheet
// lists, and closes the dialog.
class RepairSheetDialog : public QDialog
{
    Q_OBJECT

public:
    RepairSheetDialog(Host& host, const QString& sheetPath, const SheetRepair& repair,
                      QWidget* parent = nullptr);

    // Repairs the sheet at `sheetPath` and shows the outcome over `parent`; a
    // sheet that cannot be read gives a notice instead. Returns where the
    // mended sheet was saved; empty when it was not.
    static QString repair(Host& host, const QString& sheetPath, QWidget* parent);

    QString savedPath() const { return m_savedPath; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void cmdSave_Click();

    Host& m_host;
    QString m_sheetPath;
    QString m_text;
    // What the sheet lists, before and after its mends: never replaced.
    QStringList m_listed;
    QString m_savedPath;

    QTableWidget* tblMends;
    QListWidget* lstProblems;
    QPlainTextEdit* txtMended;
    QPushButton* cmdSave;
    QPushButton* cmdClose;
};
