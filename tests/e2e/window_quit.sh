#!/usr/bin/env bash
# Ends ZORIVAN's window again and again, the ways a person ends it, and checks
# that every run ends cleanly: exit code 0, the last text screen written to
# standard output, no X error. Each run starts on the samples, shows the VGA
# plot (F3), goes back (Esc) and then ends, in turn by a typed q, by a q sent
# to the window itself, and (under a window manager) by the window manager's
# close (Alt-F4).
#
#   tests/e2e/window_quit.sh [--runs N] [--wm] [--load] ZORIVAN SAMPLES
#
#   --runs N  runs in one X server (default 20)
#   --wm      run openbox on the X server first
#   --load    keep every core busy meanwhile (two busy loops a core)
#
# A run whose window the window manager did not show, or kept from the
# keyboard, is ended by a q sent to the window and counted apart: its ending
# must be as clean.
#
# Exit code: 0 when every run ended cleanly, 1 when one did not (each failure
# is reported with its standard output and error), 77 when an X server cannot
# be had (xvfb-run, xdotool or openbox missing).
set -u

runs=20 wm=0 load=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --wm) wm=1; shift ;;
    --load) load=1; shift ;;
    --inner) inner=1; shift ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: $0 [--runs N] [--wm] [--load] ZORIVAN SAMPLES" >&2
  exit 2
fi
viewer=$(realpath "$1") samples=$(realpath "$2")

if [ -z "${inner:-}" ]; then
  for tool in xvfb-run Xvfb xauth xdotool xprop; do
    command -v "$tool" > /dev/null || { echo "window quit: $tool is not installed (scripts/setup.sh installs it)"; exit 77; }
  done
  if [ $wm = 1 ] && ! command -v openbox > /dev/null; then
    echo "window quit: openbox is not installed (scripts/setup.sh installs it)"
    exit 77
  fi
  args=(--runs "$runs")
  [ $wm = 1 ] && args+=(--wm)
  [ $load = 1 ] && args+=(--load)
  exec xvfb-run -a -s '-screen 0 1024x768x24 -nolisten tcp' "$BASH" "$0" --inner "${args[@]}" \
    "$viewer" "$samples"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/window-quit-XXXXXX")
busy=() wm_pid=""
finish() {
  [ ${#busy[@]} -gt 0 ] && kill "${busy[@]}" 2> /dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2> /dev/null
  wait 2> /dev/null
  rm -rf "$work"
}
trap finish EXIT

# Polls (every 50 ms, at most 60 s or $limit polls) until command "$@" succeeds.
wait_until() {
  local i=0
  until "$@"; do
    i=$((i + 1))
    [ $i -gt "${limit:-1200}" ] && return 1
    sleep 0.05
  done
}
# As wait_until, for at most ten seconds.
wait_briefly() { limit=200 wait_until "$@"; }
shots_of() { ls "$1" | grep -c -- "$2"; }
at_least() { [ "$(shots_of "$1" "$2")" -ge "$3" ]; }
# Sets win to the visible window of process $1. xdotool gives up on a window
# that goes away while it looks (the window manager's own come and go), so
# this is asked again until it answers.
find_window() {
  win=$(xdotool search --onlyvisible --pid "$1" 2> /dev/null | head -n 1)
  [ -n "$win" ] || ended
}
# Whether window $1 has the keyboard, asking for it when not.
focused() {
  [ "$(xdotool getwindowfocus 2> /dev/null)" = "$1" ] && return 0
  ended && return 0
  # Through the window manager, and straight from the X server as well.
  xdotool windowactivate "$1" 2> /dev/null
  xdotool windowfocus "$1" 2> /dev/null
  return 1
}
# Presses key $3 for window $1 until "$2" holds: $4 "typed" types it on the
# keyboard (as a person does) once the window has it, "sent" sends it to the
# window itself. The window manager may take the keyboard away for a moment
# (its focus rules), and a key that reached no window is pressed again, at
# most three times; this test is about the ending, not about focus.
press() {
  local window=$1 done=$2 key=$3 how=$4 try
  for try in 1 2 3; do
    if ! limit=100 wait_until focused "$window" && [ "$how" = typed ]; then
      # The window manager keeps the keyboard from the window: the key goes
      # to the window itself instead.
      how=sent
      trouble="the window manager kept the keyboard"
      # Its close (Alt-F4) is the window manager's own: a q instead.
      [ "$key" = alt+F4 ] && key=q
    fi
    if [ "$how" = typed ]; then xdotool key "$key"; else xdotool key --window "$window" "$key"; fi
    limit=100 wait_until eval "$done"
    eval "$done" && return 0
    [ "$how" = typed ] && [ "$(xdotool getwindowfocus 2> /dev/null)" = "$window" ] && return 1  # it had the key
    xdotool search --onlyvisible --pid "$pid" 2> /dev/null | grep -qx "$window" || return 1  # closing
    echo "run $run: the keyboard was elsewhere; $key pressed again"
  done
  return 1
}
ended() { ! kill -0 "$pid" 2> /dev/null; }
# Whether the window manager no longer lists window $1 among its clients.
released() { ! xprop -root _NET_CLIENT_LIST 2> /dev/null | grep -qw "$(printf '0x%x' "$1")"; }
# Whether window $1 has the keyboard and the text screen was presented $2
# times (the cursor blinks only in a window with the keyboard).
settled() { focused "$1" && at_least "$dir/shots" -text "$2"; }

if [ $wm = 1 ]; then
  openbox --startup "touch $work/wm-ready" > "$work/openbox.log" 2>&1 &
  wm_pid=$!
  if ! wait_until test -e "$work/wm-ready"; then
    echo "window quit: openbox did not start: $(cat "$work/openbox.log")"
    exit 77
  fi
fi
if [ $load = 1 ]; then
  for _ in $(seq $((2 * $(nproc)))); do
    sh -c 'while :; do :; done' &
    busy+=($!)
  done
fi

# The leak checker of a sanitizer build would report the allocation that the
# desktop bus library keeps for the life of the process.
printf 'leak:libdbus-1.so\n' > "$work/lsan.supp"
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER

endings=(typed-q q-to-window)
[ $wm = 1 ] && endings+=(alt-f4)

failures=0 troubled=0
for run in $(seq "$runs"); do
  dir="$work/$run"
  mkdir -p "$dir/shots"
  ending=${endings[$(((run - 1) % ${#endings[@]}))]}
  problem="" trouble="" win=""
  exec 3>&2 2> "$dir/tools.log"  # what xdotool says goes with the run's report
  (cd "$samples" && LSAN_OPTIONS="suppressions=$work/lsan.supp" PC_DISPLAY=window \
    PC_SCREENSHOTS="$dir/shots" exec "$viewer" .) > "$dir/stdout" 2> "$dir/stderr" &
  pid=$!
  if ! wait_until at_least "$dir/shots" -text 1; then
    problem="no first present"
  elif ! wait_until find_window "$pid" || [ -z "$win" ]; then
    # The window manager never showed the window (openbox does not, now and
    # then, in quick succession): it is still ended, by a q sent to it.
    win=$(xdotool search --pid "$pid" 2> /dev/null | head -n 1)
    trouble="the window manager never showed the window"
  fi
  # A key typed while the program still works is dropped when it next reads
  # a command (it empties the keyboard first, as DOS programs did), so each
  # key waits until the program waits: the cursor blinking on the text
  # screen (a present after the screen's own) says so.
  if [ -z "$problem$trouble" ] && ! wait_until settled "$win" 3; then
    trouble="the window never had the keyboard"
  fi
  if [ -z "$problem$trouble" ]; then
    if ! press "$win" 'at_least "$dir/shots" -vga 1' F3 typed; then
      trouble="F3 did not reach the window"
    else
      texts=$(shots_of "$dir/shots" -text)
      press "$win" "at_least \"\$dir/shots\" -text $((texts + 1))" Escape typed ||
        trouble="Esc did not reach the window"
      [ -z "$trouble" ] && ! wait_until settled "$win" $((texts + 2)) &&
        trouble="the window lost the keyboard"
    fi
  fi
  if [ -z "$problem" ]; then
    if [ -n "$trouble" ]; then
      [ -n "$win" ] && xdotool key --window "$win" q
    else
      case "$ending" in
        typed-q) press "$win" ended q typed ;;
        q-to-window) press "$win" ended q sent ;;
        alt-f4) press "$win" ended alt+F4 typed ;;
      esac
      # The window manager may take the keyboard away between the check of
      # the focus and the key: the run is then ended by a q sent to the
      # window, and its ending is checked all the same.
      if [ "$ending" != q-to-window ] && ! wait_briefly ended; then
        trouble="the typed key did not reach the window"
        xdotool key --window "$win" q
      fi
    fi
  fi
  wait_until ended || { problem="${problem:+$problem; }did not end"; kill -9 "$pid"; }
  wait "$pid"
  code=$?
  [ $code -ne 0 ] && problem="${problem:+$problem; }exit code $code"
  grep -q "X Error" "$dir/stderr" && problem="${problem:+$problem; }X error"
  # The last text screen, the home screen's key bar among its rows.
  grep -q "F1" "$dir/stdout" || problem="${problem:+$problem; }no last screen"
  exec 2>&3 3>&-
  if [ -n "$problem" ]; then
    failures=$((failures + 1))
    echo "run $run ($ending): FAILED: $problem${trouble:+ ($trouble)}"
    sed 's/^/  stderr: /' "$dir/stderr"
    sed 's/^/  stdout: /' "$dir/stdout"
    sed 's/^/  xdotool: /' "$dir/tools.log"
    echo "  window $win, keyboard at $(xdotool getwindowfocus 2> /dev/null), presents: $(ls "$dir/shots" | tr '\n' ' ')"
  elif [ -n "$trouble" ]; then
    troubled=$((troubled + 1))
    echo "run $run: ok, ended by a q sent to the window ($trouble)"
  else
    echo "run $run ($ending): ok"
  fi
  rm -rf "$dir"
  # The next run's window may get the same X id; the window manager must
  # have let go of this one first, or it takes the new window for the old.
  [ $wm = 1 ] && [ -n "$win" ] && wait_until released "$win"
done
echo "window quit ($([ $wm = 1 ] && echo "openbox" || echo "no window manager")$([ $load = 1 ] && echo ", under load")): $runs runs, $failures failed ($troubled of them ended by a q sent to the window, the window manager having kept the window or the keyboard)"
[ $failures -eq 0 ]
