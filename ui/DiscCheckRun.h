#pragma once

#include "core/CheckJob.h"

#include <QObject>
#include <QPointer>
#include <memory>

class Host;
class QProgressDialog;
class QWidget;
class TrackList;

// One Check Disc: the check runs as a CheckJob behind a progress dialog
// with a Cancel button, so the window keeps painting while MP3 tracks decode;
// then the report opens over the window. A cancelled check opens nothing, and
// neither does one whose window closes: that stops it as Cancel does. The
// run belongs to the window and deletes itself once its check has ended; a
// window destroyed meanwhile waits for the file being read, no longer.
class DiscCheckRun : public QObject
{
    Q_OBJECT

public:
    // Starts checking `tracks` (scanned and ordered) of `folder` over `window`,
    // unless a check started there earlier still runs and was not cancelled:
    // then that one is returned. Only `host`'s const reads run on the worker,
    // and `host` must outlive `window`.
    static DiscCheckRun* start(const TrackList& tracks, const QString& folder, const Host& host,
                               QWidget* window);
    // The same for the disc the cue sheet at `sheetPath` describes; a sheet
    // that turns out unreadable is said through `host`'s notice.
    static DiscCheckRun* startSheet(const QString& sheetPath, Host& host, QWidget* window);

    ~DiscCheckRun() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The progress dialog appears only for a check that lasts longer than this.
    static constexpr int ShowAfterMilliseconds = 400;

private:
    DiscCheckRun(std::unique_ptr<CheckJob> job, const QString& checking, int steps,
                 QWidget* window);
    static DiscCheckRun* running(QWidget* window);
    void cancel();
    void finish();

    QWidget* m_window;
    QPointer<QProgressDialog> m_progress;
    std::unique_ptr<CheckJob> m_job;
    QString m_sheetPath; // a sheet's check: the sheet, named in a failure
    bool m_cancelled = false;
    Host* m_noticeHost = nullptr;
};
