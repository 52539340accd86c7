#!/usr/bin/env bash
# One board shared by two machines over a real distributed file system: a GlusterFS volume of
# one brick, mounted twice through FUSE, each mount's client in a network namespace of its own
# that reaches the server over a veth pair, as two machines on a network would. Rounds of runs
# start on both mounts at once, each run with a caller of its own and its own host directory,
# some of them killed at a random moment; after each round the list is judged from the brick:
# every caller whose run completed is on it, it is whole, and no run failed. At the end a last
# run on each mount leaves nothing of the killed runs behind.
#
# Usage: shared_volume_test.sh TALLY [ROUNDS [OPTION=VALUE...]]: the options are set on the
# volume after those a shared board needs, to try what another setting does. Exit 77, with the
# reason, where this machine cannot have the set-up (root, FUSE, network namespaces, GlusterFS).
set -uo pipefail
tally=$(realpath "$1")
rounds=${2:-8}
shift 2 2>/dev/null || shift $#
runs_per_mount=5  # so that every caller of a round must be among the list's ten
example=$(cd "$(dirname "$0")/../../examples/board" && pwd)

skip() {
  echo "SKIP: $*"
  exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root: network namespaces, FUSE mounts and a GlusterFS server"
for command in glusterd gluster mount.glusterfs ip nsenter timeout; do
  command -v "$command" >/dev/null || skip "no $command (packages glusterfs-server, glusterfs-client, iproute2, util-linux)"
done
[ -c /dev/fuse ] || skip "no /dev/fuse"
if (exec 3<>/dev/tcp/127.0.0.1/24007) 2>/dev/null; then
  skip "a GlusterFS server already listens on port 24007 here"
fi

# ip netns mounts its directory onto itself the first time: given back at the end when it was
# not so before.
netns_mounted=no
mountpoint -q /run/netns 2>/dev/null && netns_mounted=yes
tag=t$$
work=$(mktemp -d /tmp/tally-volume-XXXXXX)
# What the server leaves outside its state directory: its sockets, the volume's pid files and the
# brick's log, each named after this volume or new since the start.
sockets_before=$(ls /var/run/gluster/*.socket 2>/dev/null || true)
net=10.$((200 + RANDOM % 50)).$((RANDOM % 250))
volume=tally$$
server_pid=

cleanup() {
  set +e
  ip -n "${tag}b" link set "${tag}cb" up 2>/dev/null  # machine b back, had the test cut it off
  # By the mount table: a mount whose client lost its server fails mountpoint's stat.
  for side in a b; do
    grep -qF " $work/$side " /proc/mounts && { umount "$work/$side" || umount -l "$work/$side"; }
  done
  if [ -n "$server_pid" ]; then
    timeout 20 gluster --mode=script volume stop "$volume" force >/dev/null 2>&1
    timeout 20 gluster --mode=script volume delete "$volume" >/dev/null 2>&1
    # The brick's process, should the stop not have ended it (by the pid file the server
    # keeps for this volume's brick, and only while that pid is still this volume's brick),
    # then the server.
    for pid_file in "/var/run/gluster/vols/$volume"/*.pid; do
      [ -f "$pid_file" ] || continue
      pid=$(cat "$pid_file")
      tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "--volfile-id $volume." &&
        kill "$pid" 2>/dev/null
    done
    kill "$server_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$server_pid" 2>/dev/null
  fi
  for side in a b; do
    ip netns del "${tag}$side" 2>/dev/null
    ip link del "${tag}h$side" 2>/dev/null
  done
  if [ $netns_mounted = no ] && mountpoint -q /run/netns 2>/dev/null &&
    [ -z "$(ls -A /run/netns 2>/dev/null)" ]; then
    umount /run/netns
  fi
  for socket in /var/run/gluster/*.socket; do
    [ -e "$socket" ] && ! grep -qxF "$socket" <<<"$sockets_before" && rm -f "$socket"
  done
  rm -rf "/var/run/gluster/vols/$volume"
  rm -f "/var/log/glusterfs/bricks/$(echo "${work#/}/brick" | tr / -).log" \
    "/var/log/glusterfs/$(echo "${work#/}/a" | tr / -).log" "/var/log/glusterfs/$(echo "${work#/}/b" | tr / -).log"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# The two machines' networks. Each step that fails says so, with what ip said: in a chroot
# whose / is no mount point, say, a namespace is made but cannot be entered.
network() {
  local said
  said=$("$@" 2>&1) || skip "the test network cannot be set up here: ip ${*:2} failed: $said"
}
for side in a b; do
  [ $side = a ] && n=1 || n=2
  network ip netns add "${tag}$side"
  network ip link add "${tag}h$side" type veth peer name "${tag}c$side"
  network ip link set "${tag}c$side" netns "${tag}$side"
  network ip addr add "$net.$((n * 4 + 1))/30" dev "${tag}h$side"
  network ip link set "${tag}h$side" up
  network ip -n "${tag}$side" addr add "$net.$((n * 4 + 2))/30" dev "${tag}c$side"
  network ip -n "${tag}$side" link set "${tag}c$side" up
  network ip -n "${tag}$side" link set lo up
  network ip -n "${tag}$side" route add default via "$net.$((n * 4 + 1))"
done
server=$net.5  # the server's end of machine a's link; machine b reaches it through its own

# The server, with a state directory of its own.
mkdir -p "$work/state" "$work/brick" "$work/a" "$work/b" "$work/logs"
cat >"$work/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $work/state
    option transport-type socket
    option transport.socket.listen-port 24007
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
glusterd -f "$work/glusterd.vol" -p "$work/glusterd.pid" --log-file="$work/logs/glusterd.log" ||
  skip "glusterd does not start here"
server_pid=$(cat "$work/glusterd.pid")
for _ in $(seq 100); do
  timeout 5 gluster --mode=script pool list >/dev/null 2>&1 && break
  sleep 0.1
done
g() { timeout 30 gluster --mode=script "$@" >>"$work/logs/cli.log" 2>&1; }
g volume create "$volume" "$server:$work/brick" force || skip "the volume cannot be made here"
# What a shared board needs of a GlusterFS volume, as the documentation says.
g volume set "$volume" performance.open-behind off
g volume set "$volume" performance.stat-prefetch off
for setting in server.keepalive-time=2 server.keepalive-interval=1 server.keepalive-count=3 \
  server.tcp-user-timeout=5; do
  g volume set "$volume" "${setting%%=*}" "${setting#*=}"
done
for setting in "$@"; do g volume set "$volume" "${setting%%=*}" "${setting#*=}"; done
g volume start "$volume" || skip "the volume does not start here"
for side in a b; do
  [ $side = a ] && via=$net.5 || via=$net.9
  timeout 30 nsenter --net="/run/netns/${tag}$side" \
    mount -t glusterfs -o log-file="$work/logs/mount-$side.log" "$via:/$volume" "$work/$side" ||
    skip "the volume cannot be mounted through FUSE here"
done

# The board, put on the volume through one mount; each run's host directory is its own, on
# this machine's disk, reached as descriptor 3.
cp -r "$example" "$work/a/board"
printf '%s\r\n' "TALLY configuration for The Marigold Garden" "  The Marigold Garden BBS" \
  "(unused)" "(unused)" "LASTTEN" 'display\' '/dev/fd/3/' "10<" 15 12 10 16 11 8 14 \
  >"$work/a/board/TALLY.CFG"
# Every call numbered too, and a caller's repeats rolled up (the rounds' callers are all others).
printf 'HISTORY = ON\r\nROLL UP = 1 day\r\n' >"$work/a/board/TALLY.OPT"
brick=$work/brick/board
door_file=$example/host/MGDOORS.DAT

host_for() {  # host_for DIR NAME: the door file and callers log of a caller named NAME
  mkdir -p "$1"
  awk -v name="$2" 'BEGIN { ORS = "\r\n"; RS = "\r\n" } NR == 2 { print name; next } { print }' \
    "$door_file" >"$1/MGDOORS.DAT"
  printf '%s called at 21:47 from MILLBROOK\r\n' "$2" >"$1/CALLERS.TMP"
}

run_on() {  # run_on SIDE HOST OUTPUT: one run on a mount, as a node there would start it
  cd "$work/$1/board" && exec "$tally" TALLY.CFG 3<"$2" >"$3" 2>&1
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

lost=0 completed=0 killed=0
listed=() gone=()  # the callers of runs that completed, and of runs that were killed
for round in $(seq "$rounds"); do
  pids=() names=() outputs=() doomed=()
  for side in a b; do
    for i in $(seq "$runs_per_mount"); do
      name="CALLER R${round}${side^}${i}"
      host=$work/hosts/$round$side$i
      host_for "$host" "$name"
      (run_on "$side" "$host" "$host/output") &  # $! is the run itself, once it has started
      pids+=($!) names+=("$name") outputs+=("$host/output")
      # The last run of each mount is killed after 0 to 80 ms.
      if [ "$i" -eq "$runs_per_mount" ]; then doomed+=($!); fi
    done
  done
  for pid in "${doomed[@]}"; do
    (sleep "0.0$((RANDOM % 9))" && kill -KILL "$pid" 2>/dev/null) &
  done
  list=()
  for k in "${!pids[@]}"; do
    wait "${pids[$k]}" 2>/dev/null  # a killed run's, without the shell's notice
    status=$?
    if [ $status -eq 0 ] && [ ! -s "${outputs[$k]}" ]; then
      completed=$((completed + 1))
      list+=("${names[$k]}")
      listed+=("${names[$k]}")
    elif [ $status -eq 137 ] && [[ " ${doomed[*]} " == *" ${pids[$k]} "* ]]; then
      killed=$((killed + 1))
      gone+=("${names[$k]}")
    else
      fail "round $round: the run of ${names[$k]} ended with $status: $(tr -d '\r' <"${outputs[$k]}")"
    fi
  done
  wait  # the killers
  # Judged from the brick, which no client's cache stands before.
  bytes=$(od -An -c "$brick/TALLY.DAT" | tr -d ' \n')
  lines=$(tr -cd '\n' <"$brick/TALLY.DAT" | wc -c)
  [ "$lines" -eq 10 ] || fail "round $round: the list has $lines lines"
  case "$bytes" in *'\r\n') ;; *) fail "round $round: the list does not end in CR LF" ;; esac
  if tr -d '\r' <"$brick/TALLY.DAT" | grep -vqE '^[^_]+(_[^_]*){6}$'; then
    fail "round $round: a line of the list is torn: $(tr -d '\r' <"$brick/TALLY.DAT" | tr '\n' '|')"
  fi
  for name in "${list[@]}"; do
    if ! grep -q "^${name}_" "$brick/TALLY.DAT"; then
      lost=$((lost + 1))
      fail "round $round: $name completed but is not on the list"
    fi
  done
done

# Eight calls of one caller at once, four through each mount: one entry at the head, and the
# list's other callers kept in their order.
before=$(tr -d '\r' <"$brick/TALLY.DAT" | head -n 9)
pids=()
for side in a b; do
  for i in 1 2 3 4; do
    host_for "$work/hosts/repeat$side$i" "CALLER REPEAT"
    (run_on "$side" "$work/hosts/repeat$side$i" "$work/hosts/repeat$side$i/output") &
    pids+=($!)
  done
done
for pid in "${pids[@]}"; do wait "$pid" || fail "a run of CALLER REPEAT ended with $?"; done
after=$(tr -d '\r' <"$brick/TALLY.DAT")
[ "$(head -n 1 <<<"$after" | cut -d_ -f1)" = "CALLER REPEAT" ] &&
  [ "$(tail -n +2 <<<"$after")" = "$before" ] ||
  fail "eight calls of one caller at once left the list $(tr '\n' '|' <<<"$after")"

# A last run on each mount: what the killed runs left is tidied away.
for side in a b; do
  host_for "$work/hosts/last$side" "CALLER LAST${side^}"
  (run_on "$side" "$work/hosts/last$side" "$work/hosts/last$side/output") ||
    fail "the last run on mount $side: $(cat "$work/hosts/last$side/output")"
done
left=$(cd "$brick" && find . -name '*.TMP' -o -name '*.tmp' | grep -v '^./host' | sort | tr '\n' ' ')
[ -z "$left" ] || fail "left behind on the brick: $left"

# The history, from the brick: every line a whole call of eleven fields, numbered one after
# another from 1; each completed run's call in it once, a killed run's once at most.
history=$(tr -d '\r' <"$brick/TALLY.HIS")
[ -z "$(awk -F'\t' 'NF != 11' <<<"$history")" ] || fail "a line of the history is no call"
[ "$(cut -f1 <<<"$history" | tr '\n' ' ')" = "$(seq -s ' ' "$(wc -l <<<"$history")") " ] ||
  fail "the history's numbers do not follow one another: $(cut -f1 <<<"$history" | tr '\n' ' ')"
calls_of() { awk -F'\t' -v name="$1" '$4 == name' <<<"$history" | wc -l; }
for name in "${listed[@]}" "CALLER LASTA" "CALLER LASTB"; do
  [ "$(calls_of "$name")" = 1 ] || fail "$name completed, and is in the history $(calls_of "$name") times"
done
[ "$(calls_of "CALLER REPEAT")" = 8 ] ||
  fail "CALLER REPEAT called 8 times, and is in the history $(calls_of "CALLER REPEAT") times"
for name in "${gone[@]}"; do
  [ "$(calls_of "$name")" -le 1 ] || fail "$name's killed run is in the history $(calls_of "$name") times"
done

# Ten fatal runs at once, five through each mount, on a board with no log yet: the new log is
# linked into place from a temporary (the volume has no unnamed files), and every run's entry is
# kept, under one header. Five rounds.
cp -r "$example" "$work/a/fatal"
cp "$work/a/board/TALLY.CFG" "$work/a/fatal/TALLY.CFG"
mkdir -p "$work/hosts/none"
fatal_entries=0
for round in 1 2 3 4 5; do
  rm -f "$work/a/fatal/TALLY.ERR"
  pids=()
  for side in a b; do
    for i in 1 2 3 4 5; do
      (cd "$work/$side/fatal" && exec "$tally" TALLY.CFG 3<"$work/hosts/none" \
        >"$work/hosts/none/output$side$i" 2>&1) &
      pids+=($!)
    done
  done
  for pid in "${pids[@]}"; do wait "$pid" || fail "a fatal run ended with $?"; done
  if grep -l "Runtime error" "$work/hosts/none"/output* >/dev/null 2>&1; then
    fail "fatal round $round: $(cat "$work/hosts/none"/output* | grep "Runtime error" | sort | uniq -c | head -3)"
  fi
  entries=$(grep -c "Unable To Locate MGDOORS.DAT" "$work/brick/fatal/TALLY.ERR" || true)
  headers=$(grep -c "Error Log \*\*" "$work/brick/fatal/TALLY.ERR" || true)
  [ "$entries" = 10 ] && [ "$headers" = 1 ] ||
    fail "fatal round $round: the log holds $entries entries under $headers headers"
  fatal_entries=$((fatal_entries + entries))
done

# One run's time, on the volume and on this machine's disk, for the documentation.
time_runs() {  # time_runs BOARD HOST: milliseconds per run, over 20 runs one after the other
  local start end
  start=$(date +%s%N)
  for _ in $(seq 20); do (cd "$1" && "$tally" TALLY.CFG 3<"$2" >/dev/null 2>&1); done
  end=$(date +%s%N)
  echo $(((end - start) / 20000000))
}
cp -r "$brick" "$work/local-board"
volume_ms=$(time_runs "$work/a/board" "$work/hosts/lasta")
local_ms=$(time_runs "$work/local-board" "$work/hosts/lasta")

# Machine b vanishes while one of its runs holds the board's lock (the run is slowed in its
# sync by the drive stand-in, then b's end of its link goes down): with the keepalive settings
# the server lets the lost client's locks go within the wait of a run on machine a, which
# completes. (With GlusterFS's defaults it keeps them for about 40 s, and that run gives up.)
stand_in=$(dirname "$tally")/tests/preload/lib/x86_64-linux-gnu/libfake_drive.so
vanished=""
if [ -f "$stand_in" ]; then
  host_for "$work/hosts/holder" "CALLER HOLDER"
  host_for "$work/hosts/waiter" "CALLER WAITER"
  (cd "$work/b/board" && LD_PRELOAD=$stand_in FAKE_DRIVE_SYNC_MS=60000 \
    ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 \
    exec "$tally" TALLY.CFG 3<"$work/hosts/holder" >"$work/hosts/holder/output" 2>&1) &
  holder=$!
  sleep 2
  # Its end of the link goes down: what the server sends it is lost without a word, as to a
  # machine switched off.
  ip -n "${tag}b" link set "${tag}cb" down
  start=$(date +%s%N)
  (run_on a "$work/hosts/waiter" "$work/hosts/waiter/output")
  vanished=$((($(date +%s%N) - start) / 1000000))
  [ ! -s "$work/hosts/waiter/output" ] && grep -q "^CALLER WAITER_" "$brick/TALLY.DAT" ||
    fail "a run after machine b vanished with the lock: $(cat "$work/hosts/waiter/output")"
  # Machine b is gone for good: its mount's connection is cut first, so that its run, killed,
  # does not wait for a server it cannot reach to take its files back.
  umount -f "$work/b" 2>/dev/null || umount -l "$work/b"
  kill -KILL "$holder"
  wait "$holder" 2>/dev/null
fi

# --check reads which translators the mount has loaded: none that loses callers with the
# documented settings, and each that does, with its setting, once they are turned on.
check_on_a() { (cd "$work/a/board" && "$tally" --check 3<"$work/hosts/lasta" 2>&1); }
report=$(check_on_a)
grep -q "Its mount has loaded neither open-behind nor md-cache: both are off." <<<"$report" &&
  ! grep -q "the GlusterFS volume has" <<<"$report" ||
  fail "--check with the documented settings: $report"
g volume set "$volume" performance.open-behind on
g volume set "$volume" performance.stat-prefetch on
for _ in $(seq 100); do
  loaded=$(ls "$work/a/.meta/graphs/active" 2>/dev/null)
  grep -q -- "-open-behind$" <<<"$loaded" && grep -q -- "-md-cache$" <<<"$loaded" && break
  sleep 0.2
done
report=$(check_on_a)
for setting in performance.open-behind performance.stat-prefetch; do
  grep -q "the GlusterFS volume has $setting on" <<<"$report" &&
    grep -q "Fix: gluster volume set VOLUME $setting off" <<<"$report" ||
    fail "--check with $setting on: $report"
done

echo "$rounds rounds of $((2 * runs_per_mount)) runs on two mounts at once: $completed completed," \
  "$killed killed, $lost completed callers lost; $(wc -l <<<"$history") calls numbered in the history"
echo "5 rounds of 10 fatal runs at once on a board with no log: $fatal_entries of 50 entries kept"
echo "one run: $volume_ms ms on the volume, $local_ms ms on this machine's disk"
[ -z "$vanished" ] ||
  echo "a machine that vanished holding the lock: the next run completed $vanished ms after"
[ "$failures" -eq 0 ] || exit 1
echo "PASS"
