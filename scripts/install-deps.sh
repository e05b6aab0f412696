#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Usage: scripts/install-deps.sh [extra-package...]
set -eu
packages="cmake ninja-build g++ make pkg-config libgtest-dev libgmock-dev libncurses-dev tmux python3 strace libpq-dev postgresql $*"
# The terminal tests also reach the program over ssh -tt to a server of
# their own on the loopback.
packages="$packages openssh-server openssh-client"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $missing
