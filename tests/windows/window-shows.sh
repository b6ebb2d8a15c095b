#!/usr/bin/env bash
# window-shows.sh WINE WINDOWS_PELLIDOR
# pellidor.exe starts under Wine on a virtual X display and shows its main
# window, titled "Pellidor", within a minute.
set -euo pipefail
wine_run=$1 program=$2
if [ -z "${PELLIDOR_IN_XVFB:-}" ]; then
  PELLIDOR_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi
# Wine's desktop keeps the display of the session's first program: end any
# session (the test runs alone) so a new one starts on this display, and leave
# none behind.
WINEPREFIX=$("$wine_run" --prefix)
export WINEPREFIX
wineserver -k || true
"$wine_run" "$program" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; wineserver -k || true' EXIT
for _ in $(seq 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Pellidor"'; then
    echo "ok   the window \"Pellidor\" is shown"
    xwininfo -root -tree | grep '"Pellidor"'
    exit 0
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "FAIL pellidor.exe ended before showing its window"
    exit 1
  fi
  sleep 0.5
done
echo "FAIL no window titled \"Pellidor\" within a minute"
exit 1
