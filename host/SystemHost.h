#pragma once

#include "host/Host.h"
#include "host/process/ChildProcess.h"

// The operating system's file, folder and program services. Leaves the two
// modal dialogs to the window program, the command-line front or a test.
class SystemHost : public Host
{
public:
    Result<std::vector<QStringList>> listFolder(const QString& folder,
                                                const QStringList& extensions) const override;
    FolderContents listFolderContents(const QString& folder) const override;
    QList<Volume> volumes() const override;
    FolderAccess folderAccess(const QString& folder) const override;
    Result<qint64> fileLength(const QString& path) const override;
    QByteArray readFileStart(const QString& path, qint64 count) const override;
    QByteArray readFileAt(const QString& path, qint64 offset, qint64 count) const override;
    AudioFileInfo audioFileInfo(const QString& path) const override;
    Result<void> renameFile(const QString& from, const QString& to) override;
    Result<void> saveFile(const QString& path, const QByteArray& bytes) override;
    bool exists(const QString& path) const override;
    bool sameFile(const QString& a, const QString& b) const override;
    Result<void> startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingFolder) override;
    Result<std::unique_ptr<ChildProcess>> startBatch(const QString& batchFile,
                                                     const QString& workingFolder) override;
    QString currentFolder() const override;
    Result<void> setCurrentFolder(const QString& folder) override;
    QString programFolder() const override;
    ProgramVersion programVersion() const override;

protected:
    // Where a batch's output goes; here it joins the program's own output,
    // its error channel through the child (see ChildProcess::lastLine).
    virtual void prepareConsole(QProcess& process);
    // Called once the batch runs.
    virtual void showConsole(ChildProcess& child);
};
