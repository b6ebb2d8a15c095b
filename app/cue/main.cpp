// pellidor-cue: the cue sheet of a folder, for scripts and machines without a display.

#include "app/cue/PrepareCommand.h"
#include "host/ConsoleHost.h"
#include "core/CueSheet.h"
#include "core/DiscCheck.h"
#include "host/PellidorVersion.h"
#include "core/TrackList.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

namespace {

enum ExitCode { Made = 0, NotMade = 1, WrongUsage = 2, ProblemsFound = 3 };

const char* const Usage = "Usage: pellidor-cue [-o FILE] FOLDER\n"
                          "       pellidor-cue --check FOLDER\n"
                          "       pellidor-cue --prepare DEST FOLDER"
                          " [--single-bin] [--chd] [--force]";

QString helpText()
{
    return QString::fromLatin1(Usage) + QStringLiteral(R"(

Writes the cue sheet of FOLDER to standard output: its first ISO image (else
its first RAW image) as track 1, then its WAV and MP3 files in name order.

With --check it writes instead a report on the disc that sheet describes:
each track's type, mode and length, the total length against 74- and
80-minute blanks, and every problem found, worst first (audio that is not
44.1 kHz 16-bit stereo PCM, audio that does not decode, tracks shorter than
4 seconds, images that are not whole sectors, a disc too long...).

With --prepare it writes into the new folder DEST a disc every burning
program reads, leaving FOLDER as it is: the data image copied, every audio
track (WAV of any format, MP3, FLAC, Ogg, AIFF) converted to a 44.1 kHz
16-bit stereo WAV of whole sectors, and DEST's own cue sheet named after the
image. DEST appears only once complete; an existing DEST is refused.

Options:
  -o FILE     also save the sheet as FILE (a .cue file, ending with an empty line)
  --check     report on the disc instead of writing its sheet
  --prepare DEST   write the converted disc into the new folder DEST
  --single-bin     with --prepare: one .bin for all tracks and its sheet
  --chd            with --prepare: also a CHD made and verified by chdman
  --force          with --prepare: replace an existing DEST once the new one is complete
  --help      show this text
  --version   show the version

Exit status: 0 when done (with --check: nothing is wrong; information alone
is not wrong), 1 when no sheet can be made (with --prepare: when DEST could
not be made), 2 for wrong usage, 3 when --check
found errors or warnings.
)");
}

int wrongUsage(const QString& why)
{
    ConsoleHost::writeStandardError(QStringLiteral("pellidor-cue: ") + why);
    ConsoleHost::writeStandardError(QString::fromLatin1(Usage));
    return WrongUsage;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLIDOR_VERSION_TEXT));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (asksToPrepare(args) && !args.contains(QLatin1String("--help")) &&
        !args.contains(QLatin1String("-h")) && !args.contains(QLatin1String("--version")))
        return runPrepareCommand(args);

    QString output;
    QString folder;
    bool check = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            ConsoleHost::writeStandardOutput(helpText().toLocal8Bit());
            return Made;
        }
        if (arg == QLatin1String("--version")) {
            ConsoleHost::writeStandardOutput(
                QStringLiteral("pellidor-cue %1\n").arg(QCoreApplication::applicationVersion()).toLocal8Bit());
            return Made;
        }
        if (arg == QLatin1String("-o")) {
            if (i + 1 >= args.size())
                return wrongUsage(QStringLiteral("-o needs a file name"));
            if (!output.isEmpty())
                return wrongUsage(QStringLiteral("-o given twice"));
            output = args[++i];
        } else if (arg == QLatin1String("--check")) {
            check = true;
        } else if (arg.startsWith(QLatin1Char('-')) && arg.size() > 1) {
            return wrongUsage(QStringLiteral("unknown option %1").arg(arg));
        } else if (folder.isEmpty()) {
            folder = arg;
        } else {
            return wrongUsage(QStringLiteral("only one folder can be given"));
        }
    }
    if (folder.isEmpty())
        return wrongUsage(QStringLiteral("no folder given"));
    if (check && !output.isEmpty())
        return wrongUsage(QStringLiteral("--check saves no sheet; leave out -o"));

    ConsoleHost host;
    const QString current = QDir::toNativeSeparators(QDir(folder).absolutePath());
    TrackList tracks(host);
    if (!tracks.FillArray(current))
        return NotMade;
    tracks.SortTracks();
    const std::optional<QString> sheet = GenerateCue(tracks, current, host);
    if (!sheet)
        return NotMade;

    if (check) {
        const DiscReport report = checkDisc(tracks, current, host);
        if (!ConsoleHost::writeStandardOutput(report.toText().toLocal8Bit()))
            return NotMade;
        return report.nothingWrong() ? Made : ProblemsFound;
    }

    if (!ConsoleHost::writeStandardOutput(sheet->toLocal8Bit()))
        return NotMade;
    if (!output.isEmpty() && !writeCueFile(host, output, *sheet))
        return NotMade;
    return Made;
}
