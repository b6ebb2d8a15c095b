#pragma once

#include <QString>

class CommonDialog;

// An ISO image the user picked in a tool dialog; both empty when none.
struct PickedIso
{
    QString path;
    QString folder; // the path up to and with its last separator
};

// The first (length of the path - length of the name) characters of a chosen
// file: the folder with its separator.
QString folderPart(const QString& fileName, const QString& fileTitle);

// Asks for an existing ISO image through the form's own `dialog`, starting in
// `currentFolder`. The dialog's other settings stay as they were.
PickedIso pickIso(CommonDialog& dialog, const QString& currentFolder);
