// pellidor-cue: the cue sheet of a folder, for scripts and machines without a display.

#include "app/CommandLine.h"
#include "app/cue/PrepareCommand.h"
#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "host/PellidorVersion.h"
#include "host/audio/LinkedAudioLibrary.h"
#include "host/console/ConsoleHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

enum ExitCode
{
    Made = 0,
    NotMade = 1,
    WrongUsage = 2,
    ProblemsFound = 3
};

const char* const Usage = "Usage: pellidor-cue [-o FILE] FOLDER\n"
                          "       pellidor-cue --check FOLDER\n"
                          "       pellidor-cue --prepare DEST FOLDER"
                          " [--single-bin] [--chd] [--force]";
const char* const PrepareUsage =
    "Usage: pellidor-cue --prepare DEST FOLDER [--single-bin] [--chd] [--force]";

QString helpText()
{
    return QString::fromLatin1(Usage) + QStringLiteral(R"(

Writes the cue sheet of FOLDER to standard output: its first ISO image (else
its first RAW image) as track 1, then its WAV and MP3 files in name order.

With --check it writes instead a report on the disc that sheet describes:
each track's type, mode and length, the total length against 74- and
80-minute blanks, and every problem found, worst first (audio that is not
44.1 kHz 16-bit stereo PCM, audio that does not decode, tracks shorter than
4 seconds, images that are not whole sectors, a disc too long, audio files
the sheet leaves out...).

With --prepare it writes into the new folder DEST a disc every burning
program reads, leaving FOLDER as it is: the data image copied, every audio
track (WAV of any format, MP3, FLAC, Ogg, AIFF) converted to a 44.1 kHz
16-bit stereo WAV of whole sectors, and DEST's own cue sheet named after the
image. DEST appears only once complete; an existing DEST is refused, and so is
a DEST that is FOLDER, lies inside it or holds it, however it is reached. The
disc check's errors and warnings on DEST follow. --force replaces an existing
DEST: everything in DEST is removed once the new one is complete (a DEST with
another file system mounted inside is refused).

Options:
  -o FILE     also save the sheet as FILE (a .cue file, ending with an empty line);
              FILE must be a regular file or not exist yet, and none the sheet lists
  --check     report on the disc instead of writing its sheet
  --prepare DEST   write the converted disc into the new folder DEST
  --single-bin     with --prepare: one .bin for all tracks and its sheet
  --chd            with --prepare: also a CHD made and verified by chdman
  --force          with --prepare: replace an existing DEST once the new one is
                   complete, removing everything in it
  --help      show this text
  --version   show the version

Exit status: 0 when done (with --check: nothing is wrong; information alone
is not wrong), 1 when no sheet can be made or it cannot be written (with
--prepare: when DEST could not be made), 2 for wrong usage, 3 when --check
found errors or warnings (with --prepare: DEST was made, and its check found
them).
)");
}

// What is wrong, then the usage of the form the user reached for.
int wrongUsage(const QString& why, bool preparing)
{
    ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
    ConsoleHost::writeStandardError(QString::fromLatin1(preparing ? PrepareUsage : Usage));
    return WrongUsage;
}

// Writes to standard output; a failure (a full disk) is said on
// standard error, since a script would otherwise take a cut-off sheet for a whole one.
bool writeOut(const QByteArray& bytes)
{
    errno = 0;
    if (ConsoleHost::writeStandardOutput(bytes) && !std::ferror(stdout))
        return true;
    const int error = errno;
    ConsoleHost::writeStandardError(
        QStringLiteral("pellidor-cue: cannot write to standard output%1")
            .arg(error != 0 ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))
                            : QString()));
    return false;
}

// Why the sheet must not be saved as `output`; empty when it may. Saving
// replaces a file whole, so a device or pipe would become a plain file and a
// file the sheet lists would be lost.
QString refusal(const QString& output, const ComposedFolder& composed, const QString& folder,
                const Host& host)
{
    const QFileInfo target(output);
    if (target.exists() && !target.isFile()) {
        return QStringLiteral("%1 is not a regular file; the sheet is saved only as one")
            .arg(output);
    }
    const QString listed = listedFileAt(output, listedFiles(composed.tracks, folder), host);
    if (!listed.isEmpty()) {
        return QStringLiteral("%1 is %2, which the sheet lists; it stays as it is")
            .arg(output, QFileInfo(listed).fileName());
    }
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Checks and preparations are what this program is for: it links the
    // audio libraries rather than loading them.
    useAudioLibrary(linkedAudioLibrary());
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLIDOR_VERSION_TEXT));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    QCommandLineParser parser;
    const QCommandLineOption outputOption(QStringLiteral("o"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption checkOption(QStringLiteral("check"));
    // A flag, with DEST the first of the two folders: a value would take the
    // next argument whatever it is, even --single-bin.
    const QCommandLineOption prepareOption(QStringLiteral("prepare"));
    const QCommandLineOption singleBinOption(QStringLiteral("single-bin"));
    const QCommandLineOption chdOption(QStringLiteral("chd"));
    const QCommandLineOption forceOption(QStringLiteral("force"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({outputOption, checkOption, prepareOption, singleBinOption, chdOption,
                       forceOption, helpOption, versionOption});

    const std::optional<QString> unreadable = readArguments(parser, args);
    const bool preparing =
        unreadable ? args.contains(QLatin1String("--prepare")) : parser.isSet(prepareOption);
    if (!unreadable && parser.isSet(helpOption))
        return writeOut(helpText().toLocal8Bit()) ? Made : NotMade;
    if (!unreadable && parser.isSet(versionOption)) {
        const QString version =
            QStringLiteral("pellidor-cue %1\n").arg(QCoreApplication::applicationVersion());
        return writeOut(version.toLocal8Bit()) ? Made : NotMade;
    }
    if (unreadable)
        return wrongUsage(*unreadable, preparing);

    const QStringList folders = parser.positionalArguments();
    if (preparing) {
        if (timesGiven(parser, prepareOption) > 1)
            return wrongUsage(QStringLiteral("--prepare given twice"), true);
        if (parser.isSet(checkOption) || parser.isSet(outputOption))
            return wrongUsage(QStringLiteral("--prepare writes a folder; leave out --check and -o"),
                              true);
        if (folders.isEmpty())
            return wrongUsage(QStringLiteral("--prepare needs a destination folder"), true);
        if (folders.size() == 1)
            return wrongUsage(QStringLiteral("no folder given"), true);
        if (folders.size() > 2)
            return wrongUsage(QStringLiteral("only one folder can be given"), true);
        PrepareOptions options;
        options.singleBin = parser.isSet(singleBinOption);
        options.chd = parser.isSet(chdOption);
        options.force = parser.isSet(forceOption);
        return runPrepareCommand(folders[0], folders[1], options);
    }
    for (const QCommandLineOption& option : {singleBinOption, chdOption, forceOption}) {
        if (parser.isSet(option)) {
            return wrongUsage(
                QStringLiteral("--%1 goes with --prepare").arg(option.names().constFirst()), false);
        }
    }
    std::optional<QString> output;
    if (parser.isSet(outputOption)) {
        if (timesGiven(parser, outputOption) > 1)
            return wrongUsage(QStringLiteral("-o given twice"), false);
        output = parser.value(outputOption);
        if (output->isEmpty())
            return wrongUsage(QStringLiteral("-o needs a file name"), false);
    }
    const bool check = parser.isSet(checkOption);
    if (folders.isEmpty())
        return wrongUsage(QStringLiteral("no folder given"), false);
    if (folders.size() > 1)
        return wrongUsage(QStringLiteral("only one folder can be given"), false);
    const QString folder = folders.constFirst();
    if (check && output)
        return wrongUsage(QStringLiteral("--check saves no sheet; leave out -o"), false);

    ConsoleHost host;
    const QString current = QDir::toNativeSeparators(QDir(folder).absolutePath());
    const FolderComposition composition = composeFolder(current, host);
    host.showNotices(composition.notices);
    const std::optional<ComposedFolder>& composed = composition.disc;
    if (!composed)
        return NotMade;

    if (check) {
        const DiscReport report = checkDisc(composed->tracks, current, host);
        if (!writeOut(report.toText().toLocal8Bit()))
            return NotMade;
        return report.nothingWrong() ? Made : ProblemsFound;
    }

    if (output) {
        const QString why = refusal(*output, *composed, current, host);
        if (!why.isEmpty()) {
            ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
            return NotMade;
        }
    }
    if (!writeOut(composed->sheet.toLocal8Bit()))
        return NotMade;
    if (output) {
        if (const Noticed<void> saved = writeCueFile(host, *output, composed->sheet); !saved) {
            host.showNotices({saved.notice()});
            return NotMade;
        }
    }
    return Made;
}
