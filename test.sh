#!/usr/bin/env bash
# Builds and runs every test: core tests headless, gui tests on Qt's
# offscreen platform.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
# SANITIZE=1 ./test.sh builds and runs everything with the address and
# undefined-behaviour sanitizers, in a build folder of its own.
if [ "${SANITIZE:-0}" = 1 ]; then
  export BUILD_DIR=build-asan CMAKE_ARGS="-DVELORA_SANITIZE=ON -DVELORA_BENCH=OFF"
fi
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
scripts/build.sh
# A short run of every fuzz target (clang, sanitizers) with the whole suite:
# a fixed number of inputs from a fixed seed, so every machine runs the same
# inputs (the kept findings in fuzz/seeds included); not when arguments pick
# tests, nor with FUZZ=0. Longer, exploring runs: scripts/fuzz.sh 600.
if [ $# -eq 0 ] && [ "${FUZZ:-1}" = 1 ] && [ "${SANITIZE:-0}" != 1 ]; then
  FUZZ_RUNS=${FUZZ_RUNS:-8000} scripts/fuzz.sh
fi
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 "$@"
