#pragma once

#include "host/Notice.h"
#include "host/files/RenameJournal.h"
#include "jobs/Job.h"
#include "tools/BatchFile.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class ChildProcess;
class Host;
class QLockFile;

// What the user asked to convert.
struct ConversionRequest
{
    QString inputPath;    // the ISO image
    QString inputFolder;  // its folder with its separator
    QString outputPath;   // the RAW image to make
    QString outputFolder; // its folder with its separator
    ConversionSwitches switches;
    // The user confirmed replacing the existing output.
    bool replaceOutput = false;
};

// One ISO-to-RAW conversion through fileren.bat in the program's folder, with
// no window of its own: the caller shows the notices it returns. A job as
// job of the one shape (start, progress, cancel, finished, the result read
// after), whose work is a child process rather than a thread.
// The input image carries the temporary name z9b8d0r3.iso while the converter
// runs; its own name is recorded in a RenameJournal first, so that a crash
// cannot lose it, and it gets it back as soon as the batch ends.
class ConversionRunner : public Job
{
    Q_OBJECT

public:
    explicit ConversionRunner(Host& host, const QString& journalPath = RenameJournal::defaultPath(),
                              QObject* parent = nullptr);
    // Ends a batch still running and gives the image its name back.
    ~ConversionRunner() override;

    // Refuses a request that could lose the user's files, or a second
    // conversion in the same program folder while this one's batch is in use;
    // else reserves the folder until the end and sets paths(). Renames nothing.
    // Makes the program's folder the current folder.
    std::optional<Notice> plan(const ConversionRequest& request);
    const ConversionPaths& paths() const { return m_paths; }

    // Records the image's own name, renames it, writes fileren.bat and starts
    // it. When a step fails, everything is put back, refusal() says why and
    // the run has ended (finished() is not emitted: nothing ran).
    void start() override;
    const std::optional<Notice>& refusal() const { return m_refusal; }

    bool isRunning() const override;
    // Ends the batch while it runs; finished() follows, with the image's
    // name given back.
    void cancel() override;
    bool hasEnded() const { return m_ended; }
    // Once ended: the batch's exit code and, when it failed, the last line it
    // wrote where the host could read it (empty otherwise).
    int exitCode() const { return m_exitCode; }
    QString reason() const { return m_reason; }

    // Gives the image its own name back; done by itself when the batch ends.
    // A warning naming both paths when the name is taken meanwhile (the
    // journal then keeps the image's record).
    std::optional<Notice> restore();
    // The warning of the last restore, if it failed.
    const std::optional<Notice>& restoreProblem() const { return m_restoreProblem; }

    // For the program's start: gives every image the journal names its own
    // name back where that name is free and no running conversion holds it,
    // and tells the user through the host's notices where the others are.
    static void restoreInterrupted(Host& host,
                                   const QString& journalPath = RenameJournal::defaultPath());

    // progressed(): what the conversion is at, the converter's last line where
    // the host reads it; it cannot tell how far it is, so `fraction` is below
    // 0. finished(): the batch has ended and restore() has run: exitCode() and
    // reason() tell how.

private:
    std::optional<Notice> launch();
    void batchEnded();
    RenameJournal::Entry journalEntry() const;

    Host& m_host;
    std::optional<Notice> m_refusal;
    RenameJournal m_journal;
    ConversionPaths m_paths;
    // Where fileren.bat and its lock go: the program's folder, or the user's
    // data folder where the program's folder cannot be written.
    QString m_batchFolder;
    QString m_inputPath;
    ConversionSwitches m_switches;
    std::unique_ptr<QLockFile> m_lock;
    std::unique_ptr<ChildProcess> m_batch;
    bool m_renamed = false;
    bool m_ended = false;
    int m_exitCode = -1;
    QString m_reason;
    std::optional<Notice> m_restoreProblem;
};
