#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's own Wine prefix, quietly:
# the emulator of the Windows build's tests (CMAKE_CROSSCOMPILING_EMULATOR).
#   WINEPREFIX defaults to build-windows/wine beside this script's project;
#   "wine-run.sh --prefix" prints the prefix in use (and makes it).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$here/build-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# The first start makes the prefix (half a minute); do it once, not in each test.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi
if [ "${1:-}" = --prefix ]; then
  echo "$WINEPREFIX"
  exit 0
fi
# Wine's own services start with a session's first program and keep its
# output open while they run, so a test runner would wait on that program
# until the session ends. Start each session here, on /dev/null, and keep it
# a minute past its last program; the lock makes parallel callers wait for it.
exec 9>"$WINEPREFIX/.session-lock"
flock 9
if wineserver -p60 </dev/null >/dev/null 2>&1; then
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
flock -u 9
exec 9>&-
# GoogleTest's list of tests comes back with CR LF line ends, which CTest's
# discovery would keep in every test's name.
for arg in "$@"; do
  if [ "$arg" = --gtest_list_tests ]; then
    wine "$@" | tr -d '\r'
    exit "${PIPESTATUS[0]}"
  fi
done
exec wine "$@"
