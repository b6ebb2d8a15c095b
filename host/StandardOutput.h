#pragma once

// Makes standard output pass bytes through unchanged, so text that already
// carries its own line ends (a cue sheet's CR LF) is written as it is. Does
// nothing where standard output never translates line ends.
void useBinaryStandardOutput();
