#!/usr/bin/env bash
# Installs the Debian packages the build, the tools and the tests need,
# only when one of them is missing. Sourced by demo.sh and test.sh.
set -euo pipefail

KORVAL_PACKAGES=(
  build-essential cmake pkg-config git
  librubberband-dev rubberband-cli
  libsndfile1-dev
  libcairo2-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev
  libgtest-dev libbenchmark-dev libfluidsynth-dev
  clang libclang-rt-14-dev
  xvfb xauth
  # The 32-bit Windows build and its tests under Wine.
  g++-mingw-w64-i686 googletest
  wine wine32:i386
)

korval_install_deps() {
  local missing=()
  for p in "${KORVAL_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    # Wine runs 32-bit Windows programs with the i386 libraries.
    if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      $sudo dpkg --add-architecture i386
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  fi
}

korval_jobs() {
  nproc 2>/dev/null || echo 2
}
