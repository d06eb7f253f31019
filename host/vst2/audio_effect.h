// The plug-in class layer over the VST 2 binary interface: AudioEffect and
// AudioEffectX own the AEffect record handed to the host, map the host's
// dispatcher opcodes onto virtual operations and wrap the host callback.
// AEffEditor is the seam through which an editor receives the editor
// opcodes (the plug-in's seam passes them on to the GUI kit's editor).
//
// Threads: the dispatcher is entered from the host's user-interface thread,
// except effProcessEvents, which comes from the audio thread together with
// process/processReplacing.
#pragma once

#include <cstdint>

#include "host/vst2/vst2.h"

namespace vst2 {

class AudioEffect;

// Editor seam: the effect forwards the editor opcodes here.
// user-interface thread only.
class AEffEditor {
 public:
  explicit AEffEditor(AudioEffect* effect) : effect_(effect) {}
  virtual ~AEffEditor() = default;

  virtual bool getRect(ERect** rect) = 0;
  virtual bool open(void* parentWindow) = 0;
  virtual void close() = 0;
  virtual void idle() = 0;
  // Answers 1 when the key was used, -1 when not, 0 when the editor does not know.
  virtual int32 onKeyDown(int32 character, int32 virtualKey, int32 modifiers) {
    (void)character, (void)virtualKey, (void)modifiers;
    return -1;
  }
  virtual int32 onKeyUp(int32 character, int32 virtualKey, int32 modifiers) {
    (void)character, (void)virtualKey, (void)modifiers;
    return -1;
  }
  // Mouse-wheel distance; answers true when a view used it.
  virtual bool onWheel(float distance) {
    (void)distance;
    return false;
  }
  // Called after the effect stored a parameter value.
  virtual void setParameter(int32 index, float value) { (void)index, (void)value; }
  virtual void postUpdate() {}

  AudioEffect* getEffect() const { return effect_; }

 protected:
  AudioEffect* effect_;
};

class AudioEffect {
 public:
  AudioEffect(HostCallback host, int32 numPrograms, int32 numParams);
  virtual ~AudioEffect();

  AEffect* getAeffect() { return &cEffect; }

  // --- operations the host reaches through the dispatcher ---
  // user-interface thread unless noted.
  virtual void setParameter(int32 index, float value) { (void)index, (void)value; }
  virtual float getParameter(int32 index) {
    (void)index;
    return 0.0f;
  }
  // audio thread: never blocks, never allocates.
  virtual void process(float** inputs, float** outputs, int32 frames) noexcept {
    (void)inputs, (void)outputs, (void)frames;
  }
  // audio thread: never blocks, never allocates.
  virtual void processReplacing(float** inputs, float** outputs, int32 frames) noexcept {
    (void)inputs, (void)outputs, (void)frames;
  }
  virtual void setProgram(int32 program) { curProgram = program; }
  virtual int32 getProgram() { return curProgram; }
  virtual void setProgramName(char* name) { (void)name; }
  virtual void getProgramName(char* name) { name[0] = 0; }
  virtual void getParameterLabel(int32 index, char* label) {
    (void)index;
    label[0] = 0;
  }
  virtual void getParameterDisplay(int32 index, char* text) {
    (void)index;
    text[0] = 0;
  }
  virtual void getParameterName(int32 index, char* text) {
    (void)index;
    text[0] = 0;
  }
  virtual int32 getChunk(void** data, bool isPreset) {
    (void)data, (void)isPreset;
    return 0;
  }
  virtual int32 setChunk(void* data, int32 byteSize, bool isPreset) {
    (void)data, (void)byteSize, (void)isPreset;
    return 0;
  }
  virtual void setSampleRate(float rate) { sampleRate = rate; }
  virtual void setBlockSize(int32 frames) { blockSize = frames; }
  virtual void suspend() {}
  virtual void resume() {}
  virtual void open() {}
  virtual void close() {}
  virtual intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt);

  // --- settings made by the plug-in at construction ---
  void setUniqueID(int32 id) { cEffect.uniqueID = id; }
  void setNumInputs(int32 n) { cEffect.numInputs = n; }
  void setNumOutputs(int32 n) { cEffect.numOutputs = n; }
  void isSynth(bool state = true);
  void programsAreChunks(bool state = true);
  void canProcessReplacing(bool state = true);
  void hasEditor(bool state = true);
  void setEditor(AEffEditor* e);

  float getSampleRate() const { return sampleRate; }
  int32 getBlockSize() const { return blockSize; }
  AEffEditor* getEditor() const { return editor; }

  // --- host callback wrappers ---
  int32 getMasterVersion();
  void setParameterAutomated(int32 index, float value);
  void masterIdle();
  HostCallback getHostCallback() const { return audioMaster; }

 protected:
  HostCallback audioMaster;
  AEffEditor* editor = nullptr;
  float sampleRate = 44100.0f;
  int32 blockSize = 1024;
  int32 numPrograms;
  int32 numParams;
  int32 curProgram = 0;
  AEffect cEffect;

 private:
  static intptr dispatchEffClass(AEffect* e, int32 opcode, int32 index, intptr value, void* ptr,
                                 float opt);
  static void processClass(AEffect* e, float** inputs, float** outputs, int32 frames);
  static void processReplacingClass(AEffect* e, float** inputs, float** outputs, int32 frames);
  static void setParameterClass(AEffect* e, int32 index, float value);
  static float getParameterClass(AEffect* e, int32 index);
};

class AudioEffectX : public AudioEffect {
 public:
  using AudioEffect::AudioEffect;

  // audio thread: never blocks, never allocates.
  virtual int32 processEvents(VstEvents* events) noexcept {
    (void)events;
    return 0;
  }
  virtual bool canParameterBeAutomated(int32 index) {
    (void)index;
    return true;
  }
  virtual bool getProgramNameIndexed(int32 category, int32 index, char* text) {
    (void)category, (void)index, (void)text;
    return false;
  }
  virtual bool getInputProperties(int32 index, VstPinProperties* properties) {
    (void)index, (void)properties;
    return false;
  }
  virtual bool getOutputProperties(int32 index, VstPinProperties* properties) {
    (void)index, (void)properties;
    return false;
  }
  virtual int32 getPlugCategory();
  virtual bool getEffectName(char* name) {
    (void)name;
    return false;
  }
  virtual bool getVendorString(char* text) {
    (void)text;
    return false;
  }
  virtual bool getProductString(char* text) {
    (void)text;
    return false;
  }
  virtual int32 getVendorVersion() { return 0; }
  virtual intptr vendorSpecific(int32 lArg, intptr lArg2, void* ptrArg, float floatArg) {
    (void)lArg, (void)lArg2, (void)ptrArg, (void)floatArg;
    return 0;
  }
  virtual int32 canDo(char* text) {
    (void)text;
    return 0;
  }
  virtual int32 getVstVersion() { return 2300; }
  virtual int32 getNumCategories() { return 1; }

  intptr dispatcher(int32 opcode, int32 index, intptr value, void* ptr, float opt) override;

  // --- host callback wrappers ---
  bool wantEvents(int32 filter = 1);
  bool updateDisplay();
  bool beginEdit(int32 index);
  bool endEdit(int32 index);
  bool sizeWindow(int32 width, int32 height);
  // 1 yes, -1 no, 0 the host does not know: only a positive answer means yes.
  int32 canHostDo(const char* text);
  bool openFileSelector(VstFileSelect* request);
  bool closeFileSelector(VstFileSelect* request);
};

}  // namespace vst2
