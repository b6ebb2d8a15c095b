#pragma once

#include "host/SystemHost.h"
#include "tests/support/QtPrinters.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// The real file services with the modal answers given by the test: every
// notice, question and file dialog request is logged; questions and file
// dialogs take their answers from queues the test fills beforehand, and one
// the test did not expect fails it. The logs and the answers are for the
// user-interface thread only; the file services stay safe on a worker.
class TestHost : public SystemHost
{
public:
    using Notice = ::Notice;

    int ShowNotice(const QString& text, int style, const QString& title) override;
    FileDialogResult showFileDialog(const FileDialogRequest& request) override;
    // Logs the question and answers with the next of questionAnswers: a
    // button's caption. A question the test queued no answer for fails the
    // test and is answered with its way out, the last button (as closing the
    // box answers it).
    int ask(const Question& question) override;

    // Volumes and folder access come from the system unless the test sets them.
    QList<Volume> volumes() const override;
    FolderAccess folderAccess(const QString& folder) const override;

    // Wave audio plays nothing here; every step lands in soundLog.
    std::unique_ptr<WaveAudio> createWaveAudio() override;

    // The program's folder and version come from the system unless the test sets them.
    QString programFolder() const override;
    ProgramVersion programVersion() const override;

    // Queues the answer to the next file dialog: a chosen path, or an empty
    // text for a cancel.
    void answerFileDialog(const QString& path);

    QList<Notice> notices;
    // Runs while a notice shows, before it is answered (e.g. to let time pass).
    std::function<void(const Notice&)> whileNoticeShows;
    QList<FileDialogRequest> fileDialogRequests;
    QList<Question> questions;
    std::deque<QString> questionAnswers;
    std::optional<QList<Volume>> volumeList;
    // Answers to folder access checks, taken one by one before asking the system.
    mutable std::deque<FolderAccess> folderAccessAnswers;
    // "open <path>", "play" and "close", in the order the forms asked.
    QStringList soundLog;
    std::optional<QString> programFolderPath;
    std::optional<ProgramVersion> version;

private:
    std::deque<QString> m_answers;
};

// Lets GoogleTest print a notice when an expectation on it fails.
void PrintTo(const Notice& notice, std::ostream* os);
