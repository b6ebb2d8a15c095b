/*
 * Checks the cue sheet that composeFolder writes for a folder holding a disc image and audio
 * files. Each sheet is compared with exact expected text and also parsed by libcue, which reads it
 * as a burning program would. Most tests build a temporary folder, compose it through sheetOf as
 * the window does, then read back the sheet, the parsed tracks and the notices the TestHost
 * collected. Other cases cover the sector size chosen from an image's length and opening bytes,
 * file types taken from names, the 99-track limit, names a sheet cannot hold, folders that already
 * hold a sheet or bin, an image removed after scanning, and the bytes written to disk.
 */
#include "core/CueSheet.h"

#include "core/TrackList.h"
#include "tests/support/CaseName.h"
#include "tests/support/Sheets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <libcue.h>
#include <memory>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// The sheet "Generate Cue" shows, its notices shown through `host` as the window shows them.
std::optional<QString> sheetOf(const QString& folder, Host& host)
{
    // Notices are handed to the host before the disc is looked at, so a test can read them even
    // when no sheet is made.
    const FolderComposition composed = composeFolder(folder, host);
    host.showNotices(composed.notices);
    // No composed disc means no sheet; the caller then finds the reason among host.notices.
    if (!composed.disc)
        return std::nullopt;
    return composed.disc->sheet;
}

QByteArray syncThen(qint64 length)
{
    // All zero bytes with the 12-byte CD sync pattern laid over the start; every caller asks for
    // thousands of bytes, far more than the pattern.
    QByteArray bytes(static_cast<qsizetype>(length), '\0');
    bytes.replace(0, 12, cdSyncPattern());
    return bytes;
}

// libcue is the independent reader: what it understands, burning programs do.
struct CueDeleter
{
    // Lets ParsedCue free libcue's disc with cd_delete when the pointer goes out of scope.
    void operator()(Cd* cd) const { cd_delete(cd); }
};
using ParsedCue = std::unique_ptr<Cd, CueDeleter>;

ParsedCue parse(const QString& sheet)
{
    // libcue parses a C string, so the sheet goes through the local 8-bit encoding; a sheet libcue
    // rejects yields a null ParsedCue, and each test stops on that with ASSERT_TRUE.
    return ParsedCue(cue_parse_string(sheet.toLocal8Bit().constData()));
}

TEST(CueSheet, WorkedExampleByteForByte)
{
    TempFolder folder;
    folder.write("game.iso", QByteArray(4096, 'x'));
    // Track03.mp3 is touched first, yet libcue below must find Track02.wav as track 2, so the
    // sheet's order does not come from creation order.
    folder.touch({"Track03.mp3", "Track02.wav"});

    TestHost host;
    const std::optional<QString> sheet = sheetOf(folder.path(), host);
    ASSERT_TRUE(sheet);
    // Compared as Latin-1 bytes with the support copy of the sheet, so any change of spacing or
    // line ending fails.
    EXPECT_EQ(sheet->toLatin1(), WorkedExampleSheet);
    EXPECT_TRUE(host.notices.isEmpty());

    const ParsedCue cd = parse(*sheet);
    ASSERT_TRUE(cd);
    // One data track and two audio tracks.
    ASSERT_EQ(cd_get_ntrack(cd.get()), 3);
    Track* data = cd_get_track(cd.get(), 1);
    EXPECT_STREQ(track_get_filename(data), "game.iso");
    EXPECT_EQ(track_get_mode(data), MODE_MODE1);
    // The data track's 150-sector postgap, two seconds at 75 sectors a second, reaches libcue as
    // zero_post.
    EXPECT_EQ(track_get_zero_post(data), 150);
    Track* first = cd_get_track(cd.get(), 2);
    EXPECT_STREQ(track_get_filename(first), "Track02.wav");
    EXPECT_EQ(track_get_mode(first), MODE_AUDIO);
    // Only the first audio track carries the 150-sector pregap.
    EXPECT_EQ(track_get_zero_pre(first), 150);
    Track* second = cd_get_track(cd.get(), 3);
    EXPECT_STREQ(track_get_filename(second), "Track03.mp3");
    EXPECT_EQ(track_get_mode(second), MODE_AUDIO);
    EXPECT_LE(track_get_zero_pre(second), 0); // libcue reads an absent pregap as -1
}

TEST(CueSheet, ImageWithoutAudioIsTheDataBlockAlone)
{
    TempFolder folder;
    folder.touch({"game.iso"});
    TestHost host;
    // Without audio the sheet stops after the data track's postgap and has no pregap line.
    EXPECT_EQ(sheetOf(folder.path(), host),
              QStringLiteral("FILE \"game.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n"
                             "      INDEX 01 00:00:00\r\n      POSTGAP 00:02:00\r\n"));
}

// One image for the SectorSize table: its bytes, and the sector size the sheet must give its
// track.
struct SectorCase
{
    const char* name;
    QByteArray content;
    int expected;
};

class SectorSize : public ::testing::TestWithParam<SectorCase>
{
};

TEST_P(SectorSize, ChosenFromLengthAndSync)
{
    TempFolder folder;
    folder.write("disc.raw", GetParam().content);
    TestHost host;
    const std::optional<QString> sheet = sheetOf(folder.path(), host);
    ASSERT_TRUE(sheet);
    const QString expectedLine = QStringLiteral("  TRACK 01 MODE1/%1\r\n").arg(GetParam().expected);
    // The second line of the sheet, split on CRLF, is the data track's TRACK line; the CRLF is put
    // back so the whole expected line is compared.
    EXPECT_EQ(sheet->split(QStringLiteral("\r\n")).at(1) + QStringLiteral("\r\n"), expectedLine);

    const ParsedCue cd = parse(*sheet);
    ASSERT_TRUE(cd);
    // libcue must agree: MODE1/2048 reads as MODE_MODE1 and MODE1/2352 as MODE_MODE1_RAW.
    EXPECT_EQ(track_get_mode(cd_get_track(cd.get(), 1)),
              GetParam().expected == 2048 ? MODE_MODE1 : MODE_MODE1_RAW);
}

// Taken together the cases show the rule. A length that is a whole number of 2048-byte sectors
// gives 2048, unless it is also whole 2352-byte sectors and opens with the sync; any other length
// gives 2352. The empty file is whole sectors of both sizes and has no sync, so it gets 2048, and
// 128 × 2352 = 301,056 bytes is also exactly 147 × 2048.
const SectorCase SectorCases[] = {
    {"Empty", {}, 2048},
    {"IsoSectors", QByteArray(2 * 2048, '\x01'), 2048},
    {"IsoSectorsOpeningWithSync", syncThen(2 * 2048), 2048},
    {"BothSizesWithoutSync", QByteArray(128 * 2352, '\0'), 2048},
    {"BothSizesWithSync", syncThen(128 * 2352), 2352},
    {"RawSectors", QByteArray(3 * 2352, '\0'), 2352},
    {"NeitherSize", QByteArray(1000, '\0'), 2352},
    {"ShorterThanSync", QByteArray(5, '\0'), 2352},
};

// Each case runs as its own test, labelled through CaseName.
INSTANTIATE_TEST_SUITE_P(Images, SectorSize, ::testing::ValuesIn(SectorCases), CaseName());

TEST(CueSheet, TrackLinesAcrossNinetyNineTracks)
{
    TempFolder folder;
    folder.touch({"game.iso"});
    QStringList names;
    // With the image as track 01, the audio is named t02.wav to t99.wav, zero-padded to two digits
    // so it fills tracks 02 to 99.
    for (int i = 2; i <= 99; ++i)
        names.append(QStringLiteral("t%1.wav").arg(i, 2, 10, QLatin1Char('0')));
    folder.touch(names);

    TestHost host;
    const std::optional<QString> sheet = sheetOf(folder.path(), host);
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->endsWith(QStringLiteral("\r\n")));
    // The final CRLF is cut off first so that the split leaves no empty last element.
    const QStringList lines = sheet->chopped(2).split(QStringLiteral("\r\n"));
    // Four lines for the data block (FILE, TRACK, INDEX, POSTGAP), three for each of the 98 audio
    // tracks, and the single pregap: 4 + 294 + 1 = 299.
    EXPECT_EQ(lines.size(), 4 + 98 * 3 + 1);
    EXPECT_EQ(lines.count(QStringLiteral("    PREGAP 00:02:00")), 1);
    EXPECT_EQ(lines.filter(QStringLiteral("POSTGAP")).size(), 1);
    // Tracks 09 and 10 check two-digit numbering on either side of the carry.
    EXPECT_TRUE(lines.contains(QStringLiteral("  TRACK 09 AUDIO")));
    EXPECT_TRUE(lines.contains(QStringLiteral("  TRACK 10 AUDIO")));
    // The last TRACK line sits second from the end, because each audio track ends with its INDEX
    // line.
    EXPECT_EQ(lines.at(lines.size() - 2), QStringLiteral("  TRACK 99 AUDIO"));
    // A doubled line feed would mean an empty line somewhere inside the sheet.
    EXPECT_FALSE(sheet->contains(QStringLiteral("\n\n")));

    const ParsedCue cd = parse(*sheet);
    ASSERT_TRUE(cd);
    EXPECT_EQ(cd_get_ntrack(cd.get()), 99);
    EXPECT_STREQ(track_get_filename(cd_get_track(cd.get(), 99)), "t99.wav");
}

TEST(CueSheet, FileTypeFollowsTheLastCharacter)
{
    TempFolder folder;
    folder.touch({"game.iso", "song.MP3", "x3.wav", "My Song.mp3"});
    TestHost host;
    const std::optional<QString> sheet = sheetOf(folder.path(), host);
    ASSERT_TRUE(sheet);
    // The type follows the name's last character whatever its case: song.MP3 is MP3, and x3.wav is
    // WAVE although its name holds a 3. The space in My Song.mp3 stays inside the quotes.
    EXPECT_TRUE(sheet->contains(QStringLiteral("FILE \"My Song.mp3\" MP3\r\n")));
    EXPECT_TRUE(sheet->contains(QStringLiteral("FILE \"song.MP3\" MP3\r\n")));
    EXPECT_TRUE(sheet->contains(QStringLiteral("FILE \"x3.wav\" WAVE\r\n")));

    const ParsedCue cd = parse(*sheet);
    ASSERT_TRUE(cd);
    // libcue reads the quoted name back with its space intact.
    EXPECT_STREQ(track_get_filename(cd_get_track(cd.get(), 2)), "My Song.mp3");
}

// A folder without an image may hold a disc laid out already.
TEST(CueSheet, FolderHoldingASheetOrBinFilesIsTold)
{
    // Each case holds at most one file; a null file leaves the folder empty.
    const struct
    {
        const char* file; // nothing: an empty folder
        bool holds;
    } cases[] = {{"Game.CUE", true},
                 {"game.bin", true},
                 {"track.wav", false},
                 {"game.cue.txt", false},
                 {nullptr, false}};
    // A fresh folder for each case, so no file carries over to the next.
    for (const auto& c : cases) {
        TempFolder folder;
        if (c.file)
            folder.touch({QString::fromLatin1(c.file)});
        TestHost host;
        // The extension is matched whatever its case, and only as the last one: game.cue.txt is no
        // sheet, and a WAV alone is neither a sheet nor a bin.
        EXPECT_EQ(holdsSheetOrBin(folder.path(), host), c.holds) << (c.file ? c.file : "empty");
    }
    TestHost host;
    // A folder that does not exist holds nothing.
    EXPECT_FALSE(holdsSheetOrBin(QStringLiteral("/no/such/folder"), host));
}

TEST(CueSheet, ImageGoneBeforeComposingWarnsAndMakesNoSheet)
{
    TempFolder folder;
    const QString image = folder.write("game.iso", QByteArray(2048, '\0'));
    TestHost host;
    TrackList tracks(host);
    // The list is filled while the image still exists, so removing it afterwards leaves
    // GenerateCue to find it unreadable on its own.
    ASSERT_TRUE(tracks.FillArray(folder.path()));
    QFile::remove(image);

    // GenerateCue is called on the filled list without composeFolder, so the failure arrives as
    // the Noticed result itself and not as a host notice.
    const Noticed<QString> sheet = GenerateCue(tracks, folder.path(), host);
    EXPECT_FALSE(sheet);
    EXPECT_EQ(sheet.notice().style, 48);
    EXPECT_EQ(sheet.notice().title, QStringLiteral("Image Not Readable"));
    // The notice names the full path of the missing image.
    EXPECT_TRUE(sheet.notice().text.contains(image)) << sheet.notice().text.toStdString();
}

// One name a sheet cannot hold, and how the warning must show it.
struct BadNameCase
{
    const char* name;
    QString file;
    QString shownAs;
};

class BadName : public ::testing::TestWithParam<BadNameCase>
{
};

TEST_P(BadName, WarnsAndMakesNoSheet)
{
    TempFolder folder;
    // The image and a good WAV are enough to make a sheet, so the bad name is the only cause of
    // refusal.
    folder.touch({"game.iso", "good.wav", GetParam().file});
    TestHost host;
    // One bad name among good files means no sheet at all, with exactly one notice.
    EXPECT_FALSE(sheetOf(folder.path(), host));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].style, 48);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Bad File Name"));
    EXPECT_TRUE(host.notices[0].text.contains(GetParam().shownAs))
        << host.notices[0].text.toStdString();
}

// A quote would end the quoted name field, and a line break would end the sheet line. The warning
// shows line breaks escaped as \n and \r so they stay readable, and the image case shows that
// image names are checked as well.
const BadNameCase BadNameCases[] = {
#ifdef Q_OS_WIN
    // Windows allows no quote or line break in a name, but a name may hold
    // what no ANSI code page can, and sheets are written in the ANSI one.
    {"OutsideTheCodePage", QStringLiteral("song \U0001F3B5.wav"),
     QStringLiteral("song \U0001F3B5.wav")},
#else
    {"QuoteInAudio", QStringLiteral("say \"hi\".wav"), QStringLiteral("say \"hi\".wav")},
    {"LineFeedInAudio", QStringLiteral("two\nlines.mp3"), QStringLiteral("two\\nlines.mp3")},
    {"CarriageReturnInImage", QStringLiteral("a\rb.iso"), QStringLiteral("a\\rb.iso")},
#endif
};

INSTANTIATE_TEST_SUITE_P(Names, BadName, ::testing::ValuesIn(BadNameCases), CaseName());

#ifndef Q_OS_WIN
// A name whose bytes are not valid text here would be written as other bytes:
// the sheet would name a file that does not exist.
TEST(CueSheet, NameNotValidInTheEncodingWarnsAndMakesNoSheet)
{
    TempFolder folder;
    folder.touch({"game.iso", "good.wav"});
    // The name is built as raw bytes and created with open(), because a name handed to QFile as
    // text would be encoded validly; the lone 0xE9 byte does not decode as UTF-8.
    const QByteArray bytes = QFile::encodeName(folder.path()) + "/caf\xe9.wav"; // Latin-1 é
    const int fd = ::open(bytes.constData(), O_CREAT | O_WRONLY, 0644);
    // A file system that refuses the name fails here, before the sheet is composed.
    ASSERT_GE(fd, 0);
    ::close(fd);
    TestHost host;
    EXPECT_FALSE(sheetOf(folder.path(), host));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Bad File Name"));
    EXPECT_TRUE(host.notices[0].text.contains(QStringLiteral("not valid text")))
        << host.notices[0].text.toStdString();
}
#endif

TEST(CueSheet, FileBytesEndWithOneMoreLineEnd)
{
    // cueFileBytes adds one CRLF after the sheet's own last one, so a sheet ending in a line end
    // gets a blank last line; an empty sheet becomes that CRLF alone.
    EXPECT_EQ(cueFileBytes(QStringLiteral("A\r\n")), QByteArray("A\r\n\r\n"));
    EXPECT_EQ(cueFileBytes(QString()), QByteArray("\r\n"));
}

} // namespace
