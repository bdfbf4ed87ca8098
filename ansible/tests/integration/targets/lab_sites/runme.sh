#!/usr/bin/env bash
# The collection against a lab of sites in network namespaces (veltra-sim's devices behind
# veth pairs): the repository's own test of it, which builds this collection, installs it
# and runs the sample playbook in check mode, for real and again. Root and a build of the
# repository are needed (QV_BUILD_DIR, or build/ of the checkout).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${QV_SOURCE_DIR:-$(cd "$here/../../../../.." && pwd)}
exec bash "$root/tests/lab/ansible_sites_test.sh"
