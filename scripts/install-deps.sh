#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tests and the tools use,
# through apt-get; does nothing when every one is installed already.
set -euo pipefail
packages=(
  cmake ninja-build g++ binutils python3 python3-pytest util-linux
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
  clang libclang-rt-14-dev
  llvm lld clang-tools-14
  dpkg-dev file
  nlohmann-json3-dev libcli11-dev libfmt-dev
  pkg-config libedit-dev
)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
