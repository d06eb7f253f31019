#!/usr/bin/env bash
# Runs every test: the ThreadSanitizer build (the stress tests: guard, queue,
# and the editor's commands against automation on the audio thread),
# the AddressSanitizer + UBSan build (the whole suite, fuzz loops included),
# a bounded libFuzzer run on the content-file reader, the release build's
# whole suite (the benchmarks built with it), then the two Windows builds
# of KORVAL.dll, cross-compiled with mingw-w64: the 64-bit one and its
# suite under wine64, and the 32-bit one and its suite under Wine, natively
# where the kernel runs i386 programs, else emulated (see scripts/i386.sh);
# where neither can, the 32-bit build is still made and a line says why
# its suite did not run. Both suites compare their renders with the
# release build's; the last CTest summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
source scripts/i386.sh
korval_install_deps main test bench
JOBS=$(korval_jobs)
# Each stage's heading says how long the run has taken so far.
stage() { echo "== $1 == (${SECONDS} s in)"; }

stage "ThreadSanitizer build: stress tests"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAL_SANITIZE=thread \
  -DKORVAL_BUILD_BENCH=OFF -DKORVAL_BUILD_GUI=OFF > build-tsan.log 2>&1 || { cat build-tsan.log; exit 1; }
cmake --build build-tsan -j"$JOBS" --target plugin_tests > build-tsan.log 2>&1 || { tail -50 build-tsan.log; exit 1; }
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/../tests/sanitizer/tsan.supp" \
  ctest --output-on-failure -j"$JOBS" -R 'Stress')

stage "AddressSanitizer + UBSan build: whole suite"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVAL_SANITIZE=address \
  -DKORVAL_BUILD_BENCH=OFF > build-asan.log 2>&1 || { cat build-asan.log; exit 1; }
cmake --build build-asan -j"$JOBS" > build-asan.log 2>&1 || { tail -50 build-asan.log; exit 1; }
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
  LSAN_OPTIONS="suppressions=$PWD/../tests/sanitizer/lsan.supp:print_suppressions=0" \
  ctest --output-on-failure -j"$JOBS" -LE 'no-sanitizer')

stage "Content-file fuzzing: libFuzzer with AddressSanitizer, bounded"
scripts/fuzz-zsn.sh "${KORVAL_FUZZ_SECONDS:-30}" > build-fuzz.log 2>&1 || { tail -60 build-fuzz.log; exit 1; }
grep -E "^(#[0-9]+|Done|INFO: a corpus)" build-fuzz.log | tail -3

stage "Release build: whole suite"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAL_BUILD_TESTS=ON \
  -DKORVAL_BUILD_BENCH=ON > build.log 2>&1 || { cat build.log; exit 1; }
cmake --build build -j"$JOBS" > build.log 2>&1 || { tail -50 build.log; exit 1; }
(cd build && ctest --output-on-failure -j"$JOBS")

# NAME BUILD-DIR TOOLCHAIN [CMAKE OPTIONS...]: configures and builds one
# Windows build of the tree.
windows_build() {
  local name=$1 dir=$2 toolchain=$3
  shift 3
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAL_BUILD_GUI=ON -DKORVAL_LINUX_BUILD="$PWD/build" "$@" \
    > "$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
  cmake --build "$dir" -j"$JOBS" > "$dir.log" 2>&1 || { tail -50 "$dir.log"; exit 1; }
  echo "Built $dir/KORVAL.dll ($name)"
}

stage "Windows build (64-bit, mingw-w64): KORVAL.dll and its suite under wine64"
windows_build "64-bit" build-win64 toolchain-mingw-x86_64.cmake
(cd build-win64 && ctest --output-on-failure -j"$JOBS")

stage "Windows build (32-bit, mingw-w64): KORVAL.dll and its suite under Wine"
korval_i386_setup
trap korval_i386_undo EXIT
timeout=300
# Emulated, Wine and the tests take several times as long.
if [ "$KORVAL_I386" = emulated ]; then timeout=3000; fi
windows_build "32-bit" build-win toolchain-mingw-i686.cmake -DKORVAL_WIN64_BUILD="$PWD/build-win64" \
  -DKORVAL_WINDOWS_TEST_TIMEOUT=$timeout
if [ "$KORVAL_I386" = none ]; then
  echo "32-bit Windows suite not run: $KORVAL_I386_WHY."
  exit 0
fi
echo "32-bit programs run $KORVAL_I386 here: $KORVAL_I386_WHY."
cd build-win && ctest --output-on-failure -j"$JOBS"
