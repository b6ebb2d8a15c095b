#pragma once

#include "host/SystemHost.h"

#include <QString>

// A folder of 100,000 empty files (file000000.dat ...) plus what the caller
// adds, made once per run in the temporary directory.
QString bigFolder();

// One bare std::filesystem pass over bigFolder(): the yardstick every listing
// is measured against, registered by each benchmark program beside its own.
namespace benchmark {
class State;
}
void BareIteration(benchmark::State& state);

// The real file services; nobody is there to answer a dialog.
class QuietHost : public SystemHost
{
public:
    int ShowNotice(const QString&, int, const QString&) override { return 1; }
    FileDialogResult showFileDialog(const FileDialogRequest&) override { return {}; }
};
