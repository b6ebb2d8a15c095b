// From a folder change in the main window to its file list complete, for a
// folder of 100,000 files, beside a bare pass over the same folder.

#include "bench/BenchFolder.h"
#include "ui/FolderList.h"
#include "ui/Form1.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QListView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

BENCHMARK(BareIteration)->Unit(benchmark::kMillisecond);

// The one pass behind both lists, without the window.
void ListFolderContents(benchmark::State& state)
{
    const QString folder = bigFolder();
    QuietHost host;
    for (auto _ : state)
        benchmark::DoNotOptimize(host.listFolderContents(folder));
}
BENCHMARK(ListFolderContents)->Unit(benchmark::kMillisecond);

// Serves events until the window's lists stand.
void settle(Form1& form)
{
    while (form.listing()) {
        QEventLoop loop;
        QObject::connect(&form, &Form1::folderListed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QApplication::processEvents();
}

void FolderChangeToFileList(benchmark::State& state)
{
    const QString folder = bigFolder();
    const QTemporaryDir elsewhere;
    QuietHost host;
    Form1 form(host);
    form.show();
    auto* dir = form.findChild<FolderList*>(QStringLiteral("Dir1"));
    auto* files = form.findChild<QListView*>(QStringLiteral("File1"));
    for (auto _ : state) {
        state.PauseTiming();
        dir->setPath(elsewhere.path());
        settle(form);
        state.ResumeTiming();

        dir->setPath(folder);
        settle(form); // the listing off the window's thread, then the view's pending layout
        benchmark::DoNotOptimize(files->model()->rowCount());
    }
    if (files->model()->rowCount() != 100099)
        state.SkipWithError("the file list is not complete");
}
BENCHMARK(FolderChangeToFileList)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
