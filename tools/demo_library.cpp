// Synthesis of the demo loops. Every loop is rendered into a circular
// buffer exactly one loop long: a note's tail that runs past the end wraps
// to the start, so each loop repeats without a click, the way a player
// loops it. Randomness comes from one xorshift generator per loop, seeded
// from the loop's name, so that the output never depends on the platform.
#include "tools/demo_library.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace korval::tools {

namespace {

// The voices turn frame numbers into seconds with this rate and finish() stamps it on the sample,
// so pitch and tempo hold on playback.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// All voices of a loop draw from one instance. Adding, dropping or reordering a single draw
// changes every random value after it in that loop.
class Noise {
 public:
  explicit Noise(const std::string& seedText) {
    // Hashes the text byte by byte: xor, then multiply modulo 2^32. The cast gives a non-ASCII
    // character the same value whether char is signed or not.
    for (char c : seedText) state_ = (state_ ^ static_cast<std::uint8_t>(c)) * 16777619u;
    // Zero is the one state a xorshift cannot leave, as shifts and xors of 0 stay 0.
    if (state_ == 0) state_ = 1;
  }
  // Uniform in -1 .. 1.
  float next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The top 24 bits fit a float exactly. 0 gives -1 and the largest value, 16777215, gives just
    // under 1, so 1 itself is never returned.
    return static_cast<float>(state_ >> 8) * (2.0f / 16777216.0f) - 1.0f;
  }
  // Maps the draw to 0 .. n and truncates; the remainder catches a product that rounds up to n
  // itself. n must be positive.
  int below(int n) { return static_cast<int>((next() * 0.5f + 0.5f) * n) % n; }

 private:
  std::uint32_t state_ = 2166136261u;
};

// A table sine: std::sin per oscillator and frame would make the demo
// slow to build in unoptimised test builds.
class SineTable {
 public:
  SineTable() {
    for (int i = 0; i <= kSize; ++i) table_[i] = static_cast<float>(std::sin(2 * kPi * i / kSize));
  }
  // Takes turns, not radians: 2.25 keeps the fraction 0.25, lands on entry 1024 and answers 1.
  // Dropping the whole turns lets callers pass a phase that keeps growing.
  float operator()(double cycles) const {
    const double x = (cycles - std::floor(cycles)) * kSize;
    const int i = static_cast<int>(x);
    const float f = static_cast<float>(x - i);
    return table_[i] + (table_[i + 1] - table_[i]) * f;
  }

 private:
  static constexpr int kSize = 4096;
  // One entry more than kSize, so that the interpolation can read table_[i + 1] when i is 4095.
  std::array<float, kSize + 1> table_{};
};

// The table is filled on the first call and shared from then on.
const SineTable& sine() {
  static const SineTable table;
  return table;
}

// Chamberlin state-variable filter; stable for cutoffs below a sixth of
// the rate, which is all the demo asks of it.
struct Svf {
  // State carried from frame to frame: each sound, and each channel of it, needs a filter of its
  // own.
  float low = 0, band = 0;
  // No real cutoff equals -1, so the first run() always computes f.
  float lastCutoff = -1, f = 0;
  void run(float x, float cutoff, float q, float& lowOut, float& bandOut, float& highOut) {
    if (cutoff != lastCutoff) {
      lastCutoff = cutoff;
      // The cap of 7000 Hz keeps the cutoff under the stability limit, 44100 / 6 = 7350.
      f = 2.0f * static_cast<float>(std::sin(kPi * std::min(cutoff, 7000.0f) / kRate));
    }
    // The order matters: low takes the previous frame's band, high uses the new low, and band then
    // uses the new high. q is the damping, so a smaller value rings longer.
    low += f * band;
    const float high = x - low - q * band;
    band += f * high;
    lowOut = low;
    bandOut = band;
    highOut = high;
  }
  // Like the two below, this advances the shared state by one frame, so call just one of the three
  // per frame on a given filter.
  float lowpass(float x, float cutoff, float q) {
    float l, b, h;
    run(x, cutoff, q, l, b, h);
    return l;
  }
  float bandpass(float x, float cutoff, float q) {
    float l, b, h;
    run(x, cutoff, q, l, b, h);
    return b;
  }
  float highpass(float x, float cutoff, float q) {
    float l, b, h;
    run(x, cutoff, q, l, b, h);
    return h;
  }
};

// Note 69 gives 440 Hz and note 57, an octave lower, 220. Fractions are allowed; the riser glides
// through them.
double midiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Voices only ever add to the buffers, so notes may overlap freely. finish() comes last and scales
// the sum.
class Loop {
 public:
  // bpm and bars must be positive, since index() divides by length_. One bar at 120 bpm is four
  // beats of 0.5 s, or 88200 frames.
  Loop(double bpm, int bars, bool stereo)
      : bpm_(bpm),
        length_(static_cast<std::int64_t>(std::llround(bars * 4 * 60.0 / bpm * kRate))),
        stereo_(stereo),
        left_(static_cast<std::size_t>(length_), 0.0f),
        right_(static_cast<std::size_t>(length_), 0.0f) {}

  std::int64_t length() const { return length_; }
  double stepFrames() const { return 60.0 / bpm_ / 4.0 * kRate; }  // one 16th
  // Each start is computed from the step number, so rounding errors do not add up. At 120 bpm a
  // step is 5512.5 frames: step 1 starts at 5512 and step 2 at 11025. Swing delays the odd steps
  // by that fraction of a step.
  std::int64_t stepStart(int step, double swing = 0.0) const {
    double at = step * stepFrames();
    if (step % 2 == 1) at += swing * stepFrames();
    return static_cast<std::int64_t>(at);
  }
  // length_ was rounded to whole frames, so the quotient can miss the whole number slightly;
  // rounding brings it back to 16 per bar.
  int steps() const { return static_cast<int>(std::llround(length_ / stepFrames())); }

  void add(std::int64_t frame, float value, float pan = 0.0f) {
    const std::size_t i = index(frame);
    if (!stereo_) {
      left_[i] += value;
      return;
    }
    // A linear balance: the centre gives 0.7 on each side, pan 0.5 gives 0.35 left and 1.05 right.
    left_[i] += value * (1.0f - pan) * 0.7f;
    right_[i] += value * (1.0f + pan) * 0.7f;
  }
  void addStereo(std::int64_t frame, float l, float r) {
    const std::size_t i = index(frame);
    if (!stereo_) {
      // Halving the sum keeps a signal that is equal on both sides at its own level.
      left_[i] += 0.5f * (l + r);
      return;
    }
    left_[i] += l;
    right_[i] += r;
  }

  // Scales the loudest frame to peak, so the gains used by the voices count only relative to one
  // another within a loop. Both channels share one gain, which keeps the stereo balance.
  ZsnSample finish(const std::string& name, float peak, bool masked) const {
    ZsnSample s;
    s.name = name;
    s.tempo = static_cast<float>(bpm_);
    s.sampleRate = kRate;
    s.stereo = stereo_;
    s.masked = masked;
    // Starting above 0 keeps the division below finite for a silent loop.
    float maximum = 1e-9f;
    for (std::size_t i = 0; i < left_.size(); ++i) {
      maximum = std::max(maximum, std::fabs(left_[i]));
      if (stereo_) maximum = std::max(maximum, std::fabs(right_[i]));
    }
    const float gain = peak / maximum;
    auto convert = [gain](float v) {
      // With peak 0.9 the loudest frame becomes 29491. The clamp matters at full scale, where
      // 32768 would not fit 16 bits.
      const long x = std::lround(static_cast<double>(v) * gain * 32768.0);
      return static_cast<std::int16_t>(std::clamp<long>(x, -32768, 32767));
    };
    // The channels are stored one after the other, the whole left and then the whole right, not
    // interleaved.
    for (float v : left_) s.frames.push_back(convert(v));
    if (stereo_)
      for (float v : right_) s.frames.push_back(convert(v));
    return s;
  }

 private:
  std::size_t index(std::int64_t frame) const {
    // The remainder of a negative number is negative in C++, hence the added length_ and the
    // second remainder. With 88200 frames, 88210 becomes 10 and -10 becomes 88190.
    return static_cast<std::size_t>(((frame % length_) + length_) % length_);
  }

  double bpm_;
  // Must stay declared before the buffers: members are initialised in declaration order, and the
  // buffers take their size from it.
  std::int64_t length_;
  bool stereo_;
  std::vector<float> left_, right_;
};

// ---- drums ----

void kick(Loop& loop, std::int64_t at, float gain, Noise& noise) {
  // The pitch falls from 164 towards 44 Hz during the note, so the phase is summed frame by frame.
  // Frequency times time is a valid phase only for a fixed pitch.
  double phase = 0;
  const int n = kRate * 45 / 100;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += (44.0 + 120.0 * std::exp(-t * 32.0)) / kRate;
    const float body = sine()(phase) * static_cast<float>(std::exp(-t * 6.5));
    // The click fades with a time constant of 2 ms, yet a value is drawn for each frame, so every
    // kick moves the generator on by the same 19845 draws.
    const float click = noise.next() * static_cast<float>(std::exp(-t * 500.0)) * 0.25f;
    loop.add(at + i, gain * (body + click));
  }
}

void snare(Loop& loop, std::int64_t at, float gain, Noise& noise) {
  Svf filter;
  const int n = kRate / 4;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The pitch is fixed, so time times frequency serves as the phase. The tone fades about twice
    // as fast as the noise, which carries the tail.
    const float tone = sine()(t * 185.0) * static_cast<float>(std::exp(-t * 25.0)) * 0.6f;
    const float rattle =
        filter.highpass(noise.next(), 1800.0f, 1.0f) * static_cast<float>(std::exp(-t * 13.0));
    loop.add(at + i, gain * (tone + rattle * 0.8f), 0.05f);
  }
}

void clap(Loop& loop, std::int64_t at, float gain, Noise& noise) {
  Svf filter;
  const int n = kRate / 4;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // Three quick bursts, then the room.
    const double burst = std::fmod(t, 0.011);
    // burst restarts at 0, 11 and 22 ms, which makes the three strokes. At 33 ms the envelope
    // jumps back to 1 and then fades once, slowly.
    const double envelope = t < 0.033 ? std::exp(-burst * 300.0) : std::exp(-(t - 0.033) * 16.0);
    loop.add(at + i,
             gain * filter.bandpass(noise.next(), 1300.0f, 0.7f) * static_cast<float>(envelope),
             -0.1f);
  }
}

void hat(Loop& loop, std::int64_t at, float gain, bool open, Noise& noise) {
  Svf filter;
  // Length and decay belong together: the open hat stops at exp(-9 * 0.35), about 4 %, and the
  // closed one at exp(-70 * 0.05), about 3 %.
  const int n = open ? kRate * 35 / 100 : kRate / 20;
  const double decay = open ? 9.0 : 70.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const float x = filter.highpass(noise.next(), 6500.0f, 0.6f);
    loop.add(at + i, gain * 0.45f * x * static_cast<float>(std::exp(-t * decay)), 0.25f);
  }
}

struct DrumStyle {
  // Each lane needs 16 characters, one per 16th note, because drumLoop() indexes them 0 .. 15.
  const char* kick;
  const char* snare;
  const char* hats;  // x closed, o open
  const char* fill;  // snare lane of the last bar of longer loops
  double swing;
  bool clapInsteadOfSnare;
};

ZsnSample drumLoop(const std::string& name, double bpm, int bars, const DrumStyle& style,
                   int variant, bool masked) {
  Loop loop(bpm, bars, false);
  Noise noise(name);
  for (int bar = 0; bar < bars; ++bar) {
    // A one-bar loop has no fill; its only bar keeps the plain snare lane.
    const bool last = bars > 1 && bar == bars - 1;
    for (int s = 0; s < 16; ++s) {
      const int step = bar * 16 + s;
      const std::int64_t at = loop.stepStart(step, style.swing);
      // Lies between 0.8 and 1.0 and scales all hits of the step alike. It is drawn on silent
      // steps too.
      const float humanise = 0.9f + 0.1f * noise.next();
      // Variants move one kick and thin the hats, so the four loops of a
      // style differ the way a drummer's takes do.
      char k = style.kick[s];
      // Odd variants gain a kick on step 14; variants 2 and 3 lose the one on step 10 where the
      // style has it. Variant 3 gets both changes.
      if (variant % 2 == 1 && s == 14) k = 'x';
      if (variant >= 2 && s == 10) k = '.';
      if (k == 'x') kick(loop, at, 1.0f * humanise, noise);
      const char sn = last ? style.fill[s] : style.snare[s];
      if (sn == 'x' || sn == 'g') {
        // A g plays the same sound as an x, at about a third of its level.
        const float level = (sn == 'g' ? 0.3f : 0.85f) * humanise;
        if (style.clapInsteadOfSnare)
          clap(loop, at, level, noise);
        else
          snare(loop, at, level, noise);
      }
      const char h = style.hats[s];
      // Variant 3 leaves out the hats on steps 2, 6, 10 and 14, which in the house style are the
      // open ones.
      const bool thin = variant == 3 && s % 4 == 2;
      if ((h == 'x' || h == 'o') && !thin)
        hat(loop, at, (s % 4 == 0 ? 0.9f : 0.6f) * humanise, h == 'o', noise);
    }
  }
  return loop.finish(name, 0.9f, masked);
}

// ---- harmony ----

using Chord = std::array<int, 4>;

// Am7, Fmaj7, Cmaj7/G, G6: the progression every pitched loop follows, so
// that loops of one tempo play together.
constexpr std::array<Chord, 4> kProgression = {{
    {57, 60, 64, 67},
    {53, 57, 60, 64},
    {55, 59, 60, 64},
    {55, 59, 62, 64},
}};

// A chord per half bar for one-bar loops, per bar otherwise.
Chord chordAt(int bar, int halfBar, int bars) {
  // halfBar counts only here: a one-bar loop plays the first two chords. A two-bar loop uses the
  // same two, a bar each, and a four-bar loop goes through all four.
  if (bars == 1) return kProgression[halfBar % 2 == 0 ? 0 : 1];
  return kProgression[bar % 4];
}

struct Envelope {
  double attack, decay, sustain, release;
  // A linear rise to 1, then an exponential fall towards sustain; both give 1 at t == attack, so
  // the level does not jump. Past length the release multiplies whatever level was reached. decay
  // and release must not be 0.
  double at(double t, double length) const {
    double level;
    if (t < attack)
      level = t / attack;
    else
      level = sustain + (1.0 - sustain) * std::exp(-(t - attack) / decay);
    if (t > length) level *= std::exp(-(t - length) / release);
    return level;
  }
  // Five release times after the end the release factor is exp(-5), under 1 %, so rendering can
  // stop there.
  double span(double length) const { return length + release * 5.0; }
};

// ---- bass ----

enum class BassTone { Acid, Round, Sub };

void bassNote(Loop& loop, std::int64_t at, double seconds, int note, float accent, BassTone tone) {
  const double hz = midiHz(note);
  const Envelope env =
      tone == BassTone::Sub ? Envelope{0.01, 0.3, 0.8, 0.06} : Envelope{0.003, 0.12, 0.5, 0.03};
  Svf filter;
  double phase = 0;
  const int n = static_cast<int>(env.span(seconds) * kRate);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += hz / kRate;
    // phase itself stays unwrapped because sine() wraps it; the saw and the square need the
    // wrapped fraction.
    const double frac = phase - std::floor(phase);
    float x;
    float cutoff;
    switch (tone) {
      case BassTone::Acid:
        x = static_cast<float>(2.0 * frac - 1.0);
        // accent opens the filter as well as raising the volume: at 1.0 the cutoff falls from 2850
        // towards 250 Hz, so louder notes are brighter too. The low damping of 0.25 makes the
        // sweep ring.
        cutoff = static_cast<float>(250.0 + 2600.0 * accent * std::exp(-t * 9.0));
        x = filter.lowpass(x, cutoff, 0.25f);
        break;
      case BassTone::Round:
        x = (frac < 0.5 ? 1.0f : -1.0f) * 0.6f + sine()(phase) * 0.6f;
        cutoff = static_cast<float>(500.0 + 900.0 * std::exp(-t * 12.0));
        x = filter.lowpass(x, cutoff, 0.9f);
        break;
      case BassTone::Sub:
      default:
        // This tone skips the filter; its only overtone, the octave, fades and leaves a plain
        // sine.
        x = sine()(phase) + 0.25f * sine()(phase * 2.0) * static_cast<float>(std::exp(-t * 4.0));
        break;
    }
    loop.add(at + i, x * accent * static_cast<float>(env.at(t, seconds)));
  }
}

ZsnSample bassLoop(const std::string& name, double bpm, int bars, BassTone tone, int variant,
                   bool masked) {
  Loop loop(bpm, bars, false);
  Noise noise(name);
  // Steps of a bar: offset above the chord's root in semitones, or -1 rest;
  // a step value of 100 + n holds the previous note n further steps.
  static const char* const kAcid[2] = {"0.0c0.07.0.0c3.0", "00.3.0c.07.05.3."};
  static const char* const kRound[2] = {"0..0..7.c..0.5..", "0...0.3.5..7.c.5"};
  static const char* const kSub[2] = {"0.......7...5...", "0.....0.....3..."};
  const char* const* patterns = tone == BassTone::Acid    ? kAcid
                                : tone == BassTone::Round ? kRound
                                                          : kSub;
  const char* pattern = patterns[variant % 2];
  // A digit is the number of semitones added to root, and c stands for 12. Dots never get here, as
  // the loop below skips them; any other letter would need a case of its own.
  auto interval = [](char c) {
    switch (c) {
      case 'c':
        return 12;
      default:
        return c - '0';
    }
  };
  for (int bar = 0; bar < bars; ++bar) {
    for (int s = 0; s < 16; ++s) {
      const char c = pattern[s];
      if (c == '.') continue;
      // Counts the dots after a note, which extend it. The count stops at the end of the bar, so
      // no hold reaches into the next one. In "0.......7...5..." the notes hold 8, 4 and 4 steps.
      int hold = 1;
      while (s + hold < 16 && pattern[s + hold] == '.') ++hold;
      // Acid notes last two steps at most; further dots are silence.
      if (tone == BassTone::Acid) hold = std::min(hold, 2);
      const Chord chord = chordAt(bar, s / 8, bars);
      const int root = (chord[0] % 12) + 33 + (chord[0] % 12 > 7 ? -12 : 0);
      const float accent = (s % 4 == 0 ? 1.0f : 0.75f) + 0.05f * noise.next();
      // The note is released after 90 % of its hold, so most of its level is gone when the next
      // one starts. At 126 bpm two steps take 0.238 s, of which it gets 0.214.
      const double seconds = hold * loop.stepFrames() / kRate * 0.9;
      bassNote(loop, loop.stepStart(bar * 16 + s), seconds, root + interval(c), accent, tone);
    }
  }
  return loop.finish(name, 0.85f, masked);
}

// ---- keys ----

enum class KeyTone { EPiano, Organ, Pluck };

void keyNote(Loop& loop, std::int64_t at, double seconds, int note, float velocity, float pan,
             KeyTone tone) {
  const double hz = midiHz(note);
  // The extra time is for the release: after 0.08 s the organ's exp(-60 t) is under 1 %, while the
  // other two ring out more slowly.
  const int n = static_cast<int>((seconds + (tone == KeyTone::Organ ? 0.08 : 1.2)) * kRate);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    float x;
    if (tone == KeyTone::EPiano) {
      // Two-operator FM: the bell of the tine fades faster than the body.
      const double index = 1.8 * std::exp(-t * 3.5) + 0.3;
      const float modulator = sine()(hz * t);
      // sine() takes turns, hence the division by 2 * kPi. index starts at 2.1, which swings the
      // phase by up to 0.67 of a turn, and sinks towards 0.3, so the note starts bright and
      // mellows.
      x = sine()(hz * t + index * modulator / (2 * kPi) * 2.0) *
          static_cast<float>(std::exp(-t * 1.6));
      x += 0.15f * sine()(hz * 7.0 * t) * static_cast<float>(std::exp(-t * 12.0));
      if (t > seconds) x *= static_cast<float>(std::exp(-(t - seconds) * 9.0));
    } else if (tone == KeyTone::Organ) {
      // Entry h is the level of harmonic h + 1; the 0 leaves out the fifth.
      static const float kDrawbars[] = {1.0f, 0.7f, 0.5f, 0.35f, 0.0f, 0.2f};
      // Shifts the time fed to the drawbars. Its slope peaks at 0.002 * 2 * pi * 6.2 = 0.078, so
      // the pitch sways by about 8 % either way.
      const double vibrato = 0.002 * std::sin(2 * kPi * 6.2 * t);
      x = 0;
      for (int h = 0; h < 6; ++h)
        if (kDrawbars[h] > 0) x += kDrawbars[h] * sine()((h + 1) * hz * (t + vibrato));
      x += 0.5f * sine()(3 * hz * t) * static_cast<float>(std::exp(-t * 14.0));  // percussion
      const double gate =
          t < 0.005 ? t / 0.005 : (t > seconds ? std::exp(-(t - seconds) * 60.0) : 1.0);
      // The drawbars add up to 2.75 and the percussion to 0.5, so the factor 0.3 holds the largest
      // possible sum just under 1.
      x *= static_cast<float>(gate) * 0.3f;
    } else {
      // Plucked string: a decaying, brightness-losing sum of harmonics.
      x = 0;
      // Harmonic h starts at 1 / h and fades at 2.5 + 1.8 h per second: 4.3 for the first, 13.3
      // for the sixth.
      for (int h = 1; h <= 6; ++h)
        x += sine()(h * hz * t) * static_cast<float>(std::exp(-t * (2.5 + h * 1.8)) / h);
      if (t > seconds) x *= static_cast<float>(std::exp(-(t - seconds) * 6.0));
    }
    loop.add(at + i, x * velocity, pan);
  }
}

ZsnSample keysLoop(const std::string& name, double bpm, int bars, KeyTone tone, bool stereo,
                   int variant, bool masked) {
  Loop loop(bpm, bars, stereo);
  Noise noise(name);
  // x = chord stab, a = arpeggio step (pluck), - = held from the last stab.
  static const char* const kComp[2] = {"x..x..x...x.x...", "x.....x.x.....x."};
  static const char* const kOrgan[2] = {"x-------x---x---", "..x-..x-..x-..x-"};
  static const char* const kArp = "aaaaaaaaaaaaaaaa";
  const char* pattern = tone == KeyTone::EPiano  ? kComp[variant % 2]
                        : tone == KeyTone::Organ ? kOrgan[variant % 2]
                                                 : kArp;
  for (int bar = 0; bar < bars; ++bar) {
    for (int s = 0; s < 16; ++s) {
      const char c = pattern[s];
      if (c != 'x' && c != 'a') continue;
      // Only the organ patterns contain dashes. E-piano stabs and plucks hold one step and rely on
      // the tail that keyNote() adds.
      int hold = 1;
      while (s + hold < 16 && pattern[s + hold] == '-') ++hold;
      const Chord chord = chordAt(bar, s / 8, bars);
      const double seconds =
          hold * loop.stepFrames() / kRate * (tone == KeyTone::Organ ? 0.95 : 0.7);
      const std::int64_t at = loop.stepStart(bar * 16 + s);
      if (c == 'a') {
        static const int kOrder[] = {0, 1, 2, 3, 2, 1, 0, 2};
        // The variant shifts the entry point into the up-and-down order, so variant 1 begins on
        // chord[1]. The second half of the bar plays an octave higher.
        const int note = chord[kOrder[(s + variant) % 8]] + 12 * (s >= 8 ? 1 : 0);
        const float pan = stereo ? (s % 2 == 0 ? -0.5f : 0.5f) : 0.0f;
        // The echo after this note uses stepStart(3) as a distance. In the last bar the echo of
        // step 15 runs past the end and wraps to step 2 of the loop.
        keyNote(loop, at, seconds, note, 0.5f + 0.05f * noise.next(), pan, tone);
        // A quieter echo three steps later on the other side.
        keyNote(loop, at + loop.stepStart(3), seconds, note, 0.2f, -pan, tone);
      } else {
        // Voice v starts v * 90 frames late, about 2 ms apiece, so the top one comes 6 ms after
        // the lowest. Their pans run from -0.4 to 0.41.
        for (int v = 0; v < 4; ++v) {
          const float pan = stereo ? -0.4f + 0.27f * v : 0.0f;
          // A strummed spread of a few milliseconds between the voices.
          keyNote(loop, at + v * 90, seconds, chord[v], 0.3f + 0.03f * noise.next(), pan, tone);
        }
        // An octave below the chord's lowest note, centred and exactly on the step.
        keyNote(loop, at, seconds, chord[0] - 12, 0.25f, 0.0f, tone);
      }
    }
  }
  return loop.finish(name, 0.8f, masked);
}

// ---- pads ----

enum class PadTone { Warm, Shimmer, Strings };

void padChord(Loop& loop, std::int64_t at, double seconds, const Chord& chord, PadTone tone) {
  const Envelope env =
      tone == PadTone::Shimmer ? Envelope{0.35, 1.0, 0.9, 0.6} : Envelope{0.5, 1.5, 0.85, 0.5};
  // The tail can outlast the loop. A one-bar Shimmer loop at 100 bpm is 2.4 s long, while a chord
  // takes 1.1 s plus 3 s of release; the buffer wraps it round as often as needed.
  const int n = static_cast<int>(env.span(seconds) * kRate);
  for (int v = 0; v < 4; ++v) {
    const double hz = midiHz(chord[v] - (tone == PadTone::Warm ? 12 : 0));
    // Different starting phases keep the edges of the three saws apart. The outer two run about 7
    // cents sharp and flat, so the sum drifts slowly.
    std::array<double, 3> phases{0.1 * v, 0.37, 0.71};
    const std::array<double, 3> detune{1.0, 1.0041, 0.9962};
    // Declared per voice, so each chord note starts with cleared filters; the sides differ and
    // cannot share one.
    Svf leftFilter, rightFilter;
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      const float level = static_cast<float>(env.at(t, seconds)) * 0.25f;
      float l = 0, r = 0;
      if (tone == PadTone::Shimmer) {
        // Turns 0.7 times a second, each voice a quarter turn from the next. The left level moves
        // over 0 .. 1 while the right moves over 1 .. 0.3, so the notes wander between the sides.
        const float wobble = 0.5f + 0.5f * sine()(t * 0.7 + v * 0.25);
        const float tone1 = sine()(hz * t) + 0.3f * sine()(hz * 2 * t * 1.001);
        const float air = 0.12f * sine()(hz * 4 * t * 0.999);
        l = (tone1 + air) * wobble;
        r = (tone1 + air) * (1.0f - wobble * 0.7f);
      } else {
        for (int d = 0; d < 3; ++d) {
          // Summed per frame because the vibrato of Strings keeps changing the frequency. The + d
          // offsets the vibrato of each saw, so the three do not sway together.
          phases[d] +=
              hz * detune[d] *
              (tone == PadTone::Strings ? 1.0 + 0.003 * std::sin(2 * kPi * 5.0 * t + d) : 1.0) /
              kRate;
          const float saw = static_cast<float>(2.0 * (phases[d] - std::floor(phases[d])) - 1.0);
          // The middle voice sits in the centre, the detuned two apart.
          if (d == 0) {
            l += 0.5f * saw;
            r += 0.5f * saw;
          } else if (d == 1) {
            l += saw;
          } else {
            r += saw;
          }
        }
        // Warm sweeps between 400 and 1000 Hz every five seconds, so its filters recompute their
        // coefficient as they go; the fixed 2400 is computed once per filter.
        const float cutoff = tone == PadTone::Warm
                                 ? static_cast<float>(700.0 + 300.0 * std::sin(2 * kPi * 0.2 * t))
                                 : 2400.0f;
        l = leftFilter.lowpass(l, cutoff, 1.0f);
        r = rightFilter.lowpass(r, cutoff, 1.0f);
      }
      loop.addStereo(at + i, l * level, r * level);
    }
  }
}

ZsnSample padLoop(const std::string& name, double bpm, int bars, PadTone tone, bool masked) {
  Loop loop(bpm, bars, true);
  // A one-bar loop gets two half-bar chords. k is then passed as both bar and half bar, since
  // chordAt() reads only the one that applies.
  const int chords = bars == 1 ? 2 : bars;
  const double chordSeconds = static_cast<double>(loop.length()) / chords / kRate;
  for (int k = 0; k < chords; ++k) {
    const Chord chord = chordAt(k, k, bars);
    // The chord is released at 92 % of its slot and fades under the attack of the next; the last
    // one wraps round under the first.
    padChord(loop, static_cast<std::int64_t>(k * chordSeconds * kRate), chordSeconds * 0.92, chord,
             tone);
  }
  return loop.finish(name, 0.75f, masked);
}

// ---- effects ----

enum class FxKind { Riser, Texture, Glitch };

ZsnSample fxLoop(const std::string& name, double bpm, int bars, FxKind kind, bool stereo,
                 bool masked) {
  Loop loop(bpm, bars, stereo);
  Noise noise(name);
  const std::int64_t n = loop.length();
  if (kind == FxKind::Riser) {
    Svf left, right;
    double phase = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const double x = static_cast<double>(i) / n;  // 0 .. 1 over the loop
      // Rises by equal ratios: 200 Hz at the start, about 1095 halfway, towards 6000 at the end.
      // The right side's 1.05 times that, 6300, still stays below the cap in Svf.
      const float cutoff = static_cast<float>(200.0 * std::pow(30.0, x));
      const float level = static_cast<float>(0.15 + 0.85 * x * x);
      // Glides two octaves, from note 45 to 69 or 110 to 440 Hz, so the phase has to be summed.
      phase += midiHz(45 + 24 * x) / kRate;
      const float tone = 0.3f * sine()(phase) * static_cast<float>(x);
      loop.addStereo(i, level * (left.bandpass(noise.next(), cutoff, 0.4f) + tone),
                     level * (right.bandpass(noise.next(), cutoff * 1.05f, 0.4f) + tone));
    }
  } else if (kind == FxKind::Texture) {
    // Vinyl: a low drone on the root and fifth, soft hiss and crackle,
    // breathing with the beat.
    Svf hiss;
    for (std::int64_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      // The position within the quarter note, 0 to 1. It makes pulse jump to 1.0 on each beat and
      // sink to about 0.61 before the next.
      const double beat =
          std::fmod(static_cast<double>(i), loop.stepFrames() * 4) / (loop.stepFrames() * 4);
      const float pulse = static_cast<float>(0.6 + 0.4 * std::exp(-beat * 4.0));
      float x = 0.35f * (sine()(midiHz(45) * t) + 0.6f * sine()(midiHz(52) * t)) * pulse;
      x += 0.08f * hiss.lowpass(noise.next(), 3000.0f, 1.0f);
      // A draw exceeds 0.9994 with a chance of 0.0003, which makes about 13 crackles a second.
      if (noise.next() > 0.9994f) x += 0.6f * noise.next();
      loop.add(i, x, 0.0f);
    }
  } else {
    const int steps = loop.steps();
    for (int s = 0; s < steps; ++s) {
      // Drops about 40 % of the steps: of the range -1 .. 1, 0.8 out of 2.0 lies below -0.2.
      if (noise.next() < -0.2f) continue;
      const std::int64_t at = loop.stepStart(s);
      const float pan = stereo ? noise.next() * 0.8f : 0.0f;
      static const int kScale[] = {57, 60, 62, 64, 67, 69, 72, 76};
      // The 8 must match the number of entries in kScale. Every third step, counted across the
      // bars, sounds an octave higher.
      const double hz = midiHz(kScale[noise.below(8)] + (s % 3 == 0 ? 12 : 0));
      // Half or nine tenths of a step, so a blip ends before the next step begins.
      const int length = static_cast<int>(loop.stepFrames() * (noise.next() > 0 ? 0.5 : 0.9));
      const bool crush = noise.next() > 0.4f;
      for (int i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / kRate;
        float x = sine()(hz * t) * static_cast<float>(std::exp(-t * 18.0));
        // A stepped copy of the blip, as if sampled at a few kilohertz.
        if (crush) x = std::round(sine()(hz * std::floor(t * 4000) / 4000) * 6) / 6 * 0.7f;
        loop.add(at + i, x * 0.5f, pan);
      }
    }
  }
  return loop.finish(name, 0.8f, masked);
}

// The name, such as "Boom Bap A 86", also seeds the loop's Noise: changing a stem, letter or tempo
// changes the random part of the sound. The cast drops any fraction of the tempo.
std::string loopName(const char* stem, char letter, double bpm) {
  return std::string(stem) + " " + letter + " " + std::to_string(static_cast<int>(bpm));
}

}  // namespace

// Builds five categories of three subcategories with four loops each, 60 in all. Categories and
// subcategories are added in alphabetical order.
ZsnLibrary buildDemoLibrary() {
  ZsnLibrary library;
  // Loop lengths cycle through 1, 2, 1 and 4 bars within a subcategory.
  const int kBars[4] = {1, 2, 1, 4};
  // Marks loops B and D, so that each subcategory holds two masked and two unmasked samples.
  auto masked = [](int i) { return i % 2 == 1; };

  {
    ZsnCategory drums{"Drums", {}};
    const DrumStyle boomBap{"x......x.x......",
                            "....x.......x...",
                            "x.x.x.x.x.x.x.xo",
                            "....x..g....x.xg",
                            0.14,
                            false};
    const DrumStyle breaks{
        "x.x.......xx....", "....x..g.g..x..g", "x.x.x.x.x.x.x.x.", "....x..g.xx.xxxx", 0.0, false};
    const DrumStyle house{
        "x...x...x...x...", "....x.......x...", "x.o.x.o.x.o.x.ox", "....x.......x.xx", 0.0, true};
    struct Sub {
      const char* name;
      // Goes into the loop names while name titles the subcategory: "Breaks" holds "Break A 132".
      const char* stem;
      const DrumStyle* style;
      double tempos[4];
    };
    const Sub subs[] = {{"Boom Bap", "Boom Bap", &boomBap, {86, 90, 94, 88}},
                        {"Breaks", "Break", &breaks, {132, 136, 140, 134}},
                        {"House", "House", &house, {120, 124, 126, 122}}};
    for (const Sub& sub : subs) {
      ZsnSubcategory out{sub.name, {}};
      // i alone settles a loop: its letter, tempo, length, variant and masking.
      for (int i = 0; i < 4; ++i)
        out.samples.push_back(
            drumLoop(loopName(sub.stem, static_cast<char>('A' + i), sub.tempos[i]), sub.tempos[i],
                     kBars[i], *sub.style, i, masked(i)));
      drums.subcategories.push_back(std::move(out));
    }
    library.categories.push_back(std::move(drums));
  }
  {
    ZsnCategory fx{"FX", {}};
    struct Sub {
      const char* name;
      FxKind kind;
      bool stereo;
      double tempos[4];
    };
    const Sub subs[] = {{"Glitch", FxKind::Glitch, true, {125, 130, 140, 128}},
                        {"Risers", FxKind::Riser, true, {120, 128, 132, 124}},
                        {"Textures", FxKind::Texture, false, {85, 92, 100, 110}}};
    for (const Sub& sub : subs) {
      ZsnSubcategory out{sub.name, {}};
      for (int i = 0; i < 4; ++i) {
        // Risers build over their whole length: at least two bars.
        const int bars = sub.kind == FxKind::Riser ? std::max(2, kBars[i]) : kBars[i];
        out.samples.push_back(fxLoop(loopName(sub.name, static_cast<char>('A' + i), sub.tempos[i]),
                                     sub.tempos[i], bars, sub.kind, sub.stereo, masked(i)));
      }
      fx.subcategories.push_back(std::move(out));
    }
    library.categories.push_back(std::move(fx));
  }
  {
    ZsnCategory keys{"Keys", {}};
    struct Sub {
      const char* name;
      KeyTone tone;
      bool stereo;
      double tempos[4];
    };
    // The stereo flag also decides the size: a stereo loop stores twice as many values as a mono
    // one of the same length.
    const Sub subs[] = {{"E-Piano", KeyTone::EPiano, true, {92, 96, 100, 94}},
                        {"Organ", KeyTone::Organ, false, {110, 115, 120, 112}},
                        {"Plucks", KeyTone::Pluck, true, {124, 126, 128, 125}}};
    for (const Sub& sub : subs) {
      ZsnSubcategory out{sub.name, {}};
      for (int i = 0; i < 4; ++i)
        out.samples.push_back(
            keysLoop(loopName(sub.name, static_cast<char>('A' + i), sub.tempos[i]), sub.tempos[i],
                     kBars[i], sub.tone, sub.stereo, i, masked(i)));
      keys.subcategories.push_back(std::move(out));
    }
    library.categories.push_back(std::move(keys));
  }
  {
    ZsnCategory pads{"Pads", {}};
    struct Sub {
      const char* name;
      PadTone tone;
      double tempos[4];
    };
    const Sub subs[] = {{"Shimmer", PadTone::Shimmer, {100, 105, 110, 102}},
                        {"Strings", PadTone::Strings, {115, 118, 120, 116}},
                        {"Warm", PadTone::Warm, {85, 90, 95, 88}}};
    // Pads take no variant and draw no noise; the loops of one tone differ in sound only through
    // tempo and length.
    for (const Sub& sub : subs) {
      ZsnSubcategory out{sub.name, {}};
      for (int i = 0; i < 4; ++i)
        out.samples.push_back(padLoop(loopName(sub.name, static_cast<char>('A' + i), sub.tempos[i]),
                                      sub.tempos[i], kBars[i], sub.tone, masked(i)));
      pads.subcategories.push_back(std::move(out));
    }
    library.categories.push_back(std::move(pads));
  }
  {
    ZsnCategory bass{"Synth Bass", {}};
    struct Sub {
      const char* name;
      BassTone tone;
      double tempos[4];
    };
    const Sub subs[] = {{"Acid", BassTone::Acid, {126, 128, 130, 127}},
                        {"Round", BassTone::Round, {95, 98, 100, 96}},
                        {"Sub", BassTone::Sub, {85, 88, 90, 86}}};
    for (const Sub& sub : subs) {
      ZsnSubcategory out{sub.name, {}};
      // With i as the variant, A and C play the same pattern, one bar each at different tempos,
      // and B and D share the other.
      for (int i = 0; i < 4; ++i)
        out.samples.push_back(
            bassLoop(loopName(sub.name, static_cast<char>('A' + i), sub.tempos[i]), sub.tempos[i],
                     kBars[i], sub.tone, i, masked(i)));
      bass.subcategories.push_back(std::move(out));
    }
    library.categories.push_back(std::move(bass));
  }
  return library;
}

}  // namespace korval::tools
