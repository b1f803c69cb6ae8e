#!/usr/bin/env bash
# Builds the editor and the headless runner (build/tests/run_script), then
# starts the editor. The tests are built by scripts/test.sh. NERL_JOBS sets
# the number of build jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=${NERL_JOBS:-$(nproc)}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs" --target NerlRun run_script nerl_script_folders
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "The editor needs a display (X11 or Wayland). Without one, run a script with:" >&2
  echo "  build/tests/run_script FILE.ne" >&2
  exit 1
fi
exec build/bin/NerlRun "$@"
