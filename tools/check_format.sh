#!/usr/bin/env bash
# tools/check_format.sh: checks every C++ source of the project against the checked-in
# .clang-format with clang-format 14, changing nothing. Lists the files that differ and
# exits 1 when there is one; build folders are left out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
format=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$format" ] || { echo "check_format: clang-format 14 is missing" >&2; exit 1; }
mapfile -d '' files < <(find . \( -path './build*' -o -path './.git' \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
# One clang-format per few files, on every core: the files are independent.
mapfile -t bad < <(printf '%s\0' "${files[@]}" | xargs -0 -r -n 8 -P "$(nproc)" sh -c '
  for f; do "$0" --dry-run --Werror "$f" >/dev/null 2>&1 || printf "%s\n" "${f#./}"; done' "$format" |
  sort)
if [ ${#bad[@]} -gt 0 ]; then
  echo "check_format: ${#bad[@]} files differ from .clang-format (clang-format -i FILE):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check_format: ${#files[@]} files as .clang-format has them"
