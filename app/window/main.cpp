// pellidor: the window program.

#include "host/Display.h"
#include "ui/Form1.h"
#include "host/PellidorVersion.h"
#include "host/QtHost.h"
#include "tools/ConversionRunner.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    const QString problem = missingDisplay();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "pellidor: %s\n", problem.toLocal8Bit().constData());
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellidor"));
    QApplication::setApplicationVersion(QStringLiteral(PELLIDOR_VERSION_TEXT));

    QtHost host;
    Form1 window(host);
    window.show();
    // A conversion cut short by a crash left an image under a temporary name.
    ConversionRunner::restoreInterrupted(host);
    return QApplication::exec();
}
