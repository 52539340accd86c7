#!/usr/bin/env bash
# The watcher started as root, tried by someone who has the board's account (nobody here), as
# the DOS emulator, its doors and the callers' uploads do:
#   tally_watch_attacker_test.sh names TALLY-WATCH TALLY SOURCE-DIR
#       links and terminals left at the names it might read, claim names made beforehand, a
#       stream of directories at the trigger's name, bytes that a terminal obeys, runs that die
#       or vanish, and what a run inherits
#   tally_watch_attacker_test.sh stops TALLY-WATCH TALLY SOURCE-DIR
#       a report nobody reads, a stop of the watcher while a run goes on or hangs, and a
#       watcher killed during a run
# Exits 77 (skipped) where it does not run as root, or no normal user can reach a program.
set -euo pipefail
part=$1
watch=$2
tally=$3
source_dir=$4
source "$(dirname "$0")/watch_test_support.sh"
need_normal_user
[ $as_root = yes ] || { echo "needs root, as the watcher runs under systemd"; exit 77; }
cp -r "$source_dir/examples/board/." "$board"
tally=$(reachable "$tally")
own_board
setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x "$tally" 2>/dev/null ||
  { echo "no normal user can reach a program here (a private top directory?)"; exit 77; }
attacker() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
secret=$tools/secret
echo "ROOT ONLY SECRET" >"$secret"
chmod 600 "$secret"

# A stand-in for tally that does, as the board's account, what the test gives it.
stand_in() {
  printf '#!/bin/sh\n%s\n' "$1" >"$tools/stand-in"
  chmod 755 "$tools/stand-in"
}
start() {
  "$watch" "$@" >"$board/watch.log" 2>"$tools/errors" &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
}
stop() {  # stop [SIGNAL]: TERM unless another is named
  kill -"${1:-TERM}" "$watcher"
  local status=0
  wait "$watcher" || status=$?
  watcher=
  return $status
}
runs() { grep -Ec ": (done|failed)" "$board/watch.log" || true; }
trigger() {  # trigger N: one more trigger, and its run reported
  attacker touch "$board/TALLY.RUN"
  wait_for "[ \"\$(runs)\" -ge $1 ]"
}

if [ "$part" = stops ]; then
  # The report read by nobody, or by a reader that went: the watcher serves on, and says so once.
  stand_in 'echo ran >>ran'
  rm -f "$board/ran"
  "$watch" "$board" "$tools/stand-in" 2>"$tools/errors" | head -n 1 >"$tools/first" &
  watcher=$(pgrep -n -f "^$watch $board ")
  wait_for '[ -s "$tools/first" ]'
  for n in 1 2 3; do
    attacker touch "$board/TALLY.RUN"
    wait_for "[ \"\$(wc -l <\"$board/ran\" 2>/dev/null)\" = $n ]"
  done
  kill -0 "$watcher" || fail "the watcher ended with its report's reader"
  [ "$(grep -c "cannot be written" "$tools/errors")" = 1 ] || fail "stderr: $(cat "$tools/errors")"
  kill -TERM "$watcher"
  wait_for '! kill -0 $watcher 2>/dev/null'
  watcher=
  rm -f "$board/ran"
  echo "attacker: a report nobody reads: runs go on, said once on standard error"

  # A stop while a run goes on, by each of the signals that ask for one: the run ends, its wait
  # file goes, its line and a last line come.
  stand_in 'echo $$ >pid; sleep 2; echo "tally: Not Able To Locate CALLERS.TMP File! Program Halting!!!" >&2; touch ended'
  for signal in TERM INT HUP; do
    rm -f "$board/pid" "$board/ended"
    start "$board" "$tools/stand-in"
    attacker touch "$board/TALLY.W1"
    attacker touch "$board/TALLY.RUN"
    wait_for '[ -s "$board/pid" ]'
    status=0
    stop $signal || status=$?
    [ $status = 0 ] || fail "exit $status after SIG$signal"
    [ -e "$board/ended" ] || fail "SIG$signal cut the run short"
    [ ! -e "$board/TALLY.W1" ] || fail "the wait file was left after SIG$signal"
    tail -n 2 "$board/watch.log" | head -n 1 | grep -q ": failed: Not Able To Locate CALLERS.TMP File!$" ||
      fail "the run's line after SIG$signal: $(cat "$board/watch.log")"
    tail -n 1 "$board/watch.log" | grep -q ": stopped, as asked$" || fail "no closing line after SIG$signal"
  done
  echo "attacker: a stop during a run (SIGTERM, SIGINT or SIGHUP) lets it finish, removes its wait"
  echo "  file and reports it"

  # A report that fills and is never read: the watcher serves on all the same.
  stand_in 'echo ran >>ran'
  rm -f "$board/ran" "$board/pid" "$board/ended"
  mkfifo "$tools/report"
  # A reader that keeps the pipe open, makes it as small as it can be, and never reads.
  perl -e 'open(my $f, "<", $ARGV[0]) or die; fcntl($f, 1031, 4096); sleep 120' "$tools/report" &
  reader=$!
  "$watch" "$board" "$tools/stand-in" >"$tools/report" 2>"$tools/errors" &
  watcher=$!
  for n in $(seq 120); do
    attacker touch "$board/TALLY.RUN"
    wait_for "[ \"\$({ wc -l <\"$board/ran\"; } 2>/dev/null)\" = $n ]"
  done
  [ "$(grep -c "cannot be written" "$tools/errors")" = 1 ] || fail "stderr: $(cat "$tools/errors")"
  stop || fail "the watcher did not end as asked with its report full"
  kill "$reader"
  rm -f "$board/ran"
  echo "attacker: a report that fills and is never read: 120 runs all the same, said once"

  # A run that does not end: asked to stop 30 s after the stop, then made to; no wait file left.
  stand_in 'trap "" TERM; echo $$ >pid; while :; do sleep 1; done'
  start "$board" "$tools/stand-in"
  attacker touch "$board/TALLY.W2"
  attacker touch "$board/TALLY.RUN"
  wait_for '[ -s "$board/pid" ]'
  kill -TERM "$watcher"
  wait_seconds=60 wait_for '! kill -0 $watcher 2>/dev/null'
  watcher=
  ! kill -0 "$(cat "$board/pid")" 2>/dev/null || fail "the run outlived the watcher"
  grep -q ": failed: killed by signal 9 (SIGKILL)$" "$board/watch.log" || fail "the run's line"
  tail -n 1 "$board/watch.log" | grep -q ": stopped, as asked$" || fail "no closing line"
  [ ! -e "$board/TALLY.W2" ] || fail "the wait file was left"
  rm -f "$board/pid"
  echo "attacker: a run that ignores the stop is ended after 30 s, and reported"

  # The watcher killed outright during a run: the run does not outlive it.
  stand_in 'echo $$ >pid; sleep 30; touch survived'
  start "$board" "$tools/stand-in"
  attacker touch "$board/TALLY.RUN"
  wait_for '[ -s "$board/pid" ]'
  kill -KILL "$watcher"
  wait "$watcher" 2>/dev/null || true
  watcher=
  wait_for '! kill -0 "$(cat "$board/pid")" 2>/dev/null'
  rm -f "$board/pid"
  echo "attacker: a watcher killed during a run takes the run with it"
  exit 0
fi

# TALLY.ERR a link to root's file, and the run a success: the watcher reads nothing of it.
stand_in 'ln -sf '"$secret"' TALLY.ERR; echo "tally: Not Able To Locate CFG File! Program Halting!!!" >&2'
start "$board" "$tools/stand-in"
trigger 1
stop
! grep -q "SECRET" "$board/watch.log" || fail "root's file reached the report"
grep -q ": failed: Not Able To Locate CFG File!$" "$board/watch.log" || fail "the run's own words"
stand_in 'ln -sf '"$secret"' TALLY.ERR'
start "$board" "$tools/stand-in"
trigger 1
stop
grep -q ": done$" "$board/watch.log" || fail "a run that completed: $(cat "$board/watch.log")"
rm -f "$board/TALLY.ERR" "$board/pid"
echo "attacker: TALLY.ERR a link to root's file: never read, and the run's own outcome told"

# What a run inherits: three descriptors, and an environment of its own.
stand_in 'tr "\0" "\n" </proc/$$/environ | sort >environment; echo $$ >pid; sleep 2'
exec 7<"$secret"
FOO=bar TZ=UTC LANG=C.UTF-8 LC_TIME=C HOME=/root start "$board" "$tools/stand-in"
exec 7<&-
attacker touch "$board/TALLY.RUN"
wait_for '[ -s "$board/pid" ]'
fds=
for fd in "/proc/$(cat "$board/pid")/fd"/*; do
  [ "$(readlink "$fd")" = "$tools/stand-in" ] || fds="$fds${fd##*/} "  # the shell's own script
done
wait_for '[ "$(runs)" = 1 ]'
stop
[ "$fds" = "0 1 2 " ] || fail "descriptors a run got: $fds"
want="HOME=$(getent passwd nobody | cut -d: -f6) LANG=C.UTF-8 LC_TIME=C PATH=/usr/bin:/bin TZ=UTC "
[ "$(grep -v '^PWD=' "$board/environment" | tr '\n' ' ')" = "$want" ] ||
  fail "the run's environment: $(tr '\n' ' ' <"$board/environment")"
rm -f "$board/pid"
echo "attacker: a run gets descriptors 0, 1 and 2 alone, and PATH, HOME, TZ and the locale"

# A stream of directories at the trigger's name: one report line, and memory that stays.
stand_in 'echo ran >>ran'
start "$board" "$tools/stand-in"
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$watcher/status"; }
attacker mkdir "$board/TALLY.RUN"
wait_for 'grep -q "left alone: TALLY.RUN is not a regular file" "$board/watch.log"'
before=$(rss)
attacker sh -c 'cd "$1" && i=0; while [ $i -lt 1500 ]; do rmdir TALLY.RUN; mkdir TALLY.RUN; mkdir tally.RUN; rmdir tally.RUN; i=$((i + 1)); done' sh "$board"
attacker rmdir "$board/TALLY.RUN"
trigger 1  # served after it all
after=$(rss)
[ "$(grep -c "left alone" "$board/watch.log")" = 2 ] ||
  fail "$(grep -c "left alone" "$board/watch.log") report lines for 3,000 directories"
# The program's own allocator only: under AddressSanitizer the runtime's shadow and size-class
# regions grow with every new heap page (260 KiB here on a quiet machine, over 512 on a loaded
# one), where the plain build grows by nothing.
if [ -z "${TALLY_SANITIZED:-}" ]; then
  [ $((after - before)) -lt 512 ] || fail "memory grew from $before to $after KiB"
fi
stop
echo "attacker: 3,000 directories at trigger names: a line for each name, memory $before to $after KiB"

# Bytes a terminal obeys, and a line as long as a run likes: escaped, and cut.
stand_in 'printf "\033]0;owned\007 \233 \342\200\256 %0500d\n" 0 >&2; exit 3'
start "$board" "$tools/stand-in"
trigger 1
stop
line=$(grep ": failed: " "$board/watch.log")
! grep -q $'[\x01-\x1F\x7F-\xFF]' "$board/watch.log" || fail "a raw byte reached the report"
case $line in *'\x1B]0;owned\x07 \x9B \xE2\x80\xAE 000'*' (cut)') ;; *) fail "line: $line" ;; esac
[ ${#line} -le 200 ] || fail "a line of ${#line} characters"
echo "attacker: control bytes shown as \\xNN, a long line cut at 200 characters"

# A run killed by a signal, and a program that is gone: each with its reason.
stand_in 'kill -9 $$'
start "$board" "$tools/stand-in"
trigger 1
grep -q ": failed: killed by signal 9 (SIGKILL)$" "$board/watch.log" || fail "the signal"
rm "$tools/stand-in"
trigger 2
grep -q ": failed: could not start $tools/stand-in: No such file or directory$" \
  "$board/watch.log" || fail "the missing program"
stop
echo "attacker: a killed run and a missing program are reported with their reasons"


# Names made beforehand where a claim could go: the trigger is claimed at once all the same.
stand_in 'echo ran >>ran'
rm -f "$board/ran"
start "$board" "$tools/stand-in"
for n in $(seq 10); do attacker touch "$board/TALLY.RUN.$watcher.$n.claimed"; done
attacker touch "$board/TALLY.RUN"
wait_for '[ -s "$board/ran" ]'
stop
rm -f "$board"/TALLY.RUN.*.claimed "$board/ran"
echo "attacker: claim names made beforehand hold up no trigger"

# A terminal the attacker holds, left at names the watcher might open: it never becomes the
# terminal of a watcher that leads a session of its own, as under systemd.
if command -v script >/dev/null; then
  setpriv --reuid=65534 --regid=65534 --clear-groups -- script -qfc "sleep 60" /dev/null \
    </dev/null >/dev/null 2>&1 &
  holder=$!
  stop_extra="kill $holder"
  held() { readlink "/proc/$(pgrep -P $holder | head -n 1)/fd/0" 2>/dev/null; }
  wait_for 'case $(held) in /dev/pts/*) true ;; *) false ;; esac'
  terminal=$(held)
  stand_in 'echo "tally: Not Able To Locate CFG File! Program Halting!!!" >&2'
  attacker ln -s "$terminal" "$board/TALLY.ERR"
  attacker ln -s "$terminal" "$board/TALLY.W3"
  setsid "$watch" "$board" "$tools/stand-in" >"$board/watch.log" 2>"$tools/errors" &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
  trigger 1
  [ "$(awk '{ print $7 }' "/proc/$watcher/stat")" = 0 ] || fail "the watcher took a terminal"
  stop
  kill "$holder"
  stop_extra=
  rm -f "$board/TALLY.ERR" "$board/TALLY.W3"
  echo "attacker: a terminal at TALLY.ERR and at a wait file's name never becomes the watcher's"
fi
