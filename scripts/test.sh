#!/usr/bin/env bash
# Runs every test: the ThreadSanitizer build (the stress tests: guard, queue,
# and the editor's commands against automation on the audio thread),
# the AddressSanitizer + UBSan build (the whole suite, fuzz loops included),
# a bounded libFuzzer run on the content-file reader, the release build's
# whole suite, then the 32-bit Windows build (KORVAL.dll, cross-compiled
# with mingw-w64) and its suite under Wine, compared with the release
# build's renders; its CTest summary closes the output.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
korval_install_deps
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
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.log 2>&1 || { cat build.log; exit 1; }
cmake --build build -j"$JOBS" > build.log 2>&1 || { tail -50 build.log; exit 1; }
(cd build && ctest --output-on-failure -j"$JOBS")

stage "Windows build (32-bit, mingw-w64): KORVAL.dll and its suite under Wine"
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAL_BUILD_GUI=ON -DKORVAL_LINUX_BUILD="$PWD/build" > build-win.log 2>&1 ||
  { cat build-win.log; exit 1; }
cmake --build build-win -j"$JOBS" > build-win.log 2>&1 || { tail -50 build-win.log; exit 1; }
cd build-win && ctest --output-on-failure -j"$JOBS"
