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
exec wine "$@"
