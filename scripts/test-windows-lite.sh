#!/usr/bin/env bash
# The Windows checks that need no Qt for Windows (a minute or two on a fresh
# machine): iso2raw.exe cross-built with mingw-w64 writes, under Wine, the same
# bytes as the Linux build in every mode; and fileren.bat, as the converter
# dialog writes it for Windows (buildBatchFile, printed by a Linux build),
# converts and renames in Wine's cmd.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
./scripts/install-deps.sh
./scripts/install-deps-windows.sh

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The Linux side: the converter and the batch printer.
host=$root/build-windows/linux
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLIDOR_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
nice -n 19 cmake --build "$host" -j2 --target iso2raw pellidor_print_batch

# The converter alone for Windows, linked statically so Wine needs no DLLs.
cross=$root/build-windows/lite
cmake -S iso2raw -B "$cross" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MinGW-w64.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXE_LINKER_FLAGS=-static "${launcher[@]}" >/dev/null
nice -n 19 cmake --build "$cross" -j2

wine_run=$root/scripts/wine-run.sh
"$wine_run" --prefix >/dev/null
status=0
echo "== iso2raw.exe against the Linux build"
tests/windows/iso2raw-same-bytes.sh "$wine_run" "$cross/bin/iso2raw.exe" "$host/bin/iso2raw.exe" ||
  status=1
echo "== fileren.bat in Wine's cmd"
tests/windows/batch-under-cmd.sh "$wine_run" "$cross/bin/iso2raw.exe" "$host/bin/iso2raw.exe" \
  "$host/tests/pellidor_print_batch" || status=1
# The Wine session would linger a minute.
WINEPREFIX=$("$wine_run" --prefix) wineserver -k || true
exit $status
