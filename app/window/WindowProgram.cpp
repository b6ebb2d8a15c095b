#include "app/window/WindowProgram.h"

#include "app/CommandLine.h"
#include "core/DiscSource.h"
#include "host/Display.h"
#include "host/Host.h"
#include "host/PellidorVersion.h"
#include "tools/ConversionRunner.h"
#include "ui/Form1.h"
#include "ui/SheetOpening.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

const char Usage[] = "Usage: pellidor [FOLDER]\n"
                     "Opens the Pellidor window on FOLDER, or on the current folder.\n"
                     "A cue sheet (SHEET.cue), a CHD or an archive (zip, 7z, rar)\n"
                     "given instead opens in the window.\n"
                     "\n"
                     "  --help     show this text and exit\n"
                     "  --version  show the program's version and exit\n";

enum class Request
{
    Window,
    Help,
    Version,
    Wrong
};

struct CommandLine
{
    Request request = Request::Window;
    QString folder;  // as given; empty for the current folder
    QString problem; // what is wrong with a Wrong command line
};

// Reads the raw arguments, before Qt takes its own, so that --help and
// --version work without a display. Qt's own options (-platform, -style ...)
// are read here too and left to Qt; "--" ends the options, for a folder named
// like one.
CommandLine readCommandLine(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));

    QCommandLineParser parser;
    // Qt's options are words after one dash.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption versionOption(QStringLiteral("version"));
    parser.addOptions({helpOption, versionOption});
    static const char* const qtWithValue[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin",      "style",
        "display",  "qwindowgeometry",    "qwindowtitle",  "qwindowicon", "stylesheet",
        "session",  "qmljsdebugger"};
    static const char* const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
    for (const char* name : qtWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("VALUE"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : qtFlags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    const std::optional<QString> unreadable = readArguments(parser, arguments);
    if (!unreadable && parser.isSet(helpOption))
        return {Request::Help, {}, {}};
    if (!unreadable && parser.isSet(versionOption))
        return {Request::Version, {}, {}};
    if (unreadable)
        return {Request::Wrong, {}, *unreadable};
    const QStringList folders = parser.positionalArguments();
    if (folders.size() > 1)
        return {Request::Wrong, {}, QStringLiteral("one folder at most")};
    CommandLine line;
    if (!folders.isEmpty())
        line.folder = folders.constFirst();
    return line;
}

// Moves to the folder the user named; a file stands for the folder holding it,
// as an "Open with" on an image gives.
void enterStartFolder(Host& host, const QString& named)
{
    if (named.isEmpty())
        return;
    const QFileInfo info(named);
    const QString folder = info.isFile() ? info.absolutePath() : info.absoluteFilePath();
    if (info.exists()) {
        const Result<void> entered = host.setCurrentFolder(QDir::toNativeSeparators(folder));
        if (entered)
            return;
        // There, but closed to this user: not the same as missing.
        host.ShowNotice(QStringLiteral("%1.\nPellidor opens on %2 instead.")
                            .arg(entered.reason(), host.currentFolder()),
                        NoticeWarning, QStringLiteral("Folder Not Opened"));
        return;
    }
    host.ShowNotice(QStringLiteral("The folder %1 could not be opened: it does not exist or "
                                   "cannot be entered.\nPellidor opens on %2 instead.")
                        .arg(QDir::toNativeSeparators(named), host.currentFolder()),
                    NoticeWarning, QStringLiteral("Folder Not Found"));
}

// For start-up measurements (bench/StartupBench): with PELLIDOR_REPORT_SHOWN
// set, the program prints the monotonic clock once its window is first shown
// and quits.
void reportFirstShow(QWidget& window)
{
    if (qEnvironmentVariableIsEmpty("PELLIDOR_REPORT_SHOWN"))
        return;
    QTimer::singleShot(0, &window, [] {
        // The steady clock is the system's monotonic one, which the bench reads too.
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("shown %lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        QApplication::quit();
    });
}

// Ends the program when its window closes, whatever other windows of its own
// are still open (a conversion's console), as File > Exit promises.
class EndWithWindow : public QObject
{
public:
    explicit EndWithWindow(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Closed or hidden by the program, not minimised.
        if (watched == parent() && event->type() == QEvent::Hide && !event->spontaneous())
            QCoreApplication::quit();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int runWindow(int& argc, char** argv, Host& host)
{
    const CommandLine line = readCommandLine(argc, argv);
    switch (line.request) {
    case Request::Help:
        std::fputs(Usage, stdout);
        return 0;
    case Request::Version:
        std::printf("pellidor %s\n", PELLIDOR_VERSION_TEXT);
        return 0;
    case Request::Wrong:
        std::fprintf(stderr, "pellidor: %s\n%s", line.problem.toLocal8Bit().constData(), Usage);
        return 2;
    case Request::Window:
        break;
    }

    if (const Result<void> display = displayAvailable(); !display) {
        std::fprintf(stderr, "pellidor: %s\n", display.reason().toLocal8Bit().constData());
        return 1;
    }

    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance())
        ownApp = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellidor"));
    QApplication::setApplicationVersion(QStringLiteral(PELLIDOR_VERSION_TEXT));

    enterStartFolder(host, line.folder);
    Form1 window(host);
    // A sheet, a CHD or an archive named opens in the window; any other file
    // stands for its folder.
    if (const QFileInfo named(line.folder); named.isFile() && namesDiscFile(line.folder))
        window.openSheet(named.absoluteFilePath());
    new EndWithWindow(window);
    window.show();
    reportFirstShow(window);
    // A conversion cut short by a crash left an image under a temporary name.
    ConversionRunner::restoreInterrupted(host);
    return QApplication::exec();
}
