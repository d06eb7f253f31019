// Plug-in core: one instance of the instrument. PlayerEngine holds the whole
// engine state in fixed arrays (so that the audio path never allocates) and
// implements the host-facing operations; PlayerPlugin adds the editor.
//
// The engine's operations are grouped by subsystem; each group is defined in
// the folder that owns it (plugin/, voice/, content/).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "content/library.h"
#include "host/vst2/audio_effect.h"
#include "plugin/event_queue.h"
#include "program/process_guard.h"
#include "program/program_data.h"
#include "voice/voices.h"

namespace korval {

class SettingsStore;
class FileDialog;

constexpr std::int32_t kUniqueId = vst2::fourCC('K', 'R', 'V', 'L');
constexpr char kSettingsKeyPath[] = "Software\\Moravelting\\KORVAL Demo\\";
constexpr char kContentPathSetting[] = "ContentPath";

// Controller values per MIDI channel for CC 7, 11, 74, 71, 73, 72.
struct ChannelControllers {
  float volume[16];
  float expression[16];
  float cutoff[16];
  float resonance[16];
  float attack[16];
  float release[16];
};

class PlayerEngine : public vst2::AudioEffectX {
 public:
  explicit PlayerEngine(vst2::HostCallback host);
  ~PlayerEngine() override;

  // ---- host-facing operations (user-interface thread unless noted) ----
  void setParameter(vst2::int32 index, float value) override;
  float getParameter(vst2::int32 index) override;
  // audio thread: never blocks, never allocates.
  void process(float** inputs, float** outputs, vst2::int32 frames) noexcept override;
  // audio thread: clears the outputs, then runs process.
  void processReplacing(float** inputs, float** outputs, vst2::int32 frames) noexcept override;
  void setProgram(vst2::int32 program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterDisplay(vst2::int32 index, char* text) override;
  void getParameterName(vst2::int32 index, char* text) override;
  vst2::int32 getChunk(void** data, bool isPreset) override;
  vst2::int32 setChunk(void* data, vst2::int32 byteSize, bool isPreset) override;
  void setSampleRate(float rate) override;
  void resume() override;
  // audio thread: never blocks, never allocates.
  vst2::int32 processEvents(vst2::VstEvents* events) noexcept override;
  bool getProgramNameIndexed(vst2::int32 category, vst2::int32 index, char* text) override;
  bool getOutputProperties(vst2::int32 index, vst2::VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  vst2::intptr vendorSpecific(vst2::int32 lArg, vst2::intptr lArg2, void* ptrArg,
                              float floatArg) override;
  vst2::int32 canDo(char* text) override;
  // Wait cursor around sample preparation: 1 wait, 0 default.
  virtual void setEditorCursor(int kind);

  // ---- MIDI intake ----
  // user-interface thread: a note from the editor's keyboard (level 0 = off).
  void queueNote(std::int32_t note, float level) noexcept;
  // audio thread: moves the editor's notes into the event queue.
  void takeEditorNotes() noexcept;
  // audio thread.
  void clearVoices() noexcept;
  void resetControllers() noexcept;

  // ---- audio loop (audio thread) ----
  void dispatchEvent(const QueuedEvent& event) noexcept;
  void editRegion(std::int32_t controller, float value) noexcept;
  void renderVoices(float** outputs, std::int32_t offset, std::int32_t count) noexcept;
  void releaseEventsPastTheBlock(std::int32_t frames) noexcept;

  // ---- program files (user-interface thread) ----
  // The editor's load and save buttons: ask for a file, then load or save.
  void loadProgramCommand();
  void saveProgramCommand();
  // The same without the dialog; answer whether the file was used.
  bool loadProgramFile(const char* path);
  bool saveProgramFile(const char* path);

  // ---- voices (audio thread, except the two stop operations) ----
  void noteOn(std::int32_t channel, std::int32_t note, float velocity) noexcept;
  void noteOff(std::int32_t note) noexcept;
  VoiceSlot& allocateVoice() noexcept;
  // user-interface thread, under the guard.
  void stopVoicesOfSample(const PadSource& key) noexcept;
  void stopAllVoices() noexcept;
  // audio thread, once per control tick.
  void updateVoices() noexcept;

  // ---- content location and file (user-interface thread) ----
  bool locateContent();
  // Answers true when the open FAILED.
  bool openLibraryFile(int fileIndex);
  // The content file of that index in contentPath, opened for reading, or
  // null (also when folder and name would not fit the path buffer).
  std::FILE* openContentFile(int fileIndex) const;

  // ---- sample cache (user-interface thread; findEntry also audio thread) ----
  SampleEntry* findEntry(const PadSource& key) noexcept;
  SampleEntry* claimEntry(const PadSource& key) noexcept;
  SampleEntry* acquireSample(const PadSource& key);
  void releaseSample(const PadSource& key);
  void loadEntry(SampleEntry& entry);
  void prepareEntry(SampleEntry& entry);

  // ---- pad assignment (user-interface thread) ----
  void assignSample(std::int32_t pad, std::int32_t category, std::int32_t subcategory,
                    std::int32_t sample);
  void copyPad(std::int32_t source, std::int32_t destination);
  void assignPadFromLibrary(std::int32_t note, std::int32_t category, std::int32_t subcategory,
                            std::int32_t sample);
  void assignPadFromPreview(std::int32_t note, std::int32_t sourcePad);
  void loadSubcategory(std::int32_t category, std::int32_t subcategory);
  void clearKitPads();
  void selectFirstSubcategory();

  // ---- state (plain members: the tests and the editor read them) ----
  ProcessGuard guard;
  ProgramData* programData = nullptr;
  ContentLibrary library;
  std::int32_t browsedCategory = 0;
  std::int32_t browsedSubcategory = 0;
  std::atomic<std::int32_t> regionEditCount{0};
  std::atomic<std::int32_t> programLoadCount{0};
  std::array<SampleEntry, kCacheEntryCount> cache{};
  float editorRadar = 1.0f;
  std::int32_t editorCurrentPad = -1;
  std::array<ProgramData, 1> programs{};
  ChannelControllers controllers{};
  float hostSampleRate = 44100.0f;
  float playbackStep = 1.0f;
  std::array<VoiceSlot, kVoiceCount> voices{};
  float tickRemaining = 0.0f;
  EventQueue eventQueue;
  EditorNoteInbox editorNotes;
  std::atomic<std::uint8_t> editorOpen{0};
  // The last note played while the editor is open; the editor reads it in
  // its idle call.
  std::atomic<std::int32_t> editorLastNote{-1};
  SettingsStore* settingsStore = nullptr;
  FileDialog* fileDialog = nullptr;
  char contentPath[kPathCapacity] = {};
  std::uint8_t contentOpen = 0;
  std::uint8_t contentLocateCancelled = 0;
  std::uint32_t noiseSeed = kNoiseSeedStart;

  ProgramData& program() noexcept { return *programData; }
  float padParameter(int pad, SlotParameter p) const noexcept {
    return programData->parameters[parameterIndex(pad, p)];
  }
};

class PlayerPlugin : public PlayerEngine {
 public:
  explicit PlayerPlugin(vst2::HostCallback host);
  ~PlayerPlugin() override;

  void setParameter(vst2::int32 index, float value) override;
  void setEditorCursor(int kind) override;

  std::uint8_t editorMissing = 0;
};

// The plug-in's entry point behind `main` and `VSTPluginMain`.
vst2::AEffect* createEffectInstance(vst2::HostCallback host);

}  // namespace korval
