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
            usr/share/man/man1/tally-watch.1.gz usr/share/doc/tally/contrib/tally-watch.path usr/share/doc/tally/README.md \
            usr/share/doc/tally/copyright usr/share/doc/tally/changelog.gz \
            usr/share/doc/tally/examples/TALLY.CFG; do
  [ -e "$root/unpacked/$file" ] || { echo "missing from the package: $file"; exit 1; }
done

for manual in "$root"/unpacked/usr/share/man/man1/*.1.gz; do
  warnings=$(man --warnings -l "$manual" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "manual page warnings: $warnings"; exit 1; }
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
