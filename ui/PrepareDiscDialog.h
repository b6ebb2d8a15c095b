#pragma once

#include "core/DiscPreparation.h"
#include "core/PrepareJob.h"
#include "core/TrackList.h"
#include "ui/PreparationDialog.h"

// Tools › Prepare Disc…: where to write the converted disc, in which form,
// then the work with its progress and a Cancel, and at the end the disc
// report of the result. The work is a PrepareJob, so the window keeps
// answering; a cancel or a failure leaves no destination behind.
class PrepareDiscDialog : public PreparationDialog, private JobHandler
{
    Q_OBJECT

public:
    // `tracks` are the folder's tracks, already scanned and ordered, whose
    // sheet Generate Cue could compose.
    PrepareDiscDialog(Host& host, const TrackList& tracks, const QString& folder,
                      QWidget* parent = nullptr);
    // The disc the cue sheet at `sheetPath` describes, whoever wrote it; its
    // folder is only read.
    PrepareDiscDialog(Host& host, const QString& sheetPath, QWidget* parent = nullptr);
    // The disc a CHD or an archive holds, prepared from it as it is kept;
    // the folder offered is beside it, named after it with " (CD)".
    PrepareDiscDialog(Host& host, const PrepareSource& source, QWidget* parent = nullptr);

    // The folder offered at first: beside `folder`, named after it with " (CD)".
    static QString defaultDestination(const QString& folder);
    // For a sheet: beside its folder, named after the sheet with " (CD)".
    static QString sheetDestination(const QString& sheetPath);

    // The folder the user chose to open once the disc was prepared; empty
    // when none was.
    QString preparedFolder() const { return m_preparedFolder; }
    // The cue sheet written there, when that folder was chosen.
    QString preparedSheet() const { return m_preparedSheet; }

protected:
    void showEvent(QShowEvent* event) override;
    QString stopQuestion() const override;
    QString stoppedText() const override;

private:
    void cmdPrepare_Click();
    void start(const QString& destination, const PrepareOptions& options);
    // The job asks, from its work, whether to go on with a disc longer than a blank.
    bool confirm(const QString& question) override;
    void finish(PrepareResult result);

    TrackList m_tracks;
    QString m_folder;
    QString m_sheetPath;  // empty for a folder's tracks
    QString m_sourcePath; // a CHD or an archive, prepared as it is kept
    // The last start's destination and options, for a start once more.
    QString m_destination;
    PrepareOptions m_options;
    QString m_preparedFolder;
    QString m_preparedSheet;
    bool m_cancelled = false;
};
