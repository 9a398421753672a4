#!/usr/bin/env bash
# Fails when a C++ source file of the project is not laid out as .clang-format says, and names
# the files. Usage: format_check.sh SOURCE-ROOT
set -euo pipefail
cd "$1"
mapfile -d '' files < <(git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' \
  'bench/*.cpp' 'bench/*.h' 2>/dev/null || find src tests bench \( -name '*.cpp' -o -name '*.h' \) \
  -not -path '*/node_modules/*' -print0)
unformatted=()
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    unformatted+=("$f")
  fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  printf '%s: not formatted (run clang-format -i on it)\n' "${unformatted[@]}"
  exit 1
fi
echo "${#files[@]} files formatted"
