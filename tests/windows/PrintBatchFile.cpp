// pellidor_print_batch [--code-page N] PROGRAM_FOLDER TEMP_ISO TEMP_RAW OUTPUT_PATH
//                      OUTPUT_NAME [SWITCH]...
// Writes to standard output the bytes of fileren.bat as the converter writes
// them for Windows (buildBatchFile, Windows flavour), so the tests can run the
// program's own batch text in cmd. SWITCH: MODE2, POSTGAP, SCRAMBLE, REPLACE.
// The console's code page is this host's (consoleCodePage, as the converter
// takes it), or N: a Linux build prints for the code page Wine's cmd reads.

#include "host/console/ConsoleCodePage.h"
#include "host/console/ConsoleHost.h"
#include "tools/BatchFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    int codePage = consoleCodePage();
    if (args.size() > 2 && args[1] == QLatin1String("--code-page")) {
        codePage = args[2].toInt();
        args.remove(1, 2);
    }
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: pellidor_print_batch [--code-page N] PROGRAM_FOLDER TEMP_ISO "
                             "TEMP_RAW OUTPUT_PATH OUTPUT_NAME [MODE2] [POSTGAP] [SCRAMBLE] "
                             "[REPLACE]\n");
        return 2;
    }
    ConversionPaths paths{args[1], args[2], args[3], args[4], args[5]};
    ConversionSwitches switches;
    for (const QString& name : args.mid(6)) {
        if (name == QLatin1String("MODE2")) {
            switches.mode2 = true;
        } else if (name == QLatin1String("POSTGAP")) {
            switches.postgap = true;
        } else if (name == QLatin1String("SCRAMBLE")) {
            switches.scramble = true;
        } else if (name == QLatin1String("REPLACE")) {
            paths.replaceOutput = true;
        } else {
            std::fprintf(stderr, "pellidor_print_batch: unknown switch %s\n",
                         name.toLocal8Bit().constData());
            return 2;
        }
    }
    return ConsoleHost::writeStandardOutput(
               buildBatchFile(paths, switches, HostFlavour::Windows, codePage))
               ? 0
               : 1;
}
