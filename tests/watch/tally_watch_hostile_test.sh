#!/usr/bin/env bash
# The watcher run as root in a board directory that others write, tried as they would:
#   tally_watch_hostile_test.sh board TALLY-WATCH TALLY SOURCE-DIR
#       names that look like wait files or triggers, a directory at the trigger's name, a
#       program given by a relative path or planted in the board, a missing program, two
#       watchers, a terminal, and a link in the web directory
#   tally_watch_hostile_test.sh accounts TALLY-WATCH TALLY SOURCE-DIR
#       whom the runs are started as
# Exits 77 (skipped) where it does not run as root, or no normal user can reach a program.
set -euo pipefail
mode=$1
watch=$2
tally=$3
source_dir=$4
source "$(dirname "$0")/watch_test_support.sh"
[ "$(id -u)" = 0 ] || { echo "needs root, as the watcher runs under systemd"; exit 77; }
cp -r "$source_dir/examples/board/." "$board"

# A stand-in for tally that notes who ran it, and where it lies.
stub() {
  printf '#!/bin/sh\necho "%s $(id -u)" >>"$PWD/ran"\n' "$2" >"$1"
  chmod 755 "$1"
}
ran() { cat "$board/ran" 2>/dev/null || true; }

if [ "$mode" = accounts ]; then
  # Whom the runs are started as: the board directory's owner, or --as.
  stub "$tools/tally" tools
  setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x "$tools/tally" 2>/dev/null ||
    { echo "no normal user can reach a program here (a private top directory?)"; exit 77; }
  chown -R 65534:65534 "$board"
  : >"$board/TALLY.RUN"
  "$watch" --once "$board" "$tools/tally" >"$board/once.log" || fail "as the owner"
  [ "$(ran)" = "tools 65534" ] || fail "ran as: $(ran)"
  grep -q "running $tools/tally as nobody$" "$board/once.log" || fail "whom: $(cat "$board/once.log")"
  : >"$board/TALLY.RUN"
  "$watch" --once --as root "$board" "$tools/tally" >/dev/null || fail "--as root"
  [ "$(tail -n 1 "$board/ran")" = "tools 0" ] || fail "--as root ran as: $(ran)"
  chown -R 0:0 "$board"
  echo "least privilege: runs as the board directory's owner, or as --as names"
  exit 0
fi

# Wait files: exactly TALLY.W and digits, in any case, regular files only; nothing else.
outside=$tools/outside
echo kept >"$outside"
: >"$board/TALLY.W1 *"; : >"$board/TALLY.W2.BAK"; : >"$board/TALLY.W1-notes.txt"
: >"$board/tally.w3"; mkdir "$board/TALLY.W4"; ln -s "$outside" "$board/TALLY.W5"
: >"$board/TALLY.RUN"
"$watch" --once "$board" "$tally" >"$board/once.log" 2>&1 || fail "--once: $(cat "$board/once.log")"
for name in TALLY.CFG TALLY.DAT "TALLY.W1 *" TALLY.W2.BAK TALLY.W1-notes.txt TALLY.W4 TALLY.W5 \
            display host; do
  [ -e "$board/$name" ] || [ -L "$board/$name" ] || fail "$name was removed"
done
[ ! -e "$board/tally.w3" ] || fail "the wait file is still there"
[ "$(cat "$outside")" = kept ] || fail "a link's target was touched"
rm -rf "$board/TALLY.W1 *" "$board/TALLY.W2.BAK" "$board/TALLY.W1-notes.txt" "$board/TALLY.W4" \
  "$board/TALLY.W5"
echo "wait files: only TALLY.W<digits>, and no other name of the board touched"

# A directory at the trigger's name is reported once and left alone; a trigger beside it in
# other letter case still makes its run.
mkdir "$board/TALLY.RUN"
stub "$tools/tally" tools
"$watch" "$board" "$tools/tally" >"$board/watch.log" 2>&1 &
watcher=$!
wait_for 'grep -q "left alone: TALLY.RUN is not a regular file" "$board/watch.log"'
: >"$board/tally.run"
wait_for '[ "$(ran)" = "tools 0" ]'
sleep 4.5  # two more looks at the directory
[ "$(grep -c "left alone" "$board/watch.log")" = 1 ] || fail "reported again: $(cat "$board/watch.log")"
[ -d "$board/TALLY.RUN" ] || fail "the directory at TALLY.RUN was touched"
echo "a directory at TALLY.RUN: reported once, left alone, and a later trigger still runs"

# One watcher for a directory: a second refuses to start.
status=0; "$watch" "$board" "$tools/tally" 2>"$board/second" || status=$?
[ $status = 2 ] && grep -q "already serves" "$board/second" || fail "a second watcher: exit $status"
kill "$watcher"; wait "$watcher" || true; watcher=
rmdir "$board/TALLY.RUN"; rm -f "$board/ran"
echo "two watchers: the second refuses to start"

# The program: resolved where the watcher started, never inside the board, and there at all.
stub "$board/tally" board
: >"$board/TALLY.RUN"
(cd "$tools" && CDPATH="$board" "$watch" --once "$board" ./tally >/dev/null) || fail "./tally"
[ "$(ran)" = "tools 0" ] || fail "ran: $(ran)"
for program in "$board/tally" "$tools/missing" "$tools"; do
  : >"$board/TALLY.RUN"
  status=0; "$watch" --once "$board" "$program" 2>"$board/refused" || status=$?
  [ $status = 2 ] && [ -e "$board/TALLY.RUN" ] || fail "$program: exit $status"
done
rm -f "$board/tally" "$board/TALLY.RUN" "$board/ran"
echo "the program: resolved at the start, refused inside the board or missing (exit 2)"

# From a terminal: tally's error screen never reaches it, and the report gives the reason.
if command -v script >/dev/null; then
  mv "$board/host/MGDOORS.DAT" "$board/host/MGDOORS.OLD"
  : >"$board/TALLY.RUN"
  status=0
  script -qec "$watch --once $board $tally" "$tools/typescript" >/dev/null || status=$?
  [ $status = 1 ] || fail "on a terminal: exit $status"
  ! grep -q $'\e\[2J' "$tools/typescript" || fail "the error screen reached the terminal"
  grep -q ": failed: Unable To Locate MGDOORS.DAT File\." "$tools/typescript" ||
    fail "no reason: $(cat "$tools/typescript")"
  mv "$board/host/MGDOORS.OLD" "$board/host/MGDOORS.DAT"
  echo "on a terminal: no error screen on it, the reason in the report"
fi

# --web: a link at the page's name, left by the web directory's owner, is replaced.
mkdir "$tools/web"
ln -s "$outside" "$tools/web/lastcallers.html"
: >"$board/TALLY.RUN"
"$watch" --once --web "$tools/web" "$board" "$tally" >/dev/null || fail "--web"
[ "$(cat "$outside")" = kept ] && [ -f "$tools/web/lastcallers.html" ] &&
  [ ! -L "$tools/web/lastcallers.html" ] || fail "the link in the web directory was followed"
"$watch" --version | grep -q "^tally-watch [0-9]" || fail "--version"
echo "--web: a link in the web directory replaced, not followed; --version"
