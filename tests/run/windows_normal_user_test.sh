#!/usr/bin/env bash
# windows_normal_user_test.sh TALLY.EXE EXAMPLE-BOARD
# The Windows program under wine as a normal user, for whom the read-only attribute (a mode
# without write bits, to wine) holds, as root ignores it: a read-only list is replaced and stays
# read-only, a read-only screen is an error that leaves the list as it was. 77 where no normal
# user can be had.
set -euo pipefail
program=$1 example=$2
[ "$(id -u)" = 0 ] || { echo "needs root, to run wine as the normal user nobody"; exit 77; }
command -v setpriv >/dev/null || { echo "needs setpriv (util-linux)"; exit 77; }
root=$(mktemp -d)
chmod 755 "$root"
as_nobody() {
  setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    env HOME="$root/home" WINEPREFIX="$root/home/prefix" WINEDEBUG=-all "$@"
}
trap 'as_nobody wineserver -k 2>/dev/null || true; rm -rf "$root"' EXIT
mkdir "$root/home"
chown 65534:65534 "$root/home"
as_nobody setarch -R wineboot --init >"$root/wineboot.log" 2>&1 ||
  { cat "$root/wineboot.log"; echo "wine makes no prefix for nobody"; exit 1; }
as_nobody test -x "$program" || { echo "nobody cannot reach $program"; exit 77; }

fail() { echo "FAIL: $*"; exit 1; }
cp -r "$example" "$root/board"
: >"$root/board/display/LASTTEN.CLR"
: >"$root/board/display/LASTTEN.BBS"
chown -R 65534:65534 "$root/board"
chmod 444 "$root/board/TALLY.DAT"
(cd "$root/board" && as_nobody setarch -R wine "$program" TALLY.CFG) || fail "the run: exit $?"
grep -q '^DANA WHITFIELD_' "$root/board/TALLY.DAT" || fail "the read-only list was not replaced"
[ "$(stat -c %a "$root/board/TALLY.DAT")" = 444 ] ||
  fail "the list came out with mode $(stat -c %a "$root/board/TALLY.DAT")"

list=$(cat "$root/board/TALLY.DAT")
chmod 444 "$root/board/display/LASTTEN.CLR"
said=$(cd "$root/board" && as_nobody setarch -R wine "$program" TALLY.CFG 2>&1) || fail "exit $?"
grep -q 'Error In Creating LASTTEN .CLR Display File' <<<"$said" ||
  fail "a read-only screen was not an error: $said"
[ "$(cat "$root/board/TALLY.DAT")" = "$list" ] || fail "the list changed after the error"
echo "ok: a read-only list is replaced and stays read-only; a read-only screen is an error"
