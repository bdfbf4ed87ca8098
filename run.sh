#!/usr/bin/env bash
# Set-up, build, and the main job on the built-in demonstration.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
if [ -x tools/demo.sh ]; then
  exec tools/demo.sh
fi
echo "Built:"
find build -maxdepth 2 -type f -executable \( -name 'quorvel*' -o -name 'veltra-sim' \) -print
