#!/bin/sh
# What the Windows render tests compare against, made with a Linux build's
# korval tool:
#   scripts/windows-fixtures.sh LINUX_BUILD OUT
# OUT gets the demo library (KORVAL-DEMO.zsn), the demo song (demo.mid),
# two programs and their Linux renders (32-bit float, eight outputs):
#   demo.fxp        the demo program of scripts/demo.sh, three of its six
#                   pads prepared to the song's tempo by Rubber Band;
#   unprepared.fxp  its three pads that play the library's frames as they
#                   are (no tempo, no transposition);
# and the picture of the GUI kit's test scene as the Linux build draws it
# (linux-kit-scene.png), when that build has the kit.
set -eu
korval="$1/korval"
out="$2"
[ -x "$korval" ] || { echo "no korval tool in $1" >&2; exit 1; }
mkdir -p "$out"

"$korval" pack --demo "$out/KORVAL-DEMO.zsn" >/dev/null
"$korval" midi demo "$out/demo.mid" --bars 16 --tempo 120 >/dev/null

"$korval" program new "$out/demo.fxp" --content "$out" --name "KORVAL demo" \
  --pad "60=Drums/House/House A 120" \
  --pad "61=Drums/Breaks/Break B 136" --tempo 61=120 --set 61:Volume=0.7 \
  --pad "62=Synth Bass/Acid/Acid B 128" --tempo 62=120 --set 62:Output=1 \
  --pad "63=Keys/Organ/Organ C 120" --set 63:Output=2 --set 63:Volume=0.7 \
  --pad "64=Pads/Strings/Strings C 120" --set 64:Output=3 --set 64:Attack=0.4 --set 64:Release=0.4 \
  --pad "65=FX/Risers/Risers D 124" --tempo 65=120 --set 65:Output=3 --set 65:PlaybackMode=1 \
  >/dev/null
"$korval" program new "$out/unprepared.fxp" --content "$out" --name "KORVAL unprepared" \
  --pad "60=Drums/House/House A 120" \
  --pad "63=Keys/Organ/Organ C 120" --set 63:Output=2 --set 63:Volume=0.7 \
  --pad "64=Pads/Strings/Strings C 120" --set 64:Output=3 --set 64:Attack=0.4 --set 64:Release=0.4 \
  >/dev/null

for program in demo unprepared; do
  "$korval" render --quiet --content "$out" --program "$out/$program.fxp" --midi "$out/demo.mid" \
    --out "$out/linux-$program.wav" --outputs 8 --format float >/dev/null
done
scene="$1/tests/kit_scene_picture"
if [ -x "$scene" ]; then "$scene" "$out/linux-kit-scene.png"; fi
echo "fixtures in $out"
