# Sourced by ensure-tools and test: what the tests ask of wine, asked by doing it.

# wine_runs BITS DIR: whether wine starts a BITS-bit (64 or 32) Windows program in $WINEPREFIX
# and the program's output comes back; DIR keeps the program, built once, and what wine did in
# DIR/probeBITS.seen. wine's exit code says nothing here: without its 32-bit half it "runs" a
# 32-bit program with status 0 and no output.
wine_runs() {
  local bits=$1 dir=$2 compiler program output
  case $bits in
    64) compiler=x86_64-w64-mingw32-g++-posix ;;
    32) compiler=i686-w64-mingw32-g++-posix ;;
  esac
  program=$dir/probe$bits.exe
  if [ ! -s "$program" ]; then
    printf '#include <cstdio>\nint main() { std::puts("probe ran"); }\n' >"$dir/probe.cc"
    "$compiler" -static -o "$program" "$dir/probe.cc" >/dev/null 2>&1 || return 1
  fi
  local status=0
  output=$(WINEDEBUG=-all setarch -R wine "$program" </dev/null 2>"$dir/probe$bits.err") ||
    status=$?
  printf 'exit status %s, output "%s", on standard error: %s\n' "$status" "${output%$'\r'}" \
    "$(head -c 400 "$dir/probe$bits.err" | tr '\n' ' ')" >"$dir/probe$bits.seen"
  [ "${output%$'\r'}" = "probe ran" ]
}

# wine_server_running: whether a wine server serves $WINEPREFIX now. A server works in a
# directory named after the prefix's device and inode, which is how it is told apart.
wine_server_running() {
  local id process
  [ -d "${WINEPREFIX:-}" ] || return 1
  id=$(printf 'server-%x-%x' $(stat -L -c '%d %i' "$WINEPREFIX"))
  for process in /proc/[0-9]*; do
    case $(readlink "$process/exe" 2>/dev/null) in */wineserver*) ;; *) continue ;; esac
    [ "$(basename "$(readlink "$process/cwd" 2>/dev/null)")" = "$id" ] && return 0
  done
  return 1
}
