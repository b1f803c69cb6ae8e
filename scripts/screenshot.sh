#!/usr/bin/env bash
# Takes docs/screenshot.png: the editor under a virtual X server, after F5
# has run the Starter demo it opens with; then docs/demos/NAME.png for every
# demo of samples/ that opens a window, loaded and run from the Demos menu.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

extras=()
for p in xdotool imagemagick; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || extras+=("$p")
done
if [ ${#extras[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${extras[@]}"
fi

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target NerlRun demo_screenshot nerl_script_folders

display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1400x960x24 -nolisten tcp &
xvfb_pid=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

QT_QPA_PLATFORM=xcb "$build/bin/NerlRun" &
app_pid=$!
window=""
for _ in $(seq 100); do
  window=$(xdotool search --name "Nerl Script Runner" 2>/dev/null | head -1) && [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the editor window did not appear" >&2; exit 1; }
sleep 1
# Without a window manager the keyboard follows the pointer.
xdotool mousemove --window "$window" 600 300 click 1
sleep 0.3
xdotool key F5
sleep 2
mkdir -p docs
import -window "$window" docs/screenshot.png
echo "wrote docs/screenshot.png"
kill "$app_pid" 2>/dev/null || true
app_pid=""

# The demos: demo_screenshot exits with 3 for a demo that opens no window.
mkdir -p docs/demos
failed=0
for demo in samples/*.ne; do
  name=$(basename "$demo" .ne)
  status=0
  QT_QPA_PLATFORM=xcb "$build/bin/demo_screenshot" "$demo" "docs/demos/$name.png" || status=$?
  case $status in
    0) echo "wrote docs/demos/$name.png" ;;
    3) echo "skipped $name: it opens no window" ;;
    *) echo "no picture of $name (exit $status)" >&2; failed=1 ;;
  esac
done
exit $failed
