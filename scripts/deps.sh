#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the screenshots need,
# only when one is missing. Uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev
  libsqlite3-dev
  libquazip1-qt6-dev
  fonts-wqy-microhei
  xvfb xauth x11-utils imagemagick
  clang libclang-rt-14-dev util-linux
  poppler-utils sqlite3
  syncthing libsodium-dev
  qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
