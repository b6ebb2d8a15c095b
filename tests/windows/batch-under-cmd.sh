#!/usr/bin/env bash
# batch-under-cmd.sh WINE WINDOWS_ISO2RAW LINUX_ISO2RAW PRINT_BATCH...
# fileren.bat, as the converter dialog writes it for Windows (printed by
# PRINT_BATCH, the rest of the arguments: a Linux program, or a Windows one
# behind WINE), runs in Wine's cmd as the dialog runs it ("cmd /c fileren.bat"
# in the program's folder): it converts the image under its temporary name and
# gives the result the chosen name, for folders and names holding characters
# cmd treats specially. The result must equal the Linux converter's.
set -euo pipefail
wine_run=$1 windows=$2 linux=$3
shift 3
print_batch=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Windows form of a path under Wine's Z: drive, which maps /.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

head -c $((2048 * 300)) /dev/urandom >"$work/in.iso"

# program folder | image folder | output name | switches [| known]
# "known": a failure is reported but not counted (non-ASCII names need the
# batch text in cmd's own code page, which buildBatchFile does not write yet).
cases=(
  "Pellidor|discs|game.raw|"
  "Program Files (x86)|my discs|my game.raw|MODE2"
  "100% & more|50%OFF%|%PATH% 100%.raw|POSTGAP"
  "a^b (c)|x^y & z|a^^b & c.raw|SCRAMBLE"
  "it's!|bang! it's|what! a (game) 'x'.raw|MODE2 POSTGAP SCRAMBLE"
  "café|jeux é|été.raw|MODE2|known"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r program_dir disc_dir output_name switches known <<<"$entry"
  program="$work/$program_dir"
  discs="$work/$disc_dir"
  rm -rf "$program" "$discs"
  mkdir -p "$program" "$discs"
  cp "$windows" "$program/iso2raw.exe"
  cp "$work/in.iso" "$discs/z9b8d0r3.iso"
  # shellcheck disable=SC2086 # the switches are separate words
  "$linux" "$work/in.iso" "$work/expected.raw" $(for s in $switches; do printf '/%s ' "$s"; done) \
    >/dev/null

  # shellcheck disable=SC2086
  "${print_batch[@]}" "$(winpath "$program")" "$(winpath "$discs")\\z9b8d0r3.iso" \
    "$(winpath "$discs")\\PLDTMPFN.RAW" "$(winpath "$discs")\\$output_name" "$output_name" \
    $switches >"$program/fileren.bat"

  label="[$program_dir | $disc_dir | $output_name | ${switches:-MODE1}]"
  status=0 problem=
  (cd "$program" && "$wine_run" cmd /c fileren.bat) >"$work/cmd.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    problem="cmd ended with $status"
  elif [ ! -f "$discs/$output_name" ]; then
    problem="no $output_name; the folder holds: $(ls "$discs" | tr '\n' ' ')"
  elif ! cmp -s "$discs/$output_name" "$work/expected.raw"; then
    problem="$output_name differs from the Linux converter's output"
  elif [ -e "$discs/PLDTMPFN.RAW" ]; then
    problem="the temporary output is left over"
  else
    echo "ok   $label"
    continue
  fi
  if [ -n "$known" ]; then
    echo "KNOWN FAILURE $label: $problem"
  else
    echo "FAIL $label: $problem"
    failed=1
  fi
  echo "--- fileren.bat:"; cat -A "$program/fileren.bat"; echo "--- cmd said:"; cat "$work/cmd.log"
done
exit $failed
