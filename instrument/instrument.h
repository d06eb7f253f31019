// The instrument: one loop player, free of any plug-in format. It owns the
// program record, the content library and its search, the sample cache,
// the pad operations, the voices, the event queue with its tick loop and
// what the audio side publishes for the editor, all in fixed members, so
// that the audio path never allocates. A format's adapter (or a tool, or
// a test) hands it timestamped events, lets it render, and sets and reads
// its parameters and its state; the editor works on it through its
// EditorFace.
//
// Threads: render, the events and parameter writes run on the audio
// thread and never block; everything else is the user-interface thread's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "content/content_location.h"
#include "content/library.h"
#include "content/pad_assignment.h"
#include "content/sample_cache.h"
#include "editor/editor_channel.h"
#include "editor/editor_face.h"
#include "instrument/event_queue.h"
#include "program/process_guard.h"
#include "program/program_data.h"
#include "voice/voices.h"

namespace korval {

class SettingsStore;

constexpr std::int32_t fourCharacterCode(char a, char b, char c, char d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint8_t>(a)) << 24 |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(b)) << 16 |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(c)) << 8 |
                                   static_cast<std::uint32_t>(static_cast<std::uint8_t>(d)));
}

// The instrument's identifier, which its program files and its hosts know it by.
constexpr std::int32_t kUniqueId = fourCharacterCode('K', 'R', 'V', 'L');
constexpr char kSettingsKeyPath[] = "Software\\Moravelting\\KORVAL Demo\\";
constexpr char kContentPathSetting[] = "ContentPath";
// The lowest sample rate taken; setSampleRate keeps the previous rate
// below it.
constexpr float kMinimumSampleRate = 8000.0f;

// What the instrument asks of whatever runs it (a plug-in format's host).
// Without one it answers edits with nothing and asks the user through the
// system's file dialog.
class InstrumentHost {
 public:
  // user-interface thread: the editor wrote a parameter (already stored),
  // and the start and end of a drag that writes it.
  virtual void parameterEdited(std::int32_t index, float value) = 0;
  virtual void beginParameterEdit(std::int32_t index) = 0;
  virtual void endParameterEdit(std::int32_t index) = 0;
  // user-interface thread; modal. Writes the chosen path into path
  // (kPathCapacity bytes); answers 1, 0 when cancelled, -1 when no
  // selector could be made.
  virtual int chooseFile(char* path, const char* title, const char* filter, bool save) = 0;
  // user-interface thread: around each sample read and prepared.
  virtual void preparing(bool busy) = 0;
  // audio thread: a program change took effect.
  virtual void programChanged() noexcept = 0;

 protected:
  ~InstrumentHost() = default;
};

class Instrument final : public EditorFace, private PreparationObserver, private FolderPrompt {
 public:
  // The host is kept, not owned; null runs the instrument on its own.
  explicit Instrument(InstrumentHost* host = nullptr);
  ~Instrument();
  Instrument(const Instrument&) = delete;
  Instrument& operator=(const Instrument&) = delete;

  // ---- the rate and the block size ----
  // A rate below kMinimumSampleRate (or not a number) is refused.
  void setSampleRate(float rate);
  float sampleRate() const noexcept { return sampleRate_; }
  // The most frames one render is given; the instrument needs no more than
  // it is handed, so this is only kept.
  void setBlockSize(std::int32_t frames) noexcept { blockSize_ = frames; }
  std::int32_t blockSize() const noexcept { return blockSize_; }
  // Before playing: every voice silent, and the content library searched
  // for the first time.
  void resume();

  // ---- events for the next render (audio thread: never block) ----
  // frame is the event's place in the next rendered block; a negative one
  // is taken as the block's start. Values are MIDI's (data bytes 0..127,
  // the bend 0..16383); bits above them are ignored.
  void noteOn(std::int32_t frame, std::int32_t note, std::int32_t velocity) noexcept;
  void noteOff(std::int32_t frame, std::int32_t note) noexcept;
  void controller(std::int32_t frame, std::int32_t number, std::int32_t value) noexcept;
  // Only program 0 exists; any other is ignored.
  void programChange(std::int32_t frame, std::int32_t program) noexcept;
  void pitchBend(std::int32_t frame, std::int32_t value) noexcept;
  // One MIDI channel message, its status byte and two data bytes (a
  // message with one data byte ignores the second); the channel plays no
  // part, and messages the instrument has no use for are ignored.
  void midiMessage(std::int32_t frame, std::uint8_t status, std::uint8_t data1,
                   std::uint8_t data2) noexcept;

  // ---- audio thread: never blocks, never allocates ----
  // Adds frames of the eight outputs (four stereo pairs) into outputs, and
  // takes the events given since the last render. While a user-interface
  // command holds the voices, a whole block is skipped.
  void render(float** outputs, std::int32_t frames) noexcept;

  // ---- parameters: any thread, the audio thread too ----
  // Only stores the value (indexes outside the table are ignored) and
  // tells the editor.
  void setParameter(std::int32_t index, float value) noexcept;
  // parameter(index) is the editor face's below.

  // ---- state (user-interface thread) ----
  // The 4064-byte record, as the host keeps it in its songs.
  const ProgramData& state() const noexcept { return programs_[0]; }
  // Takes a record (a shorter one keeps the rest of the current one) and
  // loads the samples of the pads it changes; answers byteSize.
  std::int32_t setState(const void* data, std::int32_t byteSize);
  // Every parameter written again from the record, as a program change does.
  void selectProgram() noexcept;
  void setProgramName(const char* name);
  // The name as a host shows it (':' as '-'), at most 23 characters and
  // its zero into text.
  void programName(char* text) const;

  // ---- the content library and the voices (user-interface thread) ----
  // Opens the library, asking the user when it is not found.
  bool locateContent();
  // Opens the library in folder (with its trailing separator) as if a
  // search had found it there: no one is asked, and the folder is kept in
  // the settings when the instrument goes. Answers whether it opened.
  bool useContentFolder(const char* folder);
  // Every voice silent at once; takes the guard.
  void stopAllVoices();
  // The most 16-bit words of prepared frames the instance holds before a
  // preparation is refused (machines with little memory lower it).
  void setPreparedWordLimit(std::int64_t words) noexcept { cache_.setPreparedWordLimit(words); }

  // The library's folder, whether a search found the library there, and
  // whether the user gave a search up (the instance does not ask again).
  const char* contentFolder() const noexcept { return library_.folder(); }
  bool contentFound() const noexcept { return locator_.found(); }
  bool contentSearchCancelled() const noexcept { return locator_.cancelled(); }
  // Whether a user-interface command holds the voices (render skips
  // blocks meanwhile).
  bool holdsAudio() const noexcept { return guard_.held(); }

  // ---- what plays (reads only; racing the audio thread unless it is
  // stopped) ----
  const VoiceSlot& voice(int index) const noexcept { return voices_.voice(index); }
  // The controller values per channel, as the voices read them.
  const ChannelControllers& controllers() const noexcept { return controllers_; }
  // Events given and not yet due.
  std::int32_t pendingEvents() const noexcept { return eventQueue_.size(); }
  // Frames (with their fraction) from the end of the last render to the
  // next control tick.
  float framesToNextTick() const noexcept { return tickRemaining_; }
  // The cache entries holding a sample for some pad; entry index of the
  // kCacheEntryCount; the entry in use for a record, or null.
  int usedCacheEntries() const noexcept { return cache_.usedEntries(); }
  const SampleEntry& cacheEntry(int index) const noexcept { return cache_.entry(index); }
  const SampleEntry* cachedEntry(const PadSource& record) const noexcept {
    return cache_.find(record);
  }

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

 private:
  ProgramData& program() noexcept { return programs_[0]; }
  const ProgramData& program() const noexcept { return programs_[0]; }

  void preparing(bool busy) override;
  bool chooseContentFile(char* path) override;
  // The program-file commands' work; when refused, *why (when given) names
  // the file and what went wrong.
  bool loadProgram(const char* path, std::string* why);
  bool saveProgram(const char* path, std::string* why);

  // ---- the tick loop's steps (audio thread) ----
  // Moves the editor's notes into the event queue.
  void takeEditorNotes() noexcept;
  void dispatchEventsDueBy(std::int32_t frame) noexcept;
  void dispatchEvent(const QueuedEvent& event) noexcept;
  void startNote(std::int32_t channel, std::int32_t note, float velocity) noexcept;
  void updateVoices() noexcept;
  void clearVoices() noexcept;
  void resetControllers() noexcept;
  void editRegion(std::int32_t controller, float value) noexcept;
  void publishToEditor() noexcept;

  InstrumentHost* host_;
  ProcessGuard guard_;
  std::array<ProgramData, 1> programs_{};
  ContentLibrary library_;
  ContentLocator locator_{library_, guard_};
  VoicePool voices_;
  SampleCache cache_{library_, guard_, voices_, *this};
  PadOperations pads_{programs_[0], library_, cache_, guard_, voices_};
  ChannelControllers controllers_{};
  float sampleRate_ = 44100.0f;
  float playbackStep_ = 1.0f;
  float tickRemaining_ = 0.0f;
  std::int32_t blockSize_ = 1024;
  EventQueue eventQueue_;
  EditorNoteInbox editorNotes_;
  EditorChannel channel_;
  float editorRadar_ = 1.0f;
  SettingsStore* settingsStore_ = nullptr;
};

}  // namespace korval
