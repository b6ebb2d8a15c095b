#!/usr/bin/env bash
# window-shows.sh WINE WINDOWS_PELLIDOR
# pellidor.exe starts under Wine on a virtual X display and shows its main
# window, titled "Pellidor", within a minute; given a cue sheet named beyond
# ASCII, it opens the sheet, whose name the title then carries.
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
work=$(mktemp -d)
pid=
stop() {
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  pid=
  wineserver -k || true
}
trap 'stop; rm -rf "$work"' EXIT

shows() { # title (a fixed string within it), arguments...
  local title=$1
  shift
  stop
  "$wine_run" "$program" "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 120); do
    if xwininfo -root -tree 2>/dev/null | grep -qF "$title\""; then
      echo "ok   the window titled ${title#\"}... is shown"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "FAIL pellidor.exe ended before showing \"$title\""
      return 1
    fi
    sleep 0.5
  done
  echo "FAIL no window titled \"$title\" within a minute"
  xwininfo -root -tree | grep -i pellidor || true
  return 1
}

status=0
shows '"Pellidor' || status=1

# A sheet with its files, named as a download would name it.
head -c $((2048 * 300)) /dev/urandom >"$work/Café Racer.iso"
printf 'FILE "Café Racer.iso" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n' |
  iconv -f UTF-8 -t CP1252 >"$work/Café Racer.cue"
shows 'Racer.cue - Pellidor' "Z:${work//\//\\}\\Café Racer.cue" || status=1
exit $status
