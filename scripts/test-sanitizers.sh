#!/usr/bin/env bash
# Builds the readers of outside input (audio, images, sheets) and their tests,
# fuzz loops included, with AddressSanitizer and UBSan into build-asan/, and
# runs them. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$flags" -DPELLIDOR_WARNINGS_AS_ERRORS=OFF \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
tests=(test_core test_host)
cmake --build build-asan -j2 --target iso2raw iso2raw_tests "${tests[@]##*/}"
# Qt and the audio libraries keep some memory until exit by design: leaks are
# not what this run looks for.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen
status=0
for t in "${tests[@]}"; do
  echo "== $t under AddressSanitizer and UBSan"
  "build-asan/bin/$t" --gtest_brief=1 || status=1
done
# The converter's tests find their program through CTest.
ctest --test-dir build-asan/iso2raw --output-on-failure -j2 || status=1
exit $status
