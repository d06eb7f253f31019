#!/bin/sh
# Builds the content-file fuzz target with clang (libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs it for a bounded time.
#   scripts/fuzz-zsn.sh [SECONDS]      default 60
# Exits non-zero when the fuzzer finds a crash; the input is left in
# build-fuzz/ as crash-*.
set -eu
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

cmake -S "$root" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAL_SANITIZE=address \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DKORVAL_BUILD_TESTS=OFF -DKORVAL_BUILD_BENCH=OFF -DKORVAL_BUILD_GUI=OFF >/dev/null
cmake --build "$build" --target korval_tools -j"$(nproc)"

# shellcheck disable=SC2046
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root/tests/content/fuzz_zsn.cpp" \
  "$build/libkorval_tools.a" "$build/libkorval_engine.a" \
  "$build/host/platform/libkorval_platform.a" "$build/host/vst2/libkorval_vst2.a" \
  $(pkg-config --libs rubberband sndfile) -lpthread -ldl -o "$build/fuzz_zsn"

corpus="$build/fuzz-zsn-corpus"
mkdir -p "$corpus"
cd "$build"
KORVAL_FUZZ_SEEDS="$corpus" ./fuzz_zsn -max_total_time="$seconds" -max_len=4096 \
  -timeout=10 -rss_limit_mb=2048 "$corpus"
