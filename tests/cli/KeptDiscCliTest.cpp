// A disc kept as a CHD or in an archive, taken by the command line as a sheet
// is: checked, prepared, found in a library; unsafe or damaged ones refused
// with nothing left behind.
#include "tests/cli/CueRun.h"
#include "tests/support/DatMaker.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/FolderEntries.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

bool run(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A zip of `files` (name → bytes) made by Python's zipfile, names as given.
bool makeZip(TempFolder& folder, const QString& zip, const QMap<QString, QByteArray>& files)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        return false;
    QStringList arguments{QStringLiteral("-c"),
                          QStringLiteral("import sys, zipfile\n"
                                         "with zipfile.ZipFile(sys.argv[1], 'w', "
                                         "zipfile.ZIP_DEFLATED) as z:\n"
                                         "    for i in range(2, len(sys.argv), 2):\n"
                                         "        z.write(sys.argv[i + 1], sys.argv[i])\n"),
                          zip};
    int k = 0;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString staged = folder.write(QStringLiteral("zip-parts/%1").arg(k++), it.value());
        arguments << it.key() << staged;
    }
    const bool made = run(QStringLiteral("python3"), arguments, folder.path());
    QDir(folder.path("zip-parts")).removeRecursively();
    return made;
}

// The DAT of the per-track set in `set`: its track files (the sheet aside,
// which a CHD does not give back as written).
QString writeSetDat(TempFolder& folder, const TempFolder& set)
{
    DatGameEntry game{QStringLiteral("Game (Test)"), {}};
    for (const QString& name : tree(set.path())) {
        if (!name.endsWith(QLatin1String(".bin")))
            continue;
        QFile file(set.path(name));
        if (file.open(QIODevice::ReadOnly))
            game.files.append({name, file.readAll()});
    }
    return folder.write(QStringLiteral("dat/Test.dat"), makeDat({game}));
}

class KeptDisc : public ::testing::Test
{
protected:
    // The per-track set in "set/", as a CHD "Game.chd" beside it.
    bool makeChd()
    {
        writePerTrackSet(setFolder);
        return run(QStringLiteral("chdman"),
                   {QStringLiteral("createcd"), QStringLiteral("-i"), setFolder.path("Game.cue"),
                    QStringLiteral("-o"), folder.path("Game.chd")},
                   folder.path());
    }

    TempFolder folder;
    TempFolder setFolder;
};

// The CHD comes back as the set it was made of, byte for byte, under the
// groups' names; its check reads the same disc.
TEST_F(KeptDisc, ChdIsPreparedInTheDumpsShapeAndChecked)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed";
    ASSERT_TRUE(makeChd());

    const CueRun check = runCue({"--check", folder.path("Game.chd")});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString() << check.out.toStdString();
    EXPECT_TRUE(check.out.contains("AUDIO")) << check.out.toStdString();

    const CueRun prepared = runCue({"--prepare", folder.path("out"), folder.path("Game.chd")});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err.toStdString();
    EXPECT_EQ(tree(folder.path("out")), tree(setFolder.path()));
    for (const QString& name : tree(setFolder.path())) {
        QFile original(setFolder.path(name));
        QFile made(folder.path("out/" + name));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly) && made.open(QIODevice::ReadOnly));
        EXPECT_TRUE(original.readAll() == made.readAll()) << name.toStdString();
    }
    // Only the CHD and the disc: no staging is left beside them.
    EXPECT_EQ(entries(folder.path()), (QStringList{"Game.chd", "out"}));
}

// A cut CHD is refused with chdman's reason; nothing is made.
TEST_F(KeptDisc, CutChdIsRefusedLeavingNothing)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed";
    ASSERT_TRUE(makeChd());
    QFile chd(folder.path("Game.chd"));
    ASSERT_TRUE(chd.resize(chd.size() / 2));

    const CueRun prepared = runCue({"--prepare", folder.path("out"), folder.path("Game.chd")});
    EXPECT_EQ(prepared.exitCode, 1);
    EXPECT_TRUE(prepared.err.contains("Game.chd")) << prepared.err.toStdString();
    EXPECT_EQ(entries(folder.path()), QStringList{"Game.chd"});
}

// An archive holding a set is that set: checked and prepared as its sheet,
// the archive unchanged, the staging gone.
TEST_F(KeptDisc, ArchiveIsTheSetItHolds)
{
    const SheetSet set = writePerTrackSet(setFolder);
    QMap<QString, QByteArray> files;
    for (const QString& name : tree(setFolder.path())) {
        QFile file(setFolder.path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files.insert(QStringLiteral("Game/") + name, file.readAll());
    }
    if (!makeZip(folder, folder.path("Game.zip"), files))
        GTEST_SKIP() << "python3 with zipfile is not installed";
    QFile zip(folder.path("Game.zip"));
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    const QByteArray zipBytes = zip.readAll();

    const CueRun check = runCue({"--check", folder.path("Game.zip")});
    EXPECT_EQ(check.exitCode, 0) << check.err.toStdString() << check.out.toStdString();

    const CueRun prepared = runCue({"--prepare", folder.path("out"), folder.path("Game.zip")});
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err.toStdString();
    EXPECT_TRUE(tree(folder.path("out")).contains(set.sheetName));
    EXPECT_EQ(entries(folder.path()), (QStringList{"Game.zip", "out"}));
    zip.seek(0);
    EXPECT_TRUE(zip.readAll() == zipBytes);

    // In a library it is one disc, as a sheet beside it is another.
    writePerTrackSet(folder); // Game.cue and its BINs beside the zip
    const CueRun all = runCue({"--check-all", folder.path()});
    EXPECT_EQ(all.exitCode, 0) << all.err.toStdString() << all.out.toStdString();
    EXPECT_TRUE(all.out.contains("Game.zip")) << all.out.toStdString();
    EXPECT_TRUE(all.out.contains("Game.cue")) << all.out.toStdString();
}

// An entry that climbs out of the staging folder refuses the archive by name,
// before anything is written anywhere.
TEST_F(KeptDisc, ArchiveClimbingOutIsRefused)
{
    if (!makeZip(folder, folder.path("bad.zip"),
                 {{"Game.cue", "FILE \"x.bin\" BINARY\r\n"}, {"../escaped.bin", "boo"}}))
        GTEST_SKIP() << "python3 with zipfile is not installed";
    const CueRun prepared = runCue({"--prepare", folder.path("out"), folder.path("bad.zip")});
    EXPECT_EQ(prepared.exitCode, 1);
    EXPECT_TRUE(prepared.err.contains("../escaped.bin")) << prepared.err.toStdString();
    EXPECT_EQ(entries(folder.path()), QStringList{"bad.zip"});
    EXPECT_FALSE(QFile::exists(QDir(folder.path()).absoluteFilePath("../escaped.bin")));
}

// A CHD and a zip are verified by their tracks, cut as the groups dump them;
// a damaged CHD is no verdict at all but a failure to read, with chdman's reason.
TEST_F(KeptDisc, ChdAndZipAreVerifiedByTheirTracks)
{
    if (!chdmanInstalled())
        GTEST_SKIP() << "chdman is not installed";
    ASSERT_TRUE(makeChd());
    QMap<QString, QByteArray> files;
    for (const QString& name : tree(setFolder.path())) {
        QFile file(setFolder.path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        files.insert(name, file.readAll());
    }
    if (!makeZip(folder, folder.path("Game.zip"), files))
        GTEST_SKIP() << "python3 with zipfile is not installed";
    const QString dat = writeSetDat(folder, setFolder);

    for (const char* kept : {"Game.chd", "Game.zip"}) {
        const CueRun run = runCue({"--verify", dat, folder.path(kept)});
        EXPECT_EQ(run.exitCode, 0) << kept << run.err.toStdString();
        EXPECT_TRUE(run.out.startsWith(
            QStringLiteral("Verified  %1 = Game (Test)").arg(folder.path(kept)).toUtf8()))
            << run.out.toStdString();
    }

    QFile chd(folder.path("Game.chd"));
    ASSERT_TRUE(chd.resize(chd.size() / 2));
    // Read in a temporary folder of the test's own, which must stay empty.
    QDir().mkpath(folder.path("tmp"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), folder.path("tmp"));
    const CueRun cut = runCue({"--verify", dat, folder.path("Game.chd")}, {{}, environment});
    EXPECT_EQ(cut.exitCode, 1) << cut.out.toStdString();
    EXPECT_TRUE(cut.err.contains("Game.chd")) << cut.err.toStdString();
    EXPECT_TRUE(entries(folder.path("tmp")).isEmpty())
        << entries(folder.path("tmp")).join(' ').toStdString();
}

// On a terminal, the bar of a disc whose archive cannot tell its sizes until
// it is read starts from nothing: it never shows a share below 0%.
TEST(KeptDiscCli, BarOfAnArchiveThatHidesItsSizesStaysWithinItsWhole)
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        GTEST_SKIP() << "script (util-linux) gives the program a terminal";
    TempFolder folder;
    TempFolder set;
    (void)writePerTrackSet(set);
    if (!makeStreamedZip(folder.path("Game.zip"), set.path()))
        GTEST_SKIP() << "python3 with zipfile makes the streamed zip";

    QProcess terminal;
    terminal.setWorkingDirectory(folder.path());
    terminal.start(QStringLiteral("script"),
                   {QStringLiteral("-qefc"),
                    QStringLiteral("'%1' --prepare out Game.zip").arg(QStringLiteral(PELLIDOR_CUE)),
                    QStringLiteral("/dev/null")});
    ASSERT_TRUE(terminal.waitForFinished(120000));
    const QString shown = QString::fromUtf8(terminal.readAllStandardOutput());
    EXPECT_EQ(terminal.exitCode(), 0) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("% [1/"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QRegularExpression(QStringLiteral("-[0-9]+%"))))
        << shown.toStdString();
}

} // namespace
