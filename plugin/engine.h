// Plug-in core: one instance of the instrument. PlayerEngine is the VST 2
// adapter: it owns the components (program record, content library and its
// search, sample cache, pad operations, voice pool, event queue) in fixed
// members, so that the audio path never allocates, and maps the host's
// operations onto them. It also implements the face the editor
// works through (editor/editor_face.h).
// PlayerPlugin adds the editor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "content/content_location.h"
#include "content/library.h"
#include "content/pad_assignment.h"
#include "content/sample_cache.h"
#include "editor/editor_channel.h"
#include "editor/editor_face.h"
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
// The lowest host sample rate taken; setSampleRate keeps the previous rate
// below it.
constexpr float kMinimumSampleRate = 8000.0f;

class PlayerEngine : public vst2::AudioEffectX,
                     public EditorFace,
                     private PreparationObserver,
                     private FolderPrompt {
 public:
  explicit PlayerEngine(vst2::HostCallback host);
  ~PlayerEngine() override;
  PlayerEngine(const PlayerEngine&) = delete;
  PlayerEngine& operator=(const PlayerEngine&) = delete;

  // ---- host-facing operations (user-interface thread unless noted) ----
  // any thread, the audio thread too (automation, a program change): only
  // stores the value and raises the channel's flag.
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
  void getParameterLabel(vst2::int32 index, char* label) override;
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

  // ---- the audio loop's steps (audio thread: never block, never allocate) ----
  // Moves the editor's notes into the event queue.
  void takeEditorNotes() noexcept;
  void dispatchEvent(const QueuedEvent& event) noexcept;
  void noteOn(std::int32_t channel, std::int32_t note, float velocity) noexcept;
  void noteOff(std::int32_t note) noexcept;
  // Once per control tick.
  void updateVoices() noexcept;
  void clearVoices() noexcept;
  void resetControllers() noexcept;

  // ---- user-interface thread ----
  // Opens the content library, asking the user when it is not found.
  bool locateContent();

  // ---- EditorFace ----
  void assignPadFromLibrary(std::int32_t note, std::int32_t category, std::int32_t subcategory,
                            std::int32_t sample) override;
  void assignPadFromPreview(std::int32_t note, std::int32_t sourcePad) override;
  void copyPad(std::int32_t source, std::int32_t destination) override;
  void clearKitPads() override;
  void loadSubcategory(std::int32_t category, std::int32_t subcategory) override;
  void processPads(const bool (&mask)[kPadCount], const PadPreparation& preparation) override;
  void loadProgramCommand() override;
  void saveProgramCommand() override;
  bool loadProgramFile(const char* path) override;
  bool saveProgramFile(const char* path) override;
  void queueNote(std::int32_t note, float level) noexcept override;
  void writeParameter(std::int32_t index, float value) override;
  void beginParameterEdit(std::int32_t index) override;
  void endParameterEdit(std::int32_t index) override;
  PadSource padSource(std::int32_t pad) const noexcept override;
  float parameter(std::int32_t index) const noexcept override;
  bool libraryOpen() const noexcept override { return library_.isOpen(); }
  const CategoryRecord* category(std::int32_t c) const noexcept override;
  const SubcategoryRecord* subcategory(std::int32_t c, std::int32_t s) const noexcept override;
  const SampleRecord* sample(std::int32_t c, std::int32_t s,
                             std::int32_t i) const noexcept override;
  std::int32_t browsedCategory() const noexcept override { return pads_.browsedCategory(); }
  std::int32_t browsedSubcategory() const noexcept override { return pads_.browsedSubcategory(); }
  const SampleEntry* padEntry(std::int32_t pad) const noexcept override;
  float radar() const noexcept override { return editorRadar_; }
  void setRadar(float value) noexcept override { editorRadar_ = value; }
  EditorChannel& channel() noexcept override { return channel_; }

  // ---- the components, for the tools and tests that drive one directly ----
  ProgramData& program() noexcept { return programs_[0]; }
  const ProgramData& program() const noexcept { return programs_[0]; }
  ContentLibrary& contentLibrary() noexcept { return library_; }
  ContentLocator& contentLocator() noexcept { return locator_; }
  SampleCache& sampleCache() noexcept { return cache_; }
  PadOperations& pads() noexcept { return pads_; }
  VoicePool& voicePool() noexcept { return voices_; }
  ChannelControllers& controllers() noexcept { return controllers_; }
  EventQueue& eventQueue() noexcept { return eventQueue_; }
  ProcessGuard& processGuard() noexcept { return guard_; }
  float tickRemaining() const noexcept { return tickRemaining_; }

 private:
  // The program-file commands' work; when refused, *why (when given) names
  // the file and what went wrong.
  bool loadProgram(const char* path, std::string* why);
  bool saveProgram(const char* path, std::string* why);
  void preparing(bool busy) override;
  bool chooseContentFile(char* path) override;
  void editRegion(std::int32_t controller, float value) noexcept;
  void dispatchEventsDueBy(std::int32_t frame) noexcept;
  void carryEventsIntoTheNextBlock() noexcept;
  void publishToEditor() noexcept;

  ProcessGuard guard_;
  std::array<ProgramData, 1> programs_{};
  ContentLibrary library_;
  ContentLocator locator_{library_, guard_};
  VoicePool voices_;
  SampleCache cache_{library_, guard_, voices_, *this};
  PadOperations pads_{programs_[0], library_, cache_, guard_, voices_};
  ChannelControllers controllers_{};
  float hostSampleRate_ = 44100.0f;
  float playbackStep_ = 1.0f;
  float tickRemaining_ = 0.0f;
  EventQueue eventQueue_;
  EditorNoteInbox editorNotes_;
  EditorChannel channel_;
  float editorRadar_ = 1.0f;
  SettingsStore* settingsStore_ = nullptr;
  FileDialog* fileDialog_ = nullptr;
};

class PlayerPlugin : public PlayerEngine {
 public:
  explicit PlayerPlugin(vst2::HostCallback host);
  ~PlayerPlugin() override;

  void setEditorCursor(int kind) override;

  std::uint8_t editorMissing = 0;
};

// The plug-in's editor, made in its own file so that a build without the
// GUI kit makes none: false when it could not be made.
bool createPlayerEditor(PlayerPlugin& plugin);
void setPlayerEditorCursor(vst2::AEffEditor* editor, int kind);

// The plug-in's entry point behind `main` and `VSTPluginMain`.
vst2::AEffect* createEffectInstance(vst2::HostCallback host);

}  // namespace korval
