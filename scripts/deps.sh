#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when one is
# missing (apt-get update first, as a fresh machine has no package lists).
set -euo pipefail
packages=(
  make cmake pkg-config g++ clang libclang-rt-14-dev
  googletest libgtest-dev
  g++-mips-linux-gnu binutils-mips-linux-gnu
  liblzma-dev lzma-dev xz-utils
  libunicorn-dev libelf-dev elfutils binutils
  valgrind strace
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
