#pragma once

// The code page a new console of this host reads batch files in (Windows: the
// OEM code page, e.g. 437 or 850); 0 where batch files are not read that way.
int consoleCodePage();
