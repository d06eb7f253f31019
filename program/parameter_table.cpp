// The texts a host is shown of the pad parameters, and the record helpers.
#include "program/parameter_table.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace korval {
namespace {

// Copies at most the seven characters a host's eight bytes hold.
void copyText(char (&to)[kParameterTextSize], const char* from) noexcept {
  std::size_t n = 0;
  for (; n < kParameterTextSize - 1 && from[n] != 0; ++n) to[n] = from[n];
  to[n] = 0;
}

// value with a fixed number of decimals. Written by hand rather than with
// "%.*f", which follows the locale's decimal mark, and a host may have set
// one. Every value shown here is small enough for the text.
void showFixed(char (&to)[kParameterTextSize], double value, int decimals) noexcept {
  int scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const int units = static_cast<int>(std::lround(std::fabs(value) * scale));
  const char* sign = value < 0.0 && units != 0 ? "-" : "";
  char text[48];
  if (decimals == 0)
    std::snprintf(text, sizeof(text), "%s%d", sign, units);
  else
    std::snprintf(text, sizeof(text), "%s%d.%0*d", sign, units / scale, decimals, units % scale);
  copyText(to, text);
}

// The amount as the voice reads it, in double for the texts.
double amountOf(SlotParameter p, float value) noexcept {
  return static_cast<double>(readAmount(p, value));
}

const char* const kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                    "F#", "G",  "G#", "A",  "A#", "B"};

}  // namespace

ParameterText showParameter(SlotParameter p, float value) noexcept {
  ParameterText t{};
  const ParameterRow& row = parameterRow(p);
  copyText(t.unit, row.unit);
  switch (row.shown) {
    case ParameterShown::kLoopFraction:
      showFixed(t.display, amountOf(p, value), 3);
      break;
    case ParameterShown::kLevel: {
      const float gain = amplitudeCurve(readAmount(p, value));
      if (gain > 0.0f)
        showFixed(t.display, 20.0 * std::log10(static_cast<double>(gain)), 1);
      else
        copyText(t.display, "-inf");
      break;
    }
    case ParameterShown::kEnvelopeTime: {
      const double a = amountOf(p, value);
      showFixed(t.display, a * a * a * 8000.0 + 10.0, 0);
      break;
    }
    case ParameterShown::kCutoff: {
      const double c = amountOf(p, value);
      showFixed(t.display, c * c * c * 22050.0, 0);
      break;
    }
    case ParameterShown::kPercent:
      showFixed(t.display, amountOf(p, value) * 100.0, 0);
      break;
    case ParameterShown::kEntryText: {
      const std::int32_t k =
          row.reading == ParameterReading::kEntry ? readEntry(p, value) : readSwitch(p, value);
      copyText(t.display, row.entries[static_cast<std::size_t>(k)]);
      break;
    }
    case ParameterShown::kOutputPair: {
      const std::int32_t first = readEntry(p, value) + 1;
      char text[32];
      std::snprintf(text, sizeof(text), "%d+%d", first, first + 1);
      copyText(t.display, text);
      break;
    }
  }
  return t;
}

void padNoteName(int pad, char* text, std::size_t size) noexcept {
  if (size == 0) return;
  if (pad < 0 || pad >= kPadCount) {
    text[0] = 0;
    return;
  }
  const int note = kFirstPadNote + pad;
  std::snprintf(text, size, "%s%d", kNoteNames[note % 12], note / 12 - 2);
}

void parameterLongLabel(int index, char* text, std::size_t size) noexcept {
  if (size == 0) return;
  if (index < 0 || index >= kParameterCount) {
    text[0] = 0;
    return;
  }
  char note[8];
  padNoteName(index / kSlotParameterCount, note, sizeof(note));
  std::snprintf(text, size, "%s %s", note, kParameterTable[index % kSlotParameterCount].name);
}

bool samePadSource(const PadSource& a, const PadSource& b) noexcept {
  return std::memcmp(&a, &b, sizeof(PadSource)) == 0;
}

}  // namespace korval
