#include "tools/BatchFile.h"
#include "tests/support/CaseName.h"
#include "tools/SatConvCommand.h"
#include "tests/support/TempFolder.h"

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
    const SatConvCommand command = buildSatConvCommand(c.programFolder, c.isoPath, c.area, c.flavour);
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

TEST_P(Batch, TwoLinesByteForByte)
{
    const BatchCase& c = GetParam();
    EXPECT_EQ(buildBatchFile(c.paths, c.switches, c.flavour), c.expected);
}

const ConversionPaths WindowsPaths{R"(C:\Tools)", R"(D:\Games\z9b8d0r3.iso)",
                                   R"(E:\Out\PLDTMPFN.RAW)", R"(E:\Out\disc.raw)", "disc.raw"};
const ConversionPaths PosixPaths{"/opt/pellidor", "/games/z9b8d0r3.iso", "/out/PLDTMPFN.RAW",
                                 "/out/disc.raw", "disc.raw"};

const BatchCase BatchCases[] = {
    {"WorkedExample", HostFlavour::Windows, WindowsPaths, {true, false, true},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" /MODE2 /SCRAMBLE\r\n"
     "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"NoSwitchesLeaveOneSpace", HostFlavour::Windows, WindowsPaths, {},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" \r\n"
     "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"ModeTwoKeepsItsSpace", HostFlavour::Windows, WindowsPaths, {true, false, false},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" /MODE2 \r\n"
     "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"AllThreeInOrder", HostFlavour::Windows, WindowsPaths, {true, true, true},
     "\"C:\\Tools\\iso2raw.exe\" \"D:\\Games\\z9b8d0r3.iso\" \"E:\\Out\\PLDTMPFN.RAW\" /MODE2 /POSTGAP /SCRAMBLE\r\n"
     "rename \"E:\\Out\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"PercentDoubledDollarKept", HostFlavour::Windows,
     {R"(C:\100% Tools)", R"(D:\%PATH%\z9b8d0r3.iso)", R"(E:\$out\PLDTMPFN.RAW)",
      R"(E:\$out\50% off.raw)", "50% off.raw"},
     {false, true, false},
     "\"C:\\100%% Tools\\iso2raw.exe\" \"D:\\%%PATH%%\\z9b8d0r3.iso\" \"E:\\$out\\PLDTMPFN.RAW\" /POSTGAP \r\n"
     "rename \"E:\\$out\\PLDTMPFN.RAW\" \"50%% off.raw\"\r\n"},
    {"DriveRootDoublesTheSeparator", HostFlavour::Windows,
     {R"(C:\)", R"(D:\z9b8d0r3.iso)", R"(D:\PLDTMPFN.RAW)", R"(D:\disc.raw)", "disc.raw"},
     {},
     "\"C:\\\\iso2raw.exe\" \"D:\\z9b8d0r3.iso\" \"D:\\PLDTMPFN.RAW\" \r\n"
     "rename \"D:\\PLDTMPFN.RAW\" \"disc.raw\"\r\n"},
    {"PosixPlain", HostFlavour::Posix, PosixPaths, {false, false, true},
     "'/opt/pellidor/iso2raw.exe' '/games/z9b8d0r3.iso' '/out/PLDTMPFN.RAW' /SCRAMBLE\n"
     "mv -f -- '/out/PLDTMPFN.RAW' '/out/disc.raw'\n"},
    {"PosixQuotesEscaped", HostFlavour::Posix,
     {"/opt/it's", "/g/\"a\" $b `c` \\d/z9b8d0r3.iso", "/o/PLDTMPFN.RAW", "/o/it's.raw", "it's.raw"},
     {},
     "'/opt/it'\\''s/iso2raw.exe' '/g/\"a\" $b `c` \\d/z9b8d0r3.iso' '/o/PLDTMPFN.RAW' \n"
     "mv -f -- '/o/PLDTMPFN.RAW' '/o/it'\\''s.raw'\n"},
    {"NonAscii", HostFlavour::Posix,
     {"/opt/p", "/Jeux/\u00c9t\u00e9/z9b8d0r3.iso", "/o/PLDTMPFN.RAW", "/o/\u00e9.raw", "\u00e9.raw"},
     {},
     QString("'/opt/p/iso2raw.exe' '/Jeux/\u00c9t\u00e9/z9b8d0r3.iso' '/o/PLDTMPFN.RAW' \n"
             "mv -f -- '/o/PLDTMPFN.RAW' '/o/\u00e9.raw'\n")
         .toLocal8Bit()},
};

INSTANTIATE_TEST_SUITE_P(Flavours, Batch, ::testing::ValuesIn(BatchCases), CaseName());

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
    const QString converter = root.write("it's $HOME/iso2raw.exe",
                                         "#!/bin/sh\n"
                                         "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n"
                                         "cp \"$1\" \"$2\"\n");
    QFile::setPermissions(converter, QFile::permissions(converter) | QFile::ExeOwner);
    root.write("my \"games\" `x`/z9b8d0r3.iso", "image");

    const ConversionPaths paths{program, games + "/z9b8d0r3.iso", out + "/PLDTMPFN.RAW",
                                out + "/it's 100%.raw", "it's 100%.raw"};
    const QString batch = root.write("fileren.bat", buildBatchFile(paths, {true, false, false},
                                                                   HostFlavour::Posix));
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {batch});
    ASSERT_TRUE(sh.waitForFinished(30000));
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();

    EXPECT_EQ(readWhole(program + "/args"),
              (paths.tempIsoPath + "\n" + paths.tempRawPath + "\n/MODE2\n").toLocal8Bit());
    EXPECT_EQ(readWhole(paths.outputPath), QByteArray("image"));
    EXPECT_FALSE(QFile::exists(paths.tempRawPath));
}
#endif

} // namespace
