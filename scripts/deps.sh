#!/usr/bin/env bash
# Installs the Debian packages a job needs, only when one of them is
# missing. Sourced by demo.sh and test.sh:
#   korval_install_deps main         the plug-in, the korval tool and the demo
#   korval_install_deps main test    ... and the tests (sanitizers, fuzzing,
#                                    the Windows builds and Wine)
#   korval_install_deps ... bench    ... and the benchmarks (Google Benchmark,
#                                    FluidSynth, Rubber Band's tool)
# Nothing already on the machine is ever removed: apt is asked first what
# the install would do (a simulated install), and the set-up stops, naming
# the packages, when that would remove any.
set -euo pipefail

KORVAL_MAIN_PACKAGES=(
  build-essential cmake pkg-config git
  librubberband-dev libsndfile1-dev
  libcairo2-dev libfontconfig-dev fonts-liberation fonts-dejavu-core
  libxcb1-dev libxcb-keysyms1-dev
)
KORVAL_TEST_PACKAGES=(
  libgtest-dev libxcb-xtest0-dev
  clang libclang-rt-14-dev
  xvfb xauth
  # Both Windows builds, the 64-bit suite under wine64 and the 32-bit one
  # under Wine's 32-bit half.
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 googletest
  wine wine64 wine32:i386
)
KORVAL_BENCH_PACKAGES=(
  libbenchmark-dev rubberband-cli
  # FluidSynth's development files want JACK's: where JACK 2 is installed,
  # its own development package, so that JACK 1's does not replace it.
  libfluidsynth-dev
)

korval_sudo() {
  if [ "$(id -u)" -ne 0 ]; then sudo "$@"; else "$@"; fi
}

korval_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

# The packages of the named lists that are not installed yet.
korval_missing_packages() {
  local wanted=() p
  for list in "$@"; do
    case "$list" in
      main) wanted+=("${KORVAL_MAIN_PACKAGES[@]}") ;;
      test) wanted+=("${KORVAL_TEST_PACKAGES[@]}") ;;
      bench)
        if korval_installed jackd2; then wanted+=(libjack-jackd2-dev); fi
        wanted+=("${KORVAL_BENCH_PACKAGES[@]}")
        ;;
      *) echo "deps.sh: no package list named $list" >&2 && return 2 ;;
    esac
  done
  for p in "${wanted[@]}"; do
    korval_installed "$p" || echo "$p"
  done
}

# Installs PACKAGES... (apt-get options may come first, before --), after
# a simulated install has shown that apt would remove nothing.
korval_apt_install() {
  local options=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1") && shift; done
  shift
  local simulation removed
  simulation=$(LC_ALL=C korval_sudo apt-get -s -o DPkg::Lock::Timeout=900 install -y \
    "${options[@]}" "$@" 2>&1) || {
    echo "$simulation" >&2
    echo "apt cannot install: $*" >&2
    return 1
  }
  removed=$(echo "$simulation" | sed -n 's/^Remv \([^ ]*\).*/\1/p' | tr '\n' ' ')
  if [ -n "$removed" ]; then
    echo "Refusing to install $*: apt would remove ${removed% }." >&2
    echo "Install them by hand if that is what you want." >&2
    return 1
  fi
  echo "Installing: $*"
  DEBIAN_FRONTEND=noninteractive korval_sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq \
    "${options[@]}" "$@"
}

korval_install_deps() {
  local missing
  mapfile -t missing < <(korval_missing_packages "$@")
  [ ${#missing[@]} -gt 0 ] || return 0
  # Wine runs 32-bit Windows programs with the i386 libraries.
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture for: ${missing[*]}"
    korval_sudo dpkg --add-architecture i386
  fi
  korval_sudo apt-get -o DPkg::Lock::Timeout=900 update -qq
  korval_apt_install -- "${missing[@]}"
}

korval_jobs() {
  nproc 2>/dev/null || echo 2
}
