#!/usr/bin/env bash
# The shipped units under a real systemd, booted as PID 1 in a container made from a pristine
# Debian root, with the programs and units installed as the package installs them:
#   tally_watch_systemd_test.sh BUILD-DIR SOURCE-DIR
# A trigger left by the board's account makes one run that updates the list and the screens; a
# directory at TALLY.RUN does not drive the service into its start limit, and a trigger after
# it is still served; the unit's memory and task bounds hold; a stop of the service during a
# run lets the run finish, ends the daemon the run left and leaves no wait file. Exits 77 (skipped), with the reason, where this machine cannot boot such a container.
set -euo pipefail
build=$(realpath "$1")
source_dir=$(realpath "$2")
[ "$(id -u)" = 0 ] || { echo "needs root, to make and boot a container"; exit 77; }
for tool in systemd-nspawn debootstrap; do
  command -v $tool >/dev/null ||
    { echo "$tool is not installed (scripts/ensure-tools installs it)"; exit 77; }
done

# The root, made once with debootstrap and kept as a tarball beside fresh-root's.
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
cache=/var/tmp/tally-systemd-root-$suite.tar
mirror=$(grep -hs '^URIs:' /etc/apt/sources.list.d/*.sources | awk '{print $2}' | head -n 1)
[ -n "$mirror" ] || mirror=$(grep -hs '^deb ' /etc/apt/sources.list | awk '{print $2}' | head -n 1)
if [ ! -s "$cache" ]; then
  made=$(mktemp -d /var/tmp/tally-systemd-build.XXXXXX)
  if ! debootstrap --variant=minbase --include=systemd,systemd-sysv "$suite" "$made" \
       ${mirror:+"$mirror"} >"$made.log" 2>&1; then
    tail -n 5 "$made.log"
    rm -rf --one-file-system "$made" "$made.log"
    echo "debootstrap could not make a $suite root here"
    exit 77
  fi
  tar -C "$made" -cf "$cache.part" . && mv "$cache.part" "$cache"
  rm -rf --one-file-system "$made" "$made.log"
fi

root=$(mktemp -d /var/tmp/tally-systemd.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT
tar -C "$root" -xf "$cache"
chmod 755 "$root"  # the container's /, which every account must reach
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null
board=/srv/bbs/tally
instance=$(systemd-escape --path "$board")
mkdir -p "$root$board"
cp -r "$source_dir/examples/board/." "$root$board"
chown -R 65534:65534 "$root$board"
# A tally that takes its time, for a stop during a run, and leaves a daemon of its own behind.
cat >"$root/usr/local/bin/slow-tally" <<'STUB'
#!/bin/sh
setsid sh -c 'echo $$ >daemon.pid; exec sleep 600' </dev/null >/dev/null 2>&1 &
echo $$ >slow.pid
sleep 3
touch slow.ended
STUB
chmod 755 "$root/usr/local/bin/slow-tally"

# What the container checks, as a unit of its own; it writes what it saw to /result and powers
# the container off.
cat >"$root/usr/local/sbin/check-tally" <<CHECK
#!/bin/bash
set -u
exec >/result 2>&1
board=$board
service=tally-watch@$instance.service
path=tally-watch@$instance.path
CHECK
cat >>"$root/usr/local/sbin/check-tally" <<'CHECK'
as_board() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
waitfor() {
  for _ in $(seq 300); do eval "$1" && return 0; sleep 0.1; done
  echo "FAIL: timed out waiting for: $1"
  return 1
}
lines() { journalctl -q -o cat -u "$service" | grep -c "$1"; }
found=$(systemd-analyze verify "$path" "$service" 2>&1) || echo "FAIL: verify: $found"
[ -z "$found" ] || echo "FAIL: verify: $found"

# A trigger: one run, the caller listed, the screens written.
systemctl is-active -q "$path" || echo "FAIL: the path unit is not active"
as_board touch "$board/TALLY.RUN"
waitfor '[ "$(lines ": done$")" = 1 ] && [ ! -e "$board/TALLY.RUN" ]' && echo "ok: one run"
grep -q "^DANA WHITFIELD_" "$board/TALLY.DAT" && echo "ok: the caller is listed" ||
  echo "FAIL: the caller is not listed"
[ "$board/display/LASTTEN.CLR" -nt "$board/TALLY.CFG" ] &&
  [ "$board/display/LASTTEN.BBS" -nt "$board/TALLY.CFG" ] && echo "ok: the screens are new" ||
  echo "FAIL: the screens were not written"
grep -q "watching for TALLY.RUN as nobody" <<<"$(journalctl -q -o cat -u "$service")" &&
  echo "ok: serves as nobody" || echo "FAIL: not served as nobody"

# A directory at the trigger's name: reported once, the units do not fail, and the next
# trigger is served.
as_board mkdir "$board/TALLY.RUN"
sleep 6
[ "$(lines "left alone: TALLY.RUN is not a regular file")" = 1 ] &&
  echo "ok: a directory at TALLY.RUN is reported once" || echo "FAIL: $(lines "left alone") reports"
systemctl is-failed -q "$path" && echo "FAIL: the path unit failed"
systemctl is-active -q "$service" && echo "ok: the service still runs" ||
  echo "FAIL: the service is $(systemctl is-active "$service")"
as_board rmdir "$board/TALLY.RUN"
as_board touch "$board/tally.run"
waitfor '[ "$(lines ": done$")" = 2 ]' && echo "ok: a trigger after it is served"

# The unit's bounds, and what the watcher took of them so far.
[ "$(systemctl show -p MemoryMax --value "$service")" = 67108864 ] &&
  [ "$(systemctl show -p TasksMax --value "$service")" = 16 ] && echo "ok: the unit's bounds hold" ||
  echo "FAIL: the bounds: $(systemctl show -p MemoryMax -p TasksMax "$service")"
# What the watcher took of them so far (the peak of its own memory: where the machine keeps
# cgroup v1, a container is given no memory controller to count it by).
main=$(systemctl show -p MainPID --value "$service")
echo "figure: after two runs the watcher's memory peaked at $(awk '/^VmHWM/ { print $2, $3 }' "/proc/$main/status")"

# A stop during a run that left a daemon: the run finishes, its wait file goes, the daemon is
# ended, and the watcher says so and ends, within the stop's time.
mkdir -p /etc/systemd/system/tally-watch@.service.d
printf '[Service]\nExecStart=\nExecStart=/usr/bin/tally-watch %%f /usr/local/bin/slow-tally\n' \
  >/etc/systemd/system/tally-watch@.service.d/slow.conf
systemctl daemon-reload
systemctl restart "$service"
waitfor '[ "$(lines "running /usr/local/bin/slow-tally")" = 1 ]'
# A run that leaves a daemon: the watcher ends it once the run is over, while it serves on.
as_board touch "$board/TALLY.RUN"
waitfor '[ "$(lines ": done$")" = 3 ]'
! kill -0 "$(cat "$board/daemon.pid")" 2>/dev/null && systemctl is-active -q "$service" &&
  echo "ok: the daemon a run left was ended with its run" ||
  echo "FAIL: the daemon a run left outlived it: $(ps -o pid,ppid,cmd -e | grep 'sleep 600' | head -3)"
rm -f "$board/daemon.pid" "$board/slow.pid" "$board/slow.ended"
as_board touch "$board/TALLY.W1"
as_board touch "$board/TALLY.RUN"
waitfor '[ -s "$board/slow.pid" ] && [ -s "$board/daemon.pid" ]'
began=$SECONDS
systemctl stop "$service"
took=$((SECONDS - began))
echo "figure: the stop took $took s"
# The run takes 3 s; a watcher that waited on the daemon's hold of the run's output would hang
# until the unit's 45 s were up.
[ $took -le 15 ] && echo "ok: the stop came in time" || echo "FAIL: the stop took $took s"
[ -e "$board/slow.ended" ] && echo "ok: the run finished" || echo "FAIL: the run was cut short"
! kill -0 "$(cat "$board/daemon.pid")" 2>/dev/null && echo "ok: the run's daemon was ended" ||
  echo "FAIL: the run's daemon outlived the watcher"
[ ! -e "$board/TALLY.W1" ] && echo "ok: no wait file is left" || echo "FAIL: the wait file is left"
[ "$(lines "stopped, as asked")" -ge 2 ] && echo "ok: the watcher said it stopped" ||
  echo "FAIL: no closing line"
[ "$(systemctl show -p Result --value "$service")" = success ] && echo "ok: stopped cleanly" ||
  echo "FAIL: the stop's result: $(systemctl show -p Result --value "$service")"
echo "checked"
systemctl poweroff || kill -s RTMIN+4 1
CHECK
chmod 755 "$root/usr/local/sbin/check-tally"
cat >"$root/etc/systemd/system/check-tally.service" <<'UNIT'
[Unit]
Description=Check TALLY's units
After=basic.target
[Service]
Type=oneshot
ExecStart=/usr/local/sbin/check-tally
[Install]
WantedBy=multi-user.target
UNIT
systemctl --root="$root" enable check-tally.service "tally-watch@$instance.path" >/dev/null 2>&1
# Nothing else: no login manager or message bus to wait for in a container.
systemctl --root="$root" mask systemd-logind.service dbus.service dbus.socket >/dev/null 2>&1

status=0
timeout 300 systemd-nspawn --register=no --keep-unit -D "$root" --boot --console=pipe \
  </dev/null >"$root/boot.log" 2>&1 || status=$?
if [ ! -s "$root/result" ]; then
  tail -n 20 "$root/boot.log"
  [ $status = 124 ] && { echo "FAIL: the container did not finish in 300 s"; exit 1; }
  echo "systemd did not boot in a container here (systemd-nspawn exit $status)"
  exit 77
fi
cat "$root/result"  # its figures too
grep -q "^checked$" "$root/result" && ! grep -q "^FAIL" "$root/result" ||
  { echo "FAIL: the units under systemd"; exit 1; }
echo "systemd: one run for a trigger, a directory at TALLY.RUN survived, a stop finished its run"
