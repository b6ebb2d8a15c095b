// Giving a file a name back never replaces what is at that name: another
// file, a second name of the same file, or a link.

#include "host/files/HardLink.h"
#include "host/files/RenameJournal.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// One way to occupy the target name before renaming back, run once per row by the parameterized
// test.
struct Taken
{
    const char* name;
    // Puts something at `to`; false, with `why`, where this system cannot.
    bool (*make)(const QString& from, const QString& to, QString& why);
};

// The lambdas capture nothing, so they convert to the plain function pointer in Taken.
const Taken TakenNames[] = {
    {"AnotherFile",
     [](const QString&, const QString& to, QString&) {
         QFile file(to);
         return file.open(QIODevice::WriteOnly) && file.write("other") == 5;
     }},
    {"SecondNameOfTheFile",
     [](const QString& from, const QString& to, QString& why) {
         // A hard link makes the target another name of the source file itself, so a rename could
         // see both names as the same file.
         const Result<void> linked = linkFile(from, to);
         if (!linked)
             why = QStringLiteral("no hard links here: ") + linked.reason();
         return linked.ok();
     }},
    {"SymbolicLink",
     [](const QString&, const QString& to, QString& why) {
         // The link target "elsewhere" is relative and does not exist, so the link dangles.
         if (!QFile::link(QStringLiteral("elsewhere"), to)) {
             why = QStringLiteral("no symbolic links here");
             return false;
         }
         return true;
     }},
};

class RenameBack : public ::testing::TestWithParam<Taken>
{
};

// The target is always occupied first. Where the system cannot create that kind of occupant, the
// row is skipped rather than failed.
TEST_P(RenameBack, RefusesANameThatIsTakenAndKeepsBoth)
{
    TempFolder folder;
    const QString from = folder.write("game.iso.part", "image");
    const QString to = folder.path("game.iso");
    QString why;
    if (!GetParam().make(from, to, why))
        GTEST_SKIP() << why.toStdString();
    // The target's bytes are kept only when it is not a link. The symbolic-link row dangles, so
    // there would be nothing to read.
    const QByteArray before = QFile::symLinkTarget(to).isEmpty() ? readWhole(to) : QByteArray();

    EXPECT_FALSE(RenameJournal::renameBack(from, to));
    EXPECT_EQ(readWhole(from), "image");
    // QFile::symLinkTarget is empty for anything that is not a symbolic link. For the link row,
    // the test checks that the link still resolves to its relative target inside the folder.
    if (QFile::symLinkTarget(to).isEmpty())
        EXPECT_EQ(readWhole(to), before);
    else
        EXPECT_EQ(QFile::symLinkTarget(to), folder.path("elsewhere"));
}

// Each row is named after its name field, so the test names read
// RenameBack.RefusesANameThatIsTakenAndKeepsBoth/AnotherFile and so on.
INSTANTIATE_TEST_SUITE_P(Names, RenameBack, ::testing::ValuesIn(TakenNames),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(RenameBackFree, GivesTheName)
{
    TempFolder folder;
    const QString from = folder.write("game.iso.part", "image");
    ASSERT_TRUE(RenameJournal::renameBack(from, folder.path("game.iso")));
    // On success the source name is gone and its bytes are under the new name.
    EXPECT_FALSE(QFile::exists(from));
    EXPECT_EQ(readWhole(folder.path("game.iso")), "image");
}

} // namespace
