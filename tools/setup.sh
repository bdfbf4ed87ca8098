#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the lab need, when missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libwxgtk3.2-dev libpcap-dev libsystemd-dev nettle-dev libgtest-dev libgmock-dev
          libbenchmark-dev clang libclang-rt-14-dev xvfb xauth xdotool x11-apps imagemagick
          iproute2 tcpdump tshark python3 libcap2-bin util-linux nlohmann-json3-dev help2man
          lintian devscripts debhelper autopkgtest diffoscope-minimal man-db bash-completion adduser
          openbox x11-utils gettext locales
          wx-common
          # what ansible-test's sanity tests of the collection would otherwise fetch
          python3-voluptuous python3-pycodestyle pylint yamllint)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The lab of sites' Ansible and SSH, installed without any service started on this machine.
"$(dirname "$0")/install_sshd_quietly.sh"
