#!/usr/bin/env bash
# Makes res/windows/quorvel.ico, the programs' icon on Windows, from the application's
# picture res/icon_128.png, in the sizes Explorer and the Start menu ask for. Run again after
# the picture changes; the icon is kept in the tree so that a build needs no ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
convert "$root/res/icon_128.png" -background none \
  \( -clone 0 -resize 16x16 \) \( -clone 0 -resize 24x24 \) \( -clone 0 -resize 32x32 \) \
  \( -clone 0 -resize 48x48 \) \( -clone 0 -resize 64x64 \) -delete 0 \
  "$root/res/windows/quorvel.ico"
