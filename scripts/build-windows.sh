#!/usr/bin/env bash
# Cross-builds Pellidor for 64-bit Windows with mingw-w64 on Debian, into
# build-windows/bin (pellidor.exe, pellidor-cue.exe, iso2raw.exe, data1.bnk,
# all linked statically so the folder runs as it is) and build-windows/pellidor-windows.zip.
#
#   scripts/build-windows.sh                 build
#   scripts/build-windows.sh --test          build, then run the Windows tests under Wine
#   scripts/build-windows.sh --third-party   only build (or find) the cached Qt and libsndfile
#   scripts/build-windows.sh --cached-only   exit 3 at once unless Qt is already cached
#
# Qt (qtbase only) and libsndfile with its MP3 decoders are built once from
# Debian's own sources into ${PELLIDOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/pellidor-windows},
# in folders keyed by their versions and flags, and reused from there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

run_tests=0
third_party_only=0
cached_only=0
for arg in "$@"; do
  case $arg in
    --test) run_tests=1 ;;
    --third-party) third_party_only=1 ;;
    --cached-only) cached_only=1 ;;
    *) echo "usage: $0 [--test] [--third-party] [--cached-only]" >&2; exit 2 ;;
  esac
done

cache=${PELLIDOR_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pellidor-windows}
jobs=${PELLIDOR_JOBS:-2}
triplet=x86_64-w64-mingw32
# The machine is shared: long builds give way to everything else.
nice=(nice -n 19)

log() { printf '== %s\n' "$*" >&2; }
short_hash() { sha256sum | cut -c1-12; }

# --- Packages -----------------------------------------------------------------
./scripts/install-deps.sh
./scripts/install-deps-windows.sh

# Where no deb-src entry matches the deb ones, add one with the same URIs and
# suites, so apt-get source can fetch qtbase and libsndfile.
ensure_deb_src() {
  if apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package:'; then
    return
  fi
  local out=/etc/apt/sources.list.d/pellidor-deb-src.sources
  log "adding deb-src entries ($out)"
  local tmp
  tmp=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    # A stanza is a paragraph; keep those of type deb on Debian's own mirrors.
    awk -v RS= -v ORS='\n\n' '
      /(^|\n)Types:[^\n]*deb/ && /(^|\n)URIs:[^\n]*debian\.org/ && !/deb-src/ {
        sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print
      }' "$f" >>"$tmp"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb \(.*debian\.org.*\)$/deb-src \1/p' /etc/apt/sources.list |
      while read -r line; do
        grep -qxF "$line" /etc/apt/sources.list || echo "$line"
      done >"$tmp.list"
    if [ -s "$tmp.list" ]; then
      cp "$tmp.list" /etc/apt/sources.list.d/pellidor-deb-src.list
    fi
    rm -f "$tmp.list"
  fi
  [ -s "$tmp" ] && cp "$tmp" "$out"
  rm -f "$tmp"
  apt-get update -qq
}
ensure_deb_src

# The newest source version apt would fetch.
src_version() {
  apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -n1
}

# Unpacks a Debian source package, Debian's patches applied, into $2 (a fresh
# folder) and prints the tree's path. Some mirrors do not serve the upstream
# signature (.asc) a .dsc lists; the archive's checksums still hold.
fetch_source() {
  local pkg=$1 dest=$2 version
  version=$(src_version "$pkg")
  rm -rf "$dest"
  mkdir -p "$dest"
  (
    cd "$dest"
    apt-get source -q --download-only "$pkg=$version" >download.log 2>&1 || true
    dsc=$(ls ./*.dsc)
    sed -i '/\.asc$/d' "$dsc"
    dpkg-source -q --no-check -x "$dsc" tree >unpack.log 2>&1 || {
      cat download.log unpack.log
      exit 1
    }
  ) >&2
  echo "$dest/tree"
}

cc_version=$($triplet-g++-posix -dumpfullversion)
toolchain=$root/cmake/MinGW-w64.cmake
toolchain_hash=$(short_hash <"$toolchain")

# Qt's key comes first: --cached-only stops here when Qt is not built yet.
# Only Core, Gui and Widgets are used; the rest of qtbase is left out.
# direct2d stays on: without it 6.4.2 fails to link QWindowsDirectWriteFontDatabase.
# Debian's source lacks wintab, hence no tablet events.
qt_flags=(
  -xplatform win32-g++ -qt-host-path /usr -release -static -static-runtime
  -nomake tests -nomake examples
  -no-opengl -no-dbus -no-icu -no-feature-tabletevent
  -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-testlib
  -no-feature-xml
  -qt-zlib -qt-libpng -qt-pcre -qt-freetype -qt-harfbuzz -qt-doubleconversion
)
qt_version=$(src_version qt6-base)
# Debian keeps the host Qt's CMake packages under its multiarch folder.
host_cmake_dir=/usr/lib/$(gcc -print-multiarch)/cmake
qt_key=qtbase-$qt_version-$(printf '%s\n' "$cc_version" "$toolchain_hash" "${qt_flags[@]}" | short_hash)
qt_prefix=$cache/$qt_key

if [ $cached_only = 1 ] && [ ! -f "$qt_prefix/.done" ]; then
  log "Qt for Windows is not cached ($qt_prefix)"
  exit 3
fi

# --- libsndfile with its MP3 decoder and encoder ------------------------------
# As on Linux: libsndfile reads WAV and, through mpg123 and lame, MP3.
sndfile_flags=(
  -DBUILD_SHARED_LIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF
  -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=ON -DINSTALL_PKGCONFIG_MODULE=ON
  -DCMAKE_BUILD_TYPE=Release
)
sndfile_versions="libsndfile $(src_version libsndfile) mpg123 $(src_version mpg123) lame $(src_version lame)"
sndfile_key=sndfile-$(src_version libsndfile)-$(printf '%s\n' "$sndfile_versions" "$cc_version" \
  "$toolchain_hash" "${sndfile_flags[@]}" | short_hash)
sndfile_prefix=$cache/$sndfile_key

# Builds a third-party library once: runs the function $3 (given the prefix
# and a scratch folder) into $cache/$1, its output in $cache/$1.log, and marks
# the prefix done, so later runs reuse it.
build_cached() { # key, what, function
  local key=$1 what=$2 build=$3
  local prefix=$cache/$key work=$cache/work-$1
  [ -f "$prefix/.done" ] && return
  log "building $what for Windows into $prefix"
  rm -rf "$prefix" "$work"
  mkdir -p "$prefix" "$work"
  "$build" "$prefix" "$work" >"$cache/$key.log" 2>&1 || {
    log "$what build failed; see $cache/$key.log"
    tail -n 40 "$cache/$key.log" >&2
    exit 1
  }
  touch "$prefix/.done"
  rm -rf "$work"
}

# CMAKE_TARGET, when set, names the one target to build (all by default).
cmake_library() { # source, prefix, work, extra flags...
  local src=$1 prefix=$2 work=$3 target=()
  shift 3
  [ -n "${CMAKE_TARGET:-}" ] && target=(--target "$CMAKE_TARGET")
  "${nice[@]}" cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
    "${nice[@]}" cmake --build "$work/build" --parallel "$jobs" "${target[@]}" &&
    cmake --install "$work/build"
}

build_autotools() { # source folder, prefix, extra configure flags...
  local src=$1 prefix=$2
  shift 2
  (cd "$src" &&
    "${nice[@]}" ./configure -q --host=$triplet --prefix="$prefix" \
      --disable-shared --enable-static "$@" &&
    "${nice[@]}" make -j"$jobs" &&
    make install)
}

# Each step ends the build on failure (set -e does not hold inside `||`).
build_sndfile() { # prefix, work
  local prefix=$1 work=$2 src
  src=$(fetch_source lame "$work/lame") || return
  # Debian's patches touch the autotools inputs; what they add (a .pc file,
  # a flag x86-64 has anyway) is not needed here, so keep the shipped outputs.
  find "$src" -name Makefile.in -o -name configure -o -name aclocal.m4 -o -name config.h.in |
    xargs touch
  build_autotools "$src" "$prefix" --disable-frontend --disable-decoder || return
  src=$(fetch_source mpg123 "$work/mpg123") || return
  build_autotools "$src" "$prefix" --with-audio=dummy --with-default-audio=dummy \
    --disable-modules || return
  src=$(fetch_source libsndfile "$work/libsndfile") || return
  PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig cmake_library "$src" "$prefix" "$work" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" "${sndfile_flags[@]}" || return
  grep -q 'HAVE_MPEG 1\|ENABLE_MPEG.*ON' "$work/build/CMakeCache.txt" "$work/build/src/config.h" ||
    { echo "libsndfile was configured without MP3"; return 1; }
}
build_cached "$sndfile_key" "libsndfile, mpg123 and lame" build_sndfile
log "libsndfile: $sndfile_prefix"

# --- libsoxr, which resamples audio that is not at 44.1 kHz ---------------------
soxr_flags=(
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF
  -DWITH_LSR_BINDINGS=OFF -DCMAKE_BUILD_TYPE=Release
)
soxr_key=soxr-$(src_version libsoxr)-$(printf '%s\n' "$cc_version" "$toolchain_hash" \
  "${soxr_flags[@]}" | short_hash)
soxr_prefix=$cache/$soxr_key
build_soxr() { # prefix, work
  local src
  src=$(fetch_source libsoxr "$2/libsoxr") && cmake_library "$src" "$1" "$2" "${soxr_flags[@]}"
}
build_cached "$soxr_key" libsoxr build_soxr

# --- libcue, the tests' independent reader of cue sheets -----------------------
libcue_key=libcue-$(src_version libcue)-$(printf '%s\n' "$cc_version" "$toolchain_hash" | short_hash)
libcue_prefix=$cache/$libcue_key
build_libcue() { # prefix, work
  local src
  src=$(fetch_source libcue "$2/libcue") &&
    CMAKE_TARGET=cue cmake_library "$src" "$1" "$2" -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_SHARED_LIBS=OFF
}
build_cached "$libcue_key" libcue build_libcue

# --- Qt -----------------------------------------------------------------------
build_qt() { # prefix, work
  local prefix=$1 work=$2 src
  src=$(fetch_source qt6-base "$work/src") || return
  mkdir -p "$work/build"
  # Qt's own toolchain file loads this one by path: keep it with the prefix.
  cp "$toolchain" "$prefix/MinGW-w64.cmake"
  # An empty pkg-config path keeps the build host's libraries out of the cross build.
  mkdir -p "$work/no-pkgconfig"
  (cd "$work/build" && export PKG_CONFIG_LIBDIR=$work/no-pkgconfig &&
    "${nice[@]}" "$src/configure" -prefix "$prefix" "${qt_flags[@]}" \
      -- -DCMAKE_TOOLCHAIN_FILE="$prefix/MinGW-w64.cmake" \
      -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" &&
    "${nice[@]}" cmake --build . --parallel "$jobs" &&
    cmake --install .)
}
build_cached "$qt_key" "Qt $qt_version (long; runs at nice 19)" build_qt
log "Qt: $qt_prefix"
[ $third_party_only = 1 ] && exit 0

# --- Pellidor ------------------------------------------------------------------
out=$root/build-windows
linux=$out/linux
windows=$out/windows
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# The tools the build runs (chime, pictures) must run here: a Linux build of
# the same sources makes them, and the Linux programs the tests compare with.
log "building the Linux tools in $linux"
cmake -S . -B "$linux" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPELLIDOR_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
"${nice[@]}" cmake --build "$linux" -j"$jobs" --target pellidor_make_chime pellidor_render_art \
  iso2raw pellidor-cue pellidor_print_batch

log "building Pellidor for Windows in $windows"
export PKG_CONFIG_LIBDIR=$sndfile_prefix/lib/pkgconfig:$soxr_prefix/lib/pkgconfig:$libcue_prefix/lib/pkgconfig
cmake -S . -B "$windows" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake_dir" \
  -DCMAKE_FIND_ROOT_PATH="$qt_prefix;$sndfile_prefix;$soxr_prefix;$libcue_prefix" \
  -DCMAKE_EXE_LINKER_FLAGS=-static -DPELLIDOR_STATIC_SNDFILE=ON \
  -DPELLIDOR_HOST_TOOLS="$linux/hosttools" -DPELLIDOR_LINUX_BIN="$linux/bin" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
  -DPELLIDOR_BUILD_BENCHMARKS=OFF >/dev/null
"${nice[@]}" cmake --build "$windows" -j"$jobs"

# The folder a user gets: the three programs and the chime, nothing else.
rm -rf "$out/bin"
cmake --install "$windows" --prefix "$out" --strip >/dev/null
rm -f "$out/pellidor-windows.zip"
(cd "$out" && zip -qr pellidor-windows.zip bin)
log "done: $out/bin ($(ls "$out/bin" | tr '\n' ' ')) and $out/pellidor-windows.zip"

if [ $run_tests = 1 ]; then
  log "testing under Wine"
  prefix=$("$root/scripts/wine-run.sh" --prefix)
  status=0
  # Wine now and then fails to start a program at all (no output, a tenth of
  # a second); such a test gets one more start. A test that fails twice fails.
  ctest --test-dir "$windows" --output-on-failure -j"$jobs" --repeat until-pass:2 || status=$?
  WINEPREFIX=$prefix wineserver -k || true
  exit $status
fi
