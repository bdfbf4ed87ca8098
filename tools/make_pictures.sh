#!/bin/sh
# Draws the application's pictures into res/: the view's picture (823x623), the toolbar
# strip (102x51: find devices, exit) and the icon (32x32, and 256x256 for Windows). The PNG files are kept in the
# repository, so a build needs no drawing tools; run this again after changing a picture or
# the version.
# Needs ImageMagick's convert (Debian package imagemagick) and the DejaVu fonts.
set -eu
cd "$(dirname "$0")/../res"
# The view's picture shows the project's version, the one of CMake's project().
VERSION=$(sed -n 's/^project(Quorvel VERSION \([0-9.]*\).*/\1/p' ../CMakeLists.txt)
[ -n "$VERSION" ] || { echo "no version in CMakeLists.txt" >&2; exit 1; }
CONVERT=${CONVERT:-convert}
FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf

# The device: a router body with a row of lights and two antennas.
device() {  # $1 x, $2 y (top-left of the body), $3 scale
  x=$1 y=$2 s=$3
  w=$((260 * s / 10)) h=$((70 * s / 10))
  echo "fill #d8dee6 stroke #5b6b7c stroke-width 3 roundrectangle $x,$y $((x + w)),$((y + h)) 14,14"
  echo "fill #9aa6b2 stroke none rectangle $((x + 10)),$((y + h - 14)) $((x + w - 10)),$((y + h - 8))"
  i=0
  while [ $i -lt 6 ]; do
    cx=$((x + 30 + i * (w - 60) / 5)) cy=$((y + h / 2 - 4))
    if [ $i -lt 4 ]; then c='#3ccf6e'; else c='#f0b429'; fi
    echo "fill $c stroke #2b3a48 stroke-width 1 circle $cx,$cy $((cx + 5)),$cy"
    i=$((i + 1))
  done
  echo "stroke #5b6b7c stroke-width 6 line $((x + 30)),$y $((x + 10)),$((y - 70))"
  echo "stroke #5b6b7c stroke-width 6 line $((x + w - 30)),$y $((x + w - 10)),$((y - 70))"
}

# Radio signal: three open arcs round (cx, cy), rising to the upper right. Each arc is drawn
# as a thin filled band with round ends: this ImageMagick strokes an open path as if it were
# closed, which turned stroked arcs into crescents.
signal() {  # $1 cx, $2 cy
  echo "push graphic-context fill '#8fd3fe' stroke none"
  for r in 30 55 80; do
    awk -v cx="$1" -v cy="$2" -v r="$r" 'BEGIN {
      pi = atan2(0, -1); half = 2; from = 285; to = 345; step = 2
      line = "polygon"
      for (a = from; a <= to; a += step) {
        t = a * pi / 180
        line = line sprintf(" %.1f,%.1f", cx + (r + half) * cos(t), cy + (r + half) * sin(t))
      }
      for (a = to; a >= from; a -= step) {
        t = a * pi / 180
        line = line sprintf(" %.1f,%.1f", cx + (r - half) * cos(t), cy + (r - half) * sin(t))
      }
      print line
      for (a = from; a <= to; a += to - from) {
        t = a * pi / 180; x = cx + r * cos(t); y = cy + r * sin(t)
        printf "circle %.1f,%.1f %.1f,%.1f\n", x, y, x + half, y
      }
    }'
  done
  echo "pop graphic-context"
}

"$CONVERT" -size 823x623 gradient:'#0f3057-#00587a' \
  -draw "$(device 120 330 20)" \
  -draw "$(signal 630 260)" \
  -stroke none -fill white -font "$BOLD" -pointsize 64 -annotate +60+140 'Veltra Quorvel' \
  -fill '#cfe8f5' -font "$FONT" -pointsize 26 -annotate +64+190 'Aggiornamento firmware via Ethernet' \
  -fill '#8fd3fe' -pointsize 20 -annotate +64+560 "Versione $VERSION" \
  -colors 256 PNG8:view_137.png

# Toolbar: a magnifier over a small device, then an exit door with an arrow.
"$CONVERT" -size 102x51 xc:'#ece9e4' \
  -fill '#d8dee6' -stroke '#5b6b7c' -strokewidth 2 -draw 'roundrectangle 6,28 40,42 4,4' \
  -fill '#3ccf6e' -stroke none -draw 'circle 13,35 15,35' -draw 'circle 20,35 22,35' \
  -fill none -stroke '#1f4e79' -strokewidth 4 -draw 'circle 30,18 30,6' \
  -strokewidth 5 -draw 'line 38,26 46,34' \
  -fill '#8b5a2b' -stroke '#4a2f15' -strokewidth 2 -draw 'rectangle 60,7 82,44' \
  -fill '#f0d9a8' -stroke none -draw 'circle 77,26 79,26' \
  -fill '#c0392b' -stroke '#c0392b' -strokewidth 4 -draw 'line 84,26 96,26' \
  -strokewidth 1 -draw 'polygon 92,20 99,26 92,32' \
  -colors 16 PNG8:toolbar_128.png

# Icon: the device under a rising arrow, drawn at 32 px for the window and at 256 px for
# Windows' icon (tools/windows/make_icon.sh makes its smaller sizes from that one).
"$CONVERT" -size 256x256 xc:none \
  -fill '#00587a' -stroke none -draw 'roundrectangle 0,0 255,255 44,44' \
  -fill '#d8dee6' -stroke '#2b3a48' -strokewidth 6 -draw 'roundrectangle 32,152 223,220 14,14' \
  -fill '#3ccf6e' -stroke none -draw 'circle 74,186 84,186' -draw 'circle 114,186 124,186' \
  -fill '#f0b429' -draw 'circle 154,186 164,186' \
  -fill white -draw 'polygon 128,22 196,90 156,90 156,132 100,132 100,90 60,90' \
  -define png:exclude-chunks=date,time PNG32:icon_256.png
"$CONVERT" -size 32x32 xc:none \
  -fill '#00587a' -stroke none -draw 'roundrectangle 0,0 31,31 6,6' \
  -fill '#d8dee6' -stroke '#2b3a48' -strokewidth 1 -draw 'roundrectangle 4,19 27,27 2,2' \
  -fill '#3ccf6e' -stroke none -draw 'circle 9,23 10,23' -draw 'circle 14,23 15,23' \
  -fill white -draw 'polygon 16,3 24,11 19,11 19,16 13,16 13,11 8,11' \
  PNG32:icon_128.png
