#!/usr/bin/env bash
# zip_commands_test.sh BUILD-DIR
# The Windows zip as a sysop uses it: unpacked into C:\TALLY of wine's Windows, a board set up
# in C:\BBS\TALLY as README.TXT says, and each command README.TXT and TALLY.TXT give run in
# cmd.exe from the folder they say, the fix the check prints among them, as it is printed.
set -euo pipefail
build=$1
command -v wine >/dev/null || { echo "wine is not installed"; exit 77; }
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX/drive_c" ] ||
  { echo "no wine prefix (scripts/test makes it)"; exit 77; }
root=$(mktemp -d)
c=$WINEPREFIX/drive_c
trap 'rm -rf "$root" "$c/TALLY" "$c/BBS"' EXIT
rm -rf "$c/TALLY" "$c/BBS"

(cd "$build" && cpack -G ZIP -B "$root/out" >/dev/null)
mkdir "$c/TALLY"
(cd "$c/TALLY" && cmake -E tar xf "$root"/out/tally-*-windows*.zip)
readme=$c/TALLY/README.TXT manual=$c/TALLY/TALLY.TXT

# Runs a line in cmd.exe as a sysop types it; its output with the line ends of Linux.
cmd() { { setarch -R wine cmd /c "$1" </dev/null 2>&1 || true; } | tr -d '\r'; }
# A command a text gives, as it gives it, on a line of its own.
given() {  # given TEXT COMMAND
  grep -qF "  $2"$'\r' "$1" || { echo "$(basename "$1") does not give: $2"; exit 1; }
}

given "$readme" 'C:\TALLY\TALLY.EXE --check'
given "$manual" 'C:\TALLY\TALLY.EXE --check'
[[ $(cmd 'C:\TALLY\TALLY.EXE --version') == "tally "* ]] ||
  { echo "C:\\TALLY\\TALLY.EXE does not start"; exit 1; }

# The board as README.TXT sets it up: TALLY.CFG copied from the example and its lines 6 and 7
# edited, TALLY.DAT made empty; the host's files where line 7 says, as the board writes them.
mkdir -p "$c/BBS/TALLY" "$c/BBS/DISPLAY"
given "$readme" 'TYPE NUL > TALLY.DAT'
cmd 'CD /D C:\BBS\TALLY && COPY C:\TALLY\EXAMPLES\BOARD\TALLY.CFG . >NUL && TYPE NUL > TALLY.DAT'
sed -i $'6s/.*/C:\\\\BBS\\\\DISPLAY\\\\\r/; 7s/.*/C:\\\\BBS\\\\\r/' "$c/BBS/TALLY/TALLY.CFG"
cp "$c"/TALLY/examples/board/host/* "$c/BBS/"

check=$(cmd 'CD /D C:\BBS\TALLY && C:\TALLY\TALLY.EXE --check')
grep -q '^A run here would complete\.$' <<<"$check" || { echo "the check:"; echo "$check"; exit 1; }

given "$readme" 'C:\TALLY\TALLY.EXE TALLY.CFG'
given "$manual" 'C:\TALLY\TALLY.EXE TALLY.CFG'
cmd 'CD /D C:\BBS\TALLY && C:\TALLY\TALLY.EXE TALLY.CFG' >/dev/null
[ -s "$c/BBS/DISPLAY/LASTTEN.CLR" ] && [ -s "$c/BBS/DISPLAY/LASTTEN.BBS" ] ||
  { echo "the run wrote no screens into C:\\BBS\\DISPLAY"; exit 1; }
json=$(cmd 'CD /D C:\BBS\TALLY && C:\TALLY\TALLY.EXE --json')
grep -q '"name": "DANA WHITFIELD"' <<<"$json" || { echo "--json: $json"; exit 1; }

# TALLY.CFG saved by an editor of another system: the check's fix, typed as it is printed in
# the board's folder, mends it.
sed -i 's/\r$//' "$c/BBS/TALLY/TALLY.CFG"
check=$(cmd 'CD /D C:\BBS\TALLY && C:\TALLY\TALLY.EXE --check')
fix=$(sed -n 's/^  Fix: \(.* --mend\)$/\1/p' <<<"$check" | head -n 1)
[ "$fix" = 'C:\TALLY\TALLY.EXE --mend' ] || { echo "the check's fix: ${fix:-none}"; echo "$check"; exit 1; }
given "$readme" "$fix"
cmd "CD /D C:\\BBS\\TALLY && $fix" >/dev/null
check=$(cmd 'CD /D C:\BBS\TALLY && C:\TALLY\TALLY.EXE --check')
grep -q '^A run here would complete\.$' <<<"$check" || { echo "after the fix:"; echo "$check"; exit 1; }
echo "zip commands: unpacked into C:\\TALLY, README.TXT's and TALLY.TXT's commands run in cmd"
