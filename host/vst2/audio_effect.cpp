/*
 * Turns calls on a plain C record into virtual calls on a C++ object, and calls made by the object
 * into host callbacks. The constructor puts static functions and its own address into cEffect;
 * those functions take the object back out of the record and forward to it. AudioEffectX handles
 * the opcodes it knows and leaves the rest to AudioEffect, where an unknown one answers 0. In the
 * other direction the wrappers pass &cEffect, so the host knows who is asking. effClose deletes
 * the object, so it has to be the last call.
 */
#include "host/vst2/audio_effect.h"

#include <cstring>

namespace vst2 {

namespace {
// Program names reach the host through a buffer of 24 bytes (hosts may give
// more, never less); the plug-in side writes into a larger scratch first.
constexpr int kProgramNameScratch = 256;
constexpr int kHostProgramNameLength = 24;

// Cuts rather than overruns: a name of 30 characters stops at n = 23, and the zero goes into
// host[23], the last of the 24 bytes. A shorter name ends at its own zero, and the bytes after it
// stay as they were.
void copyProgramName(char* host, const char* name) {
  int n = 0;
  while (n < kHostProgramNameLength - 1 && name[n] != 0) {
    host[n] = name[n];
    ++n;
  }
  host[n] = 0;
}
}  // namespace

AudioEffect::AudioEffect(HostCallback host, int32 programs, int32 params)
    : audioMaster(host), numPrograms(programs), numParams(params) {
  // Must come before the assignments. It leaves flags at 0, the reserved fields zero and
  // processDoubleReplacing null, which agrees with effFlagsCanDoubleReplacing not being set.
  std::memset(&cEffect, 0, sizeof(cEffect));
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = &dispatchEffClass;
  cEffect.process = &processClass;
  cEffect.setParameter = &setParameterClass;
  cEffect.getParameter = &getParameterClass;
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.ioRatio = 1.0f;
  // Stored as an AudioEffect pointer, so the static functions must cast it back to exactly that
  // type and reach derived classes through virtual calls.
  cEffect.object = this;
  cEffect.uniqueID = fourCC('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = &processReplacingClass;
}

// The effect owns its editor, which therefore has to come from new. The derived part of the effect
// is already destroyed here, so an editor's destructor can no longer reach overrides through
// getEffect().
AudioEffect::~AudioEffect() { delete editor; }

// Changes its own bit and leaves the others: with flags at 48 (replacing and chunks), true gives
// 304 and false brings back 48. The three setters below work the same way.
void AudioEffect::isSynth(bool state) {
  if (state)
    cEffect.flags |= effFlagsIsSynth;
  else
    cEffect.flags &= ~effFlagsIsSynth;
}

void AudioEffect::programsAreChunks(bool state) {
  if (state)
    cEffect.flags |= effFlagsProgramChunks;
  else
    cEffect.flags &= ~effFlagsProgramChunks;
}

void AudioEffect::canProcessReplacing(bool state) {
  if (state)
    cEffect.flags |= effFlagsCanReplacing;
  else
    cEffect.flags &= ~effFlagsCanReplacing;
}

void AudioEffect::hasEditor(bool state) {
  if (state)
    cEffect.flags |= effFlagsHasEditor;
  else
    cEffect.flags &= ~effFlagsHasEditor;
}

// Keeps the flag the host sees in step with the pointer: a null editor clears effFlagsHasEditor,
// and the editor opcodes then answer 0.
void AudioEffect::setEditor(AEffEditor* e) {
  editor = e;
  hasEditor(e != nullptr);
}

int32 AudioEffect::getMasterVersion() {
  if (!audioMaster) return 0;
  return static_cast<int32>(audioMaster(&cEffect, audioMasterVersion, 0, 0, nullptr, 0.0f));
}

// The value is stored before the host is told, so a host that reads the parameter back during the
// callback meets the new value, not the old one. Without a callback the change still takes effect
// locally.
void AudioEffect::setParameterAutomated(int32 index, float value) {
  setParameter(index, value);
  if (audioMaster) audioMaster(&cEffect, audioMasterAutomate, index, 0, nullptr, value);
}

void AudioEffect::masterIdle() {
  if (audioMaster) audioMaster(&cEffect, audioMasterIdle, 0, 0, nullptr, 0.0f);
}

intptr AudioEffect::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    // close() runs while the object is still whole. The delete also ends the life of cEffect,
    // which is a member, so the host's AEffect pointer is dead afterwards and no member may be
    // touched before the return. This requires an effect created with new.
    case effClose:
      close();
      delete this;
      return 1;
    case effSetProgram:
      // Compared at full width before the cast, so a large value cannot wrap into the valid range.
      // With 128 programs, 0 to 127 pass and 128 is ignored.
      if (value >= 0 && value < numPrograms) setProgram(static_cast<int32>(value));
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      if (ptr) setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      if (ptr) {
        // getProgramName is given no buffer size, so it writes into the scratch array, and only
        // the shortened copy reaches the host's smaller buffer.
        char name[kProgramNameScratch] = {};
        getProgramName(name);
        copyProgramName(static_cast<char*>(ptr), name);
      }
      return 0;
    case effGetParamLabel:
      // An index outside 0 to numParams - 1 leaves the host's buffer unchanged; the display and
      // name opcodes below follow the same rule.
      if (ptr && index >= 0 && index < numParams) getParameterLabel(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamDisplay:
      if (ptr && index >= 0 && index < numParams)
        getParameterDisplay(index, static_cast<char*>(ptr));
      return 0;
    case effGetParamName:
      if (ptr && index >= 0 && index < numParams) getParameterName(index, static_cast<char*>(ptr));
      return 0;
    case effSetSampleRate:
      // A rate of zero, a negative one or NaN would make every step and tick
      // meaningless; such a call is refused and the old rate kept.
      if (opt > 0.0f && opt < 1.0e7f) setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<int32>(value));
      return 0;
    case effMainsChanged:
      if (value)
        resume();
      else
        suspend();
      return 0;
    case effEditGetRect:
      // The host passes the address of its own ERect pointer, and the editor sets that pointer
      // instead of filling in a rectangle.
      if (editor && ptr) return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
      return 0;
    case effEditOpen:
      // The editor goes into the host's window; without one there is
      // nothing to open it in.
      if (editor && ptr) return editor->open(ptr) ? 1 : 0;
      return 0;
    case effEditClose:
      if (editor) editor->close();
      return 0;
    case effEditIdle:
      if (editor) editor->idle();
      return 0;
    case effGetChunk:
      if (!ptr) return 0;
      // A nonzero index asks for a single preset, zero for the whole bank. The result is the byte
      // count, while the data itself is handed out through ptr.
      return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      if (!ptr || value <= 0) return 0;
      // Clamped before narrowing: a size of 3000000000 would turn negative as an int32, but is
      // passed as 2147483647 instead.
      return setChunk(ptr, static_cast<int32>(value > 0x7fffffff ? 0x7fffffff : value), index != 0);
    default:
      return 0;
  }
}

// Runs first for every opcode, since it overrides the base version; the default branch is what
// keeps open, close, chunks and the editor working.
intptr AudioEffectX::dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) {
  switch (opcode) {
    case effProcessEvents:
      if (!ptr) return 0;
      return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
      return (index >= 0 && index < numParams && canParameterBeAutomated(index)) ? 1 : 0;
    case effGetNumProgramCategories:
      return getNumCategories();
    case effGetProgramNameIndexed: {
      if (!ptr) return 0;
      char name[kProgramNameScratch] = {};
      // The category travels in value and the program number in index. On false the host's buffer
      // is not written.
      if (!getProgramNameIndexed(static_cast<int32>(value), index, name)) return 0;
      copyProgramName(static_cast<char*>(ptr), name);
      return 1;
    }
    case effGetInputProperties:
      if (!ptr) return 0;
      return getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
      if (!ptr) return 0;
      return getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory:
      return getPlugCategory();
    case effGetEffectName:
      if (!ptr) return 0;
      return getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString:
      if (!ptr) return 0;
      return getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString:
      if (!ptr) return 0;
      return getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
      if (!ptr) return 0;
      return canDo(static_cast<char*>(ptr));
    case effGetVstVersion:
      return getVstVersion();
    case effEditKeyDown:
      if (editor)
        return editor->onKeyDown(index, static_cast<int32>(value), static_cast<int32>(opt));
      return 0;
    case effEditKeyUp:
      if (editor) return editor->onKeyUp(index, static_cast<int32>(value), static_cast<int32>(opt));
      return 0;
    default:
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

// Derived from the flag, so isSynth() alone decides both what the record says and what this opcode
// answers.
int32 AudioEffectX::getPlugCategory() {
  return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : 0;
}

bool AudioEffectX::wantEvents(int32 filter) {
  if (!audioMaster) return false;
  return audioMaster(&cEffect, audioMasterWantMidi, 0, filter, nullptr, 0.0f) != 0;
}

bool AudioEffectX::updateDisplay() {
  if (!audioMaster) return false;
  return audioMaster(&cEffect, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f) != 0;
}

// Opens a gesture that endEdit must close for the same index; the setParameterAutomated calls of
// one drag belong between the two, so that the host can record them as one edit.
bool AudioEffectX::beginEdit(int32 index) {
  if (!audioMaster) return false;
  return audioMaster(&cEffect, audioMasterBeginEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::endEdit(int32 index) {
  if (!audioMaster) return false;
  return audioMaster(&cEffect, audioMasterEndEdit, index, 0, nullptr, 0.0f) != 0;
}

bool AudioEffectX::sizeWindow(int32 width, int32 height) {
  if (!audioMaster) return false;
  // The width goes in the index argument and the height in value. False means the host did not
  // resize, or there is no callback.
  return audioMaster(&cEffect, audioMasterSizeWindow, width, height, nullptr, 0.0f) != 0;
}

int32 AudioEffectX::canHostDo(const char* text) {
  if (!audioMaster) return 0;
  // Hosts answer 1 for yes, -1 for no and 0 when they do not know; any
  // other value keeps only its sign.
  const intptr answer =
      audioMaster(&cEffect, audioMasterCanDo, 0, 0, const_cast<char*>(text), 0.0f);
  return answer > 0 ? 1 : (answer < 0 ? -1 : 0);
}

bool AudioEffectX::openFileSelector(VstFileSelect* request) {
  if (!audioMaster || !request) return false;
  return audioMaster(&cEffect, audioMasterOpenFileSelector, 0, 0, request, 0.0f) != 0;
}

// Takes the same record that was given to openFileSelector, so that the host can release what it
// allocated for the answer.
bool AudioEffectX::closeFileSelector(VstFileSelect* request) {
  if (!audioMaster || !request) return false;
  return audioMaster(&cEffect, audioMasterCloseFileSelector, 0, 0, request, 0.0f) != 0;
}

// --- static trampolines from the C record to the object ---

intptr AudioEffect::dispatchEffClass(AEffect* e, int32 opcode, int32 index, intptr value, void* ptr,
                                     float opt) {
  if (!e || !e->object) return 0;
  return static_cast<AudioEffect*>(e->object)->dispatcher(opcode, index, value, ptr, opt);
}

void AudioEffect::processClass(AEffect* e, float** inputs, float** outputs, int32 frames) {
  // Null outputs or an empty block never reach the virtual call, but inputs is passed on unchecked
  // and an override may receive null there.
  if (!e || !e->object || !outputs || frames <= 0) return;
  static_cast<AudioEffect*>(e->object)->process(inputs, outputs, frames);
}

void AudioEffect::processReplacingClass(AEffect* e, float** inputs, float** outputs, int32 frames) {
  if (!e || !e->object || !outputs || frames <= 0) return;
  static_cast<AudioEffect*>(e->object)->processReplacing(inputs, outputs, frames);
}

void AudioEffect::setParameterClass(AEffect* e, int32 index, float value) {
  if (!e || !e->object) return;
  static_cast<AudioEffect*>(e->object)->setParameter(index, value);
}

float AudioEffect::getParameterClass(AEffect* e, int32 index) {
  if (!e || !e->object) return 0.0f;
  return static_cast<AudioEffect*>(e->object)->getParameter(index);
}

}  // namespace vst2
