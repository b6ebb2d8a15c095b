#!/usr/bin/env bash
# sheet-flows.sh WINE WINDOWS_PELLIDOR_CUE LINUX_PELLIDOR_CUE
# pellidor-cue.exe under WINE with sheets other programs wrote, named beyond
# ASCII: --check and --repair of a sheet in UTF-8 with and without a
# byte-order mark and in the ANSI code page, and --prepare-all of a two-disc
# library with its playlist. Windows keeps sheets in the ANSI code page (what
# its burning programs read), so the mended sheet and the prepared library
# must be the Linux build's, turned into that code page; the playlist is the
# same bytes.
set -euo pipefail
wine_run=$1 windows=$2 linux=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$windows" "$work/pellidor-cue-win.exe"

. "$(dirname "$0")/wine-names.sh"

failed=0
fail() { echo "FAIL $*"; failed=1; }
win() { (cd "$work" && "$wine_run" pellidor-cue-win.exe "$@"); }

# A disc named beyond ASCII: an ISO and a WAV track after a two-second pregap.
make_disc() { # folder, name
  mkdir -p "$1"
  head -c $((2048 * 300)) /dev/urandom >"$1/$2.iso"
  sox -q -n -r 44100 -b 16 -c 2 "$1/$2 (Track 2).wav" synth 5 sine 440 vol 0.3
  printf 'FILE "%s.iso" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n' "$2"
  printf 'FILE "%s (Track 2).wav" WAVE\r\n  TRACK 02 AUDIO\r\n' "$2"
  printf '    PREGAP 00:02:00\r\n    INDEX 01 00:00:00\r\n'
}

disc=$work/disc
make_disc "$disc" "Café Racer" >"$work/utf8.cue"
cp "$work/utf8.cue" "$disc/utf8.cue"
{ printf '\xEF\xBB\xBF'; cat "$work/utf8.cue"; } >"$disc/bom.cue"
ansi <"$work/utf8.cue" >"$disc/ansi.cue"

# The ANSI sheet is sound here: nothing to mend.
status=0
win --check "$(winpath "$disc/ansi.cue")" >"$work/out" 2>&1 || status=$?
if [ $status -ne 0 ]; then
  fail "--check of the ANSI sheet: exit $status"
  cat "$work/out"
else
  echo "ok   --check of the ANSI sheet finds nothing wrong"
fi
status=0
win --repair "$(winpath "$disc/ansi.cue")" >"$work/out" 2>"$work/err" || status=$?
if [ $status -ne 0 ] || ! grep -q 'Nothing to mend' "$work/err" || ! cmp -s "$work/out" "$disc/ansi.cue"; then
  fail "--repair of the ANSI sheet: exit $status"
  cat "$work/err"
else
  echo "ok   --repair of the ANSI sheet: nothing to mend, the same bytes"
fi

# UTF-8 sheets name the files in letters Windows programs read as others:
# the check says so, and the mended sheet is the ANSI one.
for name in utf8 bom; do
  status=0
  win --check "$(winpath "$disc/$name.cue")" >"$work/out" 2>&1 || status=$?
  if [ $status -ne 3 ] || ! grep -q 'UTF-8' "$work/out"; then
    fail "--check of the $name sheet: exit $status, expected 3 naming UTF-8"
    cat "$work/out"
  else
    echo "ok   --check of the $name sheet: $(grep -m1 'UTF-8' "$work/out" | tr -d '\r' | cut -c1-90)"
  fi
  status=0
  win --repair "$(winpath "$disc/$name.cue")" -o "$(winpath "$disc/$name-mended.cue")" \
    >/dev/null 2>"$work/err" || status=$?
  "$linux" --repair "$disc/$name.cue" 2>/dev/null | ansi >"$work/expected.cue" || true
  if [ $status -ne 0 ] || ! cmp -s "$disc/$name-mended.cue" "$work/expected.cue"; then
    fail "--repair -o of the $name sheet: exit $status"
    cat "$work/err"
    diff <(cat -A "$work/expected.cue") <(cat -A "$disc/$name-mended.cue") | head -n 10 || true
  elif ! win --check "$(winpath "$disc/$name-mended.cue")" >"$work/out" 2>&1; then
    fail "the mended $name sheet does not check clean"
    cat "$work/out"
  else
    echo "ok   --repair -o of the $name sheet writes the ANSI sheet, which checks clean"
  fi
done

# A game on two discs in sibling folders: one playlist beside them.
library=$work/library
for n in 1 2; do
  game="Café Racer (Disc $n)"
  mkdir -p "$library/$game"
  make_disc "$library/$game" "$game" | ansi >"$library/$game/$game.cue"
done
status=0
win --prepare-all "$(winpath "$work/dest-win")" "$(winpath "$library")" --jobs 1 \
  >"$work/out" 2>&1 || status=$?
"$linux" --prepare-all "$work/dest-linux" "$library" --jobs 1 >/dev/null 2>&1 || true
listing() { (cd "$1" && find . -type f ! -name 'pellidor-library.*' | LC_ALL=C sort); }
if [ $status -ne 0 ]; then
  fail "--prepare-all: exit $status"
  cat "$work/out"
elif [ "$(listing "$work/dest-win")" != "$(listing "$work/dest-linux")" ]; then
  fail "--prepare-all: the prepared files differ from Linux's"
  diff <(listing "$work/dest-linux") <(listing "$work/dest-win") || true
else
  bad=0
  while IFS= read -r file; do
    case $file in
      *.cue)
        ansi <"$work/dest-linux/$file" >"$work/expected.cue"
        cmp -s "$work/expected.cue" "$work/dest-win/$file" || { bad=1; echo "  differs: $file"; } ;;
      # Playlists are UTF-8 with forward slashes on every system, as the
      # players that read them expect.
      *) cmp -s "$work/dest-linux/$file" "$work/dest-win/$file" || { bad=1; echo "  differs: $file"; } ;;
    esac
  done < <(listing "$work/dest-linux")
  if [ $bad = 1 ]; then
    fail "--prepare-all: prepared files differ from Linux's"
  elif ! ls "$work/dest-win"/*.m3u >/dev/null 2>&1; then
    fail "--prepare-all: no playlist"
  else
    echo "ok   --prepare-all: $(listing "$work/dest-win" | wc -l) files as Linux makes them, playlist $(cd "$work/dest-win" && ls ./*.m3u)"
  fi
fi
exit $failed
