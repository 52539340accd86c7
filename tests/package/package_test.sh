#!/usr/bin/env bash
# Builds the Debian package from the install rules, unpacks it into a scratch root and runs the
# tally found there on the example board it ships. The manual page must render without warnings,
# and, where they are installed, lintian must find no error or warning in the package and
# mandoc nothing to say about the manual page.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$build" && cpack -G DEB -B "$root/out" >/dev/null)
dpkg-deb -x "$root/out/tally.deb" "$root/unpacked"
for file in usr/bin/tally usr/bin/tally-watch usr/share/man/man1/tally.1.gz \
            usr/share/man/man1/tally-watch.1.gz usr/lib/systemd/system/tally-watch@.path \
            usr/lib/systemd/system/tally-watch@.service usr/share/doc/tally/README.md \
            usr/share/doc/tally/copyright usr/share/doc/tally/changelog.gz \
            usr/share/doc/tally/examples/TALLY.CFG usr/share/lintian/overrides/tally \
            usr/share/doc/tally/doc/performance.md usr/share/doc/tally/doc/developing.md; do
  [ -e "$root/unpacked/$file" ] || { echo "missing from the package: $file"; exit 1; }
done
# The README names no file of its own that the package does not hold beside it.
docs=$root/unpacked/usr/share/doc/tally
for linked in $(grep -oE '\]\([^)#]+\)' "$docs/README.md" | sed 's/^](//; s/)$//' | grep -v '^https\?:'); do
  [ -e "$docs/$linked" ] || { echo "the packaged README links $linked, which it lacks"; exit 1; }
done
# An install from the source holds only what an installed system uses: no package tool's files.
cmake --install "$build" --prefix "$root/installed" >/dev/null
[ ! -e "$root/installed/share/lintian" ] || { echo "cmake --install puts lintian's files under the prefix"; exit 1; }
grep -q '^ExecStart=/usr/bin/tally-watch %f /usr/bin/tally$' \
  "$root/unpacked/usr/lib/systemd/system/tally-watch@.service" ||
  { echo "the service does not name the packaged programs"; exit 1; }

# Two packages of one build are the same bytes, a second apart.
sleep 1.1
(cd "$build" && cpack -G DEB -B "$root/again" >/dev/null)
cmp -s "$root/out/tally.deb" "$root/again/tally.deb" || { echo "two package builds differ"; exit 1; }

# Hardened as Debian's build flags make programs: position-independent, relocations read-only
# once started (RELRO, BIND_NOW).
program=$root/unpacked/usr/bin/tally
# A whole output is read before it is searched: with pipefail, a `grep -q` that stops at its
# match leaves the writer to die of SIGPIPE, and the pipeline fails whenever it was not done.
grep -q 'FLAGS_1.*NOW.*PIE' <<<"$(readelf -d "$program")" ||
  { echo "tally is not PIE with BIND_NOW"; exit 1; }
grep -q GNU_RELRO <<<"$(readelf -lW "$program")" || { echo "tally has no RELRO"; exit 1; }

# The units as systemd reads them, for a board in /srv/bbs/tally, naming programs that exist.
if command -v systemd-analyze >/dev/null; then
  prefix=$root/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  instance=$(systemd-escape --path /srv/bbs/tally)
  found=$(SYSTEMD_UNIT_PATH="$prefix/lib/systemd/system:" systemd-analyze verify \
    "tally-watch@$instance.path" "tally-watch@$instance.service" 2>&1) ||
    { echo "systemd-analyze verify: $found"; exit 1; }
  [ -z "$found" ] || { echo "systemd-analyze verify: $found"; exit 1; }
  # The service holds no more than the watcher needs: systemd's own rating of its sandbox.
  units=$prefix/lib/systemd/system
  cp "$units/tally-watch@.service" "$units/tally-watch@$instance.service"
  score=$(cd "$units" && systemd-analyze security --offline=yes --no-pager \
    "tally-watch@$instance.service" | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) .*/\1/p')
  rm "$units/tally-watch@$instance.service"
  awk -v s="$score" 'BEGIN { exit !(s != "" && s <= 2.0) }' ||
    { echo "systemd-analyze security rates the service ${score:-(no rating)}, above 2.0"; exit 1; }
  echo "systemd-analyze security: the service's exposure is $score"
else
  echo "systemd-analyze is not installed: the units' check is skipped"
fi

# Each command of the manuals' examples renders as it must be typed, blanks and quotes kept.
if command -v mandoc >/dev/null; then
  while IFS='|' read -r page command; do
    shown=$(gzip -dc "$root/unpacked/usr/share/man/man1/$page.1.gz" | mandoc -Tascii | col -b)
    grep -qxF "	      $command" <<<"$shown" || {
      echo "$page.1 does not show as typed: $command; the lines that come nearest:"
      grep -F "${command%% *}" <<<"$shown" | cat -A
      exit 1
    }
  done <<'COMMANDS'
tally|cd /srv/bbs/tally && tally TALLY.CFG
tally|cd /srv/bbs/tally && tally --publish /var/www/bbs
tally|iconv -f CP437 -t UTF-8 /srv/bbs/display/LASTTEN.CLR
tally-watch|unit=$(systemd-escape --path /srv/bbs/tally)
tally-watch|systemctl enable --now "tally-watch@$unit.path"
COMMANDS
fi

for manual in "$root"/unpacked/usr/share/man/man1/*.1.gz; do
  warnings=$(man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "manual page warnings: $warnings"; exit 1; }
  # As a sysop's terminal of 80 columns shows it: no word, a file name least of all, is broken
  # across two lines.
  broken=$(MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -c -- '[‐-]$' || true)
  [ "$broken" = 0 ] || { echo "$manual breaks $broken words across lines at 80 columns"; exit 1; }
  # And nothing, an example command least of all, runs past the terminal's edge.
  wide=$(MANWIDTH=80 man -l "$manual" 2>/dev/null | awk 'length($0) > 80' | head -n 3)
  [ -z "$wide" ] || { echo "$manual is wider than 80 columns at:"; echo "$wide"; exit 1; }
  if command -v mandoc >/dev/null; then
    gzip -dc "$manual" | mandoc -Tlint -W style || { echo "mandoc finds fault with $manual"; exit 1; }
  else
    echo "mandoc is not installed: the manual pages' lint is skipped"
  fi
done
if command -v lintian >/dev/null; then
  status=0
  found=$(lintian --pedantic --fail-on error,warning "$root/out/tally.deb" 2>&1) || status=$?
  grep -v 'root privileges' <<<"$found" || true
  [ $status = 0 ] || { echo "lintian finds errors or warnings in the package"; exit 1; }
else
  echo "lintian is not installed: the package check is skipped"
fi

board=$root/board
cp -r "$root/unpacked/usr/share/doc/tally/examples" "$board"
mkdir -p "$board/display"
(cd "$board" && setsid "$root/unpacked/usr/bin/tally" TALLY.CFG </dev/null)
head -c 3 "$board/display/LASTTEN.CLR" | cmp -s - <(printf '\003\002\014') || { echo "no colour screen"; exit 1; }
grep -q "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_" "$board/TALLY.DAT" || { echo "the list was not updated"; exit 1; }
echo "package: installed files present, manual page clean, example board run"
