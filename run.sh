#!/usr/bin/env bash
# Builds and starts Velora-理财账本. Without a display it starts the program
# under Xvfb, saves a screenshot of its first window and prints the PNG's path.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
scripts/build.sh
APP=build/velora/velora

if [ -n "${DISPLAY:-}" ]; then
  exec "$APP"
fi

SHOT="$PWD/build/screenshot-$(date +%Y%m%d-%H%M%S).png"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  "$1" & pid=$!
  for i in $(seq 1 50); do
    sleep 0.2
    xwininfo -root -tree 2>/dev/null | grep -q "Velora" && break
  done
  sleep 1.5
  import -window root "$2"
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
' _ "$PWD/$APP" "$SHOT"
echo "$SHOT"
