#include "tests/support/CaseName.h"
#include "tests/support/CdAudioFixtures.h"
#include "tests/support/FixtureTool.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

struct ProgramRun
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

// A damaged file must not hold the check up: a minute is ample for these.
ProgramRun runCue(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(PELLIDOR_CUE), arguments);
    ProgramRun run;
    run.finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit;
    if (!run.finished) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Damage an MP3 meets on its way: a crash or a preallocated download leaves
// zeros after its Info frame; a bad tagger or a cut leaves a wrong frame count.
enum class Damage
{
    None,
    ZeroedAfterInfoFrame,
    CountTooLow,
    CountZero,
    CountTooHigh,
    FlippedMiddle,
};

struct DamageCase
{
    const char* name;
    Damage damage;
    // The start of a line of the check's report; %1 stands for the frames,
    // %2 for forty times as many.
    const char* line;
};

class Mp3DamageCli : public ::testing::TestWithParam<DamageCase>
{
};

void damage(QByteArray& bytes, Damage how, quint32 count)
{
    const qsizetype countAt = bytes.indexOf("Info") + 8;
    // 128 kbit/s at 44.1 kHz: the Info frame fills the first 417 bytes.
    switch (how) {
    case Damage::None:
        break;
    case Damage::ZeroedAfterInfoFrame:
        bytes.replace(417, bytes.size() - 417, QByteArray(bytes.size() - 417, '\0'));
        break;
    case Damage::CountTooLow:
        qToBigEndian(count / 4, bytes.data() + countAt);
        break;
    case Damage::CountZero:
        qToBigEndian(quint32(0), bytes.data() + countAt);
        break;
    case Damage::CountTooHigh:
        qToBigEndian(count * 40, bytes.data() + countAt);
        break;
    case Damage::FlippedMiddle:
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 600; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
        break;
    }
}

// The check, of the folder or of a sheet, ends promptly and says what is true
// of the file; Prepare Disc writes the track at the length the check reports;
// neither lets the decoder's notes through to the standard error.
TEST_P(Mp3DamageCli, CheckAndPrepareAgree)
{
    const DamageCase& c = GetParam();
    if (!fixtureToolInstalled(QStringLiteral("lame")) || !fixtureToolInstalled("sox"))
        GTEST_SKIP() << "lame and sox make the MP3";
    TempFolder folder;
    folder.write("game/game.iso", QByteArray(307 * 2048, '\0'));
    const QString source = folder.path("noise.wav");
    runTool("sox", {"-R", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "20",
                    "pinknoise", "vol", "0.5"});
    const QString mp3 = folder.path("game/Track02.mp3");
    runTool("lame", {"--quiet", "-b", "128", source, mp3});
    QFile::remove(source);
    QByteArray bytes = readWhole(mp3);
    ASSERT_EQ(bytes.indexOf("Info"), 36);
    const quint32 count = qFromBigEndian<quint32>(bytes.constData() + 44);
    damage(bytes, c.damage, count);
    folder.write("game/Track02.mp3", bytes);

    const ProgramRun check = runCue({"--check", folder.path("game")});
    ASSERT_TRUE(check.finished);
    EXPECT_EQ(check.err, QString());
    const QString line =
        QString::fromUtf8(c.line)
            .replace(QLatin1String("%1"), QString::number(count))
            .replace(QLatin1String("%2"), QLocale(QLocale::English).toString(count * 40));
    EXPECT_TRUE(check.out.contains("\n" + line)) << check.out.toStdString();

    // A sheet that lists the same file hears the same, on the file's line.
    folder.write("game/game.cue", "FILE \"game.iso\" BINARY\n  TRACK 01 MODE1/2048\n"
                                  "    INDEX 01 00:00:00\nFILE \"Track02.mp3\" MP3\n"
                                  "  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
    const ProgramRun sheetCheck = runCue({"--check", folder.path("game/game.cue")});
    ASSERT_TRUE(sheetCheck.finished);
    // Frames that stop after the first leave no MP3 to tell by its content:
    // the sheet check says so in its own words.
    const QString onLine = c.damage == Damage::ZeroedAfterInfoFrame
                               ? QStringLiteral("Error        line 4: Track02.mp3 ")
                               : line.left(13) + "line 4: " + line.mid(13);
    EXPECT_TRUE(sheetCheck.out.contains("\n" + onLine)) << sheetCheck.out.toStdString();
    ASSERT_TRUE(QFile::remove(folder.path("game/game.cue")));
    if (c.damage == Damage::ZeroedAfterInfoFrame)
        return;
    const QRegularExpressionMatch row =
        QRegularExpression(QStringLiteral("\n02 .* ([0-9,]+)  Track02.mp3\n")).match(check.out);
    ASSERT_TRUE(row.hasMatch()) << check.out.toStdString();
    const qint64 sectors = row.captured(1).remove(QLatin1Char(',')).toLongLong();

    const ProgramRun prepare = runCue({"--prepare", folder.path("cd"), folder.path("game")});
    ASSERT_TRUE(prepare.finished);
    EXPECT_EQ(prepare.exitCode, 0) << prepare.err.toStdString();
    // Its progress, its last word and how full a blank the disc makes, nothing else.
    for (const QString& said : prepare.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        EXPECT_TRUE(
            said.contains(QRegularExpression(QStringLiteral("^\\[\\d/2\\] |^Prepared |^Disc "))))
            << said.toStdString();
    }
    const CdWav wav = readCdWav(folder.path("cd/Track02.wav"));
    EXPECT_EQ(wav.dataBytes, sectors * 2352);
    // Twenty seconds of music, whatever the header says.
    if (c.damage != Damage::FlippedMiddle) {
        EXPECT_NEAR(static_cast<double>(wav.dataBytes / 4), 20.0 * 44100, 1152 + 588);
    }
}

const DamageCase DamageCases[] = {
    {"Sound", Damage::None,
     "Information  Track02.mp3 is an MP3 track: several burning programs cannot read MP3 from a "
     "cue sheet. If yours is one of them, convert it to a 44.1 kHz 16-bit stereo WAV."},
    {"ZeroedAfterInfoFrame", Damage::ZeroedAfterInfoFrame,
     "Error        Track02.mp3 does not decode as audio (its MP3 frames break off at byte 417 of "},
    {"CountTooLow", Damage::CountTooLow,
     "Warning      Track02.mp3's Xing/Info header counts 191 MP3 frames, but the file holds %1: "
     "the header is wrong, and the length shown is taken from the frames. A program that "
     "believes the header plays the track at another length; Prepare Disc converts every frame."},
    {"CountZero", Damage::CountZero,
     "Warning      Track02.mp3's Xing/Info header counts 0 MP3 frames, but the file holds %1: the "
     "header is wrong, and the length shown is taken from the frames. A program that believes "
     "the header plays the track at another length; Prepare Disc converts every frame."},
    {"CountTooHigh", Damage::CountTooHigh,
     "Warning      Track02.mp3's Xing/Info header counts %2 MP3 frames, but the file holds "
     "%1: the header is wrong, and the length shown is taken from the frames. A program that "
     "believes the header plays the track at another length; Prepare Disc converts every "
     "frame."},
    {"FlippedMiddle", Damage::FlippedMiddle,
     "Warning      Track02.mp3 is damaged: its MP3 frames break off at byte "},
};

INSTANTIATE_TEST_SUITE_P(Mp3s, Mp3DamageCli, ::testing::ValuesIn(DamageCases), CaseName());

} // namespace
