// pellidor-cue: the cue sheet of a folder, for scripts and machines without a display.

#include "app/CommandLine.h"
#include "app/cue/LibraryCommand.h"
#include "app/cue/PrepareCommand.h"
#include "app/cue/SheetCommands.h"
#include "app/cue/VerifyCommand.h"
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

const char* const Usage =
    "Usage: pellidor-cue [-o FILE] FOLDER\n"
    "       pellidor-cue --check FOLDER\n"
    "       pellidor-cue --check SHEET.cue|DISC.chd|ARCHIVE\n"
    "       pellidor-cue --repair SHEET.cue [-o FILE]\n"
    "       pellidor-cue --prepare DEST FOLDER|SHEET.cue|DISC.chd|ARCHIVE"
    " [--single-bin] [--chd] [--force]\n"
    "       pellidor-cue --check-all LIBRARY [--jobs N]\n"
    "       pellidor-cue --prepare-all DEST_ROOT LIBRARY"
    " [--single-bin] [--chd] [--jobs N]\n"
    "       pellidor-cue --verify DAT SHEET.cue|DISC.chd|ARCHIVE|LIBRARY [--rename]";
const char* const LibraryUsage =
    "Usage: pellidor-cue --check-all LIBRARY [--jobs N]\n"
    "       pellidor-cue --prepare-all DEST_ROOT LIBRARY [--single-bin] [--chd] [--jobs N]";
const char* const PrepareUsage =
    "Usage: pellidor-cue --prepare DEST FOLDER|SHEET.cue|DISC.chd|ARCHIVE [--single-bin] [--chd] "
    "[--force]";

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

With --check SHEET.cue it reports instead on the disc a cue sheet that any
program wrote describes, in the same form, each problem with its line: files
missing (or named in another letter case), file types and track modes that do
not fit the content, indexes out of order or past their file, tracks without
INDEX 01, and text that some burning program misreads or refuses.

With --repair it writes the sheet mended to standard output (or to FILE,
which may be the sheet itself), every mend with its line on standard error:
names that differ only in letter case, a missing file when exactly one
unlisted file of its kind fits, file types that contradict the content, and
the text written in the form every burning program reads. Indexes never
move. Exit status 3 when problems remain (listed), 0 when none do.

With --prepare it writes into the new folder DEST a disc every burning
program reads, leaving FOLDER as it is: the data image copied, every audio
track (WAV of any format, MP3, FLAC, Ogg, AIFF) converted to a 44.1 kHz
16-bit stereo WAV of whole sectors, and DEST's own cue sheet named after the
image. DEST appears only once complete; an existing DEST is refused, and so is
a DEST that is FOLDER, lies inside it or holds it, however it is reached. The
disc check's errors and warnings on DEST follow. --force replaces an existing
DEST: everything in DEST is removed once the new one is complete (a DEST with
another file system mounted inside is refused).

With --prepare DEST SHEET.cue it prepares the disc a cue sheet describes,
whoever wrote it: data tracks copied as they are, raw audio copied as it is
and encoded audio (told by its content) as raw CD audio in a .bin, and a sheet
of the same name with the same table of contents in the one plain form every
program reads.

A CHD (read through chdman) or a zip, 7z or rar archive holding one disc is
taken as a sheet is, by --check, --prepare, --verify and the library forms.
--prepare DEST GAME.chd writes the dump's own shape: a BIN a track named
"GAME (Track N).bin" and GAME.cue (with --single-bin, one BIN).

With --check-all it checks every disc under LIBRARY (each folder of an image
and its audio, each cue sheet; subfolders too, symbolic links not followed)
and writes one line a disc, then how many are sound. With --prepare-all it
prepares each of them as --prepare does into DEST_ROOT, under its path in
LIBRARY, N at once; a disc whose folder is already there and checks clean is
done earlier and left as it is, so a stopped run goes on when started again.
A game on several discs, named with (Disc 1), (Disc 2)..., gets a .m3u playlist. The
run's log is DEST_ROOT/pellidor-library.log.

With --verify it tells good dumps from bad ones against a DAT: each disc of
the sheet or library is matched by its tracks' size, CRC32, MD5 and SHA-1,
whatever its files are called, and gets one line: Verified (with the game),
Bad (each track that differs, beside the closest game's) or Unknown. With
--rename a verified disc's files and sheet get the DAT's names, unless one of
those names is taken.

Options:
  -o FILE     also save the sheet as FILE (a .cue file, ending with an empty line);
              FILE must be a regular file or not exist yet, and none the sheet lists
  --check     report on the disc instead of writing its sheet (FOLDER or SHEET.cue)
  --repair    write SHEET.cue mended (with -o: save it as FILE)
  --prepare DEST   write the converted disc into the new folder DEST
  --single-bin     with --prepare: one .bin for all tracks and its sheet
                   (data as MODE1/2352)
  --chd            with --prepare: also a CHD made and verified by chdman
  --force          with --prepare: replace an existing DEST once the new one is
                   complete, removing everything in it
  --check-all      check every disc under LIBRARY
  --prepare-all    prepare every disc under LIBRARY into DEST_ROOT
  --jobs N         with --check-all or --prepare-all: discs worked on at once
                   (default: one a processor core)
  --verify DAT     check the discs of SHEET.cue or LIBRARY against DAT
  --rename         with --verify: give verified discs the DAT's file names
  --help      show this text
  --version   show the version

Exit status: 0 when done (with --check: nothing is wrong; information alone
is not wrong), 1 when no sheet can be made, read or written (with
--prepare: when DEST could not be made), 2 for wrong usage, 3 when --check
found errors or warnings (with --prepare: DEST was made, and its check found
them; with --check-all: some disc has problems or cannot be read; with
--prepare-all: some disc failed, or with 1 nothing could be done; with --verify: some disc is not verified, or
with 1 the DAT or the target cannot be read).
)");
}

// What is wrong, then the usage of the form the user reached for.
int wrongUsage(const QString& why, bool preparing, bool library = false)
{
    ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
    ConsoleHost::writeStandardError(QString::fromLatin1(library     ? LibraryUsage
                                                        : preparing ? PrepareUsage
                                                                    : Usage));
    return WrongUsage;
}

// --check-all and --prepare-all, their options read.
int runLibraryForm(const QCommandLineParser& parser, const QCommandLineOption& checkAll,
                   const QCommandLineOption& prepareAll, const QCommandLineOption& jobsOption,
                   const QList<QCommandLineOption>& others)
{
    const bool preparing = parser.isSet(prepareAll);
    if (parser.isSet(checkAll) && preparing)
        return wrongUsage(QStringLiteral("give either --check-all or --prepare-all"), false, true);
    const QCommandLineOption& mode = preparing ? prepareAll : checkAll;
    const QString name = mode.names().constFirst();
    if (timesGiven(parser, mode) > 1)
        return wrongUsage(QStringLiteral("--%1 given twice").arg(name), false, true);
    for (const QCommandLineOption& other : others) {
        if (parser.isSet(other)) {
            const QString otherName = other.names().constFirst();
            return wrongUsage(QStringLiteral("%1%2 does not go with --%3")
                                  .arg(otherName.size() == 1 ? "-" : "--", otherName, name),
                              false, true);
        }
    }
    int jobs = 0;
    if (parser.isSet(jobsOption)) {
        bool number = false;
        jobs = parser.value(jobsOption).toInt(&number);
        if (!number || jobs < 1 || timesGiven(parser, jobsOption) > 1)
            return wrongUsage(QStringLiteral("--jobs needs one whole number of 1 or more"), false,
                              true);
    }
    const QStringList folders = parser.positionalArguments();
    const qsizetype wanted = preparing ? 2 : 1;
    if (folders.size() < wanted) {
        return wrongUsage(preparing && folders.isEmpty()
                              ? QStringLiteral("--prepare-all needs a destination folder")
                              : QStringLiteral("no library folder given"),
                          false, true);
    }
    if (folders.size() > wanted)
        return wrongUsage(QStringLiteral("only one library folder can be given"), false, true);
    if (!preparing)
        return runCheckAllCommand(folders[0], jobs);
    PrepareOptions options;
    options.singleBin = parser.isSet(QStringLiteral("single-bin"));
    options.chd = parser.isSet(QStringLiteral("chd"));
    return runPrepareAllCommand(folders[0], folders[1], options, jobs);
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
    const QCommandLineOption repairOption(QStringLiteral("repair"));
    // A flag, with DEST the first of the two folders: a value would take the
    // next argument whatever it is, even --single-bin.
    const QCommandLineOption prepareOption(QStringLiteral("prepare"));
    const QCommandLineOption singleBinOption(QStringLiteral("single-bin"));
    const QCommandLineOption chdOption(QStringLiteral("chd"));
    const QCommandLineOption forceOption(QStringLiteral("force"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    const QCommandLineOption checkAllOption(QStringLiteral("check-all"));
    const QCommandLineOption prepareAllOption(QStringLiteral("prepare-all"));
    const QCommandLineOption jobsOption(QStringLiteral("jobs"), QString(), QStringLiteral("N"));
    const QCommandLineOption verifyOption(QStringLiteral("verify"));
    const QCommandLineOption renameOption(QStringLiteral("rename"));
    parser.addOptions({outputOption, checkOption, repairOption, prepareOption, singleBinOption,
                       chdOption, forceOption, helpOption, versionOption, checkAllOption,
                       prepareAllOption, jobsOption, verifyOption, renameOption});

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
    const bool library = unreadable
                             ? args.contains(QLatin1String("--check-all")) ||
                                   args.contains(QLatin1String("--prepare-all"))
                             : parser.isSet(checkAllOption) || parser.isSet(prepareAllOption);
    if (unreadable)
        return wrongUsage(*unreadable, preparing, library);
    if (parser.isSet(verifyOption) || parser.isSet(renameOption)) {
        const QStringList given = parser.positionalArguments();
        if (!parser.isSet(verifyOption) || given.size() != 2 || preparing || library ||
            parser.isSet(checkOption) || parser.isSet(repairOption) || parser.isSet(outputOption))
            return wrongUsage(QStringLiteral("--verify needs a DAT and one sheet or folder"),
                              false);
        return runVerifyCommand(given[0], given[1], parser.isSet(renameOption));
    }
    if (library) {
        QList<QCommandLineOption> others{outputOption, checkOption, repairOption, prepareOption,
                                         forceOption};
        if (parser.isSet(checkAllOption))
            others += {singleBinOption, chdOption};
        return runLibraryForm(parser, checkAllOption, prepareAllOption, jobsOption, others);
    }
    if (parser.isSet(jobsOption))
        return wrongUsage(QStringLiteral("--jobs goes with --check-all or --prepare-all"), false);

    const QStringList folders = parser.positionalArguments();
    if (preparing) {
        if (timesGiven(parser, prepareOption) > 1)
            return wrongUsage(QStringLiteral("--prepare given twice"), true);
        if (parser.isSet(checkOption) || parser.isSet(outputOption) || parser.isSet(repairOption))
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
    if (parser.isSet(repairOption)) {
        if (check)
            return wrongUsage(QStringLiteral("--repair and --check go apart"), false);
        if (folders.size() != 1 || !namesSheet(folders.constFirst()))
            return wrongUsage(QStringLiteral("--repair needs one cue sheet"), false);
        return runSheetRepair(folders.constFirst(), output);
    }
    if (folders.isEmpty())
        return wrongUsage(QStringLiteral("no folder given"), false);
    if (folders.size() > 1)
        return wrongUsage(QStringLiteral("only one folder can be given"), false);
    const QString folder = folders.constFirst();
    if (check && output)
        return wrongUsage(QStringLiteral("--check saves no sheet; leave out -o"), false);
    if (check && namesSheet(folder))
        return runSheetCheck(folder);
    if (check && namesKeptDisc(folder))
        return runKeptDiscCheck(folder);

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
