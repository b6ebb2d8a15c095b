#!/usr/bin/env bash
# cue-same-bytes.sh WINE WINDOWS_PELLIDOR_CUE LINUX_PELLIDOR_CUE
# pellidor-cue.exe under WINE writes the same sheet and the same disc report
# (--check: lengths and formats, so MP3 decoding too) as the Linux build, for
# folders and files named with characters shells and cmd treat specially, and
# for a folder that is a drive's root. Each writes names in its system's own
# encoding (Windows: the ANSI code page, which its burning programs read), so
# the Linux output is compared once turned into that code page.
set -euo pipefail
wine_run=$1 windows=$2 linux=$3
work=$(mktemp -d)
prefix=$("$wine_run" --prefix)
drive=$prefix/dosdevices/p:
trap 'rm -rf "$work"; rm -f "$drive"' EXIT
cp "$windows" "$work/pellidor-cue-win.exe"

. "$(dirname "$0")/wine-names.sh"
in_ansi() { ansi <"$1" >"$1.ansi" && mv "$1.ansi" "$1"; }

# A disc: a data image, two WAV tracks (one 48 kHz, which the check reports)
# and an MP3 track, each name holding $2.
make_disc() {
  local folder=$1 mark=$2
  mkdir -p "$folder"
  head -c $((2048 * 400)) /dev/urandom >"$folder/game $mark.iso"
  sox -q -n -r 44100 -b 16 -c 2 "$folder/02 intro $mark.wav" synth 4.5 sine 440 vol 0.3
  sox -q -n -r 48000 -b 16 -c 2 "$folder/03 $mark theme.wav" synth 6 sine 660 vol 0.3
  sox -q -n -r 44100 -b 16 -c 2 "$work/mp3.wav" synth 7.25 sine 550 vol 0.3
  lame --quiet -b 160 "$work/mp3.wav" "$folder/04 $mark ending.mp3"
}

folders=(
  "plain"
  "My Game (Disc 1)"
  "100% & more ^ 'quoted'"
  "a^b & (c) %PATH% !x!"
  "café é ünï"
)
failed=0
compare() { # label, linux args..., --, windows args...
  local label=$1
  shift
  local linux_args=() windows_args=()
  while [ "$1" != -- ]; do linux_args+=("$1"); shift; done
  shift
  windows_args=("$@")
  local status_l=0 status_w=0
  (cd "$work" && "$linux" "${linux_args[@]}") >"$work/linux.out" 2>"$work/linux.err" || status_l=$?
  (cd "$work" && "$wine_run" pellidor-cue-win.exe "${windows_args[@]}") \
    >"$work/win.out" 2>"$work/win.err" || status_w=$?
  # A report's first line names the folder as each system spells it.
  if [ "${linux_args[0]}" = --check ]; then
    sed -i '1{/^Disc check of /d}' "$work/linux.out" "$work/win.out"
  fi
  in_ansi "$work/linux.out"
  if [ $status_l -ne $status_w ]; then
    echo "FAIL $label: exit $status_w on Windows, $status_l on Linux"; failed=1
    cat "$work/win.err"
  elif ! cmp -s "$work/linux.out" "$work/win.out"; then
    echo "FAIL $label: the outputs differ"; failed=1
    diff <(cat -A "$work/linux.out") <(cat -A "$work/win.out") | head -n 20 || true
  else
    echo "ok   $label ($(wc -c <"$work/win.out") bytes)"
  fi
}

for name in "${folders[@]}"; do
  folder=$work/$name
  make_disc "$folder" "$name"
  compare "[$name] sheet" "$folder" -- "$(winpath "$folder")"
  compare "[$name] check" --check "$folder" -- --check "$(winpath "$folder")"
  # The sheet saved with -o, beside the tracks.
  compare "[$name] -o" -o "$folder/linux.cue" "$folder" -- \
    -o "$(winpath "$folder")\\windows.cue" "$(winpath "$folder")"
  in_ansi "$folder/linux.cue"
  if ! cmp -s "$folder/linux.cue" "$folder/windows.cue"; then
    echo "FAIL [$name] -o: the saved sheets differ"; failed=1
  fi
  rm -f "$folder/linux.cue" "$folder/windows.cue"
done

# A drive's root: P: is the first folder.
ln -sfn "$work/${folders[1]}" "$drive"
compare "[P:\\ drive root] sheet" "$work/${folders[1]}" -- 'P:\'
compare "[P:\\ drive root] check" --check "$work/${folders[1]}" -- --check 'P:\'
exit $failed
