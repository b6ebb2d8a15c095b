// pellidor_print_batch PROGRAM_FOLDER TEMP_ISO TEMP_RAW OUTPUT_PATH OUTPUT_NAME [SWITCH]...
// Writes to standard output the bytes of fileren.bat as the converter dialog
// writes them for Windows (buildBatchFile, Windows flavour), so the tests can
// run the program's own batch text in cmd. SWITCH: MODE2, POSTGAP, SCRAMBLE.

#include "host/ConsoleHost.h"
#include "tools/BatchFile.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: pellidor_print_batch PROGRAM_FOLDER TEMP_ISO TEMP_RAW "
                             "OUTPUT_PATH OUTPUT_NAME [MODE2] [POSTGAP] [SCRAMBLE]\n");
        return 2;
    }
    const ConversionPaths paths{args[1], args[2], args[3], args[4], args[5]};
    ConversionSwitches switches;
    for (const QString& name : args.mid(6)) {
        if (name == QLatin1String("MODE2")) {
            switches.mode2 = true;
        } else if (name == QLatin1String("POSTGAP")) {
            switches.postgap = true;
        } else if (name == QLatin1String("SCRAMBLE")) {
            switches.scramble = true;
        } else {
            std::fprintf(stderr, "pellidor_print_batch: unknown switch %s\n",
                         name.toLocal8Bit().constData());
            return 2;
        }
    }
    return ConsoleHost::writeStandardOutput(buildBatchFile(paths, switches, HostFlavour::Windows))
               ? 0
               : 1;
}
