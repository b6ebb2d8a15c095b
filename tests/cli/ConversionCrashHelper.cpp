// Starts one conversion from the folder this program lies in, through the
// window program's own ConversionRunner and journal, says "converting" and
// waits for the end: a test kills it there, as a crash would.
// Usage: pellidor_conversion_helper INPUT OUTPUT

#include "host/console/ConsoleHost.h"
#include "tools/ConversionRunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>
#include <optional>

namespace {

QString folderOf(const QString& path)
{
    return path.left(path.lastIndexOf(QDir::separator()) + 1);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // The window program's name, so the journal is the one it reads.
    QCoreApplication::setApplicationName(QStringLiteral("Pellidor"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: pellidor_conversion_helper INPUT OUTPUT\n", stderr);
        return 2;
    }
    const QString input = QDir::toNativeSeparators(args[1]);
    const QString output = QDir::toNativeSeparators(args[2]);

    ConsoleHost host;
    ConversionRunner runner(host);
    std::optional<Notice> refusal =
        runner.plan({input, folderOf(input), output, folderOf(output), {}, false});
    if (!refusal) {
        runner.start();
        refusal = runner.refusal();
    }
    if (refusal) {
        host.ShowNotice(refusal->text, refusal->style, refusal->title);
        return 2;
    }
    std::puts("converting");
    std::fflush(stdout);
    QObject::connect(&runner, &ConversionRunner::finished,
                     [&runner] { QCoreApplication::exit(runner.exitCode()); });
    return QCoreApplication::exec();
}
