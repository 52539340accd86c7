#!/usr/bin/env bash
# The watcher started as root serves the board it was given, as its owner alone, and stays
# small and quiet whatever the board's account (nobody here) does:
#   tally_watch_board_test.sh flip TALLY-WATCH [HOLD-INOTIFY]
#       the account flips its board's name, and a directory on the way to it, between its own
#       board and a link to another account's folder while 400 watchers start: none serves that
#   tally_watch_board_test.sh accounts TALLY-WATCH HOLD-INOTIFY
#       in an account database of the test's own (a mount namespace): an alias of the owner's
#       uid with root's group, an account in root's group, and an account whose change
#       notifications another of its processes has used up
#   tally_watch_board_test.sh flood TALLY-WATCH
#       another account replaces an unclaimable trigger over and over: one report line
#   tally_watch_board_test.sh memory TALLY-WATCH
#       400,000 names of 248 bytes in the board: the watcher's memory stays small, and so do its
#       descriptors; of 1,030 wait files a run removes 1,024, and the next run the rest
# Exits 77 (skipped), with the reason, where it cannot run as root or do what it needs.
set -euo pipefail
part=$1
watch=$2
hold_inotify=${3:-}
[ "$(id -u)" = 0 ] || { echo "needs root, as the watcher runs under systemd"; exit 77; }
if [ "$part" = accounts ] && [ -z "${TALLY_IN_NAMESPACE:-}" ]; then
  # An account database of the test's own, seen by this test's processes alone.
  unshare --mount --propagation private true 2>/dev/null ||
    { echo "no mount namespace can be made here"; exit 77; }
  TALLY_IN_NAMESPACE=1 exec unshare --mount --propagation private -- "$0" "$@"
fi
source "$(dirname "$0")/watch_test_support.sh"
need_normal_user
as() { local who=$1; shift; setpriv --reuid="$who" --regid="$who" --clear-groups -- "$@"; }
# A stand-in for tally that notes, in its current directory, whom it ran as.
cat >"$tools/stub" <<'STUB'
#!/bin/sh
echo "$(id -u) $(id -g) $(id -G)" >>ran
STUB
chmod 755 "$tools/stub"
new_board() {  # new_board DIR UID: TALLY's directory, the account's
  mkdir -p "$1"
  printf '\r\n' >"$1/TALLY.CFG"
  chown -R "$2:$2" "$1"
}

case $part in
flip)
  # The account's home, its board, and another account's folder it would like to be served in.
  home=$tools/home
  mkdir -p "$home" "$tools/others"
  new_board "$home/TALLY" 65534
  new_board "$home/sub/TALLY" 65534
  new_board "$tools/others/TALLY" 2
  chmod 700 "$tools/others/TALLY"
  chown 65534:65534 "$home" "$home/sub"
  : >"$tools/others/TALLY/TALLY.RUN"
  # Swaps a name between the real directory and a link to the other's, as fast as it can, one
  # process a name (setpriv itself in the background, so that $! is the process that does it).
  flippers=
  for name in TALLY sub; do
    setpriv --reuid=65534 --regid=65534 --clear-groups -- perl -e '
      my ($at, $to) = @ARGV;
      symlink($to, "$at.link") or die;
      for (;;) {
        rename($at, "$at.real");
        rename("$at.link", $at);
        rename($at, "$at.link");
        rename("$at.real", $at);
      }' "$home/$name" "$tools/others$([ $name = TALLY ] && echo /TALLY)" &
    flippers="$flippers $!"
  done
  stop_extra="kill $flippers"
  served=0 refused=0 stopped=0
  for start in $(seq 200); do
    for path in "$home/TALLY" "$home/sub/TALLY"; do
      [ -d "$home/TALLY" ] && [ ! -L "$home/TALLY" ] && as 65534 touch "$home/TALLY/TALLY.RUN" 2>/dev/null || true
      status=0
      "$watch" --once "$path" "$tools/stub" >"$tools/report" 2>"$tools/errors" || status=$?
      # Served; refused at the start; or, where the path no longer led to the directory opened
      # when a run was due, stopped before it.
      case $status in
        0) served=$((served + 1)) ;;
        2) refused=$((refused + 1)) ;;
        1) grep -q ": stopped: .* is no longer the directory that was served" "$tools/report" ||
             fail "start $start at $path: exit 1, $(cat "$tools/report" "$tools/errors")"
           stopped=$((stopped + 1)) ;;
        *) fail "start $start at $path: exit $status, $(cat "$tools/report" "$tools/errors")" ;;
      esac
    done
  done
  kill $flippers; wait $flippers 2>/dev/null || true; stop_extra=
  [ ! -e "$tools/others/TALLY/ran" ] || fail "served as the other account: $(cat "$tools/others/TALLY/ran")"
  [ -e "$tools/others/TALLY/TALLY.RUN" ] || fail "the other account's trigger was claimed"
  for ran in "$home/TALLY/ran" "$home/TALLY.real/ran" "$home/sub/TALLY/ran" "$home/sub.real/TALLY/ran"; do
    [ ! -e "$ran" ] || ! grep -qv "^65534 " "$ran" || fail "a run as another: $(cat "$ran")"
  done
  [ $served -gt 0 ] || fail "no start served the account's own board ($refused refused)"
  echo "flip: 400 starts while the path flipped: $served served the account's board, $refused refused," \
    "$stopped stopped before a run; none served another's"
  ;;
accounts)
  # The test's own account database: an alias of uid 4244 with root's group comes first; 4245
  # is in root's group by the group database; 4246 has its notifications used up.
  cp /etc/passwd "$tools/passwd"
  cp /etc/group "$tools/group"
  cat >>"$tools/passwd" <<'ACCOUNTS'
emualias:x:4244:0:an alias with root's group:/:/usr/sbin/nologin
emu:x:4244:4244:the emulator:/:/usr/sbin/nologin
emu2:x:4245:4245:in root's group:/:/usr/sbin/nologin
emu3:x:4246:4246:its notifications used up:/:/usr/sbin/nologin
ACCOUNTS
  awk -F: 'BEGIN { OFS = ":" } $1 == "root" { $4 = $4 == "" ? "emu2" : $4 ",emu2" } { print }' \
    /etc/group >"$tools/group"
  printf 'emu:x:4244:\nemu2:x:4245:\nemu3:x:4246:\n' >>"$tools/group"
  chmod 644 "$tools/passwd" "$tools/group"
  mount --bind "$tools/passwd" /etc/passwd
  mount --bind "$tools/group" /etc/group
  [ "$(getent passwd 4244 | cut -d: -f1)" = emualias ] ||
    { echo "the account database here is not read from /etc/passwd first"; exit 77; }
  refused() {  # refused MESSAGE ARGUMENT...: exit 2, the message, and no run
    local status=0
    : >"$board/TALLY.RUN"
    "$watch" --once "${@:2}" 2>"$tools/refused" >/dev/null || status=$?
    [ $status = 2 ] && grep -qF "$1" "$tools/refused" && [ ! -e "$board/ran" ] ||
      fail "not refused ($*): exit $status, $(cat "$tools/refused"), ran: $(cat "$board/ran" 2>/dev/null)"
  }
  new_board "$board" 4244
  refused "the account database gives emualias (uid 4244) root's group (gid 0) as its primary group" \
    "$board" "$tools/stub"
  new_board "$board" 4245
  refused "the group database puts emu2 (uid 4245) in root's group (gid 0)" "$board" "$tools/stub"
  new_board "$board" 4244
  : >"$board/TALLY.RUN"
  "$watch" --once --as emu "$board" "$tools/stub" >/dev/null || fail "--as emu"
  [ "$(cat "$board/ran")" = "4244 4244 4244" ] || fail "--as emu ran as: $(cat "$board/ran")"
  echo "accounts: an alias uid with root's group and an account in root's group refused; --as the account served"

  # The account's change notifications used up by another of its processes: the watcher looks
  # for the trigger by itself, and says so once.
  limit=$(cat /proc/sys/fs/inotify/max_user_instances)
  [ "$limit" -le 65536 ] || { echo "inotify allows $limit instances an account: too many to use up"; exit 77; }
  rm -f "$board/ran" "$board/TALLY.RUN"
  new_board "$board" 4246
  hold_inotify=$(reachable "$hold_inotify")
  prlimit --nofile=$((limit + 64)) setpriv --reuid=4246 --regid=4246 --clear-groups -- \
    "$hold_inotify" >"$tools/held" &
  holder=$!
  stop_extra="kill $holder"
  wait_for '[ -s "$tools/held" ]'
  "$watch" "$board" "$tools/stub" >"$board/watch.log" 2>"$tools/errors" &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
  as 4246 touch "$board/TALLY.RUN"
  wait_for '[ -s "$board/ran" ]'
  as 4246 touch "$board/TALLY.RUN"
  wait_for '[ "$(wc -l <"$board/ran")" = 2 ]'
  [ "$(grep -c "cannot be watched (Too many open files): looking for TALLY.RUN every 2 seconds instead" \
    "$tools/errors")" = 1 ] || fail "what it said: $(cat "$tools/errors")"
  kill -TERM "$watcher"; wait "$watcher"; watcher=
  echo "accounts: with its $(cat "$tools/held") notifications used up, the watcher looked by itself, said once"
  ;;
flood)
  # A board of root's, sticky, served as nobody: another account's trigger cannot be claimed.
  chown 0:0 "$board"
  chmod 1777 "$board"
  printf '\r\n' >"$board/TALLY.CFG"
  "$watch" --as nobody "$board" "$tools/stub" >"$board/watch.log" 2>"$tools/errors" &
  watcher=$!
  wait_for 'grep -q "watching" "$board/watch.log"'
  as 2 perl -e '
    chdir $ARGV[0] or die;
    my $until = time + 5;
    for (my $n = 0; time < $until; ++$n) {
      open(my $f, ">", "TALLY.RUN.$n") or die; close $f;
      rename("TALLY.RUN.$n", "TALLY.RUN") or die;
    }' "$board"
  lines=$(grep -c "left alone for now: TALLY.RUN cannot be claimed" "$board/watch.log" || true)
  [ "$lines" = 1 ] || fail "$lines report lines for one name in 5 s"
  as 2 rm "$board/TALLY.RUN"
  as 65534 touch "$board/TALLY.RUN"
  wait_for '[ -s "$board/ran" ]'
  kill -TERM "$watcher"; wait "$watcher"; watcher=
  echo "flood: another's trigger replaced for 5 s: one report line, and the next trigger served"
  ;;
memory)
  # On a drive in memory, so that 400,000 names are made in seconds.
  mkdir "$tools/drive"
  mount -t tmpfs -o size=2g,nr_inodes=1000000 tally-watch-test "$tools/drive" 2>/dev/null ||
    { echo "no tmpfs can be mounted here"; exit 77; }
  stop_extra="umount -l $tools/drive"
  rmdir "$board"
  board=$tools/drive/board
  new_board "$board" 65534
  names() {  # names FROM TO: empty files of 248-byte names, with a wait file's name among them
    perl -e 'my ($dir, $from, $to) = @ARGV;
      for my $n ($from .. $to) { open(my $f, ">", sprintf("%s/%0248d", $dir, $n)) or die "$!"; }' \
      "$board" "$1" "$2"
  }
  names 1 400000
  as 65534 touch "$board/TALLY.W1" "$board/TALLY.RUN"
  "$watch" "$board" "$tools/stub" >"$board/../watch.log" 2>"$tools/errors" &
  watcher=$!
  wait_for 'grep -q ": done$" "$board/../watch.log"'
  # More than the system keeps of changes: it loses track, and looks at every name again.
  names 400001 420000
  as 65534 touch "$board/TALLY.W2" "$board/TALLY.RUN"
  wait_seconds=30 wait_for '[ "$(grep -c ": done$" "$board/../watch.log")" = 2 ]'
  [ ! -e "$board/TALLY.W1" ] && [ ! -e "$board/TALLY.W2" ] || fail "a wait file was left"
  descriptors=$(ls "/proc/$watcher/fd" | wc -l)
  # At most 1,024 wait files a run: the rest are the next run's.
  as 65534 perl -e 'for my $n (1 .. 1030) { open(my $f, ">", "$ARGV[0]/TALLY.W$n") or die }' "$board"
  as 65534 touch "$board/TALLY.RUN"
  wait_seconds=30 wait_for '[ "$(grep -c ": done$" "$board/../watch.log")" = 3 ]'
  left=$(ls "$board" | grep -c '^TALLY\.W' || true)
  [ "$left" = 6 ] || fail "$left wait files left after a run that found 1,030"
  as 65534 touch "$board/TALLY.RUN"
  wait_seconds=30 wait_for '[ "$(grep -c ": done$" "$board/../watch.log")" = 4 ]'
  [ "$(ls "$board" | grep -c '^TALLY\.W' || true)" = 0 ] || fail "wait files left after the next run"
  [ "$(ls "/proc/$watcher/fd" | wc -l)" = "$descriptors" ] ||
    fail "the watcher holds $(ls "/proc/$watcher/fd" | wc -l) descriptors after two runs, $descriptors before"
  peak=$(awk '/^VmHWM/ { print $2 }' "/proc/$watcher/status")
  kill -TERM "$watcher"; wait "$watcher"; watcher=
  # The program's own allocator only: the sanitizer runtime's shadow memory is not its own.
  if [ -z "${TALLY_SANITIZED:-}" ]; then
    [ "$peak" -lt 16384 ] || fail "the watcher's memory reached $peak KiB"
  fi
  echo "memory: 420,000 names of 248 bytes: at most $peak KiB resident, the start and a lost track included"
  ;;
esac
