#!/usr/bin/env bash
# The watcher for boards inside a DOS emulator, end to end.
#   tally_watch_test.sh overlap TALLY-WATCH
#       a trigger left while a run is going on makes a run of its own (a slow stand-in for
#       tally shows it)
#   tally_watch_test.sh dosbox TALLY-WATCH TALLY SOURCE-DIR
#       a real DOS batch file inside DOSBox leaves the trigger, twice, and the real tally adds
#       the caller twice
# Exits 77 (skipped) when inotifywait or dosbox is missing.
set -euo pipefail
mode=$1
watch=$2
command -v inotifywait >/dev/null || { echo "inotifywait is not installed"; exit 77; }
board=$(mktemp -d)
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
  rm -rf "$board"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$board/watch.log" ] && cat "$board/watch.log"; exit 1; }

# Waits up to ten seconds for the shell condition.
wait_for() {
  for _ in $(seq 200); do
    eval "$1" && return 0
    sleep 0.05
  done
  fail "timed out waiting for: $1"
}

start_watcher() {
  "$watch" "$board" "$1" >"$board/watch.log" 2>&1 &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
}

stop_watcher() {
  kill "$watcher"
  wait_for '! kill -0 $watcher 2>/dev/null'
  watcher=
  ! pgrep -f "inotifywait.*$board" >/dev/null || fail "inotifywait is still running"
}

case $mode in
overlap)
  cat >"$board/slow-tally" <<'STUB'
#!/bin/sh
echo run >>runs
touch running
sleep 1
rm running
STUB
  chmod +x "$board/slow-tally"
  : >"$board/TALLY.RUN"  # left before the watcher started: it counts too
  start_watcher "$board/slow-tally"
  wait_for '[ -e "$board/running" ]'
  : >"$board/TALLY.RUN"  # while the first run is going on
  wait_for '[ "$(wc -l <"$board/runs" 2>/dev/null)" = 2 ] && [ ! -e "$board/running" ]'
  sleep 0.5
  [ "$(wc -l <"$board/runs")" = 2 ] || fail "$(wc -l <"$board/runs") runs, not 2"
  [ ! -e "$board/TALLY.RUN" ] || fail "the trigger is still there"
  stop_watcher
  echo "overlap: a trigger left during a run made a run of its own"
  ;;
dosbox)
  tally=$3
  source_dir=$4
  command -v dosbox >/dev/null || { echo "dosbox is not installed"; exit 77; }
  cp -r "$source_dir/examples/board/." "$board"
  printf '@ECHO OFF\r\nREM The board'"'"'s after-call batch: one line for TALLY.\r\nECHO RUN> C:\\TALLY.RUN\r\n' \
    >"$board/AFTER.BAT"
  start_watcher "$tally"
  caller="DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_"
  for call in 1 2; do
    HOME=$board SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
      dosbox -c "mount c $board" -c "c:" -c "CALL AFTER.BAT" -c "exit" >"$board/dosbox.log" 2>&1 ||
      { cat "$board/dosbox.log"; fail "dosbox did not run the batch file"; }
    wait_for '[ "$(grep -c "^$caller" "$board/TALLY.DAT")" = $call ] && [ ! -e "$board/TALLY.RUN" ]'
  done
  stop_watcher
  [ ! -e "$board/TALLY.ERR" ] || fail "a run failed: $(cat "$board/TALLY.ERR")"
  echo "dosbox: two calls inside DOSBox, two callers added, no trigger left"
  ;;
esac
