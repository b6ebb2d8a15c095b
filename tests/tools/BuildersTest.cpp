#include "tests/support/CaseName.h"
#include "tests/support/TempFolder.h"
#include "tools/BatchFile.h"
#include "tools/SatConvCommand.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

struct SatConvCase
{
    const char* name;
    HostFlavour flavour;
    QString programFolder;
    QString isoPath;
    QString area;
    QString program;
    QString text;
};

class SatConvLine : public ::testing::TestWithParam<SatConvCase>
{
};

TEST_P(SatConvLine, ProgramArgumentsAndText)
{
    const SatConvCase& c = GetParam();
    const SatConvCommand command =
        buildSatConvCommand(c.programFolder, c.isoPath, c.area, c.flavour);
    EXPECT_EQ(command.program, c.program);
    EXPECT_EQ(command.arguments, (QStringList{c.isoPath, QStringLiteral("-c") + c.area}));
    EXPECT_EQ(command.text, c.text);
}

const SatConvCase SatConvCases[] = {
    {"WorkedExample", HostFlavour::Windows, R"(C:\Tools)", R"(D:\Games\disc.iso)", "E",
     R"(C:\Tools\satconv)", R"(C:\Tools\satconv "D:\Games\disc.iso" -cE)"},
    {"DriveRootDoublesTheSeparator", HostFlavour::Windows, R"(C:\)", R"(D:\disc.iso)", "J",
     R"(C:\\satconv)", R"(C:\\satconv "D:\disc.iso" -cJ)"},
    {"SpacesStayWhole", HostFlavour::Windows, R"(C:\Program Files\Pellidor)",
     R"(D:\My Games\disc one.iso)", "U", R"(C:\Program Files\Pellidor\satconv)",
     R"(C:\Program Files\Pellidor\satconv "D:\My Games\disc one.iso" -cU)"},
    {"PosixShellCharacters", HostFlavour::Posix, "/opt/pellidor", R"(/games/it's $HOME & "x".iso)",
     "K", "/opt/pellidor/satconv", R"(/opt/pellidor/satconv "/games/it's $HOME & "x".iso" -cK)"},
};

INSTANTIATE_TEST_SUITE_P(Commands, SatConvLine, ::testing::ValuesIn(SatConvCases), CaseName());

struct BatchCase
{
    const char* name;
    HostFlavour flavour;
    ConversionPaths paths;
    ConversionSwitches switches;
    QByteArray expected;
};

class Batch : public ::testing::TestWithParam<BatchCase>
{
};

TEST_P(Batch, LinesByteForByte)
{
    const BatchCase& c = GetParam();
    EXPECT_EQ(buildBatchFile(c.paths, c.switches, c.flavour), c.expected);
}

const ConversionPaths WindowsPaths{R"(C:\Tools)", R"(D:\Games\z9b8d0r3.iso)",
                                   R"(E:\Out\PLDTMPFN.RAW)", R"(E:\Out\disc.raw)", "disc.raw"};
const ConversionPaths WindowsReplacing{R"(C:\Tools)",
                                       R"(D:\Games\z9b8d0r3.iso)",
                                       R"(E:\Out\PLDTMPFN.RAW)",
                                       R"(E:\Out\disc.raw)",
                                       "disc.raw",
                                       true};
const ConversionPaths PosixPaths{"/opt/pellidor", "/games/z9b8d0r3.iso", "/out/PLDTMPFN.RAW",
                                 "/out/disc.raw", "disc.raw"};

#define STOP_ON_FAILURE "if errorlevel 1 exit /b %errorlevel%\r\n"
#define SH_STOP_ON_FAILURE "status=$?; [ \"$status\" -eq 0 ] || exit \"$status\"\n"

const BatchCase BatchCases[] = {
    {"WorkedExample",
     HostFlavour::Windows,
     WindowsPaths,
     {true, false, true},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" /MODE2 "
     "/SCRAMBLE\r\n" STOP_ON_FAILURE "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"NoSwitchesLeaveOneSpace",
     HostFlavour::Windows,
     WindowsPaths,
     {},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" "
     "\r\n" STOP_ON_FAILURE "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"ModeTwoKeepsItsSpace",
     HostFlavour::Windows,
     WindowsPaths,
     {true, false, false},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" /MODE2 "
     "\r\n" STOP_ON_FAILURE "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"AllThreeInOrder",
     HostFlavour::Windows,
     WindowsPaths,
     {true, true, true},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" /MODE2 "
     "/POSTGAP /SCRAMBLE\r\n" STOP_ON_FAILURE "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    // rename never replaces: the confirmed output goes, but only once the converter succeeded.
    {"ReplacingDeletesAfterSuccess",
     HostFlavour::Windows,
     WindowsReplacing,
     {},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" "
     "\r\n" STOP_ON_FAILURE "if exist \"E:\\Out\\disc.raw\" del \"E:\\Out\\disc.raw\"\r\n"
     "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"PercentDoubledDollarKept",
     HostFlavour::Windows,
     {R"(C:\100% Tools)", R"(D:\%PATH%\z9b8d0r3.iso)", R"(E:\$out\PLDTMPFN.RAW)",
      R"(E:\$out\50% off.raw)", "50% off.raw", true},
     {false, true, false},
     "\"C:\\100%% Tools\\iso2raw.exe\" \"D:\\%%PATH%%\\z9b8d0r3.iso\" \"E:\\$out\\PLDTMPFN.RAW\" "
     "/POSTGAP \r\n" STOP_ON_FAILURE
     "if exist \"E:\\$out\\50%% off.raw\" del \"E:\\$out\\50%% off.raw\"\r\n"
     "rename \"E:\\$out\\PLDTMPFN.RAW\" \"50%% off.raw\"\r\n"},
    {"DriveRootDoublesTheSeparator",
     HostFlavour::Windows,
     {R"(C:\)", R"(D:\z9b8d0r3.iso)", R"(D:\PLDTMPFN.RAW)", R"(D:\disc.raw)", "disc.raw"},
     {},
     "\"C:\\\\iso2raw.exe\" \"D:\\z9b8d0r3.iso\" \"D:\\PLDTMPFN.RAW\" \r\n" STOP_ON_FAILURE
     "rename \"D:\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"PosixPlain",
     HostFlavour::Posix,
     PosixPaths,
     {false, false, true},
     "'/opt/pellidor/iso2raw.exe' '/games/z9b8d0r3.iso' '/out/PLDTMPFN.RAW' "
     "/SCRAMBLE\n" SH_STOP_ON_FAILURE "mv -f -- '/out/PLDTMPFN.RAW' '/out/disc.raw'\n"},
    {"PosixQuotesEscaped",
     HostFlavour::Posix,
     {"/opt/it's", "/g/\"a\" $b `c` \\d/z9b8d0r3.iso", "/o/PLDTMPFN.RAW", "/o/it's.raw",
      "it's.raw"},
     {},
     "'/opt/it'\\''s/iso2raw.exe' '/g/\"a\" $b `c` \\d/z9b8d0r3.iso' '/o/PLDTMPFN.RAW' "
     "\n" SH_STOP_ON_FAILURE "mv -f -- '/o/PLDTMPFN.RAW' '/o/it'\\''s.raw'\n"},
    {"NonAscii",
     HostFlavour::Posix,
     {"/opt/p", "/Jeux/\u00c9t\u00e9/z9b8d0r3.iso", "/o/PLDTMPFN.RAW", "/o/\u00e9.raw",
      "\u00e9.raw"},
     {},
     QString("'/opt/p/iso2raw.exe' '/Jeux/\u00c9t\u00e9/z9b8d0r3.iso' '/o/PLDTMPFN.RAW' "
             "\n" SH_STOP_ON_FAILURE "mv -f -- '/o/PLDTMPFN.RAW' '/o/\u00e9.raw'\n")
         .toLocal8Bit()},
};

INSTANTIATE_TEST_SUITE_P(Flavours, Batch, ::testing::ValuesIn(BatchCases), CaseName());

// cmd reads a batch in the console's OEM code page, not in the ANSI one: the
// batch is written in that page where it holds every character (measured under
// Wine's cmd), else in UTF-8 behind a switch of its console to UTF-8.
struct WindowsTextCase
{
    const char* name;
    QString folder; // holds the image and the output
    int codePage;
    QByteArray expected;
};

class WindowsBatchText : public ::testing::TestWithParam<WindowsTextCase>
{
};

TEST_P(WindowsBatchText, ExactBytes)
{
    const WindowsTextCase& c = GetParam();
    const QString folder = QStringLiteral("D:\\") + c.folder;
    const ConversionPaths paths{R"(C:\Tools)", folder + R"(\z9b8d0r3.iso)",
                                folder + R"(\PLDTMPFN.RAW)", folder + R"(\x.raw)", "x.raw"};
    EXPECT_EQ(buildBatchFile(paths, {}, HostFlavour::Windows, c.codePage), c.expected);
}

#define WINDOWS_BATCH(folder)                                                                      \
    "\"C:\\Tools\\iso2raw.exe\" \"D:\\" folder "\\z9b8d0r3.iso\" \"D:\\" folder                    \
    "\\PLDTMPFN.RAW\" \r\n" STOP_ON_FAILURE "rename \"D:\\" folder                                 \
    "\\PLDTMPFN.RAW\" \"x.raw\"\r\n"
#define UTF8_CONSOLE "@chcp 65001 >nul\r\n"

const WindowsTextCase WindowsTextCases[] = {
    {"AsciiStaysAscii", "a & b ^c (1)", 437, WINDOWS_BATCH("a & b ^c (1)")},
    {"PercentDoubled", "100%", 850, WINDOWS_BATCH("100%%")},
    {"AcuteEInPage437", "\u00e9t\u00e9", 437, WINDOWS_BATCH("\x82t\x82")},
    {"UmlautWithSpacesInPage850", "M\u00fcller Spiele", 850, WINDOWS_BATCH("M\x81ller Spiele")},
    {"AllAtOnce", "\u00fc & 5% ^\u00e9", 437, WINDOWS_BATCH("\x81 & 5%% ^\x82")},
    {"OnlyPage850HasIt", "\u00d8l", 850, WINDOWS_BATCH("\x9dl")},
    {"Page437LacksIt", "\u00d8l", 437, UTF8_CONSOLE WINDOWS_BATCH("\xc3\x98l")},
    // No OEM page holds both.
    {"GreekAndJapanese", "\u03b1\u03b2 \u30b2\u30fc\u30e0", 437,
     UTF8_CONSOLE WINDOWS_BATCH("\xce\xb1\xce\xb2 \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0")},
    {"PageNotKnownHere", "\u00e9", 866, UTF8_CONSOLE WINDOWS_BATCH("\xc3\xa9")},
};

INSTANTIATE_TEST_SUITE_P(Paths, WindowsBatchText, ::testing::ValuesIn(WindowsTextCases),
                         CaseName());

TEST(Batch, SwitchText)
{
    EXPECT_EQ(switchText({}), QString());
    EXPECT_EQ(switchText({false, false, true}), QStringLiteral("/SCRAMBLE"));
    EXPECT_EQ(switchText({true, true, false}), QStringLiteral("/MODE2 /POSTGAP "));
}

#ifndef Q_OS_WIN
// The shell itself reads the batch: every path reaches the converter whole,
// and the result lands under its full output path.
TEST(Batch, PosixShellRunsItAsWritten)
{
    TempFolder root;
    const QString program = root.makeFolder("it's $HOME");
    const QString games = root.makeFolder("my \"games\" `x`");
    const QString out = root.makeFolder("out & co");
    const QString converter =
        root.write("it's $HOME/iso2raw.exe", "#!/bin/sh\n"
                                             "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                                             "cp \"$1\" \"$2\"\n");
    QFile::setPermissions(converter, QFile::permissions(converter) | QFile::ExeOwner);
    root.write("my \"games\" `x`/z9b8d0r3.iso", "image");

    const ConversionPaths paths{program, games + "/z9b8d0r3.iso", out + "/PLDTMPFN.RAW",
                                out + "/it's 100%.raw", "it's 100%.raw"};
    const QString batch =
        root.write("fileren.bat", buildBatchFile(paths, {true, false, false}, HostFlavour::Posix));
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {batch});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

    EXPECT_EQ(readWhole(program + "/args"),
              (paths.tempIsoPath + "\n" + paths.tempRawPath + "\n/MODE2\n").toLocal8Bit());
    EXPECT_EQ(readWhole(paths.outputPath), QByteArray("image"));
    EXPECT_FALSE(QFile::exists(paths.tempRawPath));
}

// A converter that fails after leaving a partial result: the batch ends with
// its exit code and the earlier output keeps its bytes.
TEST(Batch, PosixShellStopsAfterAFailedConverter)
{
    TempFolder root;
    const QString program = root.makeFolder("program");
    root.writeExecutable("program/iso2raw.exe", "#!/bin/sh\n"
                                                "printf partial > \"$2\"\n"
                                                "echo 'iso2raw.exe: cannot read the image' >&2\n"
                                                "exit 3\n");
    const QString output = root.write("out/disc.raw", "earlier result");
    const ConversionPaths paths{program,
                                root.write("z9b8d0r3.iso", "image"),
                                root.path("out/PLDTMPFN.RAW"),
                                output,
                                "disc.raw",
                                true};
    const QString batch = root.write("fileren.bat", buildBatchFile(paths, {}, HostFlavour::Posix));
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {batch});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 3);
    EXPECT_EQ(readWhole(output), QByteArray("earlier result"));
    EXPECT_EQ(sh.readAllStandardError(), QByteArray("iso2raw.exe: cannot read the image\n"));
}
#endif

} // namespace
