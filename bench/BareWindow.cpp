// The yardstick of the window program's start: a bare Qt Widgets window of the
// main window's size (554 x 422 pixels at 96 DPI) with an empty menu bar. It
// prints the monotonic clock once shown, as pellidor does under
// PELLIDOR_REPORT_SHOWN, and quits.

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <chrono>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"));
    window.resize(554, 422);
    window.show();
    QTimer::singleShot(0, &window, [] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("shown %lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        QApplication::quit();
    });
    return QApplication::exec();
}
