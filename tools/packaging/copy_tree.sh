#!/usr/bin/env bash
# usage: tools/packaging/copy_tree.sh DEST
# Copies this checkout's files as they stand (tracked and new, not ignored: no build
# folder) into DEST, which must not exist yet.
set -euo pipefail
readonly REPO=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -eq 1 ] || { echo "usage: tools/packaging/copy_tree.sh DEST" >&2; exit 2; }
mkdir "$1"
(cd "$REPO" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] || [ -L "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -C "$1" -xf -
