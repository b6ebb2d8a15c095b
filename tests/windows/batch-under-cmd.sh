#!/usr/bin/env bash
# batch-under-cmd.sh WINE WINDOWS_ISO2RAW LINUX_ISO2RAW PRINT_BATCH...
# fileren.bat, as the converter writes it for Windows (printed by PRINT_BATCH,
# the rest of the arguments: a Linux program, given the code page of Wine's
# console, or a Windows one behind WINE), runs in Wine's cmd as the program
# runs it ("cmd /c fileren.bat" in the program's folder): it converts the image
# under its temporary name and gives the result the chosen name, for folders
# and names holding characters cmd treats specially; it replaces an existing
# output only when told to; and a failed conversion ends it with an error and
# no output. A result must equal the Linux converter's.
set -euo pipefail
wine_run=$1 windows=$2 linux=$3
shift 3
print_batch=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Windows form of a path under Wine's Z: drive, which maps /.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

head -c $((2048 * 300)) /dev/urandom >"$work/in.iso"

code_page=()
if [[ "${print_batch[-1]}" != *.exe ]]; then
  # A Linux printer: give it Wine's OEM code page, which the program takes
  # (GetOEMCP) and cmd reads batches in; Wine's chcp shows 0 without a console.
  page=$("$wine_run" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v OEMCP |
    sed -n 's/.*OEMCP.*REG_SZ[[:space:]]*\([0-9]*\).*/\1/p')
  code_page=(--code-page "$page")
fi

# program folder | image folder | output name | switches | expected
#   converts: the output appears; replaces: an older output is replaced (the
#   user said so); fails: a broken image, so no output and an error status.
cases=(
  "Pellidor|discs|game.raw||converts"
  "Program Files (x86)|my discs|my game.raw|MODE2|converts"
  "100% & more|50%OFF%|%PATH% 100%.raw|POSTGAP|converts"
  "a^b (c)|x^y & z|a^^b & c.raw|SCRAMBLE|converts"
  "it's!|bang! it's|what! a (game) 'x'.raw|MODE2 POSTGAP SCRAMBLE|converts"
  "café|jeux é|été.raw|MODE2|converts"
  "Pellidor|discs (old)|old & new.raw|POSTGAP|replaces"
  "Pellidor|broken!|never.raw||fails"
)

failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r program_dir disc_dir output_name switches expected <<<"$entry"
  program="$work/$program_dir"
  discs="$work/$disc_dir"
  rm -rf "$program" "$discs"
  mkdir -p "$program" "$discs"
  cp "$windows" "$program/iso2raw.exe"
  cp "$work/in.iso" "$discs/z9b8d0r3.iso"
  batch_switches=$switches
  case $expected in
    replaces) echo "older" >"$discs/$output_name"; batch_switches="$switches REPLACE" ;;
    fails) head -c 1000 "$work/in.iso" >"$discs/z9b8d0r3.iso" ;;
  esac
  # shellcheck disable=SC2086 # the switches are separate words
  "$linux" "$work/in.iso" "$work/expected.raw" $(for s in $switches; do printf '/%s ' "$s"; done) \
    >/dev/null

  # shellcheck disable=SC2086
  "${print_batch[@]}" "${code_page[@]}" "$(winpath "$program")" "$(winpath "$discs")\\z9b8d0r3.iso" \
    "$(winpath "$discs")\\PLDTMPFN.RAW" "$(winpath "$discs")\\$output_name" "$output_name" \
    $batch_switches >"$program/fileren.bat"

  label="[$program_dir | $disc_dir | $output_name | ${switches:-MODE1} | $expected]"
  status=0 problem=
  (cd "$program" && "$wine_run" cmd /c fileren.bat) >"$work/cmd.log" 2>&1 || status=$?
  if [ "$expected" = fails ]; then
    if [ $status -eq 0 ]; then
      problem="cmd ended with 0 after a failed conversion"
    elif [ -e "$discs/$output_name" ]; then
      problem="$output_name was made from a failed conversion"
    else
      echo "ok   $label (cmd ended with $status)"
      continue
    fi
  elif [ $status -ne 0 ]; then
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
  echo "FAIL $label: $problem"
  failed=1
  echo "--- fileren.bat:"; cat -A "$program/fileren.bat"; echo "--- cmd said:"; cat "$work/cmd.log"
done
exit $failed
