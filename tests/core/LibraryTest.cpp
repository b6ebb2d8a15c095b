/*
 * Checks findDiscs, discNumber and runLibrary against folders built in a TempFolder. found()
 * reduces each findDiscs result to kind, relative path and target triples, so a whole expected
 * list is compared in one EXPECT_EQ, and PrintTo prints those triples when it differs. The last
 * test runs one zipped disc through runLibrary with an observer that records each fraction and
 * outcome, and checks every fraction lies between 0 and 1.
 */
#include "core/Library.h"

#include "host/archive/ArchiveReader.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/SheetSets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

struct Found
{
    QString kind;
    QString relative;
    QString target;

    // EXPECT_EQ on QList<Found> needs this; all three fields must match.
    bool operator==(const Found& other) const
    {
        return kind == other.kind && relative == other.relative && target == other.target;
    }
};

// gtest finds PrintTo by argument-dependent lookup and uses it in failure messages, so a differing
// list reads as "kind relative -> target" lines.
void PrintTo(const Found& found, std::ostream* os)
{
    *os << found.kind.toStdString() << " " << found.relative.toStdString() << " -> "
        << found.target.toStdString();
}

// When findDiscs fails, this records a nonfatal failure and returns an empty list, so the caller's
// comparison fails as well but the test goes on.
QList<Found> found(const QString& library)
{
    const Result<QList<LibraryDisc>> discs = findDiscs(library);
    EXPECT_TRUE(discs) << discs.reason().toStdString();
    QList<Found> result;
    if (discs) {
        for (const LibraryDisc& disc : *discs)
            result.append({disc.kindName(), disc.relative, disc.target});
    }
    return result;
}

TEST(LibraryDiscovery, FindsFoldersAndSheetsInListingOrder)
{
    TempFolder folder;
    // The hidden folder, the dotted file and notes.txt must not show up in the expected list
    // below; Nested/Deeper/x is found three levels down.
    folder.touch({"lib/b game/game.ISO", "lib/b game/02.wav",
                  // A sheet makes its folder a sheet disc, whatever images lie beside it.
                  "lib/Sets/One/game.cue", "lib/Sets/One/game.iso",
                  // Several sheets: a folder for each, named after it.
                  "lib/Sets/Two/Game (Disc 2).cue", "lib/Sets/Two/Game (Disc 1).cue",
                  "lib/a game/game.raw",
                  // Folders of neither are walked, not reported.
                  "lib/Nested/Deeper/x/game.iso", "lib/Nested/notes.txt", "lib/.hidden/game.iso",
                  "lib/Nested/.game.iso"});
    // "a game" and "b game" come before "Nested" and "Sets", so the listing order is not byte
    // order, where capitals would lead. Disc 1 comes before Disc 2 although it was touched second.
    // A lone sheet targets its folder; sheets sharing a folder each target their own name without
    // ".cue".
    const QList<Found> expected = {
        {"folder", "a game", "a game"},
        {"folder", "b game", "b game"},
        {"folder", "Nested/Deeper/x", "Nested/Deeper/x"},
        {"sheet", "Sets/One/game.cue", "Sets/One"},
        {"sheet", "Sets/Two/Game (Disc 1).cue", "Sets/Two/Game (Disc 1)"},
        {"sheet", "Sets/Two/Game (Disc 2).cue", "Sets/Two/Game (Disc 2)"},
    };
    EXPECT_EQ(found(folder.path("lib")), expected);
}

TEST(LibraryDiscovery, LibraryThatIsItselfADisc)
{
    TempFolder folder;
    folder.touch({"Game/game.iso", "Sheets/a.cue", "Sheets/b.cue"});
    // A library that is itself a folder disc is reported as "." and targets the folder's own name;
    // sheets at the root give their bare file names.
    EXPECT_EQ(found(folder.path("Game")), (QList<Found>{{"folder", ".", "Game"}}));
    EXPECT_EQ(found(folder.path("Sheets")),
              (QList<Found>{{"sheet", "a.cue", "a"}, {"sheet", "b.cue", "b"}}));
}

#ifndef _WIN32
TEST(LibraryDiscovery, SymbolicLinksToFoldersAreNotEntered)
{
    TempFolder folder;
    folder.touch({"lib/game/game.iso", "elsewhere/other/game.iso"});
    // "up" points back to the parent, so following it would walk the same tree again.
    ASSERT_TRUE(QFile::link("..", folder.path("lib/game/up")));
    ASSERT_TRUE(QFile::link(folder.path("elsewhere"), folder.path("lib/away")));
    // Only the real folder is reported: neither the looping link nor the one leading to
    // "elsewhere" is followed.
    EXPECT_EQ(found(folder.path("lib")), (QList<Found>{{"folder", "game", "game"}}));
}
#endif

TEST(LibraryDiscovery, LibraryThatCannotBeReadFails)
{
    TempFolder folder;
    // A missing path and a plain file both give a failed Result.
    folder.write("file");
    for (const QString& library : {folder.path("missing"), folder.path("file")})
        EXPECT_FALSE(findDiscs(library)) << library.toStdString();
}

TEST(LibraryDiscNumber, NamesThatDifferOnlyInTheirDisc)
{
    struct Row
    {
        const char* name;
        const char* game; // nullptr: no disc number
        int number;
    };
    // The disc marker may sit anywhere after the game name and in any letter case, with an "of N"
    // tail; taking it out leaves the other parts joined, as "Game (Europe)". No marker, no number,
    // no parentheses, or nothing before the marker give no value.
    const Row rows[] = {
        {"Game (Disc 1)", "Game", 1},
        {"Game (Disc 2 of 3)", "Game", 2},
        {"Game (disc 12)", "Game", 12},
        {"Game (Europe) (Disc 2)", "Game (Europe)", 2},
        {"Game (Disc 1) (Europe)", "Game (Europe)", 1},
        {"Game", nullptr, 0},
        {"Game (Disc)", nullptr, 0},
        {"Game Disc 1", nullptr, 0},
        {"(Disc 1)", nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<DiscNumber> number = discNumber(QString::fromUtf8(row.name));
        // An ASSERT here ends the whole test at the first row that does not match, not just that
        // row.
        ASSERT_EQ(number.has_value(), row.game != nullptr);
        if (number) {
            EXPECT_EQ(number->game, QString::fromUtf8(row.game));
            EXPECT_EQ(number->number, row.number);
        }
    }
}

class Progressed : public LibraryObserver
{
public:
    // The disc index and the progress text are ignored; only fractions are kept.
    void discProgressed(int, double fraction, const QString&) override
    {
        fractions.append(fraction);
    }
    void discEnded(int, const DiscOutcome& outcome) override { ended.append(outcome); }
    QList<double> fractions;
    QList<DiscOutcome> ended;
};

// What the disc's row and the console's bar show stays between 0 and 100%,
// even while the reading of the disc cannot tell how far it is.
TEST(LibraryRun, ADiscsProgressStaysWithinItsWholeWhenItsArchiveHidesItsSizes)
{
    TempFolder folder;
    TempFolder set;
    (void)writePerTrackSet(set);
    ASSERT_TRUE(QDir().mkpath(folder.path("lib")));
    // The test is skipped where python3 cannot make a zip whose entries hide their sizes.
    if (!makeStreamedZip(folder.path("lib/Game.zip"), set.path()))
        GTEST_SKIP() << "python3 with zipfile makes the streamed zip";
    const Result<QList<ArchiveEntry>> listed = listArchive(folder.path("lib/Game.zip"));
    // Only a Missing failure skips; any other listing failure goes on to the assertions below.
    if (!listed && listed.why().kind == Failure::Missing)
        GTEST_SKIP() << listed.reason().toStdString();

    const Result<QList<LibraryDisc>> discs = findDiscs(folder.path("lib"));
    // Game.zip is the one disc in the library.
    ASSERT_TRUE(discs && discs->size() == 1);
    LibraryOptions options;
    options.destinationRoot = folder.path("out");
    // One job at a time.
    options.jobs = 1;
    TestHost host;
    Progressed observer;
    ASSERT_TRUE(
        runLibrary(folder.path("lib"), *discs, options, host, observer, [] { return false; }));
    ASSERT_EQ(observer.ended.size(), 1);
    EXPECT_EQ(observer.ended[0].status, DiscOutcome::Done)
        << observer.ended[0].reason.toStdString();
    ASSERT_FALSE(observer.fractions.isEmpty());
    // Every fraction reported for the disc lies in [0, 1], though the streamed archive gives no
    // sizes to measure by.
    for (const double fraction : observer.fractions) {
        EXPECT_GE(fraction, 0.0);
        EXPECT_LE(fraction, 1.0);
    }
}

} // namespace
