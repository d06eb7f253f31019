#!/usr/bin/env bash
# The main job: builds the plug-in and the tool, installs the plug-in into
# ~/.vst, and loads it through its VST 2 entry point as a host does.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
korval_install_deps
JOBS=$(korval_jobs)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > build.log 2>&1 || { cat build.log; exit 1; }
cmake --build build -j"$JOBS" --target KORVAL korval > build.log 2>&1 || { tail -50 build.log; exit 1; }

mkdir -p "$HOME/.vst"
cp build/KORVAL.so "$HOME/.vst/KORVAL.so"
echo "Installed $HOME/.vst/KORVAL.so"
build/korval probe --plugin "$HOME/.vst/KORVAL.so"
