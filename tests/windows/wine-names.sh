# Sourced by the tests that compare pellidor-cue.exe with the Linux build,
# after wine_run is set: Windows paths of Linux ones, and Wine's ANSI code page.

# The Windows path of a Linux one, through Wine's Z: drive.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

acp=$("$wine_run" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP |
  tr -d '\r' | awk '$1 == "ACP" { print $3 }')
[ -n "$acp" ] || { echo "FAIL cannot read Wine's ANSI code page"; exit 1; }

# Standard input, UTF-8, turned into the ANSI code page.
ansi() { iconv -f UTF-8 -t "CP$acp"; }
