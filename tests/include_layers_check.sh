#!/usr/bin/env bash
# Fails when a source file includes from a layer above its own, or from a layer beside it that
# it may not use. Usage: include_layers_check.sh SRC-FOLDER
#
# The layers, from the bottom up. A folder may include its own files and those of the folders
# it lists; the display backends see only the console.
set -euo pipefail
src=$1

declare -A allowed=(
  [console]=""
  [data]="console"
  [lessons]="console data"
  [ski]="console"
  [records]="console data"
  [teacher]="console data records"
  [report]="console data records"
  [server]="console data lessons records report"
  [program]="console data lessons ski records teacher report server platform"
  [platform]="console"
)

status=0
while IFS= read -r -d '' file; do
  rel=${file#"$src"/}
  layer=${rel%%/*}
  if [ "$layer" = "$rel" ]; then
    echo "$rel: a source file outside every layer folder"
    status=1
    continue
  fi
  if [ -z "${allowed[$layer]+set}" ]; then
    echo "$rel: folder '$layer' is not a known layer (add it to $0)"
    status=1
    continue
  fi
  # A backend may include its own folder, but no other backend's.
  own=$layer
  if [ "$layer" = platform ]; then
    own=$(echo "$rel" | cut -d/ -f1-2)
  fi
  while IFS= read -r line; do
    target=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    [[ $target == */* ]] || continue
    case "$target" in
      "$own"/*) continue ;;
    esac
    tlayer=${target%%/*}
    ok=0
    for a in ${allowed[$layer]}; do
      [ "$a" = "$tlayer" ] && ok=1
    done
    # The shared helpers of the backends sit directly in platform/.
    if [ "$layer" = platform ] && [[ $target == platform/* ]] && [ "$(dirname "$target")" = platform ]; then
      ok=1
    fi
    if [ $ok = 0 ]; then
      echo "$rel: includes \"$target\", which '$layer' may not use"
      status=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

[ $status = 0 ] && echo "includes run downwards"
exit $status
