#!/usr/bin/env bash
# Installs what building and testing need on Debian; a no-op when all is present.
set -euo pipefail

packages=(
  cmake g++ ninja-build pkg-config
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcue-dev libsndfile1-dev libsoxr-dev
  genisoimage bchunk cdrdao hyperfine
  # chdman for the optional CHD of a prepared disc; sox and lame make test audio only.
  mame-tools lame sox libsox-fmt-mp3
  xvfb xauth x11-utils fonts-liberation
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
