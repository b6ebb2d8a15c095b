#!/usr/bin/env bash
# Installs what building and testing need on Debian; a no-op when all is present.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcue-dev libsndfile1-dev libsoxr-dev libmpg123-dev
  genisoimage bchunk cdrdao hyperfine clang-format
  # libarchive reads zip, 7z and rar sets; OpenSSL's libcrypto and zlib hash
  # what is verified. bsdtar and 7zz are the archive tests' and benches' judges.
  libarchive-dev libssl-dev zlib1g-dev libarchive-tools 7zip
  # chdman reads and makes CHDs; sox and lame make test audio only.
  mame-tools lame sox libsox-fmt-mp3
  # A USB stick's exFAT (letter case ignored) and faults made to order for the
  # tests of where a prepared disc may go.
  exfatprogs exfat-fuse strace
  # libxcb1-dev: the start bench watches the window appear as another X client.
  xvfb xauth x11-utils libxcb1-dev fonts-liberation
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio pulseaudio-utils
)

"$(dirname "$0")/install-missing.sh" "${packages[@]}"
