#!/usr/bin/env bash
# A stop of the watcher is carried out on time, whatever the run does with its descriptors:
#   tally_watch_stop_test.sh closed TALLY-WATCH
#       the run closes its output and sleeps: asked to stop 30 s after the stop, and done by then
#   tally_watch_stop_test.sh daemon TALLY-WATCH
#       the run leaves a daemon in a session of its own that holds its output: the run is over
#       when its own process is, the daemon goes with it; and with a stop, both go in time
#   tally_watch_stop_test.sh publish TALLY-WATCH
#       a stop during a run, with --web: the run finishes, and no publish starts after it
# Each ends with no wait file left and nothing of the run alive. Started as root, the runs are
# the board's account's (nobody); exits 77 (skipped) where no normal user can reach a program.
set -euo pipefail
part=$1
watch=$2
source "$(dirname "$0")/watch_test_support.sh"
need_normal_user
printf '\r\n' >"$board/TALLY.CFG"
own_board
as_board() { if [ $as_root = yes ]; then setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; else "$@"; fi; }
stand_in() {
  printf '#!/bin/sh\n%s\n' "$1" >"$tools/stand-in"
  chmod 755 "$tools/stand-in"
}
start() {
  "$watch" "$@" >"$board/watch.log" 2>"$tools/errors" &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
}
dead() { ! kill -0 "$(cat "$board/$1")" 2>/dev/null; }
# Stops the watcher and waits for its end; $took is the seconds it took.
stop_it() {
  local began=$SECONDS status=0
  kill -TERM "$watcher"
  wait "$watcher" || status=$?
  watcher=
  [ $status = 0 ] || fail "exit $status after a stop"
  took=$((SECONDS - began))
}
closing_line() {
  tail -n 1 "$board/watch.log" | grep -q ": stopped, as asked$" || fail "no closing line"
}

case $part in
closed)
  stand_in 'echo $$ >pid; exec >/dev/null 2>&1; exec sleep 120'
  start "$board" "$tools/stand-in"
  as_board touch "$board/TALLY.W1"
  as_board touch "$board/TALLY.RUN"
  wait_for '[ -s "$board/pid" ]'
  stop_it
  [ "$took" -ge 29 ] && [ "$took" -le 36 ] || fail "the stop took $took s, not 30 to 35"
  dead pid || fail "the run outlived the watcher"
  [ ! -e "$board/TALLY.W1" ] || fail "the wait file was left"
  grep -q ": failed: killed by signal 15 (SIGTERM)$" "$board/watch.log" || fail "the run's line"
  closing_line
  echo "stop: a run that closed its output and slept was asked to stop after 30 s; $took s in all"
  ;;
daemon)
  # Without a stop: the run is over when its own process is, and the daemon goes with it.
  stand_in 'setsid sh -c "echo \$\$ >daemon; exec sleep 120" & while [ ! -s daemon ]; do :; done; echo left one'
  start "$board" "$tools/stand-in"
  as_board touch "$board/TALLY.W1"
  as_board touch "$board/TALLY.RUN"
  wait_for 'grep -q ": done: left one$" "$board/watch.log"'
  dead daemon || fail "the daemon outlived its run"
  [ ! -e "$board/TALLY.W1" ] || fail "the wait file was left"
  rm -f "$board/daemon"
  as_board touch "$board/TALLY.RUN"
  wait_for '[ "$(grep -c ": done: left one$" "$board/watch.log")" = 2 ]'
  kill -TERM "$watcher"; wait "$watcher"; watcher=
  echo "stop: a daemon that holds a run's output goes with the run, and the next trigger is served"
  # With a stop during the run: its whole session and the daemon's are ended in time.
  stand_in 'setsid sh -c "echo \$\$ >daemon; exec sleep 120" & echo $$ >pid; exec sleep 120'
  rm -f "$board/daemon" "$board/pid"
  start "$board" "$tools/stand-in"
  as_board touch "$board/TALLY.W2"
  as_board touch "$board/TALLY.RUN"
  wait_for '[ -s "$board/pid" ] && [ -s "$board/daemon" ]'
  stop_it
  [ "$took" -le 36 ] || fail "the stop took $took s"
  dead pid && dead daemon || fail "the run or its daemon outlived the watcher"
  [ ! -e "$board/TALLY.W2" ] || fail "the wait file was left"
  closing_line
  echo "stop: a run with a daemon of its own: both ended on time, $took s after the stop"
  ;;
publish)
  # The page once at the start (fast), then slowly: a publish after the stop would show.
  mkdir "$tools/web"
  chmod 777 "$tools/web"
  stand_in 'if [ "$1" = --publish ]; then echo >>published; [ "$(wc -l <published)" = 1 ] || sleep 20; exit 0; fi; echo $$ >pid; sleep 3; touch ended'
  start --web "$tools/web" "$board" "$tools/stand-in"
  wait_for '[ -s "$board/published" ]'
  as_board touch "$board/TALLY.RUN"
  wait_for '[ -s "$board/pid" ]'
  stop_it
  [ -e "$board/ended" ] || fail "the run was cut short"
  [ "$(wc -l <"$board/published")" = 1 ] || fail "a publish started after the stop"
  [ "$took" -le 6 ] || fail "the stop took $took s"
  closing_line
  echo "stop: during a run with --web: the run finished, no publish after it, $took s in all"
  ;;
esac
