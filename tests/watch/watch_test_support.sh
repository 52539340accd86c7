# What the watcher tests share, sourced by each: a board directory of their own and one for
# stand-ins, removed at exit with the watcher they started ($watcher), and the two ways they
# give up.
board=$(mktemp -d)
tools=$(mktemp -d)  # stand-ins for tally, outside the board
chmod 755 "$tools"
watcher=
stop_extra=  # a command of the test's own that stops what $watcher alone does not
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null && wait "$watcher" 2>/dev/null || true
  [ -z "$stop_extra" ] || eval "$stop_extra" || true
  rm -rf "$board" "$tools"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; [ -f "$board/watch.log" ] && cat "$board/watch.log"; exit 1; }

# Waits up to $wait_seconds (ten unless the test sets more) for the shell condition.
wait_for() {
  for _ in $(seq $((${wait_seconds:-10} * 20))); do
    eval "$1" && return 0
    sleep 0.05
  done
  fail "timed out waiting for: $1"
}

# Started as root, as under systemd, the watcher serves a board as its owner, never as root: the
# board is then the DOS emulator's account's (nobody here), and the programs it runs lie where
# that account reaches them, copied out of a build that may sit below a private directory.
as_root=no
[ "$(id -u)" = 0 ] && as_root=yes
need_normal_user() {  # for a test of the watcher started as root: skips where it cannot be
  [ $as_root = yes ] || return 0
  setpriv --reuid=65534 --regid=65534 --clear-groups -- test -x "$tools" 2>/dev/null && return 0
  echo "no normal user can reach the board and its programs here (a private top directory?)"
  exit 77
}
own_board() { [ $as_root = no ] || chown -R 65534:65534 "$board" "$@"; }
reachable() {
  mkdir -p "$tools/bin"
  cp "$1" "$tools/bin/"
  echo "$tools/bin/$(basename "$1")"
}
