#!/usr/bin/env bash
# Builds and runs every test: core tests headless, gui tests on Qt's
# offscreen platform.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
cd build
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
