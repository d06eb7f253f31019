// The plug-in as a host sees it: loaded as a host loads it (dlopen, or
// LoadLibrary for KORVAL.dll) and driven through the AEffect record only.
// A Windows host sees what a Linux host sees.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#if defined(_WIN32)
#include <float.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/built_plugin.h"
#if !defined(_WIN32)
#include "tests/support/alloc_counter.h"
#endif
#include "program/parameter_table.h"
#include "program/program_data.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/program_fixture.h"
#include "tests/support/test_environment.h"

namespace korval::test {
namespace {

// Checks what crosses the border between a host and the loaded plug-in: record fields, opcode
// answers, texts, the chunk, MIDI, rendering and the file selector. The entry point tests load the
// module themselves, since the symbol or the host's version answer has to be chosen before
// loading; the Instance and ParameterTexts tests start from an instance that their fixture has
// loaded. The content search tests script the host's answers first and only then call start(),
// because the first resume may already ask a question. Buffers are filled with a known byte before
// a call, so a write past the agreed size shows up.
class EntryPoint : public ::testing::TestWithParam<const char*> {};

TEST_P(EntryPoint, ReportsTheInstrumentsSettings) {
  tools::PluginHost host;
  // The load must succeed before anything else is checked, because every later line reads through
  // the effect pointer.
  ASSERT_TRUE(host.load(builtPluginPath(), GetParam())) << host.error();
  vst2::AEffect* e = host.effect();
  EXPECT_EQ(e->magic, 0x56737450);
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 8);
  // 48 pads with 15 parameters each make 720, so the valid indices run from 0 to 719.
  EXPECT_EQ(e->numParams, 720);
  EXPECT_EQ(e->numPrograms, 1);
  // synth, programs are chunks, can replace, and an editor where the kit is built
  EXPECT_EQ(e->flags, KORVAL_WITH_EDITOR ? 0x131 : 0x130);
  EXPECT_EQ(e->uniqueID, 0x4B52564C);
  EXPECT_EQ(e->version, 1);
  EXPECT_EQ(e->initialDelay, 0);
  EXPECT_EQ(e->ioRatio, 1.0f);
  EXPECT_EQ(e->processDoubleReplacing, nullptr);
  EXPECT_EQ(host.stringOf(vst2::effGetVendorString, 0, 64), "Vorn");
  EXPECT_EQ(host.stringOf(vst2::effGetProductString, 0, 64), "KORVAL");
  EXPECT_EQ(host.stringOf(vst2::effGetEffectName, 0, 32), "KORVAL");
  EXPECT_EQ(host.dispatch(vst2::effGetVstVersion), 2300);
  EXPECT_EQ(host.dispatch(vst2::effGetVendorVersion), 0);
  EXPECT_EQ(host.dispatch(vst2::effGetPlugCategory), 2);
  EXPECT_EQ(host.dispatch(vst2::effGetNumProgramCategories), 1);
}

// Each name is looked up as the load symbol in a run of its own, so both exports have to lead to
// the same settings.
INSTANTIATE_TEST_SUITE_P(BothNames, EntryPoint, ::testing::Values("main", "VSTPluginMain"));

TEST(EntryPointRefusal, AHostTooOldGetsNoInstance) {
  tools::PluginHost host;
  // Set before load(), because the version is asked for while the instance is being made. A
  // refusal must leave the host with no effect pointer at all.
  host.versionAnswer = 0;
  EXPECT_FALSE(host.load(builtPluginPath()));
  EXPECT_EQ(host.effect(), nullptr);
}

#if !defined(_WIN32)
// (KORVAL.dll's exports are read from its image by the Windows suite.)
TEST(ExportedSymbols, AreExactlyTheTwoEntryPoints) {
  // The -D option reads the dynamic symbols, which are what a loader can find, and --defined-only
  // leaves out those the library imports from elsewhere.
  const std::string command = "nm -D --defined-only " + builtPluginPath();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[1024];
  while (std::fgets(line, sizeof(line), pipe)) {
    char address[64], type[8], name[900];
    // The field widths leave room for the closing zero: 63 characters in 64 bytes, 7 in 8 and 899
    // in 900. A line without all three fields is passed over.
    if (std::sscanf(line, "%63s %7s %899s", address, type, name) == 3) names.insert(name);
  }
  // A failing nm ends the test here, so that its missing output is not mistaken for a missing
  // export.
  ASSERT_EQ(pclose(pipe), 0);
  // Comparing whole sets catches an extra export as well as a missing one.
  EXPECT_EQ(names, (std::set<std::string>{"VSTPluginMain", "main"}));
}
#endif

using Instance = LoadedPlugin;

TEST_F(Instance, NamesItsEightOutputPins) {
  for (int i = 0; i < 8; ++i) {
    vst2::VstPinProperties pin{};
    ASSERT_EQ(host.dispatch(vst2::effGetOutputProperties, i, 0, &pin), 1);
    // Pins are asked for from 0 but labelled from 1, so index 7 is KORVAL-8.
    EXPECT_EQ(std::string(pin.label), "KORVAL-" + std::to_string(i + 1));
    EXPECT_EQ(pin.flags, 3);
  }
  vst2::VstPinProperties pin{};
  // 8 is the first index past the last output. The input question fails even at index 0, because
  // the plug-in has no inputs.
  EXPECT_EQ(host.dispatch(vst2::effGetOutputProperties, 8, 0, &pin), 0);
  EXPECT_EQ(host.dispatch(vst2::effGetInputProperties, 0, 0, &pin), 0);
}

TEST_F(Instance, AnswersCanDoForExactlyThreeTexts) {
  // The refused texts show that the match covers the whole text and its case: a known text with a
  // tail, one with a different first letter and the empty text all get -1.
  struct Case {
    const char* text;
    long answer;
  } cases[] = {
      {"receiveVstEvents", 1},        {"receiveVstMidiEvent", 1}, {"sendVstMidiEvent", 1},
      {"receiveVstEventsPlease", -1}, {"receiveVstTimeInfo", -1}, {"", -1},
      {"ReceiveVstMidiEvent", -1},
  };
  for (const Case& c : cases) {
    // The text is copied because dispatch takes a pointer to writable memory, which a string
    // literal is not.
    char text[64];
    std::snprintf(text, sizeof(text), "%s", c.text);
    EXPECT_EQ(host.dispatch(vst2::effCanDo, 0, 0, text), c.answer) << c.text;
  }
}

TEST_F(Instance, NamesParametersByPadAndShortName) {
  // The pad is index / 15, shown from 01, and the parameter is index % 15. Index 16 is 1 * 15 + 1,
  // so it reads 02:End.
  struct Case {
    int index;
    const char* name;
  } cases[] = {{0, "01:Start"}, {14, "01:Outpu"}, {16, "02:End"}, {719, "48:Outpu"}};
  for (const Case& c : cases) EXPECT_EQ(host.stringOf(vst2::effGetParamName, c.index, 64), c.name);
  // Up to eight characters are allowed here, with the zero after them as a ninth byte. Display and
  // label texts are held to a tighter limit, where the zero must fall within the eight.
  for (int i = 0; i < 720; ++i) EXPECT_LE(host.stringOf(vst2::effGetParamName, i, 64).size(), 8u);
}

class ParameterTexts : public LoadedPlugin {
 protected:
  // What the plug-in writes for display or label into a host's buffer of
  // eight bytes: a zero within them, and nothing past them.
  std::string textOf(vst2::int32 opcode, int index) {
    char buffer[64];
    // The filler tells untouched bytes from written ones: of 64 bytes, the 56 after the first
    // eight must still be x.
    std::memset(buffer, 'x', sizeof(buffer));
    host.dispatch(opcode, index, 0, buffer);
    EXPECT_EQ(std::count(buffer + 8, buffer + sizeof(buffer), 'x'), 56)
        << "index " << index << " wrote past eight bytes";
    EXPECT_NE(std::memchr(buffer, 0, 8), nullptr) << "index " << index << " has no end";
    // The search stops at eight bytes, so a text without its zero yields eight characters and a
    // failed check instead of a read past the buffer.
    return std::string(buffer, std::find(buffer, buffer + 8, 0));
  }
};

TEST_F(ParameterTexts, ShowEachValueInItsOwnTerms) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Attack and Release follow a cube: 0.5 gives 8000 * 0.125 + 10 = 1010 ms, and 0.25 gives 8000 /
  // 64 + 10 = 135 ms. Cutoff does the same without the offset: 22050 / 8 = 2756 Hz after the
  // fraction is dropped. Values beyond the ends show the nearest end, and NaN shows the low end
  // except for End, where it shows 1.000.
  struct Case {
    int pad;
    SlotParameter parameter;
    // The switches turn at different points, so values on both sides of each are listed. Reverse
    // is on at exactly 0.5, FilterActive is still off there, and PlaybackMode stays at loop up to
    // 0.999. FilterSlope drops the fraction, so 0.99 is still 12db. Output at 0.75 reads 2+3,
    // which lies between the first two pairs.
    float value;
    const char* display;
    const char* label;
  } cases[] = {
      {0, Start, 0.0f, "0.000", ""},
      {1, Start, 0.25f, "0.250", ""},
      {2, Start, 1.0f / 3.0f, "0.333", ""},
      {3, Start, nan, "0.000", ""},
      {4, Start, -1.0f, "0.000", ""},
      {5, Start, 2.0f, "1.000", ""},
      {6, End, 0.5f, "0.500", ""},
      {7, End, nan, "1.000", ""},
      {8, End, inf, "1.000", ""},
      {9, Attack, 0.0f, "10", "ms"},
      {10, Attack, 0.5f, "1010", "ms"},
      {11, Attack, 1.0f, "8010", "ms"},
      {12, Attack, nan, "10", "ms"},
      {13, Attack, 5.0f, "8010", "ms"},
      {14, Release, 0.25f, "135", "ms"},
      {15, Release, -3.0f, "10", "ms"},
      {16, Volume, 0.8f, "-6.0", "dB"},
      {17, Volume, 0.5f, "-14.0", "dB"},
      {18, Volume, 1.0f, "0.0", "dB"},
      {19, Volume, 0.0f, "-inf", "dB"},
      {20, Volume, 1e-30f, "-inf", "dB"},
      {21, Volume, nan, "-inf", "dB"},
      {22, Volume, 7.0f, "0.0", "dB"},
      {23, PlaybackMode, 0.0f, "loop", ""},
      {24, PlaybackMode, 1.0f, "1 shot", ""},
      {25, PlaybackMode, 0.999f, "loop", ""},
      {26, PlaybackMode, nan, "loop", ""},
      {27, Reverse, 0.5f, "on", ""},
      {28, Reverse, 0.49f, "off", ""},
      {29, Reverse, nan, "off", ""},
      {30, FilterActive, 0.5f, "off", ""},
      {31, FilterActive, 0.51f, "on", ""},
      {32, FilterType, 0.0f, "low", ""},
      {33, FilterType, 1.0f, "high", ""},
      {34, FilterType, 2.0f, "band", ""},
      {35, FilterType, 3.7f, "notch", ""},
      {36, FilterType, -1.0f, "low", ""},
      {37, FilterType, 1e30f, "notch", ""},
      {38, FilterType, nan, "low", ""},
      {39, FilterSlope, 0.99f, "12db", ""},
      {40, FilterSlope, 1.0f, "24db", ""},
      {41, FilterSlope, 7.0f, "24db", ""},
      {42, Cutoff, 1.0f, "22050", "Hz"},
      {43, Cutoff, 0.5f, "2756", "Hz"},
      {44, Cutoff, 0.0f, "0", "Hz"},
      {45, Cutoff, nan, "0", "Hz"},
      {46, Cutoff, 2.0f, "22050", "Hz"},
      {47, Resonance, 0.5f, "50", "%"},
      {0, Resonance, 1.5f, "100", "%"},
      {1, Resonance, nan, "0", "%"},
      {2, Lock, 0.5f, "on", ""},
      {3, Lock, 0.0f, "off", ""},
      {4, Quantize, 5.0f / 7.0f, "1/8", ""},
      {5, Quantize, 0.0f, "off", ""},
      {6, Quantize, 1.0f / 6.0f, "1 bar", ""},
      {7, Quantize, 0.5f, "1/4", ""},
      {8, Quantize, 1.0f, "1/32", ""},
      {9, Quantize, 40.0f, "1/32", ""},
      {10, Quantize, nan, "off", ""},
      {11, Quantize, -1.0f, "off", ""},
      {12, Output, 0.0f, "1+2", ""},
      {13, Output, 1.0f, "3+4", ""},
      {14, Output, 2.0f, "5+6", ""},
      {15, Output, 3.0f, "7+8", ""},
      {16, Output, 0.75f, "2+3", ""},
      {17, Output, 9.0f, "7+8", ""},
      {18, Output, nan, "1+2", ""},
      {19, Output, -2.0f, "1+2", ""},
  };
  for (const Case& c : cases) {
    // For example, Volume on pad 18 is 18 * 15 + 3 = 273. The cases move from pad to pad, so the
    // texts are not tested on the first pad alone.
    const int index = c.pad * 15 + c.parameter;
    setParameter(index, c.value);
    // The index alone says little in a failure, so the trace adds the pad, the parameter and the
    // value that was set.
    SCOPED_TRACE(host.stringOf(vst2::effGetParamName, index, 64) + " = " + std::to_string(c.value));
    EXPECT_EQ(textOf(vst2::effGetParamDisplay, index), c.display);
    EXPECT_EQ(textOf(vst2::effGetParamLabel, index), c.label);
  }
}

TEST_F(ParameterTexts, ANewInstanceShowsItsDefaults) {
  // Listed in parameter order, as the display forms of the raw defaults that
  // StartsWithTheDefaultsOnEveryPad checks: the volume of 0.8 appears as -6.0 and the quantize
  // value of 5/7 as 1/8.
  const char* expected[15] = {"0.000", "1.000", "10",    "-6.0", "10",  "loop", "off", "off",
                              "low",   "12db",  "22050", "0",    "off", "1/8",  "1+2"};
  for (int pad : {0, 24, 47})
    for (int p = 0; p < 15; ++p)
      EXPECT_EQ(textOf(vst2::effGetParamDisplay, pad * 15 + p), expected[p]) << "parameter " << p;
}

TEST_F(ParameterTexts, FitTheHostsBufferForEveryValue) {
  // These are the values most likely to break a number format. The largest float, for one, has 39
  // digits before the point when written out, far more than the seven characters that fit.
  const float values[] = {std::numeric_limits<float>::quiet_NaN(),
                          -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::denorm_min(),
                          -0.0f,
                          0.123456f,
                          123456.0f};
  for (float v : values) {
    for (int i = 0; i < 720; ++i) {
      setParameter(i, v);
      EXPECT_FALSE(textOf(vst2::effGetParamDisplay, i).empty()) << "index " << i << " = " << v;
      // The result is dropped because a label may be empty; the call is made for the bounds checks
      // inside textOf.
      textOf(vst2::effGetParamLabel, i);
    }
  }
}

TEST_F(ParameterTexts, GiveALongLabelByNoteWhileTheStoredNamesStay) {
  // Pad 0 is C1 and twelve pads make an octave, so pad 13 is C#2 and pad 24 is C3. The first case
  // is 24 * 15 + 3 = 363, the volume of that pad.
  struct Case {
    int index;
    const char* label;
    const char* pad;
  } cases[] = {
      {24 * 15 + 3, "C3 Volume", "C3"},
      {0, "C1 Start", "C1"},
      {2 * 15 + 7, "D1 FilterActive", "D1"},
      {13 * 15 + 13, "C#2 Quantize", "C#2"},
      {719, "B4 Output", "B4"},
  };
  for (const Case& c : cases) {
    char label[64];
    char pad[24];
    std::memset(label, 'x', sizeof(label));
    std::memset(pad, 'x', sizeof(pad));
    // These two functions are called directly in the test program and not through the loaded
    // plug-in. The last check of this test asks the plug-in itself and finds the short, numbered
    // name.
    parameterLongLabel(c.index, label, sizeof(label));
    padNoteName(c.index / 15, pad, sizeof(pad));
    EXPECT_EQ(std::string(label), c.label);
    EXPECT_EQ(std::string(pad), c.pad);
  }
  // A short buffer gets a cut text that still ends within it.
  char small[4];
  std::memset(small, 'x', sizeof(small));
  parameterLongLabel(24 * 15 + 3, small, sizeof(small));
  // Four bytes hold three characters and the zero, so the text is cut after the space.
  EXPECT_EQ(std::string(small), "C3 ");
  EXPECT_EQ(host.stringOf(vst2::effGetParamName, 24 * 15 + 3, 64), "25:Volum");
}

TEST_F(Instance, StartsWithTheDefaultsOnEveryPad) {
  const float expected[15] = {0.0f, 1.0f, 0.0f, 0.8f, 0.0f, 0.0f,        0.0f, 0.0f,
                              0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 5.0f / 7.0f, 0.0f};
  std::uint32_t quantizeBits = 0;
  // Copying the bytes reads the float's exact pattern without converting it. This fixes the
  // expected constant itself before the plug-in's value is compared with it for exact equality.
  std::memcpy(&quantizeBits, &expected[13], 4);
  EXPECT_EQ(quantizeBits, 0x3F36DB6Eu);
  for (int pad = 0; pad < 48; ++pad)
    for (int p = 0; p < 15; ++p)
      EXPECT_EQ(parameter(pad * 15 + p), expected[p]) << "pad " << pad << " parameter " << p;
}

TEST_F(Instance, StoresParameterValuesExactlyAndOnlyInRange) {
  setParameter(3, 0.5f);
  EXPECT_EQ(parameter(3), 0.5f);
  // Index 18 is the volume of the next pad, 15 places on, and must not follow the change to index
  // 3.
  EXPECT_EQ(parameter(18), 0.8f);
  // Values are not limited to the range from 0 to 1: Output takes whole numbers up to 3 and must
  // come back unchanged.
  setParameter(14, 3.0f);
  EXPECT_EQ(parameter(14), 3.0f);

  void* before = nullptr;
  const auto size = host.dispatch(vst2::effGetChunk, 1, 0, &before);
  // The size has to match before the copy below, which reads a whole ProgramData from the returned
  // pointer.
  ASSERT_EQ(size, 4064);
  ProgramData copy;
  // A copy is needed because the chunk pointer may lead to the live record, and comparing that
  // with itself would hide a stray write.
  std::memcpy(&copy, before, sizeof(copy));
  // 720 is the first index past the end. Comparing the whole record afterwards shows that none of
  // these writes landed anywhere in it.
  for (int index : {720, 721, -1, 100000}) setParameter(index, 1.0f);
  void* after = nullptr;
  host.dispatch(vst2::effGetChunk, 1, 0, &after);
  EXPECT_EQ(std::memcmp(&copy, after, sizeof(copy)), 0);
  EXPECT_EQ(parameter(720), 0.0f);
}

TEST_F(Instance, AsksForMidiAtResume) {
  host.resume();
  EXPECT_TRUE(host.wantsMidi);
}

TEST_F(Instance, AnswersZeroToUnknownOpcodesAndNullPointers) {
  for (int opcode = 0; opcode < 80; ++opcode) {
    // effClose is skipped because it would end the instance that the loop goes on using. Some of
    // the others have answers other than zero, such as 2300 for the VST version and 2 for the
    // category.
    if (opcode == vst2::effClose || opcode == vst2::effGetProgram ||
        opcode == vst2::effGetVstVersion || opcode == vst2::effGetPlugCategory ||
        opcode == vst2::effCanBeAutomated || opcode == vst2::effMainsChanged ||
        opcode == vst2::effProcessEvents || opcode == vst2::effGetNumProgramCategories)
      continue;
    // The editor leaves every key to the host: "not handled".
    const bool key =
        KORVAL_WITH_EDITOR && (opcode == vst2::effEditKeyDown || opcode == vst2::effEditKeyUp);
    // The null pointer also goes to opcodes that normally write a text or a structure through it,
    // so each of them has to check it before writing.
    EXPECT_EQ(host.dispatch(opcode, 0, 0, nullptr), key ? -1 : 0) << "opcode " << opcode;
  }
}

#if !defined(_WIN32)
// (KORVAL.dll has a runtime of its own, whose allocations a test program
// cannot count.)
std::vector<tools::MidiMessage> someMidi() {
  // One message of each kind: note on, controller, note off, pitch bend and program change. The
  // frame offsets rise and stay well inside the 512 frames that are rendered.
  return {{0, {0x90, 60, 100}},
          {10, {0xB0, 7, 64}},
          {20, {0x80, 60, 0}},
          {30, {0xE0, 0, 64}},
          {40, {0xC0, 0, 0}}};
}

TEST_F(Instance, ProcessingAllocatesNothing) {
  host.resume();
  // Buffers are sized before counting starts, so that the host's own allocations do not enter the
  // total.
  host.prepareBuffers(512);
  const auto midi = someMidi();
  host.sendMidi(midi);  // the host's own event storage is made outside the count
  vst2::AEffect* e = host.effect();
  // The event list is built once and sent again for each block, which leaves only the plug-in's
  // work inside the counted loop.
  vst2::VstEvents* events = host.prepareMidi(midi);

  startCountingAllocations();
  for (int block = 0; block < 50; ++block) {
    // The record's functions are called directly here, without the host's helper methods, so that
    // nothing those might allocate is counted.
    e->dispatcher(e, vst2::effProcessEvents, 0, 0, events, 0.0f);
    e->processReplacing(e, nullptr, host.outputPointers(), 512);
    e->process(e, nullptr, host.outputPointers(), 512);
  }
  EXPECT_EQ(stopCountingAllocations(), 0u);
}
#endif

TEST_F(Instance, LeavesTheCallersFloatingPointModesAsTheyWere) {
  host.resume();
  host.prepareBuffers(64);
  const unsigned before = _mm_getcsr();
#if defined(_WIN32)
  // With a mask of zero the call changes nothing and only returns the current control word.
  const unsigned x87 = _control87(0, 0);
#endif
  host.processReplacing(64);
  host.processAccumulating(64);
  // The low six bits are exception flags that ordinary arithmetic may raise, so they are left out.
  // What remains, including rounding, exception masks and flush to zero, must be the same after
  // both ways of rendering.
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu);
#if defined(_WIN32)
  EXPECT_EQ(_control87(0, 0), x87);
#endif
}

TEST_F(Instance, SurvivesHostileCalls) {
  vst2::AEffect* e = host.effect();
  e->setParameter(e, -5, 1.0f);
  e->setParameter(e, 1 << 30, NAN);
  EXPECT_EQ(e->getParameter(e, -1), 0.0f);
  // No answers are checked for these rates and sizes. What counts is that rendering at the end of
  // the test still gives finite samples.
  host.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 0.0f);
  host.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, -1.0f);
  host.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, NAN);
  host.dispatch(vst2::effSetBlockSize, 0, -7);
  // There is one program, so choosing number 5 has to leave program 0 selected.
  host.dispatch(vst2::effSetProgram, 0, 5);
  EXPECT_EQ(host.dispatch(vst2::effGetProgram), 0);
  EXPECT_EQ(host.dispatch(vst2::effGetOutputProperties, -1, 0, nullptr), 0);
  EXPECT_EQ(host.dispatch(vst2::effGetParamName, 720, 0, nullptr), 0);
  // A batch with a null event pointer and one of another type.
  vst2::VstEvent sysex{};
  sysex.type = vst2::kVstSysExType;
  // The events are laid out by hand in zeroed memory, with room for four pointers beyond the
  // declared structure.
  unsigned char memory[sizeof(vst2::VstEvents) + 4 * sizeof(void*)] = {};
  auto* events = reinterpret_cast<vst2::VstEvents*>(memory);
  events->numEvents = 2;
  events->events[0] = nullptr;
  events->events[1] = &sysex;
  // The batch as a whole is answered with 1, although neither of its entries is a MIDI event.
  EXPECT_EQ(host.dispatch(vst2::effProcessEvents, 0, 0, events), 1);
  host.resume();
  host.prepareBuffers(256);
  host.processReplacing(256);
  for (const auto& channel : host.outputs())
    for (float s : channel) ASSERT_TRUE(std::isfinite(s));
}

#if !defined(_WIN32)
// The content search as the host's answers shape it. The settings name a
// folder without the library, so the first resume asks for it. (Linux
// only: a Windows message box would wait for a hand that is not there.)
class ContentSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(emptyFolder());
    // The setting is written before any test loads the plug-in, so that it is in place when the
    // first resume looks for the library.
    SettingsStore(kSettingsKeyPath).writeString(kContentPathSetting, (emptyFolder() + "/").c_str());
    // No display: the message goes to stderr only, and no dialog program runs.
    environment.clear("DISPLAY");
    environment.clear("WAYLAND_DISPLAY");
  }
  std::string emptyFolder() const { return library.folder / "empty"; }
  std::string libraryFile() const { return library.contentFolder() + "/KORVAL-DEMO.zsn"; }
  // An instance through its first resume.
  void start() {
    // ASSERT_TRUE needs a function that returns void, and a failure leaves only start(), not the
    // test that called it.
    ASSERT_TRUE(host.load(builtPluginPath())) << host.error();
    host.open();
    host.resume();
  }
  bool previewPadsFilled() {
    void* data = nullptr;
    // A chunk of any other size counts as not filled, which also keeps the copy below from reading
    // past a shorter record.
    if (host.dispatch(vst2::effGetChunk, 1, 0, &data) != kProgramDataSize) return false;
    ProgramData p;
    std::memcpy(&p, data, sizeof(p));
    // The first preview pad stands for the library: it names a sample only once the content has
    // been found and opened.
    return p.pads[0].sampleRef.category != kNoSample;
  }
  int calls(vst2::int32 opcode) const {
    int n = 0;
    // The comparison adds 1 for each matching opcode and 0 for the rest.
    for (vst2::int32 o : host.callbackOpcodes) n += o == opcode;
    return n;
  }
  // Says yes to the file selector alone and -1 to every other question.
  static vst2::intptr yesToTheSelector(const char* text) {
    return std::strcmp(text, "openFileSelector") == 0 ? 1 : -1;
  }

  ProgramLibrary library;
  ScopedEnvironment environment;
  // Declared last and so destroyed first: the host goes while the environment and the library
  // folder are still in place.
  tools::PluginHost host;
};

// A host that answers -1 (no) has no selector to offer: the plug-in runs
// the desktop's own file chooser instead (here a stand-in on the PATH that
// notes how it was run and answers "cancelled").
TEST_F(ContentSearch, AHostsNoToItsSelectorIsNo) {
  ScratchFolder programs;
  const std::string log = programs / "runs.txt";
  {
    std::ofstream script(programs / "zenity");
    // The script closes with this block, because a file still open for writing cannot be run. It
    // logs its arguments and exits with 1, which stands for a cancelled dialog.
    script << "#!/bin/sh\necho \"$*\" >> '" << log << "'\nexit 1\n";
  }
  std::filesystem::permissions(programs / "zenity", std::filesystem::perms::owner_all);
  // The path holds nothing but this folder, so no chooser installed on the machine can be started
  // in its place.
  environment.set("PATH", programs.path().c_str());
  // SetUp cleared the display, and without one no dialog program would run. The name only has to
  // be set, since the script opens no window.
  environment.set("DISPLAY", ":korval-no-server");
  host.canDoAnswer = [](const char*) -> vst2::intptr { return -1; };
  int asked = 0;
  host.fileSelector = [&](vst2::VstFileSelect*) {
    ++asked;
    return false;
  };
  start();
  EXPECT_EQ(asked, 0);
  // Two counts are compared: asked would show that a selector was run, and this one that the host
  // was even called for it.
  EXPECT_EQ(calls(vst2::audioMasterOpenFileSelector), 0);
  std::ifstream runs(log);
  std::stringstream text;
  text << runs.rdbuf();
  EXPECT_NE(text.str().find("--file-selection"), std::string::npos)
      << "the desktop's chooser was not run: " << text.str();
  EXPECT_FALSE(previewPadsFilled());
}

// A selector that answers a folder without the library, again and again
// (this one would go on for a thousand questions), is asked a bounded
// number of times; then the search is given up as a cancel is, and a later
// chunk asks nothing more.
TEST_F(ContentSearch, AFolderWithoutTheLibraryAnsweredOverAndOverEndsTheSearch) {
  host.canDoAnswer = &yesToTheSelector;
  int asked = 0;
  host.fileSelector = [&](vst2::VstFileSelect* request) {
    // The limit of a thousand only matters when the plug-in's own bound fails; it then ends the
    // test with a wrong count instead of letting it run forever.
    if (++asked > 1000) return false;
    std::snprintf(request->returnPath, static_cast<std::size_t>(request->sizeReturnPath),
                  "%s/notes.txt", emptyFolder().c_str());
    return true;
  };
  start();
  EXPECT_EQ(asked, ContentLocator::kMostQuestions);
  EXPECT_FALSE(previewPadsFilled());
  ProgramData p{};
  // The pads are cleared one by one because clearedSource() defines an empty pad, and a zeroed
  // record need not mean the same.
  for (PadSource& s : p.pads) s = clearedSource();
  host.dispatch(vst2::effSetChunk, 1, sizeof(p), &p);
  EXPECT_EQ(asked, ContentLocator::kMostQuestions);
}

// The size in the request is the plug-in's buffer; a host that writes a
// larger one back gets no write past that buffer (here the zero that ends
// the path would land a gigabyte beyond it), and its answer still counts.
TEST_F(ContentSearch, ASizeTheHostWritesBackIsNotTrusted) {
  host.canDoAnswer = &yesToTheSelector;
  int asked = 0;
  host.fileSelector = [&](vst2::VstFileSelect* request) {
    ++asked;
    std::snprintf(request->returnPath, static_cast<std::size_t>(request->sizeReturnPath), "%s",
                  libraryFile().c_str());
    // The size grows only after the path has been written within the true limit, so the path
    // itself is valid.
    request->sizeReturnPath += 1 << 30;
    return true;
  };
  start();
  // One question is enough, which shows that the path was accepted as given and not rejected along
  // with the altered size.
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(previewPadsFilled());
}
#endif

}  // namespace
}  // namespace korval::test
