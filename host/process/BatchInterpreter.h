#pragma once

// Whether this host reads batch files with cmd (Windows) rather than a POSIX
// shell; each system's Launch file answers.
bool batchFilesRunInCmd();
