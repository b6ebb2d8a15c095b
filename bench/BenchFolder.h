#pragma once

#include "host/SystemHost.h"

#include <QString>

// A folder of `count` empty files (file0000000.dat ...) plus 98 audio files
// and one image, made once per run and size in the temporary directory.
QString bigFolder(int count = 100000);

// Entries of `folder` counted by a bare opendir/readdir loop: the floor every
// listing is measured against.
std::size_t bareReaddir(const QString& folder);

// bareReaddir() over bigFolder() as a benchmark, for programs that set their
// listings beside it.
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
