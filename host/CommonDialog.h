#pragma once

#include "host/Host.h"

// The file dialog a form carries: its settings and its last result stay
// between showings on the same form, each form having its own.
class CommonDialog
{
public:
    explicit CommonDialog(Host& host) : m_host(host) {}

    // Lets the user pick an existing file.
    void ShowOpen() { show(FileDialogRequest::Open); }
    // Lets the user name a file to write.
    void ShowSave() { show(FileDialogRequest::Save); }

    qint32 Flags = 0; // 2: ask before replacing an existing file
    QString InitDir;
    QString Filter;       // "description|pattern"
    QString ProposedName; // offered in a save dialog; an input, never the last result

    QString FileName; // empty when the user chose nothing
    QString FileTitle;

private:
    void show(FileDialogRequest::Kind kind)
    {
        const FileDialogResult result =
            m_host.showFileDialog({kind, Flags, InitDir, Filter, ProposedName});
        FileName = result.FileName;
        FileTitle = result.FileTitle;
    }

    Host& m_host;
};
