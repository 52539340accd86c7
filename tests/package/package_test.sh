#!/usr/bin/env bash
# Builds the Debian package from the install rules, unpacks it into a scratch root and runs the
# tally found there on the example board it ships. Also renders the manual page, which must
# give no warnings.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$build" && cpack -G DEB -B "$root/out" >/dev/null)
dpkg-deb -x "$root/out/tally.deb" "$root/unpacked"
for file in usr/bin/tally usr/share/man/man1/tally.1 usr/share/doc/tally/README.md \
            usr/share/doc/tally/examples/TALLY.CFG; do
  [ -e "$root/unpacked/$file" ] || { echo "missing from the package: $file"; exit 1; }
done

warnings=$(man --warnings -l "$root/unpacked/usr/share/man/man1/tally.1" 2>&1 >/dev/null)
[ -z "$warnings" ] || { echo "manual page warnings: $warnings"; exit 1; }

board=$root/board
cp -r "$root/unpacked/usr/share/doc/tally/examples" "$board"
mkdir -p "$board/display"
(cd "$board" && setsid "$root/unpacked/usr/bin/tally" TALLY.CFG </dev/null)
head -c 3 "$board/display/LASTTEN.CLR" | cmp -s - <(printf '\003\002\014') || { echo "no colour screen"; exit 1; }
grep -q "DANA WHITFIELD_MILLBROOK, OR_ 9:47 PM_" "$board/TALLY.DAT" || { echo "the list was not updated"; exit 1; }
echo "package: installed files present, manual page clean, example board run"
