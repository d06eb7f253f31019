// The program model every component shares: the program record (the whole
// state a user saves with a song) and the one way to read and write the
// fifteen per-pad parameters (their table is parameter_table.h). The same 4064 bytes are the host
// chunk and the body of a program file, so the record's layout is a file format: never reorder,
// never pad.
//
// Threads: the host may write a parameter on any thread, the audio thread
// among them, while the other thread reads it; parameter values are
// therefore only touched through loadParameter and storeParameter below.
// Everything else in the record changes on the user-interface thread under
// the ProcessGuard.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace korval {

constexpr int kPadCount = 48;
constexpr int kPreviewPadCount = 24;
constexpr int kFirstKitPad = 24;
constexpr int kFirstPadNote = 36;
constexpr int kOutputCount = 8;

enum SlotParameter : int {
  Start = 0,
  End,
  Attack,
  Volume,
  Release,
  PlaybackMode,
  Reverse,
  FilterActive,
  FilterType,
  FilterSlope,
  Cutoff,
  Resonance,
  Lock,
  Quantize,
  Output,
  kSlotParameterCount
};

constexpr int kParameterCount = kPadCount * kSlotParameterCount;  // 720

constexpr int parameterIndex(int pad, SlotParameter p) { return pad * kSlotParameterCount + p; }

// 5/7, the float 0x3F36DB6E: the snap menu's "1/8" entry.
constexpr float kDefaultQuantize = 5.0f / 7.0f;

constexpr std::uint8_t kNoSample = 255;

struct SampleRef {
  std::uint8_t category;
  std::uint8_t subcategory;
  std::uint8_t sample;
};
static_assert(sizeof(SampleRef) == 3);

struct PadSource {
  SampleRef sampleRef;
  std::uint8_t spare0;
  float tempo;
  std::int32_t semitones;
  std::int32_t fine;
  std::int32_t stretchMode;
  std::uint8_t formants;
  std::uint8_t spare1[3];
};
static_assert(sizeof(PadSource) == 24);
static_assert(offsetof(PadSource, tempo) == 4);
static_assert(offsetof(PadSource, semitones) == 8);
static_assert(offsetof(PadSource, fine) == 12);
static_assert(offsetof(PadSource, stretchMode) == 16);
static_assert(offsetof(PadSource, formants) == 20);

struct ProgramData {
  char name[32];
  float parameters[kParameterCount];
  PadSource pads[kPadCount];
};
static_assert(sizeof(ProgramData) == 4064);
static_assert(offsetof(ProgramData, parameters) == 32);
static_assert(offsetof(ProgramData, pads) == 2912);

constexpr std::int32_t kProgramDataSize = static_cast<std::int32_t>(sizeof(ProgramData));

// Whether two pad records name the same prepared sample: every byte counts,
// the spare ones too, so that a record is only ever matched by its copy.
bool samePadSource(const PadSource& a, const PadSource& b) noexcept;

// any thread: never blocks. A relaxed atomic access compiles to a plain
// load or store, so the audio path pays nothing, and a value written on one
// thread is never read half-written on the other. index must lie in
// 0 .. kParameterCount - 1.
inline float loadParameter(const ProgramData& program, int index) noexcept {
  return std::atomic_ref<float>(const_cast<float&>(program.parameters[index]))
      .load(std::memory_order_relaxed);
}
inline void storeParameter(ProgramData& program, int index, float value) noexcept {
  std::atomic_ref<float>(program.parameters[index]).store(value, std::memory_order_relaxed);
}
inline float padParameter(const ProgramData& program, int pad, SlotParameter p) noexcept {
  return loadParameter(program, parameterIndex(pad, p));
}

// The reading rules. A stored value is any float the host liked to send (or
// a loaded chunk held), NaN included; these turn every one into a value a
// consumer can use safely, and leave the values the editor writes unchanged.
// A fraction (Start, End, Volume, velocity): held to 0..1, NaN reads ifNaN.
inline float readFraction(float v, float ifNaN) noexcept {
  if (std::isnan(v)) return ifNaN;
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}
// An entry number (FilterType, FilterSlope, Output): the integer part held
// to 0..hi, without converting an out-of-range float.
inline std::int32_t readEntryNumber(float v, std::int32_t hi) noexcept {
  if (!(v >= 0.0f)) return 0;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<std::int32_t>(v);
}

}  // namespace korval
