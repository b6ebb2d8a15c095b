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
#include <iterator>
#include <optional>
#include <utility>
#include <variant>

namespace {

// The statuses the help text and the command headers describe; ProblemsFound is the same 3 the
// commands return.
enum ExitCode
{
    Made = 0,
    NotMade = 1,
    WrongUsage = 2,
    ProblemsFound = 3
};

// The full usage; the library forms and --prepare show their own shorter usage when they are
// misused.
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

// What is wrong, then `usage`: that of the form the user reached for.
int wrongUsage(const QString& why, const char* usage)
{
    // The reason comes first, then the usage of the form that was attempted, both on standard
    // error.
    ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
    ConsoleHost::writeStandardError(QString::fromLatin1(usage));
    return WrongUsage;
}

// Writes to standard output; a failure (a full disk) is said on
// standard error, since a script would otherwise take a cut-off sheet for a whole one.
bool writeOut(const QByteArray& bytes)
{
    // Cleared so that a failure which sets no errno shows no stale reason after the message.
    errno = 0;
    if (ConsoleHost::writeStandardOutput(bytes) && !std::ferror(stdout))
        return true;
    // Saved before writing to standard error, which may change errno.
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
    // A device, pipe or folder is turned away first; only then are the sheet's own files compared
    // with `output`.
    const QFileInfo target(output);
    if (target.exists() && !target.isFile()) {
        return QStringLiteral("%1 is not a regular file; the sheet is saved only as one")
            .arg(output);
    }
    // The files come from the composed tracks, resolved in the folder the sheet is written for.
    const QString listed = listedFileAt(output, listedFiles(composed.tracks, folder), host);
    if (!listed.isEmpty()) {
        return QStringLiteral("%1 is %2, which the sheet lists; it stays as it is")
            .arg(output, QFileInfo(listed).fileName());
    }
    return {};
}

// Each form of the command: the option that picks it (none for a folder's
// sheet), the options that may go with it, the paths it takes and what they
// are, the usage shown when it is used wrong, and what runs it.
struct Form
{
    // The option that picks this form; an empty string marks the folder's-sheet form, which has no
    // option.
    const char* option;
    // Names of the other options this form accepts; any other option given is refused, and the
    // refusal names the forms that accept it.
    QStringList with;
    // The exact number of positional arguments the form needs; any other count is refused.
    int paths;
    // The words put into "takes …; N given" when the path count is wrong.
    const char* pathWords;
    const char* usage;
    // Called only after chosenForm has approved the options and the path count, so `paths` has
    // exactly `paths` entries.
    int (*run)(const QCommandLineParser& parser, const QStringList& paths);
};

// Declared ahead because the lambdas in Forms call it before its definition.
int runSheetForm(const QCommandLineParser& parser, const QStringList& paths, bool check);

PrepareOptions preparation(const QCommandLineParser& parser)
{
    PrepareOptions options;
    options.singleBin = parser.isSet(QStringLiteral("single-bin"));
    options.chd = parser.isSet(QStringLiteral("chd"));
    options.force = parser.isSet(QStringLiteral("force"));
    return options;
}

int jobsGiven(const QCommandLineParser& parser)
{
    // `toInt` gives 0 for text that is not a number, so "--jobs x" reads as 0, which chosenForm
    // refuses. When the option is absent, 0 is passed on to the library run.
    return parser.isSet(QStringLiteral("jobs")) ? parser.value(QStringLiteral("jobs")).toInt() : 0;
}

// Table order matters. When two form options are given, the error names them in this order and
// uses the first one's usage. The default form must stay last, because chosenForm falls back to
// the final entry.
const Form Forms[] = {
    {"check-all",
     {QStringLiteral("jobs")},
     1,
     "one library folder",
     LibraryUsage,
     [](const QCommandLineParser& parser, const QStringList& paths) {
         return runCheckAllCommand(paths[0], jobsGiven(parser));
     }},
    {"prepare-all",
     {QStringLiteral("single-bin"), QStringLiteral("chd"), QStringLiteral("jobs")},
     2,
     "a destination root and one library folder",
     LibraryUsage,
     [](const QCommandLineParser& parser, const QStringList& paths) {
         return runPrepareAllCommand(paths[0], paths[1], preparation(parser), jobsGiven(parser));
     }},
    {"prepare",
     {QStringLiteral("single-bin"), QStringLiteral("chd"), QStringLiteral("force")},
     2,
     "a destination and one folder, sheet, CHD or archive",
     PrepareUsage,
     [](const QCommandLineParser& parser, const QStringList& paths) {
         return runPrepareCommand(paths[0], paths[1], preparation(parser));
     }},
    {"verify",
     {QStringLiteral("rename")},
     2,
     "a DAT and one sheet, CHD, archive or folder",
     Usage,
     [](const QCommandLineParser& parser, const QStringList& paths) {
         return runVerifyCommand(paths[0], paths[1], parser.isSet(QStringLiteral("rename")));
     }},
    {"repair",
     {QStringLiteral("o")},
     1,
     "one cue sheet",
     Usage,
     [](const QCommandLineParser& parser, const QStringList& paths) {
         // chosenForm counts paths but does not look at them, so whether the path is a cue sheet
         // is checked here, with status 2 when it is not.
         if (!namesSheet(paths[0]))
             return wrongUsage(QStringLiteral("--repair needs one cue sheet"), Usage);
         // The optional is empty without -o; with it, it holds the file name, which chosenForm has
         // already checked is not empty.
         return runSheetRepair(paths[0], parser.isSet(QStringLiteral("o"))
                                             ? std::optional(parser.value(QStringLiteral("o")))
                                             : std::nullopt);
     }},
    {"check",
     {},
     1,
     "one folder, sheet, CHD or archive",
     Usage,
     [](const QCommandLineParser& parser, const QStringList& paths) {
         return runSheetForm(parser, paths, true);
     }},
    {"",
     {QStringLiteral("o")},
     1,
     "one folder",
     Usage,
     [](const QCommandLineParser& parser, const QStringList& paths) {
         return runSheetForm(parser, paths, false);
     }},
};

QString optionText(const QString& name)
{
    // Same dash rule as the parser's messages: "o" gives "-o" and "jobs" gives "--jobs".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The form the arguments ask for, or why they ask for none (with the usage to show).
std::variant<const Form*, std::pair<QString, const char*>>
chosenForm(const QCommandLineParser& parser)
{
    const Form* chosen = nullptr;
    for (const Form& form : Forms) {
        // The default form has no option to test, so it is skipped here.
        if (*form.option == '\0' || !parser.isSet(QString::fromLatin1(form.option)))
            continue;
        // Example: "--check --prepare" finds --prepare first in the table and gives "give either
        // --prepare or --check" with the --prepare usage.
        if (chosen) {
            return std::pair(
                QStringLiteral("give either --%1 or --%2")
                    .arg(QString::fromLatin1(chosen->option), QString::fromLatin1(form.option)),
                chosen->usage);
        }
        chosen = &form;
    }
    if (!chosen)
        chosen = &Forms[std::size(Forms) - 1];
    const auto wrong = [&](const QString& why) { return std::pair(why, chosen->usage); };
    // Options given to a form that does not take them name the forms that do.
    for (const QString& name : parser.optionNames()) {
        bool isForm = false;
        QStringList takers;
        for (const Form& form : Forms) {
            // The form options are all flags and have already been sorted out above, so they are
            // never reported as misplaced.
            isForm = isForm || name == QLatin1String(form.option);
            if (form.with.contains(name))
                takers.append(*form.option ? optionText(QString::fromLatin1(form.option))
                                           : QStringLiteral("a folder's sheet"));
        }
        // Example: "--check --force F" gives "--force does not go with --check; it goes with
        // --prepare", and "--verify -o X …" lists "--repair or a folder's sheet" as the takers.
        if (isForm || chosen->with.contains(name))
            continue;
        const QString own = *chosen->option ? optionText(QString::fromLatin1(chosen->option))
                                            : QStringLiteral("a folder's sheet");
        return wrong(QStringLiteral("%1 does not go with %2; it goes with %3")
                         .arg(optionText(name), own, takers.join(QStringLiteral(" or "))));
    }
    for (const QString& name : parser.optionNames()) {
        // optionNames repeats a name once per occurrence, so "--jobs 2 --jobs 3" gives "--jobs
        // given twice".
        if (parser.optionNames().count(name) > 1)
            return wrong(QStringLiteral("%1 given twice").arg(optionText(name)));
    }
    // `-o ""` parses as given but names no file.
    if (parser.isSet(QStringLiteral("o")) && parser.value(QStringLiteral("o")).isEmpty())
        return wrong(QStringLiteral("-o needs a file name"));
    // Catches 0, negative numbers and text, which toInt reads as 0.
    if (parser.isSet(QStringLiteral("jobs")) && jobsGiven(parser) < 1)
        return wrong(QStringLiteral("--jobs needs one whole number of 1 or more"));
    // Counted after the option checks, so a misplaced option is reported before a wrong path
    // count.
    const qsizetype paths = parser.positionalArguments().size();
    if (paths != chosen->paths) {
        const QString form = *chosen->option ? optionText(QString::fromLatin1(chosen->option))
                                             : QStringLiteral("pellidor-cue");
        // Example: "--prepare DEST" gives "--prepare takes a destination and one folder, sheet,
        // CHD or archive; 1 given".
        return wrong(QStringLiteral("%1 takes %2; %3 given")
                         .arg(form, QString::fromLatin1(chosen->pathWords))
                         .arg(paths));
    }
    return chosen;
}

// A folder's sheet on standard output, or with `check` the report on a
// folder, a sheet, a CHD or an archive.
int runSheetForm(const QCommandLineParser& parser, const QStringList& paths, bool check)
{
    const QString folder = paths.constFirst();
    std::optional<QString> output;
    if (parser.isSet(QStringLiteral("o")))
        output = parser.value(QStringLiteral("o"));
    // With --check, a cue sheet is tested for first, then a CHD or archive; anything else is
    // composed as a folder.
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

    // The refusal comes before anything is written, so a refused -o leaves standard output empty
    // rather than holding a sheet that was never saved.
    if (output) {
        const QString why = refusal(*output, *composed, current, host);
        if (!why.isEmpty()) {
            ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
            return NotMade;
        }
    }
    // The sheet goes to standard output even with -o, since -o saves the sheet in addition.
    if (!writeOut(composed->sheet.toLocal8Bit()))
        return NotMade;
    if (output) {
        // The file is saved only after standard output took the whole sheet; a failed save shows
        // its notice and gives status 1.
        if (const Noticed<void> saved = writeCueFile(host, *output, composed->sheet); !saved) {
            host.showNotices({saved.notice()});
            return NotMade;
        }
    }
    return Made;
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
    // Only the user's arguments are kept; readArguments puts an empty program name back in front
    // for the parser.
    args.removeFirst();

    QCommandLineParser parser;
    // Each form's option is a flag, its paths positional: a value would take
    // the next argument whatever it is, even --single-bin.
    for (const Form& form : Forms) {
        if (*form.option)
            parser.addOption(QCommandLineOption(QString::fromLatin1(form.option)));
    }
    // Only -o and --jobs take a value; every other option here is a flag.
    parser.addOptions({QCommandLineOption(QStringLiteral("o"), QString(), QStringLiteral("FILE")),
                       QCommandLineOption(QStringLiteral("single-bin")),
                       QCommandLineOption(QStringLiteral("chd")),
                       QCommandLineOption(QStringLiteral("force")),
                       QCommandLineOption(QStringLiteral("rename")),
                       QCommandLineOption(QStringLiteral("jobs"), QString(), QStringLiteral("N")),
                       QCommandLineOption(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
                       QCommandLineOption(QStringLiteral("version"))});

    if (const std::optional<QString> unreadable = readArguments(parser, args)) {
        // The usage of the form the arguments reach for, read as they stand.
        const char* usage = Usage;
        for (const Form& form : Forms) {
            // Only an exact "--name" spelling is recognised, and the first match in table order
            // wins. For example, "--check-all --jobs" gives "--jobs needs a value" with the
            // library usage.
            if (*form.option && args.contains(QStringLiteral("--") + form.option)) {
                usage = form.usage;
                break;
            }
        }
        return wrongUsage(*unreadable, usage);
    }
    // --help is tested before --version and before the forms, so "--help --check" shows the help
    // and exits 0.
    if (parser.isSet(QStringLiteral("help")))
        return writeOut(helpText().toLocal8Bit()) ? Made : NotMade;
    if (parser.isSet(QStringLiteral("version"))) {
        const QString version =
            QStringLiteral("pellidor-cue %1\n").arg(QCoreApplication::applicationVersion());
        return writeOut(version.toLocal8Bit()) ? Made : NotMade;
    }
    // Every usage error found after a successful parse comes from here, with the usage of the form
    // that was chosen.
    const auto chosen = chosenForm(parser);
    if (const auto* wrong = std::get_if<std::pair<QString, const char*>>(&chosen))
        return wrongUsage(wrong->first, wrong->second);
    const Form& form = *std::get<const Form*>(chosen);
    // The paths are passed in the order they were given; chosenForm has already checked their
    // count.
    return form.run(parser, parser.positionalArguments());
}
