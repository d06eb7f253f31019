// The VST 2 binary interface as this plug-in and its hosts agree on it:
// records, opcodes and flags for Linux x86-64 with natural alignment.
// Written from the published facts of the interface (field order, sizes,
// numbers); nothing here comes from any vendor header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {

using int32 = std::int32_t;
using intptr = std::intptr_t;

// Declared ahead because the function types below take a pointer to the record, and the record in
// turn holds pointers of those types.
struct AEffect;

using HostCallback = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value, void* ptr,
                                float opt);
using DispatcherProc = intptr (*)(AEffect* effect, int32 opcode, int32 index, intptr value,
                                  void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32 frames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                   int32 frames);
using SetParameterProc = void (*)(AEffect* effect, int32 index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32 index);
using EntryProc = AEffect* (*)(HostCallback callback);

// The first character lands in the top byte: 'V', 's', 't', 'P' give 0x56737450. Going through
// unsigned char keeps a character above 127 from spreading its sign into the higher bytes, and the
// shifts are done unsigned so that they cannot overflow.
constexpr int32 fourCC(char a, char b, char c, char d) {
  return static_cast<int32>((static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
                            (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
                            static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr int32 kEffectMagic = fourCC('V', 's', 't', 'P');

// Host and plug-in read this memory directly, so the order and width of the fields are the
// contract: nothing may be inserted, reordered or resized.
struct AEffect {
  int32 magic;
  DispatcherProc dispatcher;
  ProcessProc process;
  SetParameterProc setParameter;
  GetParameterProc getParameter;
  int32 numPrograms;
  int32 numParams;
  int32 numInputs;
  int32 numOutputs;
  int32 flags;
  intptr reserved1;
  intptr reserved2;
  int32 initialDelay;
  int32 realQualities;
  int32 offQualities;
  float ioRatio;
  void* object;
  void* user;
  int32 uniqueID;
  int32 version;
  ProcessProc processReplacing;
  ProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// The record's layout as 64-bit and 32-bit hosts expect it.
constexpr bool kWideWords = sizeof(void*) == 8;
// With 8-byte pointers, magic takes 4 bytes plus 4 of padding, four pointers end at 40, and four
// int32 fields bring flags to 56. With 4-byte pointers there is no padding: 4 + 16 + 16 = 36.
static_assert(offsetof(AEffect, flags) == (kWideWords ? 56 : 36));
static_assert(offsetof(AEffect, object) == (kWideWords ? 96 : 64));
static_assert(offsetof(AEffect, uniqueID) == (kWideWords ? 112 : 72));
static_assert(offsetof(AEffect, processReplacing) == (kWideWords ? 120 : 80));
// The tail counts too: on 64-bit, future starts at 136 and its 56 bytes end at 192.
static_assert(sizeof(AEffect) == (kWideWords ? 192 : 144));

// Single bits, combined with OR in AEffect::flags: an editor, replacing, chunks and synth together
// make 1 + 16 + 32 + 256 = 305.
enum EffectFlags : int32 {
  effFlagsHasEditor = 1,
  effFlagsCanReplacing = 16,
  effFlagsProgramChunks = 32,
  effFlagsIsSynth = 256,
  effFlagsNoSoundInStop = 512,
  effFlagsCanDoubleReplacing = 4096,
};

// Dispatcher opcodes (host to plug-in).
enum EffectOpcode : int32 {
  // The numbers themselves cross the binary boundary, so they are written out and the gaps must
  // stay. An opcode without a name here, such as 9, falls to the dispatcher's default.
  effOpen = 0,
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditIdle = 19,
  effGetChunk = 23,
  effSetChunk = 24,
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effGetNumProgramCategories = 28,
  effGetProgramNameIndexed = 29,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effGetEffectName = 45,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
};

// Host callback opcodes (plug-in to host).
enum HostOpcode : int32 {
  // A separate number space from the opcodes above: 1 is effClose towards the plug-in but
  // audioMasterVersion towards the host.
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterIdle = 3,
  audioMasterWantMidi = 6,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterCanDo = 37,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
  audioMasterOpenFileSelector = 45,
  audioMasterCloseFileSelector = 46,
};

constexpr int32 kPlugCategSynth = 2;

constexpr int32 kVstMidiType = 1;
constexpr int32 kVstSysExType = 6;

// The common shape of an event. Its first four fields match those of VstMidiEvent, so a reader
// checks type first and only then casts the pointer to the specific record. deltaFrames counts
// frames from the start of the current block.
struct VstEvent {
  int32 type;
  int32 byteSize;
  int32 deltaFrames;
  int32 flags;
  char data[16];
};

struct VstMidiEvent {
  int32 type;
  int32 byteSize;
  int32 deltaFrames;
  int32 flags;
  int32 noteLength;
  int32 noteOffset;
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};
// Equal in size to VstEvent: 16 bytes of shared header, then 8 + 4 + 4 here against 16 data bytes
// there.
static_assert(sizeof(VstMidiEvent) == 32);

// A header with a variable tail: the array bound of 2 is nominal, so loops run to numEvents, and
// sizeof does not give the size of a longer list.
struct VstEvents {
  int32 numEvents;
  intptr reserved;
  VstEvent* events[2];  // numEvents pointers in reality
};

enum PinFlags : int32 {
  kVstPinIsActive = 1,
  kVstPinIsStereo = 2,
  kVstPinUseSpeaker = 4,
};

struct VstPinProperties {
  char label[64];
  int32 flags;
  int32 arrangementType;
  char shortLabel[8];
  char future[48];
};
static_assert(sizeof(VstPinProperties) == 128);

// Edges, not a size: top 0, left 0, bottom 300, right 400 is 400 wide and 300 high. effEditGetRect
// hands out a pointer to one, so it must outlive that call.
struct ERect {
  std::int16_t top;
  std::int16_t left;
  std::int16_t bottom;
  std::int16_t right;
};

struct VstFileType {
  char name[128];
  char macType[8];
  char dosType[8];
  char unixType[8];
  char mimeType1[128];
  char mimeType2[128];
};

enum FileSelectCommand : int32 {
  kVstFileLoad = 0,
  kVstFileSave = 1,
  kVstMultipleFilesLoad = 2,
  kVstDirectorySelect = 3,
};

// Passed by pointer to the host, which reads the request and writes the answer in the same record.
// fileTypes points to nbFileTypes entries.
struct VstFileSelect {
  int32 command;
  int32 type;
  int32 macCreator;
  int32 nbFileTypes;
  VstFileType* fileTypes;
  char title[1024];
  char* initialPath;
  char* returnPath;
  int32 sizeReturnPath;
  char** returnMultiplePaths;
  int32 nbReturnPath;
  intptr reserved;
  char future[116];
};

}  // namespace vst2
