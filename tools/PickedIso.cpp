/*
 * Runs the open dialog for ISO images from a given folder, and splits the chosen name into its
 * path and its folder by trimming the title's length.
 */
#include "tools/PickedIso.h"

#include "host/CommonDialog.h"

QString folderPart(const QString& fileName, const QString& fileTitle)
{
    return fileName.left(fileName.size() - fileTitle.size());
}

PickedIso pickIso(CommonDialog& dialog, const QString& currentFolder)
{
    dialog.InitDir = currentFolder;
    dialog.Filter = QStringLiteral("Iso Files (*.iso)|*.iso");
    dialog.ShowOpen();
    return {dialog.FileName, folderPart(dialog.FileName, dialog.FileTitle)};
}
