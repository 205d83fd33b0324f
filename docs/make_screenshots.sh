#!/bin/sh
# Makes the README's window pictures with the program itself: ZORIVAN in a
# window on a virtual X server, on the bundled samples (as drive C:), with
# PC_SCREENSHOTS saving what the window presents; keys typed with xdotool.
# Needs xvfb, xauth and xdotool (scripts/setup.sh installs them) and a built
# zorivan: docs/make_screenshots.sh [path/to/zorivan]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
viewer=${1:-$here/../build/release/src/zorivan}
if [ -z "${MAKE_SCREENSHOTS_INSIDE:-}" ]; then
  # A 1024 x 768 screen: the window opens at 640 x 480, pictures at 1x.
  MAKE_SCREENSHOTS_INSIDE=1 exec xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' sh "$0" "$viewer"
fi
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
count() { ls "$shots" | grep -c -- "$1" || true; }
wait_for() {  # a present of mode $1, the $2-th of that mode
  i=0
  while [ "$(count "$1")" -lt "$2" ]; do
    i=$((i + 1)); [ $i -gt 600 ] && { echo "no present of $1" >&2; exit 1; }
    sleep 0.05
  done
}
newest() { ls "$shots" | grep -- "$1" | tail -n 1; }

cd "$here/../samples"
PC_DISPLAY=window PC_DRIVES="C=$here/../samples" PC_SCREENSHOTS="$shots" "$viewer" . > /dev/null &
pid=$!
wait_for -text 1
cp "$shots/$(newest -text)" "$here/window-home.png"
for key in F1 F2 F3 F4 F5 F6; do
  case $key in F1|F4) mode=-cga ;; F2|F5) mode=-ega ;; *) mode=-vga ;; esac
  n=$(count $mode)
  xdotool key $key
  wait_for $mode $((n + 1))
  cp "$shots/$(newest $mode)" "$here/window-$(echo $key | tr F f)$mode.png"
done
n=$(count -text)
xdotool key Escape
wait_for -text $((n + 1))
xdotool key q
wait $pid
