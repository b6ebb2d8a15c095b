#!/usr/bin/env bash
# Installs what the Windows cross build and its tests under Wine need on Debian;
# a no-op when all is present. (Qt and libsndfile for Windows are built from
# Debian's sources by build-windows.sh.)
set -euo pipefail

packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64 wine
  dpkg-dev cmake ninja-build pkg-config zip flex bison xvfb xauth x11-utils sox lame
  googletest
)

"$(dirname "$0")/install-missing.sh" "${packages[@]}"
