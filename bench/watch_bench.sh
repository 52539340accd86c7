#!/usr/bin/env bash
# What tally-watch costs on a large board: a directory of FILES other files (default 100,000).
# Prints the watcher's share of a core while idle, while another file is written in a loop, and
# how long a trigger waits for its claim; passes or fails nothing.
#   bench/watch_bench.sh TALLY-WATCH [FILES]
set -euo pipefail
watch=$(realpath "$1")
files=${2:-100000}
board=$(mktemp -d)
trap 'kill $watcher 2>/dev/null; wait $watcher 2>/dev/null; rm -rf "$board"' EXIT
: >"$board/TALLY.CFG"
(cd "$board" && seq -f "F%.0f.TXT" 1 "$files" | xargs touch)
# A stand-in for tally that notes when it started.
printf '#!/bin/sh\ndate +%%s%%N >>started\n' >"$board.tally"
chmod 755 "$board.tally"
trap 'kill $watcher 2>/dev/null; wait $watcher 2>/dev/null; rm -rf "$board" "$board.tally"' EXIT
[ "$(id -u)" = 0 ] && chown -R 65534:65534 "$board"
"$watch" "$board" "$board.tally" >/dev/null 2>&1 &
watcher=$!
sleep 1
ticks() { awk '{ print $14 + $15 }' "/proc/$watcher/stat"; }
hz=$(getconf CLK_TCK)
share() {  # share SECONDS: the watcher's CPU share over that many seconds, in per cent
  local before after
  before=$(ticks)
  sleep "$1"
  after=$(ticks)
  awk -v t=$((after - before)) -v hz="$hz" -v s="$1" 'BEGIN { printf "%.2f%%", 100 * t / hz / s }'
}
echo "a board of $files other files"
echo "idle, 10 s: $(share 10) of a core"
(end=$((SECONDS + 5)); while [ $SECONDS -lt $end ]; do touch "$board/F1.TXT"; done) &
toucher=$!
echo "another file touched in a loop, 5 s: $(share 5) of a core"
wait $toucher
latencies=()
for _ in $(seq 20); do
  made=$(date +%s%N)
  : >"$board/TALLY.RUN"
  while [ "$({ wc -l <"$board/started"; } 2>/dev/null || echo 0)" -lt $((${#latencies[@]} + 1)) ]; do
    sleep 0.005
  done
  latencies+=($((($(tail -n 1 "$board/started") - made) / 1000000)))
  sleep 0.2
done
sorted=$(printf '%s\n' "${latencies[@]}" | sort -n | tr '\n' ' ')
echo "trigger to run, 20 triggers (ms, sorted): $sorted"
