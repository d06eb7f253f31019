// The fifteen pad parameters, one row each: what the host stores them as,
// what a pad is reset to, how a consumer reads a stored float, the entries
// of the choices and the text a host shows. The host names, the editor's
// menus and snap, the voices' reading and every format's parameter list
// read this table and nothing else.
//
// Threads: any. The table is constant and every function here only reads
// it: never blocks, never allocates (the audio thread reads values through
// it at note-on, hosts ask for texts on threads of their own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "program/program_data.h"

namespace korval {

// How a consumer turns a stored float, whatever the host sent, into what it
// acts on.
enum class ParameterReading : std::uint8_t {
  kFraction,     // held to 0..1; NaN reads as the row's nanReads
  kOnAtOne,      // on at exactly 1.0 only
  kOnFromHalf,   // on at 0.5 or more
  kOnAboveHalf,  // on above 0.5
  kEntry,        // the integer part of value x entryScale, held to 0..highestRead
};

// What a host is shown of a value.
enum class ParameterShown : std::uint8_t {
  kLoopFraction,  // the point in the sample, 0.000 .. 1.000
  kLevel,         // the pad's level in dB through the amplitude curve
  kEnvelopeTime,  // attack or release time in ms, controller at rest
  kCutoff,        // the filter's cutoff in Hz, controller at rest
  kPercent,       // the amount in per cent
  kEntryText,     // the read entry's text
  kOutputPair,    // the two outputs the voice adds into, "3+4"
};

struct ParameterRow {
  const char* shortName;      // at most five letters: hosts store "%02d:%s"
  const char* name;           // the whole name: long labels, the program tool
  float defaultValue = 0.0f;  // on pad clear and sample assignment
  bool resets = true;         // false: a cleared pad keeps it (its output pair)
  ParameterReading reading = ParameterReading::kFraction;
  float nanReads = 0.0f;         // kFraction: what NaN reads as
  float entryScale = 1.0f;       // kEntry: the stored value's factor before its integer part
  std::int32_t highestRead = 0;  // kEntry: the highest number read
  // The choices' texts in entry order (the switches' off and on texts).
  std::span<const char* const> entries{};
  // The editor stores entry k of n as k / (n - 1) rather than as k.
  bool storedAsFraction = false;
  // Quantize: the snap grid of each entry as a fraction of a bar, 0 = off.
  std::span<const float> grids{};
  ParameterShown shown = ParameterShown::kPercent;
  const char* unit = "";  // at most seven characters

  // The range the editor writes (a port's bounds): 0..1 for the fractions
  // and switches, 0 .. the last entry for the choices stored as numbers.
  constexpr float highestWritten() const {
    if (reading == ParameterReading::kEntry && !storedAsFraction)
      return static_cast<float>(entries.size() - 1);
    return 1.0f;
  }
  constexpr bool isSwitch() const {
    return reading != ParameterReading::kFraction && reading != ParameterReading::kEntry;
  }
};

namespace parameter_texts {
inline constexpr const char* kOffOn[] = {"off", "on"};
inline constexpr const char* kPlayback[] = {"loop", "1 shot"};
inline constexpr const char* kFilterTypes[] = {"low", "high", "band", "notch"};
inline constexpr const char* kFilterSlopes[] = {"12db", "24db"};
inline constexpr const char* kSnaps[] = {"off", "1 bar", "1/2", "1/4", "1/8", "1/16", "1/32"};
inline constexpr float kSnapGrids[] = {0.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f};
inline constexpr const char* kOutputPairs[] = {"1+2", "3+4", "5+6", "7+8"};
}  // namespace parameter_texts

// In SlotParameter order.
inline constexpr ParameterRow kParameterTable[kSlotParameterCount] = {
    {.shortName = "Start", .name = "Start", .shown = ParameterShown::kLoopFraction},
    {.shortName = "End",
     .name = "End",
     .defaultValue = 1.0f,
     .nanReads = 1.0f,
     .shown = ParameterShown::kLoopFraction},
    {.shortName = "Attac", .name = "Attack", .shown = ParameterShown::kEnvelopeTime, .unit = "ms"},
    {.shortName = "Volum",
     .name = "Volume",
     .defaultValue = 0.8f,
     .shown = ParameterShown::kLevel,
     .unit = "dB"},
    {.shortName = "Relea", .name = "Release", .shown = ParameterShown::kEnvelopeTime, .unit = "ms"},
    {.shortName = "PbMde",
     .name = "PlaybackMode",
     .reading = ParameterReading::kOnAtOne,
     .entries = parameter_texts::kPlayback,
     .shown = ParameterShown::kEntryText},
    {.shortName = "Rever",
     .name = "Reverse",
     .reading = ParameterReading::kOnFromHalf,
     .entries = parameter_texts::kOffOn,
     .shown = ParameterShown::kEntryText},
    {.shortName = "FltAc",
     .name = "FilterActive",
     .reading = ParameterReading::kOnAboveHalf,
     .entries = parameter_texts::kOffOn,
     .shown = ParameterShown::kEntryText},
    {.shortName = "FltTp",
     .name = "FilterType",
     .reading = ParameterReading::kEntry,
     .highestRead = 3,
     .entries = parameter_texts::kFilterTypes,
     .shown = ParameterShown::kEntryText},
    {.shortName = "FltSl",
     .name = "FilterSlope",
     .reading = ParameterReading::kEntry,
     .highestRead = 1,
     .entries = parameter_texts::kFilterSlopes,
     .shown = ParameterShown::kEntryText},
    // NaN reaches the filter as no cutoff at all.
    {.shortName = "Cutof",
     .name = "Cutoff",
     .defaultValue = 1.0f,
     .shown = ParameterShown::kCutoff,
     .unit = "Hz"},
    {.shortName = "Reson", .name = "Resonance", .shown = ParameterShown::kPercent, .unit = "%"},
    {.shortName = "Lock",
     .name = "Lock",
     .reading = ParameterReading::kOnFromHalf,
     .entries = parameter_texts::kOffOn,
     .shown = ParameterShown::kEntryText},
    // Entry k of seven is stored as k / 6 and read back as trunc(value x
    // 6.99), which keeps every stored k / 6 inside its own entry.
    {.shortName = "Quant",
     .name = "Quantize",
     .defaultValue = kDefaultQuantize,
     .reading = ParameterReading::kEntry,
     .entryScale = 6.99f,
     .highestRead = 6,
     .entries = parameter_texts::kSnaps,
     .storedAsFraction = true,
     .grids = parameter_texts::kSnapGrids,
     .shown = ParameterShown::kEntryText},
    // Read as the first of the voice's two output channels: pair k is
    // outputs 2k+1 and 2k+2, so a host's 0.75 plays on outputs 2 and 3. A
    // value past the last pair plays on it.
    {.shortName = "Outpu",
     .name = "Output",
     .resets = false,
     .reading = ParameterReading::kEntry,
     .entryScale = 2.0f,
     .highestRead = kOutputCount - 2,
     .entries = parameter_texts::kOutputPairs,
     .shown = ParameterShown::kOutputPair},
};

// Every number a row's reading gives has its text (a switch has two), every
// snap entry its grid, and the output channels read end on the last pair.
consteval bool entriesMatchTheirReading() {
  for (const ParameterRow& row : kParameterTable) {
    const auto last = static_cast<std::int32_t>(row.entries.size()) - 1;
    if (row.shown == ParameterShown::kEntryText && row.reading == ParameterReading::kEntry &&
        row.highestRead != last)
      return false;
    if (row.reading != ParameterReading::kEntry && row.shown == ParameterShown::kEntryText &&
        last != 1)
      return false;
    if (row.grids.size() != 0 && row.grids.size() != row.entries.size()) return false;
  }
  return kParameterTable[Output].highestRead == 2 * (std::ssize(parameter_texts::kOutputPairs) - 1);
}
static_assert(entriesMatchTheirReading());

constexpr const ParameterRow& parameterRow(SlotParameter p) { return kParameterTable[p]; }

// The reading rules of the table, for the consumers. A stored value is any
// float the host liked to send (or a loaded chunk held), NaN included.
inline float readAmount(SlotParameter p, float v) noexcept {
  return readFraction(v, parameterRow(p).nanReads);
}
inline bool readSwitch(SlotParameter p, float v) noexcept {
  switch (parameterRow(p).reading) {
    case ParameterReading::kOnAtOne:
      return v == 1.0f;
    case ParameterReading::kOnFromHalf:
      return v >= 0.5f;
    case ParameterReading::kOnAboveHalf:
      return v > 0.5f;
    default:
      return false;
  }
}
inline std::int32_t readEntry(SlotParameter p, float v) noexcept {
  const ParameterRow& row = parameterRow(p);
  return readEntryNumber(v * row.entryScale, row.highestRead);
}
// What the editor shows of a stored value: one it could have written
// itself (0 .. highestWritten), so that nothing it draws or sizes is ever
// computed from NaN, an infinity or a huge number. An amount shows as it
// reads; a switch or a choice as the value held to the range written, NaN
// as 0. The stored value is not touched.
inline float shownValue(SlotParameter p, float v) noexcept {
  const ParameterRow& row = parameterRow(p);
  if (row.reading == ParameterReading::kFraction) return readAmount(p, v);
  if (!(v >= 0.0f)) return 0.0f;
  return v < row.highestWritten() ? v : row.highestWritten();
}
// The snap grid a Quantize value stands for, as a fraction of a bar; 0 is
// no snap.
inline float snapGrid(float quantize) noexcept {
  return parameterRow(Quantize).grids[static_cast<std::size_t>(readEntry(Quantize, quantize))];
}

// Envelope value to amplitude: g / (4 - 3g), kept in the shifted form
// below rather than as the plain quotient: the two round differently in the
// last bit, and the rendered output must not move. 0 -> 0, 0.5 -> 0.2,
// 1 -> 1. The voices apply it every tick; the Volume text shows it.
inline float amplitudeCurve(float g) noexcept {
  return (g - 1.0f) * 4.0f / ((1.0f - g) * 3.0f + 1.0f) + 1.0f;
}

// The texts a host is shown. Display and unit each fit the eight bytes
// (seven characters and the zero) that hosts give for them.
constexpr std::size_t kParameterTextSize = 8;
struct ParameterText {
  char display[kParameterTextSize];
  char unit[kParameterTextSize];
};
// Never fails: every float, NaN and infinities included, gives a text.
ParameterText showParameter(SlotParameter p, float value) noexcept;

// "C3" for pad 24 (note 60, as the editor's keyboard names it); the empty
// text for a pad outside 0 .. kPadCount - 1.
void padNoteName(int pad, char* text, std::size_t size) noexcept;
// "C3 Volume": the pad's note name and the parameter's whole name, for
// hosts that show a longer label; the empty text outside 0 ..
// kParameterCount - 1.
void parameterLongLabel(int index, char* text, std::size_t size) noexcept;

}  // namespace korval
