#!/usr/bin/env bash
# on-display.sh WINE PROGRAM [ARGS...]
# Runs a Windows program under Wine on a virtual X display, in a Wine session
# of its own: Wine's desktop keeps the display of the session's first program.
set -euo pipefail
if [ -z "${PELLIDOR_IN_XVFB:-}" ]; then
  PELLIDOR_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
wine_run=$1
shift
WINEPREFIX=$("$wine_run" --prefix)
export WINEPREFIX
wineserver -k || true
status=0
"$wine_run" "$@" || status=$?
wineserver -k || true
exit $status
