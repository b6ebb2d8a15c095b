#include "tools/ConversionRunner.h"

#include "host/RenameJournal.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLockFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Entry = RenameJournal::Entry;

// Runs the event loop until the conversion has ended, a minute at most.
bool waitForEnd(ConversionRunner& runner)
{
    if (runner.hasEnded())
        return true;
    QEventLoop loop;
    QObject::connect(&runner, &ConversionRunner::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return runner.hasEnded();
}

class ConversionRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        program = folder.makeFolder("Program Files/Pellidor");
        host.programFolderPath = program;
        input = folder.write("My Games/disc one.iso", isoImage(16));
        folder.makeFolder("Out Put");
        output = folder.path("Out Put/disc one.raw");
        journalPath = folder.path("data/renamed-images.json");
    }

    void TearDown() override { QDir::setCurrent(m_previous); }

    static QByteArray isoImage(int sectors)
    {
        QByteArray iso(sectors * 2048, '\0');
        for (qsizetype i = 0; i < iso.size(); ++i)
            iso[i] = static_cast<char>(i * 7 + i / 2048);
        return iso;
    }

    void useShippedConverter()
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(ISO2RAW_EXE), program + "/iso2raw.exe"));
    }

    // Takes `seconds`, then copies its input to its output.
    void useSlowConverter(const char* seconds)
    {
        folder.writeExecutable("Program Files/Pellidor/iso2raw.exe",
                               QByteArray("#!/bin/sh\nsleep ") + seconds + "\ncp \"$1\" \"$2\"\n");
    }

    ConversionRequest request(const QString& in, const QString& out) const
    {
        const QString inFolder = in.left(in.lastIndexOf(QDir::separator()) + 1);
        const QString outFolder = out.left(out.lastIndexOf(QDir::separator()) + 1);
        return {in, inFolder, out, outFolder, {}, QFile::exists(out)};
    }

    std::unique_ptr<ConversionRunner> started(const QString& in, const QString& out)
    {
        auto runner = std::make_unique<ConversionRunner>(host, journalPath);
        const std::optional<ConversionNotice> refusal = runner->plan(request(in, out));
        EXPECT_FALSE(refusal) << refusal->text.toStdString();
        const std::optional<ConversionNotice> failure = runner->start();
        EXPECT_FALSE(failure) << failure->text.toStdString();
        return runner;
    }

    QList<Entry> journal() const
    {
        const Result<QList<Entry>> entries = RenameJournal(journalPath).entries();
        EXPECT_TRUE(entries) << entries.reason().toStdString();
        return entries ? *entries : QList<Entry>{};
    }

    Entry entryFor(const QString& in) const
    {
        return {in.left(in.lastIndexOf(QDir::separator()) + 1) + "z9b8d0r3.iso", in,
                program + "/fileren.lock"};
    }

    TempFolder folder;
    TestHost host;
    QString program;
    QString input;
    QString output;
    QString journalPath;

private:
    QString m_previous;
};

// The shipped converter replaces an output the user chose to replace, and the
// temporary names are all gone afterwards.
TEST_F(ConversionRun, ShippedConverterReplacesTheChosenOutput)
{
    useShippedConverter();
    folder.write("Out Put/disc one.raw", "an earlier result");
    const auto runner = started(input, output);
    ASSERT_TRUE(waitForEnd(*runner));

    EXPECT_EQ(runner->exitCode(), 0);
    EXPECT_TRUE(runner->reason().isEmpty());
    const QByteArray raw = readWhole(output);
    ASSERT_EQ(raw.size(), 16 * 2352);
    EXPECT_EQ(raw.mid(5 * 2352, 16), QByteArray::fromHex("00ffffffffffffffffffff0000020501"));
    EXPECT_EQ(readWhole(input), isoImage(16));
    for (const char* gone :
         {"My Games/z9b8d0r3.iso", "Out Put/PLDTMPFN.RAW", "Program Files/Pellidor/fileren.lock"}) {
        EXPECT_FALSE(QFile::exists(folder.path(gone))) << gone;
    }
    EXPECT_TRUE(journal().isEmpty());
}

// A failing converter stops the batch: the earlier output keeps its bytes,
// and the converter's own words say why.
TEST_F(ConversionRun, ShippedConverterFailureKeepsTheOutputAndSaysWhy)
{
    useShippedConverter();
    folder.write("My Games/disc one.iso", "not a whole sector");
    folder.write("Out Put/disc one.raw", "an earlier result");
    const auto runner = started(input, output);
    ASSERT_TRUE(waitForEnd(*runner));

    EXPECT_EQ(runner->exitCode(), 1);
#ifdef Q_OS_WIN
    // The words are in cmd's console, which the program does not read.
    EXPECT_TRUE(runner->reason().isEmpty()) << runner->reason().toStdString();
#else
    EXPECT_TRUE(runner->reason().startsWith("iso2raw.exe: ")) << runner->reason().toStdString();
    EXPECT_TRUE(runner->reason().contains("z9b8d0r3.iso")) << runner->reason().toStdString();
#endif
    EXPECT_EQ(readWhole(output), QByteArray("an earlier result"));
    EXPECT_EQ(readWhole(input), QByteArray("not a whole sector"));
    EXPECT_FALSE(QFile::exists(folder.path("Out Put/PLDTMPFN.RAW")));
    EXPECT_TRUE(journal().isEmpty());
}

#ifndef Q_OS_WIN
// While the converter runs, the journal holds the image's own name; the name
// is back when the end is announced, before anyone has confirmed anything.
TEST_F(ConversionRun, JournalHoldsTheNameWhileTheConverterRuns)
{
    useSlowConverter("1");
    const auto runner = started(input, output);
    ASSERT_TRUE(runner->isRunning());
    EXPECT_EQ(journal(), QList<Entry>{entryFor(input)});
    EXPECT_FALSE(QFile::exists(input));

    bool backAtTheEnd = false;
    QObject::connect(runner.get(), &ConversionRunner::finished,
                     [&] { backAtTheEnd = QFile::exists(input) && journal().isEmpty(); });
    ASSERT_TRUE(waitForEnd(*runner));
    EXPECT_TRUE(backAtTheEnd);
    EXPECT_EQ(readWhole(output), isoImage(16));
}

TEST_F(ConversionRun, EndedEarlyTheImageGetsItsNameBack)
{
    useSlowConverter("3");
    auto runner = started(input, output);
    ASSERT_TRUE(runner->isRunning());
    runner.reset();

    EXPECT_EQ(readWhole(input), isoImage(16));
    EXPECT_FALSE(QFile::exists(folder.path("My Games/z9b8d0r3.iso")));
    EXPECT_TRUE(journal().isEmpty());
}

// fileren.bat is shared: a second conversion from the same program folder
// waits for the first, whatever images it names.
TEST_F(ConversionRun, OneConversionAtATimePerProgramFolder)
{
    useSlowConverter("1");
    const auto first = started(input, output);
    ASSERT_TRUE(first->isRunning());

    const QString other = folder.write("Other/second.iso", "second image");
    const QMap<QString, QByteArray> before = folder.contents();
    ConversionRunner second(host, journalPath);
    const std::optional<ConversionNotice> refusal =
        second.plan(request(other, folder.path("Other/second.raw")));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, QStringLiteral("Conversion Running"));
    EXPECT_EQ(refusal->style, NoticeWarning);
    EXPECT_TRUE(refusal->text.contains(program)) << refusal->text.toStdString();
    EXPECT_EQ(folder.contents(), before);

    ASSERT_TRUE(waitForEnd(*first));
    ConversionRunner third(host, journalPath);
    EXPECT_FALSE(third.plan(request(other, folder.path("Other/second.raw"))));
}
#endif

// A result left by an interrupted conversion would be taken for the new one.
TEST_F(ConversionRun, LeftoverTemporaryOutputIsRefused)
{
    folder.write("Out Put/PLDTMPFN.RAW", "left by an interrupted run");
    const QMap<QString, QByteArray> before = folder.contents();
    ConversionRunner runner(host, journalPath);
    const std::optional<ConversionNotice> refusal = runner.plan(request(input, output));

    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->title, QStringLiteral("Temporary File Exists"));
    EXPECT_TRUE(refusal->text.contains(folder.path("Out Put/PLDTMPFN.RAW")));
    EXPECT_TRUE(refusal->text.contains("temporary output")) << refusal->text.toStdString();
    EXPECT_EQ(folder.contents(), before);
    EXPECT_TRUE(journal().isEmpty());
}

TEST_F(ConversionRun, UnwritableJournalRenamesNothing)
{
    folder.write("data", "a file where the journal's folder should be");
    journalPath = folder.path("data/renamed-images.json");
    const QMap<QString, QByteArray> before = folder.contents();
    ConversionRunner runner(host, journalPath);
    ASSERT_FALSE(runner.plan(request(input, output)));
    const std::optional<ConversionNotice> failure = runner.start();

    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->title, QStringLiteral("Conversion Not Started"));
    EXPECT_EQ(folder.contents(), before);
}

// What the program does at its start with what an interrupted conversion left.
struct InterruptedCase
{
    const char* name;
    bool temporaryThere;
    bool ownThere;
    bool conversionAlive;
    const char* expectedOwn;       // the own name's bytes afterwards, nullptr: missing
    const char* expectedTemporary; // likewise for the temporary name
    bool recordKept;
    bool told;
};

class Interrupted : public ConversionRun, public ::testing::WithParamInterface<InterruptedCase>
{
};

TEST_P(Interrupted, RestoresWhatItSafelyCan)
{
    const InterruptedCase& c = GetParam();
    QFile::remove(input);
    const Entry entry = entryFor(input);
    if (c.temporaryThere)
        folder.write("My Games/z9b8d0r3.iso", "the image");
    if (c.ownThere)
        folder.write("My Games/disc one.iso", "another file");
    ASSERT_TRUE(RenameJournal(journalPath).add(entry).ok());
    QLockFile running(entry.lockPath);
    if (c.conversionAlive) {
        ASSERT_TRUE(running.tryLock(0));
    }

    ConversionRunner::restoreInterrupted(host, journalPath);

    const auto bytes = [](const QString& path) {
        return QFile::exists(path) ? std::optional<QByteArray>(readWhole(path)) : std::nullopt;
    };
    const auto expected = [](const char* text) {
        return text ? std::optional<QByteArray>(text) : std::nullopt;
    };
    EXPECT_EQ(bytes(input), expected(c.expectedOwn));
    EXPECT_EQ(bytes(entry.temporaryPath), expected(c.expectedTemporary));
    EXPECT_EQ(journal(), c.recordKept ? QList<Entry>{entry} : QList<Entry>{});
    ASSERT_EQ(host.notices.size(), c.told ? 1 : 0);
    if (c.told) {
        EXPECT_EQ(host.notices[0].title, QStringLiteral("Rename Failed"));
        EXPECT_EQ(host.notices[0].style, NoticeWarning);
        EXPECT_TRUE(host.notices[0].text.contains(entry.temporaryPath));
        EXPECT_TRUE(host.notices[0].text.contains(input));
    }
}

const InterruptedCase InterruptedCases[] = {
    {"NameFreeGetsItBack", true, false, false, "the image", nullptr, false, false},
    {"NameTakenIsTold", true, true, false, "another file", "the image", true, true},
    {"AlreadyBackIsForgotten", false, true, false, "another file", nullptr, false, false},
    {"BothGoneIsTold", false, false, false, nullptr, nullptr, false, true},
    {"RunningConversionKeepsIt", true, false, true, nullptr, "the image", true, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, Interrupted, ::testing::ValuesIn(InterruptedCases), CaseName());

} // namespace
