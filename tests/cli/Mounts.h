#pragma once

// File systems mounted for one test (tmpfs, bind mounts, exFAT through
// FUSE), for the command-line tests of what a drive does to a run. Mounting
// needs root: a test that cannot mount skips with the reason.

#include "tests/support/FixtureTool.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <memory>
#include <unistd.h>

inline bool isRoot()
{
    return ::geteuid() == 0;
}

// A file system mounted for one test and unmounted with it. `why` says why
// it could not be mounted; empty once it is.
class Mount
{
public:
    Mount(const QString& at, const QString& program, const QStringList& arguments) : m_at(at)
    {
        QDir().mkpath(at);
        const ToolRun run = runProcess(program, arguments, {});
        if (!run.ran || run.exitCode != 0)
            why = program + QStringLiteral(" failed: ") + run.error +
                  QString::fromLocal8Bit(run.output);
    }
    ~Mount()
    {
        if (why.isEmpty() && runProcess("umount", {m_at}, {}).exitCode != 0)
            runProcess("umount", {"-l", m_at}, {});
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

    QString why;

private:
    QString m_at;
};

// An exFAT file system, as on a USB stick: made in a file, through a loop
// device, mounted with FUSE. Letter case is ignored in its names.
class ExfatStick
{
public:
    ExfatStick(TempFolder& folder, const QString& at)
    {
        if (QStandardPaths::findExecutable("mkfs.exfat").isEmpty() ||
            QStandardPaths::findExecutable("mount.exfat-fuse").isEmpty()) {
            why = "mkfs.exfat or mount.exfat-fuse is not installed (exfatprogs, exfat-fuse)";
            return;
        }
        if (!QFileInfo::exists("/dev/fuse")) {
            why = "no /dev/fuse";
            return;
        }
        const QString image = folder.writeSized("stick.img", 32 * 1024 * 1024);
        ToolRun run = runProcess("mkfs.exfat", {image}, {});
        if (run.exitCode != 0) {
            why = "mkfs.exfat failed: " + QString::fromLocal8Bit(run.output);
            return;
        }
        run = runProcess("losetup", {"-f", "--show", image}, {});
        if (run.exitCode != 0) {
            why = "no loop device: " + QString::fromLocal8Bit(run.output);
            return;
        }
        m_device = QString::fromLocal8Bit(run.output).trimmed();
        m_mount = std::make_unique<Mount>(at, "mount.exfat-fuse", QStringList{m_device, at});
        why = m_mount->why;
    }
    ~ExfatStick()
    {
        m_mount.reset();
        if (!m_device.isEmpty())
            runProcess("losetup", {"-d", m_device}, {});
    }

    QString why;

private:
    QString m_device;
    std::unique_ptr<Mount> m_mount;
};
