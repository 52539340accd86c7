#!/usr/bin/env bash
# Builds the Windows zip from the install rules and checks what a sysop unpacks: tally.exe that
# needs no DLL beyond Windows' own, the README, the manual as text with DOS line ends, and the
# example board.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

(cd "$build" && cpack -G ZIP -B "$root/out" >/dev/null)
zip=$(ls "$root"/out/tally-*-windows*.zip)
mkdir "$root/unpacked"
(cd "$root/unpacked" && cmake -E tar xf "$zip")
# Unpacked into a folder, as README.TXT says, the programs stand in that folder itself.
top=$root/unpacked
for file in tally.exe tally-watch.exe README.TXT TALLY.TXT examples/board/TALLY.CFG examples/board/TALLY.DAT \
            examples/board/host/MGDOORS.DAT examples/board/host/CALLERS.TMP; do
  [ -f "$top/$file" ] || { echo "missing from the zip: $file"; exit 1; }
done
# Nothing but the board's own files in the example board, its display directory empty.
[ -d "$top/examples/board/display" ] || { echo "no display directory in the example board"; exit 1; }
extra=$(cd "$top/examples/board" && find . -type f | sort | tr '\n' ' ')
[ "$extra" = "./TALLY.CFG ./TALLY.DAT ./host/CALLERS.TMP ./host/MGDOORS.DAT " ] ||
  { echo "the example board holds: $extra"; exit 1; }
# The README as text: every line ends in CR LF.
[ "$(grep -c $'\r$' "$top/README.TXT")" = "$(wc -l <"$top/README.TXT")" ] ||
  { echo "README.TXT has lines without CR LF"; exit 1; }
# Plain text, not Markdown, and naming no file of the source that the zip lacks.
if grep -nE '\]\(|`|^#|<!--|images/|doc/|scripts/|tests/|contrib/|\.md\b' "$top/README.TXT"; then
  echo "README.TXT keeps Markdown, or names a file the zip does not hold"; exit 1
fi
# Both texts are for a Windows sysop: within 79 columns, naming no command that Windows lacks,
# and the README in the order of setting a board up.
for text in README.TXT TALLY.TXT; do
  long=$(tr -d '\r' <"$top/$text" | awk 'length($0) > 79' | head -n 3)
  [ -z "$long" ] || { echo "$text has lines over 79 columns: $long"; exit 1; }
  if grep -nE '(^|[ (])(sed|iconv|systemctl|chmod|chown|cron|sudo|apt-get)( |$)|/srv/|#!/bin/sh|/var/www' \
      "$top/$text"; then
    echo "$text names a command or a path that Windows lacks"; exit 1
  fi
done
# The manual in Windows words: no terms of POSIX, no exit code with its POSIX meaning, and no
# manual page that the zip lacks.
if tr -d '\r' <"$top/TALLY.TXT" | tr '\n' ' ' | tr -s ' ' |
    grep -oE 'FIFO|mode 0[0-7]{3}|owner, group|umask|cron\b|I/O error|symbolic link|[a-z-]+\([1-8]\)'; then
  echo "TALLY.TXT speaks of POSIX"; exit 1
fi
order=$(grep -oE '^[0-9]\. (Installing|The board.s after-call batch file|A board inside a DOS emulator|The board.s web page)' \
  "$top/README.TXT" | cut -d. -f1 | tr -d '\n')
[ "$order" = "1234" ] || { echo "README.TXT is not in the order of setting a board up: $order"; exit 1; }
grep -q 'TALLY.EXE TALLY.CFG' "$top/TALLY.TXT" || { echo "TALLY.TXT has no Windows example"; exit 1; }
# A version resource: file and product version 1.03.
[ "$(strings -el "$top/tally.exe" | grep -c -x '1\.03')" -ge 2 ] ||
  { echo "tally.exe has no version resource of 1.03"; exit 1; }
grep -q $'^NAME\r$' "$top/TALLY.TXT" || { echo "TALLY.TXT is not the manual with DOS line ends"; exit 1; }
# Both programs declare that they take paths longer than 260 characters, where Windows allows.
for program in tally tally-watch; do
  # Read whole first: a grep -q that stops early would fail the pipeline by SIGPIPE.
  grep -q '<ws2:longPathAware>true</ws2:longPathAware>' <<<"$(strings "$top/$program.exe")" ||
    { echo "$program.exe has no manifest that declares long paths"; exit 1; }
done
# Each program's --help sends the sysop to a file that the zip holds beside it.
for program in tally tally-watch; do
  manual=$(grep -m 1 -oE '^[A-Z]+\.TXT, beside' <<<"$(strings "$top/$program.exe")")
  [ -n "$manual" ] && [ -f "$top/${manual%%,*}" ] ||
    { echo "$program.exe's help names no manual that the zip holds (${manual:-none})"; exit 1; }
done
if grep -q $'\b' "$top/TALLY.TXT"; then echo "TALLY.TXT keeps overstrike"; exit 1; fi

case $(basename "$zip") in
  *-x86.zip) objdump=$(command -v i686-w64-mingw32-objdump || true) ;;
  *) objdump=$(command -v x86_64-w64-mingw32-objdump || true) ;;
esac
if [ -n "$objdump" ]; then
  dlls=$("$objdump" -p "$top/tally.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  for dll in $dlls; do
    case $dll in
      kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll) ;;
      *) echo "tally.exe needs $dll"; exit 1 ;;
    esac
  done
  # Windows 7 is the least either program needs, and their headers say so: an older Windows
  # refuses them at once. No call of a later Windows is imported.
  for program in tally tally-watch; do
    header=$("$objdump" -p "$top/$program.exe")
    for field in MajorOSystemVersion MajorSubsystemVersion; do
      grep -qE "^$field\s+6$" <<<"$header" || { echo "$program.exe: $field is not 6"; exit 1; }
    done
    for field in MinorOSystemVersion MinorSubsystemVersion; do
      grep -qE "^$field\s+1$" <<<"$header" || { echo "$program.exe: $field is not 1"; exit 1; }
    done
    later=$(grep -oE '\b(GetSystemTimePreciseAsFileTime|CreateFile2|WaitOnAddress|WakeByAddress[A-Za-z]*|GetCurrentThreadStackLimits|SetThreadDescription|GetThreadDescription|CopyFile2|SetFileInformationByHandleEx|PathCch[A-Za-z]*|SetDefaultDllDirectories|GetOverlappedResultEx|PrefetchVirtualMemory|CreateRemoteThreadEx|GetFileInformationByName)\b' <<<"$header" | sort -u | tr '\n' ' ' || true)
    [ -z "$later" ] || { echo "$program.exe imports what Windows 7 lacks: $later"; exit 1; }
  done
  echo "zip: complete; tally.exe needs only $(echo $dlls), and Windows 7 or later"
else
  echo "zip: complete (no objdump to list tally.exe's DLLs)"
fi
