#!/usr/bin/env bash
# The main job, from a fresh clone: builds the plug-in and the tool, makes
# the demo library, installs the plug-in into ~/.vst, points its settings
# at the library, writes a demo program and a demo song, and renders the
# song through the installed plug-in into demo.wav.
#
# Environment (all optional):
#   KORVAL_BUILD_DIR    use this existing build instead of building ./build
#   KORVAL_DEMO_OUT     where the program, song and demo.wav go (default out/demo)
#   KORVAL_CONTENT_DIR  where the demo library goes
#                       (default ${XDG_DATA_HOME:-~/.local/share}/KORVAL)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

if [ -n "${KORVAL_BUILD_DIR:-}" ]; then
  BUILD=$KORVAL_BUILD_DIR
else
  source scripts/deps.sh
  korval_install_deps main
  JOBS=$(korval_jobs)
  BUILD=$ROOT/build
  echo "== Building KORVAL.so and korval in build/"
  # Neither the tests nor the benchmarks: their packages are the test
  # command's (scripts/test.sh).
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAL_BUILD_TESTS=OFF \
    -DKORVAL_BUILD_BENCH=OFF > build.log 2>&1 || { cat build.log; exit 1; }
  cmake --build build -j"$JOBS" --target KORVAL korval > build.log 2>&1 || { tail -50 build.log; exit 1; }
fi
KORVAL=$BUILD/korval

OUT=${KORVAL_DEMO_OUT:-$ROOT/out/demo}
CONTENT=${KORVAL_CONTENT_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/KORVAL}
mkdir -p "$OUT" "$CONTENT" "$HOME/.vst"

echo "== Demo library"
"$KORVAL" pack --demo "$CONTENT/KORVAL-DEMO.zsn"

echo "== Installing the plug-in"
cp "$BUILD/KORVAL.so" "$HOME/.vst/KORVAL.so"
echo "Installed $HOME/.vst/KORVAL.so"
"$KORVAL" settings --content "$CONTENT"

echo "== Demo program and song"
# Four parts on the four output pairs: drums on 1, bass on 2, keys on 3,
# strings and a riser on 4; every loop prepared to the song's 120 BPM.
"$KORVAL" program new "$OUT/demo.fxp" --name "KORVAL demo" \
  --pad "60=Drums/House/House A 120" \
  --pad "61=Drums/Breaks/Break B 136" --tempo 61=120 --set 61:Volume=0.7 \
  --pad "62=Synth Bass/Acid/Acid B 128" --tempo 62=120 --set 62:Output=1 \
  --pad "63=Keys/Organ/Organ C 120" --set 63:Output=2 --set 63:Volume=0.7 \
  --pad "64=Pads/Strings/Strings C 120" --set 64:Output=3 --set 64:Attack=0.4 --set 64:Release=0.4 \
  --pad "65=FX/Risers/Risers D 124" --tempo 65=120 --set 65:Output=3 --set 65:PlaybackMode=1
"$KORVAL" program show "$OUT/demo.fxp"
"$KORVAL" midi demo "$OUT/demo.mid" --bars 16 --tempo 120

echo "== Rendering through $HOME/.vst/KORVAL.so"
"$KORVAL" render --plugin "$HOME/.vst/KORVAL.so" --program "$OUT/demo.fxp" \
  --midi "$OUT/demo.mid" --out "$OUT/demo.wav" --outputs 8

echo
echo "demo.wav is at $OUT/demo.wav: the song through the plug-in's eight outputs"
echo "(drums on KORVAL-1/2, bass on 3/4, keys on 5/6, strings and riser on 7/8)."
echo "For one stereo file: $KORVAL render --program $OUT/demo.fxp --midi $OUT/demo.mid --out mix.wav --outputs mix"
