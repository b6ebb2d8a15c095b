#pragma once

#include "host/Result.h"

#include <QString>
#include <functional>

// How a file's bytes reached their copy.
enum class FileCopyMethod
{
    Clone,      // the file system shares the blocks until either file changes (reflink)
    KernelCopy, // the kernel copied them, without passing through the program
    Streamed,   // read and written by the program
};

// What a copy that did not fail gave.
struct FileCopy
{
    bool cancelled = false; // the progress said stop; nothing of the copy is left
    FileCopyMethod method = FileCopyMethod::Streamed;
};

// Told how many bytes are copied so far; returning false cancels the copy.
using FileCopyProgress = std::function<bool(qint64 done, qint64 total)>;

// Copies the bytes of `from` into a new file `to`, which must not exist yet.
// Never links the two: a clone is copy-on-write, so a later change to either
// file leaves the other as it was. Tries the cheapest way first (clone, then a
// copy inside the kernel, then reading and writing). A failed or cancelled
// copy removes what it wrote of `to`.
Result<FileCopy> copyFileContents(const QString& from, const QString& to,
                                  const FileCopyProgress& progress = {});
