#!/usr/bin/env bash
# The watcher for boards inside a DOS emulator, end to end.
#   tally_watch_test.sh overlap TALLY-WATCH
#       a trigger left while a run is going on makes a run of its own (a slow stand-in for
#       tally shows it)
#   tally_watch_test.sh report TALLY-WATCH TALLY SOURCE-DIR
#       each run is reported on one line (done, or failed with the run's own message); --help,
#       --once and what the watcher refuses
#   tally_watch_test.sh dosbox TALLY-WATCH TALLY SOURCE-DIR
#       a real DOS batch file inside DOSBox leaves the trigger, twice, and the real tally adds
#       the caller twice; then a batch that waits for its run goes on only once the run is over
# Exits 77 (skipped) when dosbox is missing. The stand-ins for tally lie outside the board, as
# the watcher runs no program from inside it.
set -euo pipefail
mode=$1
watch=$2
source "$(dirname "$0")/watch_test_support.sh"
need_normal_user

start_watcher() {
  "$watch" "$board" "$1" >"$board/watch.log" 2>&1 &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
}

stop_watcher() {
  kill "$watcher"
  wait_for '! kill -0 $watcher 2>/dev/null'
  watcher=
}

case $mode in
overlap)
  cat >"$tools/slow-tally" <<'STUB'
#!/bin/sh
echo run >>runs
touch running
sleep 1
rm running
STUB
  chmod +x "$tools/slow-tally"
  : >"$board/TALLY.CFG"
  : >"$board/TALLY.RUN"  # left before the watcher started: it counts too
  own_board
  start_watcher "$tools/slow-tally"
  wait_for '[ -e "$board/running" ]'
  : >"$board/TALLY.RUN"  # while the first run is going on
  wait_for '[ "$(wc -l <"$board/runs" 2>/dev/null)" = 2 ] && [ ! -e "$board/running" ]'
  sleep 0.5
  [ "$(wc -l <"$board/runs")" = 2 ] || fail "$(wc -l <"$board/runs") runs, not 2"
  [ ! -e "$board/TALLY.RUN" ] || fail "the trigger is still there"
  stop_watcher
  echo "overlap: a trigger left during a run made a run of its own"
  ;;
report)
  tally=$(reachable "$3")
  source_dir=$4
  own_board
  grep -q "^Usage: tally-watch " <<<"$("$watch" --help)" || fail "--help"
  status=0; "$watch" "$board" "$tally" 2>"$board/refused" || status=$?
  [ $status = 2 ] && grep -q "holds no TALLY.CFG" "$board/refused" ||
    fail "a directory without TALLY.CFG: exit $status, $(cat "$board/refused")"
  status=0; "$watch" --bogus "$board" 2>/dev/null || status=$?
  [ $status = 2 ] || fail "an unknown option: exit $status"
  cp -r "$source_dir/examples/board/." "$board"
  mkdir "$board/web"
  own_board
  "$watch" --web "$board/web" "$board" "$tally" >"$board/watch.log" 2>&1 &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
  : >"$board/TALLY.RUN"
  wait_for 'grep -q ": done$" "$board/watch.log"'
  # The page and the data for the web server, published at the start and after the run's line:
  # whole, as tally prints them now, readable by all, and nothing else left there.
  wait_for 'grep -q "\"name\": \"DANA WHITFIELD\"" "$board/web/lastcallers.json" 2>/dev/null'
  stop_watcher
  (cd "$board" && "$tally" --html) | cmp -s - "$board/web/lastcallers.html" || fail "the page"
  (cd "$board" && "$tally" --json) | cmp -s - "$board/web/lastcallers.json" || fail "the data"
  [ "$(stat -c %a "$board/web/lastcallers.html") $(stat -c %a "$board/web/lastcallers.json")" = \
    "644 644" ] || fail "the published files' mode"
  [ "$(ls -A "$board/web" | tr '\n' ' ')" = "lastcallers.html lastcallers.json " ] ||
    fail "left in the web directory: $(ls -A "$board/web")"
  mv "$board/host/MGDOORS.DAT" "$board/host/MGDOORS.OLD"
  "$watch" "$board" "$tally" >>"$board/watch.log" 2>&1 &
  watcher=$!
  : >"$board/TALLY.RUN"
  wait_for 'grep -q ": failed: " "$board/watch.log"'
  stop_watcher
  # One line for each run, with the time and the directory, and none of tally's own.
  when='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}'
  grep -Eq "^tally-watch: $when $board: done$" "$board/watch.log" || fail "no done line"
  grep -Eq "^tally-watch: $when $board: failed: Not Able To Locate MGDOORS.DAT File!$" \
    "$board/watch.log" || fail "no failed line"
  [ "$(grep -vc "^tally-watch: " "$board/watch.log")" = 0 ] || fail "lines not the watcher's"
  # --once: the runs for what is there now, and an exit code that tells.
  : >"$board/TALLY.RUN"
  status=0; "$watch" --once "$board" "$tally" >"$board/once.log" || status=$?
  [ $status = 1 ] && grep -q ": failed: " "$board/once.log" || fail "--once: exit $status"
  mv "$board/host/MGDOORS.OLD" "$board/host/MGDOORS.DAT"
  : >"$board/TALLY.RUN"
  "$watch" --once "$board" "$tally" >"$board/once.log" || fail "--once after a good run"
  [ ! -e "$board/TALLY.RUN" ] || fail "--once left the trigger"
  # A trigger left alone is a run that did not complete: exit 1 too.
  mkdir "$board/TALLY.RUN"
  status=0; "$watch" --once "$board" "$tally" >"$board/once.log" || status=$?
  [ $status = 1 ] && grep -q ": left alone: TALLY.RUN is not a regular file$" "$board/once.log" ||
    fail "--once with a directory at TALLY.RUN: exit $status, $(cat "$board/once.log")"
  rmdir "$board/TALLY.RUN"
  echo "report: a line for each run, done or failed with the run's message; --once tells;"
  echo "  --web publishes the page and the data whole"
  ;;
dosbox)
  tally=$(reachable "$3")
  source_dir=$4
  command -v dosbox >/dev/null || { echo "dosbox is not installed"; exit 77; }
  cp -r "$source_dir/examples/board/." "$board"
  printf '@ECHO OFF\r\nREM The board'"'"'s after-call batch: one line for TALLY.\r\nECHO RUN> C:\\TALLY.RUN\r\n' \
    >"$board/AFTER.BAT"
  own_board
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

  # A batch that waits for its run, as the manual page gives it, with a slow stand-in for
  # tally that notes when it ends: the batch goes on only after that.
  cat >"$tools/slow-tally" <<'STUB'
#!/bin/sh
sleep 2
date +%s.%N >ended
STUB
  chmod +x "$tools/slow-tally"
  printf '@ECHO OFF\r\nECHO 1> C:\\TALLY.W1\r\nECHO RUN> C:\\TALLY.RUN\r\n:WAIT\r\nIF EXIST C:\\TALLY.W1 GOTO WAIT\r\nECHO DONE> C:\\AFTER.TXT\r\n' \
    >"$board/WAITRUN.BAT"
  start_watcher "$tools/slow-tally"
  HOME=$board SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 5 60 \
    dosbox -c "mount c $board" -c "c:" -c "CALL WAITRUN.BAT" -c "exit" >"$board/dosbox.log" 2>&1 ||
    { cat "$board/dosbox.log"; fail "dosbox did not run the waiting batch file"; }
  stop_watcher
  [ -e "$board/ended" ] && [ -e "$board/AFTER.TXT" ] || fail "the run or the batch did not end"
  after=$(stat -c %.9Y "$board/AFTER.TXT")
  awk -v a="$after" -v e="$(cat "$board/ended")" 'BEGIN { exit !(a >= e) }' ||
    fail "the batch went on at $after, before the run ended at $(cat "$board/ended")"
  [ ! -e "$board/TALLY.W1" ] || fail "the wait file is still there"
  echo "dosbox: a batch that waits went on only once its run had ended"
  ;;
esac
