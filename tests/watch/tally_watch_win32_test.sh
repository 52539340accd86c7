#!/usr/bin/env bash
# tally-watch.exe under wine, end to end: the trigger made by another wine process, a run for
# it reported on one line, the batch's wait file gone after the run, a failed run reported with
# its own message (a run-time error's too), and the page and the data published with --web; a
# run that leaves a process holding its output, a stop during a run, and a report that nobody
# reads, with a stand-in for tally.
#   tally_watch_win32_test.sh TALLY-WATCH.EXE TALLY.EXE SOURCE-DIR STAND-IN.EXE
# Exits 77 (skipped) where wine is missing.
set -euo pipefail
watch=$1
tally=$2
source_dir=$3
stand_in=$4
command -v wine >/dev/null || { echo "wine is not installed"; exit 77; }
export WINEDEBUG=-all
# A wine server that stays: one that ends between two wine processes can fail the next start.
# Its services start with the first program and live as long as it: on no one's output.
wineserver -p >/dev/null 2>&1 || true
setarch -R wine cmd /c exit </dev/null >/dev/null 2>&1 || true
wait_seconds=30  # wine starts slowly
source "$(dirname "$0")/watch_test_support.sh"
dos() { printf 'Z:%s' "$1" | tr / '\\'; }
run_wine() { setarch -R wine "$@"; }
# wine starts the program in a process of its own beside the one started here (start.exe),
# which the system's init adopts: the watchers, and the runs they start, are known by a token
# in the environment that this test gives them alone, and ended by their process ids.
token=tally-watch-test.$$.$RANDOM
run_watcher() { TALLY_TEST_TOKEN=$token run_wine "$watch" "$@"; }
ours() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    grep -qzx "TALLY_TEST_TOKEN=$token" "$environ" 2>/dev/null || continue
    pid=${environ#/proc/}
    pid=${pid%/environ}
    case $(cat "/proc/$pid/comm" 2>/dev/null) in wineserver*) ;; *) echo "$pid" ;; esac
  done
}
watcher_pid() {
  local pid
  for pid in $(ours); do [ "$(cat "/proc/$pid/comm" 2>/dev/null)" != tally-watch.exe ] || echo "$pid"; done
}
stop_watchers() {
  local pids
  pids=$(ours)
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
}
stop_extra=stop_watchers

grep -q "^Usage: tally-watch " <<<"$(run_wine "$watch" --help)" || fail "--help"
status=0; run_wine "$watch" "$(dos "$board")" 2>"$board/refused" || status=$?
[ $status = 2 ] && grep -q "holds no TALLY.CFG" "$board/refused" || fail "no TALLY.CFG: exit $status"

cp -r "$source_dir/examples/board/." "$board"
rm -f "$board/display/.keep"
mkdir "$board/web"
# The runs are this account's: --as, which is for Linux, is refused.
# (Bounded: a watcher that took it would serve on.)
status=0
timeout 30 env TALLY_TEST_TOKEN=$token setarch -R wine "$watch" --as bbs "$(dos "$board")" \
  "$(dos "$tally")" 2>"$board/refused" || status=$?
[ $status != 124 ] || stop_watchers
[ $status = 2 ] && grep -qF -- "--as is for Linux" "$board/refused" ||
  fail "--as: exit $status, $(cat "$board/refused")"
run_watcher --web "$(dos "$board/web")" "$(dos "$board")" "$(dos "$tally")" \
  >"$board/watch.log" 2>&1 &
watcher=$!
wait_for 'grep -q "watching" "$board/watch.log"'
# A batch that waits for its run, and the trigger, made by another wine process.
run_wine cmd /c "echo 1> $(dos "$board")\\TALLY.W1 & echo RUN> $(dos "$board")\\TALLY.RUN"
wait_for 'grep -q ": done" "$board/watch.log"'
grep -q "^DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_" "$board/TALLY.DAT" || fail "the caller was not listed"
[ ! -e "$board/TALLY.W1" ] || fail "the wait file is still there"
[ ! -e "$board/TALLY.RUN" ] || fail "the trigger is still there"
# Published once at the start, and again after the run, with its caller.
wait_for 'grep -q "\"name\": \"DANA WHITFIELD\"" "$board/web/lastcallers.json" 2>/dev/null'
[ "$(ls -A "$board/web" | tr '\n' ' ')" = "lastcallers.html lastcallers.json " ] ||
  fail "left in the web directory: $(ls -A "$board/web")"
grep -q '^<!DOCTYPE html>' "$board/web/lastcallers.html" || fail "the page"
mv "$board/host/MGDOORS.DAT" "$board/host/MGDOORS.OLD"
run_wine cmd /c "echo RUN> $(dos "$board")\\TALLY.RUN"
wait_for 'grep -q ": failed: " "$board/watch.log"'
tr -d '\r' <"$board/watch.log" |
  grep -Eq "^tally-watch: [0-9-]{10} [0-9:]{8} .*: failed: Not Able To Locate MGDOORS.DAT File!$" ||
  fail "no failed line with the run's message"
# A run that ends in a run-time error (its log cannot be opened): the reason from its hidden
# console's standard error.
rm -f "$board/TALLY.ERR"
mkdir "$board/TALLY.ERR"
run_wine cmd /c "echo RUN> $(dos "$board")\TALLY.RUN"
wait_for 'grep -q "Runtime error" "$board/watch.log"'
tr -d '\r' <"$board/watch.log" |
  grep -Eq ": failed: Not Able To Locate MGDOORS.DAT File!; Runtime error [0-9]+: .*TALLY\.ERR$" ||
  fail "no run-time error's reason"
rmdir "$board/TALLY.ERR"
mv "$board/host/MGDOORS.OLD" "$board/host/MGDOORS.DAT"
runs() { tr -d '\r' <"$board/watch.log" | grep -Ec ": (done|failed)" || true; }

# A read-only trigger: one run, not one at every look.
before=$(runs)
run_wine cmd /c "echo RUN> $(dos "$board")\TALLY.RUN & attrib +r $(dos "$board")\TALLY.RUN"
wait_for '[ "$(runs)" = $((before + 1)) ] && [ ! -e "$board/TALLY.RUN" ]'
sleep 3
[ "$(runs)" = $((before + 1)) ] || fail "a read-only trigger made $(($(runs) - before)) runs"

# A trigger that a program still holds open (no sharing of deletion) for three seconds: its
# one run comes once it is let go, and none before.
before=$(runs)
run_wine "$stand_in" --hold "$(dos "$board")\TALLY.RUN" 3 &
holder=$!
wait_for '[ -e "$board/TALLY.RUN" ]'
sleep 1.5
[ "$(runs)" = "$before" ] || fail "a run while the trigger was held"
wait "$holder"
wait_for '[ "$(runs)" = $((before + 1)) ] && [ ! -e "$board/TALLY.RUN" ]'
sleep 3
[ "$(runs)" = $((before + 1)) ] || fail "a held trigger made $(($(runs) - before)) runs"
! grep -q "left alone" "$board/watch.log" || fail "a trigger held for a moment was reported"

# A second watcher on the board refuses to start.
status=0; run_watcher "$(dos "$board")" "$(dos "$tally")" >/dev/null 2>&1 || status=$?
[ $status = 2 ] || fail "a second watcher: exit $status"
kill "$watcher"; stop_watchers
wait "$watcher" 2>/dev/null || true
watcher=

# A link at the page's name in the web directory is replaced, not followed.
echo kept >"$board/outside"
rm -f "$board/web/lastcallers.html"
ln -s "$board/outside" "$board/web/lastcallers.html"
: >"$board/TALLY.RUN"
# (The killed watcher's Windows process lets its lock go a moment later.)
once() {
  run_watcher --once --web "$(dos "$board/web")" "$(dos "$board")" "$(dos "$tally")" \
    >"$board/once.log" 2>&1
}
wait_for 'once || ! grep -q "already serves" "$board/once.log"'
once || fail "--once --web: $(cat "$board/once.log")"
[ "$(cat "$board/outside")" = kept ] && [ ! -L "$board/web/lastcallers.html" ] ||
  fail "the link in the web directory was followed"

# --once with a trigger that stays held open past the ten seconds a batch may take: left
# alone, and exit 1.
run_wine "$stand_in" --hold "$(dos "$board")\TALLY.RUN" 20 &
holder=$!
wait_for '[ -e "$board/TALLY.RUN" ]'
status=0; run_watcher --once "$(dos "$board")" "$(dos "$tally")" >"$board/once.log" 2>&1 || status=$?
[ $status = 1 ] &&
  tr -d '\r' <"$board/once.log" | grep -q ": left alone for now: TALLY.RUN cannot be claimed (" ||
  fail "--once with a held trigger: exit $status, $(cat "$board/once.log")"
wait "$holder"
rm -f "$board/TALLY.RUN"

# With the stand-in for tally: a run that leaves a process of its own holding its output is
# reported once its own process has ended, and what it left is ended with it.
echo leave >"$board/stand-in.mode"
run_watcher "$(dos "$board")" "$(dos "$stand_in")" >"$board/watch.log" 2>&1 &
watcher=$!
wait_for 'grep -q "watching" "$board/watch.log"'
: >"$board/TALLY.RUN"
wait_for 'grep -q ": done: left one" "$board/watch.log"'
beats=$(stat -c %s "$board/beat")
sleep 1
[ "$(stat -c %s "$board/beat")" = "$beats" ] || fail "the process the run left still runs"
# A stop during a run: the run finishes, and the watcher says so and ends.
echo slow >"$board/stand-in.mode"
: >"$board/TALLY.RUN"
wait_for '[ -e "$board/started" ]'
kill -INT $(watcher_pid)
wait_for '[ -z "$(watcher_pid)" ]'
[ -e "$board/ended" ] || fail "the run was cut short by the stop"
tr -d '\r' <"$board/watch.log" | tail -n 1 | grep -q ": stopped, as asked$" || fail "no closing line"
wait "$watcher" 2>/dev/null || true
watcher=

# A report that fills and is never read: each trigger is served all the same. The board's name
# is long, so that a few lines fill the pipe.
long=$board/$(printf 'b%.0s' $(seq 120))
mkdir "$long"
printf '\r\n' >"$long/TALLY.CFG"
mkfifo "$board/report"
# A reader that keeps the pipe open, makes it as small as it can be, and never reads.
perl -e 'open(my $f, "<", $ARGV[0]) or die; fcntl($f, 1031, 4096); sleep 300' "$board/report" &
reader=$!
stop_extra="stop_watchers; kill $reader"
run_watcher "$(dos "$long")" "$(dos "$stand_in")" >"$board/report" 2>"$board/errors" &
watcher=$!
wait_for '[ -n "$(watcher_pid)" ]'
for n in $(seq 40); do
  : >"$long/TALLY.RUN"
  wait_for '[ ! -e "$long/TALLY.RUN" ]'
done
stop_watchers
kill "$reader"
stop_extra=stop_watchers
echo "tally-watch.exe: a run that left a process: reported, and the process ended; a stop during a run"
echo "  let it finish; 40 triggers served with a report that nobody reads"
echo "tally-watch.exe: a trigger from another wine process, its run reported, the wait file gone,"
echo "  a failure reported with the run's own message, the page and the data published; a read-only"
echo "  trigger and one held open each made one run; a second watcher refused; a link replaced;"
echo "  --as refused, and --once with a trigger held for good ends with exit code 1"
