#!/usr/bin/env bash
# The collection (ansible/) through ansible-test's sanity tests: the module validator, the
# documentation, pylint, pep8, yamllint, the imports, the runtime metadata, the changelog
# fragments and the boilerplate checks, on a copy of it in an ansible_collections/ tree.
# Offline: each test that asks for packages of its own is given an environment over the
# system's (Debian's python3-voluptuous, pylint, yamllint...) where ansible-test would fetch
# them. Skips (77) without ansible-test.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
# The system's interpreter, which has the packages: not one that a version manager put first.
export PATH=/usr/bin:/bin:$PATH
command -v ansible-test >/dev/null || { echo "SKIP: needs ansible-test (ansible-core)"; exit 77; }
python3 -c 'import jinja2, pycodestyle, pylint, voluptuous, yaml, yamllint' 2>/dev/null || {
  echo "FAIL: needs python3-voluptuous, python3-pycodestyle, pylint and yamllint" \
    "(tools/setup.sh installs them)" >&2
  exit 1
}
version=$(python3 -c 'import sys; print("%d.%d" % sys.version_info[:2])')

work=$(mktemp -d "${TMPDIR:-/tmp}/qv-sanity.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/ansible_collections/quorvel/firmware
mkdir -p "${tree%/*}"
cp -r "$repo/ansible" "$tree"
cd "$tree"
# ansible-test keeps its environments under ~/.ansible/test: this run's own.
export HOME=$work/home ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0

# Each environment ansible-test cannot install is made here, as it names it, and it is
# asked again; an environment with its marker is taken as it is.
for _ in $(seq 20); do
  if ansible-test sanity --prime-venvs --python "$version" >"$work/prime.log" 2>&1; then
    break
  fi
  venv=$(sed -n 's/^FATAL: Python .* at "\(.*\)\/bin\/python" does not have pip available\.$/\1/p' \
    "$work/prime.log")
  if [ -z "$venv" ] || [ -e "$venv/marker.txt" ]; then
    echo "FAIL: ansible-test cannot make its environments:" >&2
    cat "$work/prime.log" >&2
    exit 1
  fi
  rm -rf "$venv"
  python3 -m venv --system-site-packages --without-pip "$venv"
  echo '[]' >"$venv/meta.install.json"
  python3 -c 'import yaml; print("true" if yaml.__with_libyaml__ else "false")' \
    >"$venv/meta.yaml.json"
  touch "$venv/marker.txt"
done

status=0
ansible-test sanity --python "$version" --color no >"$work/sanity.log" 2>&1 || status=$?
grep -v -e '^WARNING: .*locale' -e '^WARNING: Reviewing previous' "$work/sanity.log" || true
if [ "$status" -ne 0 ]; then
  echo "FAIL: ansible-test sanity: status $status" >&2
  exit 1
fi
# A test skipped for a missing tool is said, so that its absence shows.
if grep -q '^WARNING: Skipping' "$work/sanity.log"; then
  grep '^WARNING: Skipping' "$work/sanity.log" >&2
fi
echo "ansible-test sanity: passed"
