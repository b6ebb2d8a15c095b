/*
 * Serves the window program's host with Qt's own dialogs: notices and questions as message boxes,
 * plus open and save file dialogs. Console setup for batches goes to this system's ConsoleLaunch
 * functions, and wave audio comes from systemWaveAudio. dialogParent prefers an active modal
 * dialog over the active window, so a new box stacks above whatever is already modal.
 */
#include "host/widgets/QtHost.h"

#include "host/files/FileFilter.h"
#include "host/widgets/ConsoleLaunch.h"
#include "host/widgets/SystemWaveAudio.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace {

QWidget* dialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

} // namespace

int QtHost::ShowNotice(const QString& text, int style, const QString& title)
{
    QMessageBox box(style == NoticeWarning ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                    text, QMessageBox::Ok, dialogParent());
    box.exec();
    // Always returns 1, whichever way the box was closed.
    return 1;
}

int QtHost::ask(const Question& question)
{
    QMessageBox box(question.warning ? QMessageBox::Warning : QMessageBox::Question, question.title,
                    question.text, QMessageBox::NoButton, dialogParent());
    QList<QAbstractButton*> buttons;
    // Every button but the last takes the accept role. The last takes the reject role and also
    // becomes the escape button, so with {Yes, No, Cancel} pressing Escape answers Cancel.
    for (qsizetype k = 0; k < question.buttons.size(); ++k) {
        const bool last = k == question.buttons.size() - 1;
        buttons.append(box.addButton(question.buttons[k],
                                     last ? QMessageBox::RejectRole : QMessageBox::AcceptRole));
    }
    // With no buttons, -1 comes back and no box is shown.
    if (buttons.isEmpty())
        return -1;
    box.setEscapeButton(buttons.constLast());
    // A defaultButton out of range is ignored, and Qt chooses the default itself.
    if (question.defaultButton >= 0 && question.defaultButton < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons[question.defaultButton]));
    box.exec();
    const qsizetype pressed = buttons.indexOf(box.clickedButton());
    // A box closed without a recorded click counts as the last button, the same as Escape.
    return static_cast<int>(pressed >= 0 ? pressed : buttons.size() - 1);
}

FileDialogResult QtHost::showFileDialog(const FileDialogRequest& request)
{
    QFileDialog dialog(dialogParent());
    dialog.setDirectory(request.InitDir);
    dialog.setNameFilters(qtNameFilters(request.Filter));
    if (request.kind == FileDialogRequest::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // When Flags lacks the value 2, the dialog saves over an existing file without asking
        // first.
        if ((request.Flags & 2) == 0)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (!request.ProposedName.isEmpty())
            dialog.selectFile(request.ProposedName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Only the first chosen file is returned, in native separators, together with its bare file
    // name.
    const QString chosen = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    return {chosen, QFileInfo(chosen).fileName()};
}

void QtHost::prepareConsole(QProcess& process)
{
    prepareConsoleWindow(process);
}

void QtHost::showConsole(ChildProcess& child)
{
    showConsoleWindow(child);
}

std::unique_ptr<WaveAudio> QtHost::createWaveAudio()
{
    return systemWaveAudio();
}
