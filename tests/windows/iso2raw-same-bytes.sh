#!/usr/bin/env bash
# iso2raw-same-bytes.sh WINE WINDOWS_ISO2RAW LINUX_ISO2RAW
# The Windows converter, run under WINE (scripts/wine-run.sh), writes the same
# bytes as the Linux one for the same image, in every mode.
set -euo pipefail
wine_run=$1 windows=$2 linux=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$windows" iso2raw-win.exe

# 1,200 random sectors: every byte of every sector goes through the encoder.
head -c $((2048 * 1200)) /dev/urandom >in.iso

failed=0
for switches in "" "/MODE2" "/POSTGAP" "/SCRAMBLE" "/MODE2 /POSTGAP /SCRAMBLE"; do
  name=${switches:-MODE1}
  # shellcheck disable=SC2086 # the switches are separate words
  "$linux" in.iso linux.raw $switches >linux.log 2>&1 || {
    echo "FAIL [$name]: the Linux converter failed:"; cat linux.log; failed=1; continue; }
  # shellcheck disable=SC2086
  "$wine_run" iso2raw-win.exe in.iso win.raw $switches >win.log 2>&1 || {
    echo "FAIL [$name]: iso2raw.exe failed:"; cat win.log; failed=1; continue; }
  if cmp -s linux.raw win.raw; then
    echo "ok   [$name] $(stat -c %s win.raw) bytes alike"
  else
    echo "FAIL [$name]: the outputs differ: $(cmp linux.raw win.raw 2>&1 | head -n1)"
    failed=1
  fi
  rm -f linux.raw win.raw
done
exit $failed
