#!/bin/sh
# windows_runs.sh PROGRAM STAND-IN-DIR...
# Whether the whole runs can run the Windows program at all: each stand-in they preload is
# there for every kind of process wine starts (a directory of each), and wine starts the
# program. Else one line says what is missing, so that no whole run fails deep in a comparison.
program=$1
shift
for dir in "$@"; do
  for stand_in in fake_clock fake_drive; do
    [ -f "$dir/lib$stand_in.so" ] && continue
    case $dir in
      *i386*) echo "no 32-bit test stand-ins: gcc -m32 cannot link them (install gcc-multilib)" ;;
      *) echo "no stand-in $dir/lib$stand_in.so: build the tests first" ;;
    esac
    exit 1
  done
done
# wine may say something of its own first (that it has updated the prefix, say).
output=$(setarch -R wine "$program" --version 2>&1 </dev/null)
if printf '%s\n' "$output" | grep -q '^tally '; then
  echo "wine starts $program"
else
  echo "wine cannot start $program (install wine, wine64 and wine32:i386): $output"
  exit 1
fi
