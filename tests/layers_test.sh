#!/usr/bin/env bash
# The rooms of src/ stand in layers: a file includes its own room's headers and those of the
# rooms below it, never one above, so that no two rooms need each other.
#   layers_test.sh SOURCE-DIR
set -euo pipefail
cd "$1/src"
layers=(util platform files input list display run check)
below() {  # below ROOM: the rooms a file of ROOM may include
  case $1 in
    watch) echo "util platform watch" ;;
    *) for room in "${layers[@]}"; do echo "$room"; [ "$room" = "$1" ] && break; done ;;
  esac
}
bad=0
for room in "${layers[@]}" watch; do
  allowed=" $(below "$room" | tr '\n' ' ') "
  while IFS=: read -r file included; do
    case $allowed in *" $included "*) ;; *) echo "$file includes $included/, a room above $room"; bad=1 ;; esac
  done < <(grep -oE '^#include "[a-z]+/' -r "$room" | sed 's/#include "//; s|/$||')
done
[ $bad = 0 ] || exit 1
echo "layers: ${layers[*]}, and watch beside them: no room includes one above it"
