#!/bin/sh
# Times Rubber Band's command-line tool against korval-stretch-file, which
# prepares a file as the sample cache prepares a pad's frames, on the
# 10-second stereo loop of bench/time_stretch_bench.cpp, for the same
# ratios, engines and pitches, and prints both side by side.
#
#   scripts/bench-stretch-vs-cli.sh [build-dir]   (default: build)
#
# Like for like: both sides are whole processes that read the same WAV file
# and write the result, and both run the same engine options. The standard
# engine runs with its short window on both sides (the cache uses it to
# keep drums on the beat); both study the whole file first and stretch
# precisely. The tool runs with --ignore-clipping: the stretcher clamps
# instead of restarting with less gain, so the tool's restart would not be
# like for like.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
ours=$build/bench/korval-stretch-file
[ -x "$ours" ] || ours=$build/korval-stretch-file
[ -x "$ours" ] || { echo "no korval-stretch-file in $build (build it first)" >&2; exit 1; }
command -v rubberband >/dev/null || { echo "rubberband (package rubberband-cli) is missing" >&2; exit 1; }
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The benchmark's loop, sample for sample (same formulas, same noise).
python3 - "$work/loop.wav" <<'PY'
import math, struct, sys, wave
rate, length = 44100, 441000
noise = 1
frames = bytearray()
for i in range(length):
    t = i / rate
    beat = (i % 22050) / rate
    kick = math.exp(-beat * 30) * math.sin(2 * math.pi * 60 * beat * (1 + 2 * math.exp(-beat * 40)))
    noise = (noise * 1664525 + 1013904223) & 0xFFFFFFFF
    white = (noise >> 8) / 8388608.0 - 1.0
    hat = white * math.exp(-((i % 11025) / rate) * 80) * 0.3
    chord = 0.15 * (math.sin(2 * math.pi * 220 * t) + math.sin(2 * math.pi * 277.18 * t)
                    + math.sin(2 * math.pi * 329.63 * t))
    left = max(-1.0, min(1.0, 0.5 * kick + hat + chord))
    right = max(-1.0, min(1.0, 0.5 * kick - 0.5 * hat + 0.8 * chord))
    frames += struct.pack('<hh', int(left * 20000), int(right * 20000))
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(rate)
    w.writeframes(bytes(frames))
PY

# The machine's speed drifts (other work, frequency changes), so each case
# alternates runs of the tool and of ours and compares medians.
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
elapsed() {
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

printf '%-44s %10s %10s %7s\n' "case (own tempo 120)" "cli ms" "ours ms" "ratio"
# label | our tempo mode semitones formants | tool options
while IFS='|' read -r label key opts; do
  : >"$work/cli.txt"
  : >"$work/ours.txt"
  i=0
  while [ $i -lt "$runs" ]; do
    # shellcheck disable=SC2086
    elapsed rubberband -q --ignore-clipping $opts "$work/loop.wav" "$work/cli.wav" >>"$work/cli.txt"
    # shellcheck disable=SC2086
    elapsed "$ours" "$work/loop.wav" "$work/ours.wav" 120 $key >>"$work/ours.txt"
    i=$((i + 1))
  done
  cli=$(median <"$work/cli.txt")
  mine=$(median <"$work/ours.txt")
  printf '%-44s %10s %10s %7s\n' "$label" "$cli" "$mine" "$(awk -v a="$mine" -v b="$cli" 'BEGIN { printf "%.2f", a / b }')"
done <<'CASES'
standard, to 100 BPM (time 1.2)|100 1 0 0|-2 --window-short -t 1.2
standard, to 150 BPM (time 0.8)|150 1 0 0|-2 --window-short -t 0.8
standard, to 100 BPM, +3 semitones, formants|100 1 3 1|-2 --window-short -t 1.2 -p 3 -F
standard, +3 semitones|120 1 3 0|-2 --window-short -t 1 -p 3
multi-band, to 100 BPM (time 1.2)|100 3 0 0|-3 -t 1.2
multi-band, to 150 BPM (time 0.8)|150 3 0 0|-3 -t 0.8
multi-band, to 100 BPM, +3 semitones, formants|100 3 3 1|-3 -t 1.2 -p 3 -F
multi-band, +3 semitones|120 3 3 0|-3 -t 1 -p 3
CASES
