#include "jobs/Job.h"

#include "core/CheckJob.h"
#include "core/PrepareJob.h"
#include "core/TrackList.h"
#include "tests/support/GatedHost.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestAudio.h"
#include "tests/support/TestHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

// Runs the event loop until `job` has finished, a minute at most.
bool waitForEnd(Job& job)
{
    if (!job.isRunning())
        return true;
    QEventLoop loop;
    QObject::connect(&job, &Job::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return !job.isRunning();
}

struct Progress
{
    double fraction;
    QString doing;
};

// Everything a job tells its owner, and on which thread.
struct Watched
{
    explicit Watched(Job& job)
    {
        QObject::connect(&job, &Job::progressed, [this](double fraction, const QString& doing) {
            progress.push_back({fraction, doing});
            onOwnThread = onOwnThread && QThread::currentThread() == qApp->thread();
        });
        QObject::connect(&job, &Job::finished, [this] {
            ++finished;
            onOwnThread = onOwnThread && QThread::currentThread() == qApp->thread();
        });
    }
    QStringList texts() const
    {
        QStringList all;
        for (const Progress& p : progress)
            all.append(p.doing);
        return all;
    }

    std::vector<Progress> progress;
    int finished = 0;
    bool onOwnThread = true;
};

TEST(WorkJob, FinishesOnItsOwnThreadWithTheTypedResultAndTheLastProgress)
{
    WorkJob<QStringList> job([](const JobControl& control) {
        // A burst far faster than any window shows: only the last must arrive.
        for (int i = 1; i <= 100000; ++i)
            control.progress(i / 100000.0, QStringLiteral("step %1").arg(i));
        return QStringList{QStringLiteral("made"), QStringLiteral("here")};
    });
    const Watched watched(job);
    EXPECT_FALSE(job.isRunning());
    job.start();
    EXPECT_TRUE(job.isRunning());
    ASSERT_TRUE(waitForEnd(job));

    EXPECT_EQ(job.result(), (QStringList{"made", "here"}));
    EXPECT_EQ(watched.finished, 1);
    EXPECT_TRUE(watched.onOwnThread);
    ASSERT_FALSE(watched.progress.empty());
    EXPECT_LT(watched.progress.size(), 100000u);
    EXPECT_EQ(watched.progress.back().fraction, 1.0);
    EXPECT_EQ(watched.progress.back().doing, QStringLiteral("step 100000"));
}

// Destroyed while its work runs, a job waits for the work to see the cancel
// and stop: nothing the work writes outlives the job.
TEST(WorkJob, DestroyedWhileRunningCancelsAndWaits)
{
    std::atomic<bool> began{false};
    std::atomic<bool> stopped{false};
    auto job = std::make_unique<WorkJob<int>>([&](const JobControl& control) {
        began = true;
        while (!control.cancelled())
            QThread::msleep(5);
        QThread::msleep(50);
        stopped = true;
        return 1;
    });
    job->start();
    while (!began)
        QThread::msleep(1);
    job.reset();
    EXPECT_TRUE(stopped);
}

// The work asks mid-run; the handler answers on the job's thread, and the
// work goes on with the answer. Without a handler, or once stopped, it is no.
TEST(WorkJob, AsksItsHandlerMidRunOnTheJobsThread)
{
    struct Handler : JobHandler
    {
        bool confirm(const QString& question) override
        {
            asked.append(question);
            onOwnThread = onOwnThread && QThread::currentThread() == qApp->thread();
            return asked.size() == 1;
        }
        QStringList asked;
        bool onOwnThread = true;
    } handler;
    WorkJob<QList<bool>> job([](const JobControl& control) {
        return QList<bool>{control.confirm(QStringLiteral("first?")),
                           control.confirm(QStringLiteral("second?"))};
    });
    job.setHandler(&handler);
    job.start();
    ASSERT_TRUE(waitForEnd(job));
    EXPECT_EQ(job.result(), (QList<bool>{true, false}));
    EXPECT_EQ(handler.asked, (QStringList{"first?", "second?"}));
    EXPECT_TRUE(handler.onOwnThread);

    WorkJob<bool> alone([](const JobControl& control) { return control.confirm("anyone?"); });
    alone.start();
    ASSERT_TRUE(waitForEnd(alone));
    EXPECT_FALSE(alone.result());
}

// A job destroyed while its work waits for an answer does not wait forever:
// the work is told no and stops.
TEST(WorkJob, DestroyedWhileAskingEndsTheWait)
{
    struct Never : JobHandler
    {
        bool confirm(const QString&) override { return true; }
    } handler;
    std::atomic<bool> asking{false};
    std::atomic<int> answer{-1};
    auto job = std::make_unique<WorkJob<int>>([&](const JobControl& control) {
        asking = true;
        answer = control.confirm(QStringLiteral("go on?")) ? 1 : 0;
        return 0;
    });
    job->setHandler(&handler);
    job->start();
    while (!asking)
        QThread::msleep(1);
    // The event loop never runs here, so the question is never put.
    job.reset();
    EXPECT_EQ(answer, 0);
}

const TestAudio FourSeconds{TestAudio::WavPcm16, 44100, 2, 4 * 44100};

class DiscJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.write("game/game.iso", QByteArray(300 * 2048, '\0'));
        writeAudio(folder, "game/b.wav", FourSeconds);
        writeAudio(folder, "game/a.wav", FourSeconds);
        ASSERT_TRUE(tracks.FillArray(folder.path("game")));
        tracks.SortTracks();
    }
    void TearDown() override { host.openGate(); }

    // Stops `job` while its first read waits at the gate: destroyed (the gate
    // opens only while the destructor already waits), or cancelled and the
    // gate opened; false when it did not end.
    template <typename Kind> bool stopWhileReading(std::unique_ptr<Kind>& job, bool destroy)
    {
        if (!destroy) {
            job->cancel();
            host.openGate();
            return waitForEnd(*job);
        }
        std::thread opener([this] {
            QThread::msleep(100);
            host.openGate();
        });
        job.reset();
        opener.join();
        return true;
    }

    // Whatever lies in the temporary folder beside the source.
    QStringList beside() const
    {
        return QDir(folder.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    std::unique_ptr<PrepareJob> prepareJob()
    {
        return std::make_unique<PrepareJob>(tracks, folder.path("game"), folder.path("cd"),
                                            PrepareOptions{}, host);
    }

    TempFolder folder;
    GatedHost host;
    TrackList tracks{host};
};

TEST_F(DiscJob, PrepareFinishesWithTheDiscAndTellsTrackByTrack)
{
    host.openGate();
    const auto job = prepareJob();
    const Watched watched(*job);
    job->start();
    ASSERT_TRUE(waitForEnd(*job));

    const PrepareResult& result = job->result();
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(result.disc->sheetPath, folder.path("cd/game.cue"));
    EXPECT_TRUE(result.disc->report.nothingWrong()) << result.disc->report.toText().toStdString();
    EXPECT_EQ(watched.finished, 1);
    EXPECT_TRUE(watched.onOwnThread);
    // Quick tracks may pass between two looks of the owner: what it sees
    // goes in order, up to the last track.
    const QStringList steps{"Track 1 of 3: game.iso", "Track 2 of 3: a.wav", "Track 3 of 3: b.wav"};
    qsizetype at = 0;
    for (const QString& text : watched.texts()) {
        const qsizetype step = steps.indexOf(text);
        EXPECT_GE(step, at) << text.toStdString();
        at = std::max(at, step);
    }
    EXPECT_EQ(watched.texts().constLast(), steps.constLast());
    for (const Progress& p : watched.progress)
        EXPECT_TRUE(p.fraction >= 0 && p.fraction <= 1) << p.fraction;
}

// Cancelled or destroyed while it plans the disc, the job leaves no
// destination and nothing of its own work beside the source.
TEST_F(DiscJob, PrepareStoppedLeavesNoDestination)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        host.closeGate();
        host.started = 0;
        auto job = prepareJob();
        job->start();
        ASSERT_TRUE(host.waitUntilStarted(1));
        ASSERT_TRUE(stopWhileReading(job, destroy));
        if (!destroy) {
            EXPECT_EQ(job->result().outcome(), PrepareResult::Cancelled)
                << job->result().disc.reason().toStdString();
        }
        EXPECT_EQ(beside(), QStringList{"game"});
        EXPECT_TRUE(host.notices.isEmpty());
    }
}

TEST_F(DiscJob, CheckFinishesWithTheReportNamingEachFile)
{
    host.openGate();
    CheckJob job(tracks, folder.path("game"), host);
    const Watched watched(job);
    job.start();
    ASSERT_TRUE(waitForEnd(job));

    ASSERT_TRUE(job.result());
    EXPECT_TRUE(job.result()->nothingWrong()) << job.result()->toText().toStdString();
    EXPECT_EQ(watched.finished, 1);
    EXPECT_TRUE(watched.onOwnThread);
    ASSERT_FALSE(watched.progress.empty());
    EXPECT_EQ(watched.progress.back().doing, QStringLiteral("Checking b.wav"));
    EXPECT_DOUBLE_EQ(watched.progress.back().fraction, 2.0 / 3);
}

// Cancelled or destroyed while it reads a file, the check ends with that
// file: the next is never read, and no report comes.
TEST_F(DiscJob, CheckStoppedEndsWithTheFileBeingRead)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        host.closeGate();
        host.started = 0;
        auto job = std::make_unique<CheckJob>(tracks, folder.path("game"), host);
        job->start();
        ASSERT_TRUE(host.waitUntilStarted(1));
        ASSERT_TRUE(stopWhileReading(job, destroy));
        if (!destroy) {
            EXPECT_FALSE(job->result());
            EXPECT_EQ(job->result().why().kind, Failure::Cancelled);
        }
        EXPECT_EQ(host.started, 1);
    }
}

// A sheet's disc runs as a job too, file by file.
TEST(SheetJob, PrepareFinishesWithTheDiscAndTellsFileByFile)
{
    TempFolder folder;
    const QString sheet = writeDiscSet(folder, "src", dataAfterAudio());
    TestHost host;
    PrepareJob job(sheet, folder.path("cd"), PrepareOptions{}, host);
    const Watched watched(job);
    job.start();
    ASSERT_TRUE(waitForEnd(job));
    const PrepareResult& result = job.result();
    ASSERT_TRUE(result.disc) << result.disc.reason().toStdString();
    EXPECT_EQ(result.disc->sheetPath, folder.path("cd/mixed.cue"));
    EXPECT_EQ(watched.finished, 1);
    ASSERT_FALSE(watched.progress.empty());
    EXPECT_EQ(watched.texts().constLast(), "File 3 of 3: 03.bin");
}

} // namespace
