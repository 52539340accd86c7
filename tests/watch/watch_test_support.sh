# What the watcher tests share, sourced by each: a board directory of their own and one for
# stand-ins, removed at exit with the watcher they started ($watcher), and the two ways they
# give up.
board=$(mktemp -d)
tools=$(mktemp -d)  # stand-ins for tally, outside the board
chmod 755 "$tools"
watcher=
stop_extra=  # a command of the test's own that stops what $watcher alone does not
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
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
