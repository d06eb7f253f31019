// The one face the editor sees of the instrument: the commands its
// controls give and the queries its displays read. The editor holds an
// EditorFace and nothing else of the engine, so a test double can stand in
// for the whole instrument. It lives with the editor, which states what it
// needs; the instrument implements it, so no include runs from the editor
// back to the instrument or to any plug-in format.
//
// Threads: user-interface thread, all of it; channel() is the part the
// audio thread writes, read without locking.
#pragma once

#include <cstdint>

#include "content/library.h"
#include "content/pad_assignment.h"
#include "content/sample_cache.h"
#include "editor/editor_channel.h"
#include "program/program_data.h"

namespace korval {

class EditorFace {
 public:
  // ---- commands: may block (they take the guard) and may take seconds
  // while samples are read and prepared ----
  virtual void assignPadFromLibrary(std::int32_t note, std::int32_t category,
                                    std::int32_t subcategory, std::int32_t sample) = 0;
  virtual void assignPadFromPreview(std::int32_t note, std::int32_t sourcePad) = 0;
  virtual void copyPad(std::int32_t source, std::int32_t destination) = 0;
  // The new button: every kit pad released and emptied.
  virtual void clearKitPads() = 0;
  virtual void loadSubcategory(std::int32_t category, std::int32_t subcategory) = 0;
  // The process button: the masked pads prepared again with these settings.
  virtual void processPads(const bool (&mask)[kPadCount], const PadPreparation& preparation) = 0;
  // The load and save buttons (they ask for the file), and the same for a
  // given path, answering whether the file was used.
  virtual void loadProgramCommand() = 0;
  virtual void saveProgramCommand() = 0;
  virtual bool loadProgramFile(const char* path) = 0;
  virtual bool saveProgramFile(const char* path) = 0;
  // never blocks: a note from the keyboard (level 0 = note-off).
  virtual void queueNote(std::int32_t note, float level) noexcept = 0;
  // A parameter written by a control, told to the host as automation, and
  // the start and end of a drag that writes it.
  virtual void writeParameter(std::int32_t index, float value) = 0;
  virtual void beginParameterEdit(std::int32_t index) = 0;
  virtual void endParameterEdit(std::int32_t index) = 0;

  // ---- queries ----
  virtual PadSource padSource(std::int32_t pad) const noexcept = 0;
  virtual float parameter(std::int32_t index) const noexcept = 0;
  virtual bool libraryOpen() const noexcept = 0;
  // The library's names; null where it has no such record.
  virtual const CategoryRecord* category(std::int32_t c) const noexcept = 0;
  virtual const SubcategoryRecord* subcategory(std::int32_t c, std::int32_t s) const noexcept = 0;
  virtual const SampleRecord* sample(std::int32_t c, std::int32_t s,
                                     std::int32_t i) const noexcept = 0;
  // The subcategory the preview pads hold.
  virtual std::int32_t browsedCategory() const noexcept = 0;
  virtual std::int32_t browsedSubcategory() const noexcept = 0;
  // The cache entry the pad's record plays (its frames for the waveform),
  // or null.
  virtual const SampleEntry* padEntry(std::int32_t pad) const noexcept = 0;

  // ---- what the engine keeps for the editor across close and open ----
  virtual float radar() const noexcept = 0;
  virtual void setRadar(float value) noexcept = 0;
  // The current pad (-1 none) and whether the window is open also reach the
  // audio side through the channel.
  virtual EditorChannel& channel() noexcept = 0;

 protected:
  ~EditorFace() = default;
};

}  // namespace korval
