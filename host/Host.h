#pragma once

#include "host/HostServices.h"
#include "host/Notice.h"
#include "host/WaveAudio.h"

#include <QList>
#include <QStringList>
#include <memory>

// What a caller sets on a file dialog before one showing.
struct FileDialogRequest
{
    enum Kind
    {
        Open,
        Save
    };

    Kind kind = Open;
    // Flags: OverwritePrompt asks the user before an existing file is
    // replaced (save dialogs only).
    static constexpr qint32 OverwritePrompt = 2;

    qint32 Flags = 0;
    QString InitDir; // folder the dialog opens in
    QString Filter;  // "description|pattern" pairs, e.g. "Cue Sheets (*.cue)|*.cue"
    // A name offered in a save dialog, without a folder; none when empty.
    // No extension is added to what the user keeps.
    QString ProposedName;
};

// What a showing yields; a cancelled showing yields empty texts.
struct FileDialogResult
{
    QString FileName;  // full path of the chosen file
    QString FileTitle; // the chosen file's name without its folder
};

// A question for the user: its text, and the buttons that answer it.
struct Question
{
    QString text;
    QString title;
    QStringList buttons; // captions in their order; the last one is the way out
    int defaultButton = 0;
    // Shown with the warning icon: going on may do harm (a disc too long to burn).
    bool warning = false;
};

// Everything the program asks of the operating system (HostServices) and of
// the user's modal answers. The window program, the command-line front and the
// tests each hand their own implementation to the forms; the core gets only
// its services. The modal answers belong to the user-interface thread.
class Host : public HostServices
{
public:
    // Modal message box; returns only once the user has dismissed it.
    // Returns the pressed button (always OK, 1).
    virtual int ShowNotice(const QString& text, int style, const QString& title) = 0;

    // Shows each notice in turn.
    void showNotices(const QList<Notice>& notices)
    {
        for (const Notice& notice : notices)
            ShowNotice(notice.text, notice.style, notice.title);
    }

    // Modal question box; returns the index of the button pressed. Closing
    // the box otherwise (Escape) answers with the last button. A host that
    // cannot ask takes the way out.
    virtual int ask(const Question& question)
    {
        return static_cast<int>(question.buttons.size()) - 1;
    }

    // Modal file dialog.
    virtual FileDialogResult showFileDialog(const FileDialogRequest& request) = 0;

    // A fresh wave-audio device for one form; silent unless the host has sound.
    virtual std::unique_ptr<WaveAudio> createWaveAudio()
    {
        return std::make_unique<SilentWaveAudio>();
    }
};
