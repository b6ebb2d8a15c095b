/*
 * Tests how TrackList scans a folder and orders what it finds. FillArray picks one data image,
 * preferring iso over raw and taking the earliest name regardless of letter case, and collects wav
 * and mp3 names. SortTracks then orders the first AudioTotal names by plain code comparison. Each
 * test builds a TrackList on a TestHost, fills it from a TempFolder of empty files, and checks
 * DataImageName, the live slice of AudioNames and the notices raised. A failed scan keeps the
 * previous audio names, and a scan past the limit keeps 98 names, wav files first, with one
 * TooMany notice.
 */
#include "core/TrackList.h"

#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The notice compared whole, so its message, number and title must all match exactly.
const Notice NoImage{QStringLiteral("Error: There are no iso's or raw's in this directory"), 48,
                     QStringLiteral("No Iso Found")};
// Expected alone, and only when the folder holds more audio files than the 98 the list keeps.
const Notice TooMany{QStringLiteral("Error: Cue Sheet can only contain 99 tracks"), 48,
                     QStringLiteral("Too Many Tracks")};

// Only the first AudioTotal entries are live; later slots keep names from earlier scans, so every
// comparison takes this slice.
QStringList usedNames(const TrackList& tracks)
{
    return tracks.AudioNames.mid(0, tracks.AudioTotal);
}

// Zero-pads the index to three digits so text order equals number order, e.g. pattern w%1.wav with
// 7 gives w007.wav.
QStringList numbered(const QString& pattern, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(pattern.arg(i, 3, 10, QLatin1Char('0')));
    return names;
}

// A fresh list already has AudioTotal at 100 while AudioCount is 0, so AudioTotal only counts
// found files once a scan sets it.
TEST(TrackList, StartsAsTheWindowLoadLeavesIt)
{
    TestHost host;
    TrackList tracks(host);
    EXPECT_EQ(tracks.AudioNames.size(), 101);
    EXPECT_EQ(tracks.AudioTotal, 100);
    EXPECT_EQ(tracks.AudioCount, 0);
    EXPECT_TRUE(tracks.DataImageName.isEmpty());
}

// Files are created empty and folders as subfolders; image and audio hold what the scan and sort
// must produce.
struct ScanCase
{
    const char* name;
    QStringList files;
    QStringList folders;
    QString image;
    QStringList audio; // after ordering
};

class Scan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(Scan, FindsImageAndOrdersAudio)
{
    const ScanCase& c = GetParam();
    TempFolder folder;
    folder.touch(c.files);
    // Folders named like image or audio files check that only regular files are taken.
    for (const QString& sub : c.folders)
        folder.makeFolder(sub);

    TestHost host;
    TrackList tracks(host);
    ASSERT_TRUE(tracks.FillArray(folder.path()));
    tracks.SortTracks();

    EXPECT_EQ(tracks.DataImageName, c.image);
    EXPECT_EQ(usedNames(tracks), c.audio);
    // After a full scan, the names found and the names kept are the same number.
    EXPECT_EQ(tracks.AudioCount, tracks.AudioTotal);
    EXPECT_TRUE(tracks.notices.isEmpty());
}

// Names starting with a dot are skipped whatever their extension, extensions must match whole in
// any letter case, and sorting is by code value, so Z.mp3 precedes a.wav and Track10 precedes
// Track2.
const ScanCase ScanCases[] = {
    {"IsoPreferredOverRaw", {"a.raw", "b.iso", "t.wav"}, {}, "b.iso", {"t.wav"}},
    {"RawAlone", {"game.raw", "x.wav"}, {}, "game.raw", {"x.wav"}},
    {"ImageWithoutAudio", {"game.iso", "readme.txt"}, {}, "game.iso", {}},
    {"UpperCaseExtensions",
     {"GAME.ISO", "TRACK02.WAV", "Track03.Mp3"},
     {},
     "GAME.ISO",
     {"TRACK02.WAV", "Track03.Mp3"}},
    {"FirstImageIgnoresLetterCase", {"b.iso", "C.iso", "A.iso"}, {}, "A.iso", {}},
#ifndef Q_OS_WIN // where names differ in case alone
    {"SameNameInTwoCasesTakesTheOrdinalFirst", {"game.iso", "GAME.iso"}, {}, "GAME.iso", {}},
#endif
    {"HiddenFilesAndFoldersLeftOut",
     {".hidden.iso", "game.raw", ".x.wav", "song.mp3"},
     {"x.wav", "disc.iso"},
     "game.raw",
     {"song.mp3"}},
    {"OnlyWholeExtensionsCount",
     {"game.iso", "a.wave", "b.wav.bak", "c.mp33", "wav", "d.iso.part", "e.WAV"},
     {},
     "game.iso",
     {"e.WAV"}},
    {"NumbersOrderAsText",
     {"g.iso", "Track2.wav", "Track10.wav"},
     {},
     "g.iso",
     {"Track10.wav", "Track2.wav"}},
    {"UpperCaseBeforeLowerCase", {"g.iso", "a.wav", "Z.mp3"}, {}, "g.iso", {"Z.mp3", "a.wav"}},
    {"Mp3AndWavInterleave",
     {"g.iso", "track03.mp3", "track02.wav", "track01.mp3"},
     {},
     "g.iso",
     {"track01.mp3", "track02.wav", "track03.mp3"}},
    {"SpacesKept", {"My Game.iso", "Track 02.wav"}, {}, "My Game.iso", {"Track 02.wav"}},
    {"ExtraImagesAreNotAudio", {"a.iso", "b.iso", "c.raw", "t.wav"}, {}, "a.iso", {"t.wav"}},
};

INSTANTIATE_TEST_SUITE_P(Folders, Scan, ::testing::ValuesIn(ScanCases), CaseName());

// SortTracks is not called here, so the kept names are in collection order. The failed scan clears
// DataImageName but leaves AudioTotal and the two wav names from withImage.
TEST(TrackList, NoImageWarnsAndKeepsThePreviousList)
{
    TempFolder withImage;
    withImage.touch({"game.iso", "a.wav", "b.wav"});
    TempFolder audioOnly;
    audioOnly.touch({"x.wav", "y.mp3"});

    TestHost host;
    TrackList tracks(host);
    ASSERT_TRUE(tracks.FillArray(withImage.path()));

    EXPECT_FALSE(tracks.FillArray(audioOnly.path()));
    EXPECT_EQ(tracks.notices, QList<Notice>{NoImage});
    EXPECT_TRUE(tracks.DataImageName.isEmpty());
    EXPECT_EQ(tracks.AudioTotal, 2);
    EXPECT_EQ(usedNames(tracks), (QStringList{"a.wav", "b.wav"}));
}

// Each FillArray call starts a fresh notices list, which is why the first call's notice is saved
// before the second call replaces it.
TEST(TrackList, FolderThatCannotBeListedSaysWhy)
{
    TempFolder folder;
    const QString file = folder.write("disc.iso");
    TestHost host;
    TrackList tracks(host);
    EXPECT_FALSE(tracks.FillArray(folder.path("gone")));
    QList<Notice> notices = tracks.notices;
    EXPECT_FALSE(tracks.FillArray(file));
    notices += tracks.notices;
    const QList<Notice> expected{
        {QStringLiteral("Error: The folder %1 does not exist").arg(folder.path("gone")), 48,
         QStringLiteral("Folder Not Read")},
        {QStringLiteral("Error: %1 is not a folder").arg(file), 48,
         QStringLiteral("Folder Not Read")}};
    EXPECT_EQ(notices, expected);
}

// Counts of files to create, how many of each must survive, and whether TooMany is expected.
struct LimitCase
{
    const char* name;
    int wavs;
    int mp3s;
    int expectedWavs;
    int expectedMp3s;
    bool notice;
};

class Limit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(Limit, KeepsNinetyEightNamesWavFirst)
{
    const LimitCase& c = GetParam();
    TempFolder folder;
    folder.touch({"game.iso"});
    // MP3 names sort before WAV names, so the order of collection shows.
    const QStringList wavs = numbered(QStringLiteral("w%1.wav"), c.wavs);
    const QStringList mp3s = numbered(QStringLiteral("m%1.mp3"), c.mp3s);
    folder.touch(wavs);
    folder.touch(mp3s);

    TestHost host;
    TrackList tracks(host);
    ASSERT_TRUE(tracks.FillArray(folder.path()));
    tracks.SortTracks();

    // Sorting puts every m name before every w name, so the expected list is the surviving mp3s
    // followed by the surviving wavs, each the lowest-numbered by name.
    const QStringList expected = mp3s.mid(0, c.expectedMp3s) + wavs.mid(0, c.expectedWavs);
    EXPECT_EQ(usedNames(tracks), expected);
    EXPECT_EQ(tracks.notices, c.notice ? QList<Notice>{TooMany} : QList<Notice>{});
}

// 99 files already overflow. With 60 of each, all 60 wavs fill first and only 38 mp3s fit, and
// once wavs alone pass 98, no mp3 is kept.
const LimitCase LimitCases[] = {
    {"ExactlyNinetyEight", 50, 48, 50, 48, false},
    {"NinetyNine", 99, 0, 98, 0, true},
    {"WavsFillBeforeMp3s", 60, 60, 60, 38, true},
    {"WavsAloneOverflow", 120, 5, 98, 0, true},
};

INSTANTIATE_TEST_SUITE_P(Counts, Limit, ::testing::ValuesIn(LimitCases), CaseName());

// A shorter second scan overwrites only the first slots, so after five wavs and then two mp3s,
// slots 2 to 4 still hold 3.wav to 5.wav, untouched by SortTracks because AudioTotal is 2.
TEST(TrackList, SecondScanWithFewerNamesLeavesOldSlotsUnused)
{
    TempFolder five;
    five.touch({"g.iso", "1.wav", "2.wav", "3.wav", "4.wav", "5.wav"});
    TempFolder two;
    two.touch({"g.iso", "b.mp3", "a.mp3"});

    TestHost host;
    TrackList tracks(host);
    ASSERT_TRUE(tracks.FillArray(five.path()));
    tracks.SortTracks();
    ASSERT_TRUE(tracks.FillArray(two.path()));
    tracks.SortTracks();
    EXPECT_TRUE(tracks.notices.isEmpty());

    EXPECT_EQ(tracks.AudioTotal, 2);
    EXPECT_EQ(usedNames(tracks), (QStringList{"a.mp3", "b.mp3"}));
    EXPECT_EQ(tracks.AudioNames.mid(2, 3), (QStringList{"3.wav", "4.wav", "5.wav"}));
}

// The names are set directly, with no scan, to check that the order is by UTF-16 code unit rather
// than by locale.
TEST(TrackList, SortComparesSixteenBitCodes)
{
    TestHost host;
    TrackList tracks(host);
    // U+00E9 sorts after 'z'; U+FF41 after U+00E9; a prefix comes first.
    tracks.AudioNames = QStringList{QStringLiteral("\uFF41.wav"), QStringLiteral("\u00E9.wav"),
                                    QStringLiteral("z.wav"),      QStringLiteral("ab.wav"),
                                    QStringLiteral("ab"),         QStringLiteral("ignored")};
    // With AudioTotal at 5 the sixth name is outside the sorted range and must stay last.
    tracks.AudioTotal = 5;
    tracks.SortTracks();
    EXPECT_EQ(tracks.AudioNames,
              (QStringList{QStringLiteral("ab"), QStringLiteral("ab.wav"), QStringLiteral("z.wav"),
                           QStringLiteral("\u00E9.wav"), QStringLiteral("\uFF41.wav"),
                           QStringLiteral("ignored")}));
}

} // namespace
