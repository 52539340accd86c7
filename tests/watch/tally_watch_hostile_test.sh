#!/usr/bin/env bash
# The watcher run as root in a board directory that others write, tried as they would:
#   tally_watch_hostile_test.sh board TALLY-WATCH TALLY SOURCE-DIR
#       names that look like wait files or triggers, a directory at the trigger's name, a
#       program given by a relative path or planted in the board, a missing program, two
#       watchers, a terminal, and a link in the web directory
#   tally_watch_hostile_test.sh accounts TALLY-WATCH TALLY SOURCE-DIR
#       whom the watcher serves as, and which programs it refuses
# Exits 77 (skipped) where it does not run as root, or no normal user can reach a program.
set -euo pipefail
mode=$1
watch=$2
tally=$3
source_dir=$4
source "$(dirname "$0")/watch_test_support.sh"
need_normal_user
[ "$(id -u)" = 0 ] || { echo "needs root, as the watcher runs under systemd"; exit 77; }
cp -r "$source_dir/examples/board/." "$board"
tally=$(reachable "$tally")
own_board

# A stand-in for tally that notes who ran it, and where it lies.
stub() {
  printf '#!/bin/sh\necho "%s $(id -u)" >>"$PWD/ran"\n' "$2" >"$1"
  chmod 755 "$1"
}
ran() { cat "$board/ran" 2>/dev/null || true; }

if [ "$mode" = accounts ]; then
  # Whom the watcher serves as: the board directory's owner with that account's own groups from
  # the account database, or --as; never root, nor an owner the database does not know.
  cat >"$tools/tally" <<'STUB'
#!/bin/sh
echo "$(id -u) $(id -g) $(id -G)" >>ran
STUB
  chmod 755 "$tools/tally"
  setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x "$tools/tally" 2>/dev/null ||
    { echo "no normal user can reach a program here (a private top directory?)"; exit 77; }
  nobody_groups="$(id -u nobody) $(id -g nobody) $(id -G nobody)"
  refused() {  # refused MESSAGE ARGUMENT...: exit 2, the message, and no run
    local status=0 message=$1
    shift
    : >"$board/TALLY.RUN"
    "$watch" --once "$@" 2>"$tools/refused" >/dev/null || status=$?
    [ $status = 2 ] && grep -qF "$message" "$tools/refused" && [ -e "$board/TALLY.RUN" ] &&
      [ ! -e "$board/ran" ] || fail "not refused ($*): exit $status, $(cat "$tools/refused")"
  }
  chown -R 0:65534 "$board"; chmod 2775 "$board"
  refused "is owned by root; name the account" "$board" "$tools/tally"
  refused "does not serve a board as root" --as root "$board" "$tools/tally"
  chown -R 4242:4242 "$board"
  refused "is owned by uid 4242, which has no account" "$board" "$tools/tally"
  refused "there is no account no-such-account" --as no-such-account "$board" "$tools/tally"
  echo "accounts: a board of root's, or of no account, is refused without --as; so is --as root"

  # A board owned by nobody and group 0, as "chown nobody" leaves it: the groups are nobody's.
  chown -R 65534:0 "$board"; chmod 755 "$board"
  "$watch" --once "$board" "$tools/tally" >"$tools/once.log" || fail "as the owner"
  [ "$(ran)" = "$nobody_groups" ] || fail "ran as: $(ran), not $nobody_groups"
  grep -q "looking for TALLY.RUN as nobody, running $tools/tally$" "$tools/once.log" ||
    fail "whom: $(cat "$tools/once.log")"
  rm -f "$board/ran"
  # A root-owned board served as the account --as names.
  chown -R 0:0 "$board"; chmod 777 "$board"
  : >"$board/TALLY.RUN"
  "$watch" --once --as nobody "$board" "$tools/tally" >/dev/null || fail "--as nobody"
  [ "$(ran)" = "$nobody_groups" ] || fail "--as nobody ran as: $(ran)"
  chmod 755 "$board"
  echo "accounts: the owner's or --as's account, with its groups from the account database"

  # The program: only root and the account may be able to change it, nor any directory above.
  chown -R 65534:65534 "$board"
  rm -f "$board/ran"
  mkdir -p "$tools/theirs" "$tools/group" "$tools/sticky/mine"
  cp "$tools/tally" "$tools/theirs/tally"; chown 65534 "$tools/theirs"
  cp "$tools/tally" "$tools/group/tally"; chmod 775 "$tools/group"
  cp "$tools/tally" "$tools/other-owner"; chown 4242 "$tools/other-owner"
  cp "$tools/tally" "$tools/writable"; chmod 757 "$tools/writable"
  chmod 1777 "$tools/sticky"; cp "$tools/tally" "$tools/sticky/mine/tally"
  refused "lies in $tools/group, which may be written by other accounts" --as bin \
    "$board" "$tools/group/tally"
  refused "$tools/other-owner is owned by 4242" "$board" "$tools/other-owner"
  refused "$tools/writable may be written by other accounts" "$board" "$tools/writable"
  refused "lies in $tools/theirs, which is owned by nobody" --as bin "$board" "$tools/theirs/tally"
  chmod 777 "$board"
  : >"$board/TALLY.RUN"
  "$watch" --once --as bin "$board" "$tools/sticky/mine/tally" >/dev/null ||
    fail "a program in a root-owned directory below a sticky one"
  chown -R 0:0 "$board"
  echo "accounts: a program that another account could change is refused (exit 2)"

  # Started by a normal user, it serves as that user alone: --as another account is refused,
  # --as its own is no other.
  as_nobody="setpriv --reuid=65534 --regid=65534 --clear-groups --"
  nobody_watch=$(reachable "$watch")
  chown -R 65534:65534 "$board"
  rm -f "$board/ran"
  : >"$board/TALLY.RUN"
  status=0
  $as_nobody "$nobody_watch" --once --as bin "$board" "$tools/tally" >/dev/null \
    2>"$tools/refused" || status=$?
  [ $status = 2 ] && grep -qF "only root can serve a board as another account" "$tools/refused" &&
    [ -e "$board/TALLY.RUN" ] && [ ! -e "$board/ran" ] ||
    fail "--as bin by nobody: exit $status, $(cat "$tools/refused")"
  $as_nobody "$nobody_watch" --once --as nobody "$board" "$tools/tally" >/dev/null ||
    fail "--as nobody by nobody"
  [ "$(ran)" = "65534 65534 65534" ] || fail "--as nobody by nobody ran as: $(ran)"
  # A board below a directory that its account may pass through but not read (mode 0711, as
  # many a home or / is): served all the same.
  passage=$(mktemp -d)
  chmod 0711 "$passage"
  mv "$board" "$passage/board"
  rm -f "$passage/board/ran"
  : >"$passage/board/TALLY.RUN"
  $as_nobody "$nobody_watch" --once "$passage/board" "$tools/tally" >/dev/null \
    2>"$tools/refused" || fail "a board below a directory of mode 0711: $(cat "$tools/refused")"
  [ "$(cat "$passage/board/ran" 2>/dev/null)" = "65534 65534 65534" ] ||
    fail "a board below a directory of mode 0711 was not served"
  mv "$passage/board" "$board"
  rmdir "$passage"
  chown -R 0:0 "$board"
  echo "accounts: a normal user's watcher refuses --as another account, and takes its own;"
  echo "  it serves a board below a directory it may only pass through"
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
wait_for '[ "$(ran)" = "tools 65534" ]'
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
[ "$(ran)" = "tools 65534" ] || fail "ran: $(ran)"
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
  grep -q ": failed: Not Able To Locate MGDOORS.DAT File!" "$tools/typescript" ||
    fail "no reason: $(cat "$tools/typescript")"
  mv "$board/host/MGDOORS.OLD" "$board/host/MGDOORS.DAT"
  echo "on a terminal: no error screen on it, the reason in the report"
fi

# --web: a link at the page's name, left by the web directory's owner, is replaced.
mkdir "$tools/web"
ln -s "$outside" "$tools/web/lastcallers.html"
chown -hR 65534:65534 "$tools/web"
: >"$board/TALLY.RUN"
"$watch" --once --web "$tools/web" "$board" "$tally" >/dev/null || fail "--web"
[ "$(cat "$outside")" = kept ] && [ -f "$tools/web/lastcallers.html" ] &&
  [ ! -L "$tools/web/lastcallers.html" ] || fail "the link in the web directory was followed"
grep -q "^tally-watch [0-9]" <<<"$("$watch" --version)" || fail "--version"
echo "--web: a link in the web directory replaced, not followed; --version"
