#!/usr/bin/env bash
# The package builds the same bytes twice: tools/packaging/reproducible.sh against the
# packages the test package_build made ($QV_DEB_DIR), with a second build of the same tree
# in another folder, later, under another time zone, locale and umask.
set -uo pipefail
readonly REPO=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${QV_BUILD_DIR:?QV_BUILD_DIR names the build folder}
exec "$REPO/tools/packaging/reproducible.sh" --against "${QV_DEB_DIR:-$BUILD/deb}"
