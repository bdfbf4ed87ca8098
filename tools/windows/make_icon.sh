#!/usr/bin/env bash
# Makes res/windows/quorvel.ico, the programs' icon on Windows, from the picture drawn at
# 256 px (res/icon_256.png, tools/make_pictures.sh), in the sizes Explorer, the Start menu
# and the task bar ask for up to 256 px (that one kept as PNG inside the icon, as Windows
# does). Run again after the picture changes; the icon is kept in the tree so that a build
# needs no ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
convert "$root/res/icon_256.png" -background none -define icon:auto-resize=256,128,64,48,32,24,16 \
  "$root/res/windows/quorvel.ico"
