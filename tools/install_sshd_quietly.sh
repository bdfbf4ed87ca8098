#!/usr/bin/env bash
# Installs Debian packages (by default what the lab of sites needs: ansible-core, the SSH
# server and client, socat) without starting or enabling any service on this machine.
#
# While apt-get runs, /usr/sbin/policy-rc.d answers 101 (no service may start); a policy
# that was there before is put back afterwards. Where the SSH server is new, Debian's
# /etc/ssh/sshd_not_to_be_run keeps its service from ever running, and the units its
# package enabled are disabled again. Programs that run sshd themselves (tools/lab-sites)
# are not affected. Root only.
#
#   tools/install_sshd_quietly.sh [PACKAGE...]
set -euo pipefail

readonly POLICY=/usr/sbin/policy-rc.d
packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(ansible-core openssh-server openssh-client socat)

[ "$(id -u)" -eq 0 ] || { echo "install_sshd_quietly: needs root" >&2; exit 1; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

saved=""
restore_policy() {
  if [ -n "$saved" ]; then
    mv -f "$saved" "$POLICY"
  else
    rm -f "$POLICY"
  fi
}
if [ -e "$POLICY" ]; then
  saved=$(mktemp "$POLICY.saved.XXXXXX")
  cp -p "$POLICY" "$saved"
fi
trap restore_policy EXIT
printf '#!/bin/sh\n# Set by install_sshd_quietly.sh for one install: no service starts.\nexit 101\n' \
  >"$POLICY"
chmod 0755 "$POLICY"

new_sshd=0
if printf '%s\n' "${missing[@]}" | grep -qx openssh-server; then
  new_sshd=1
  mkdir -p /etc/ssh
  touch /etc/ssh/sshd_not_to_be_run
fi

echo "install_sshd_quietly: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null

if [ "$new_sshd" -eq 1 ] && command -v systemctl >/dev/null; then
  # Offline, systemctl only removes the links the package's set-up made.
  systemctl disable ssh.service ssh.socket >/dev/null 2>&1 || true
fi
