// A stand-in for the instrument behind the editor: a small library held in
// memory (two categories, the first with two subcategories of 24 samples),
// 48 pad records and their parameters, and a record of every command the
// editor gave.
#pragma once

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "editor/editor_face.h"

namespace korval::test {

// Commands from the editor land in vectors that a test can inspect, and several of them also
// change the pads, parameters or browsed position that the query methods read back. A test can
// therefore check both what the editor asked for and how it shows the result. Copying pads,
// program files and the begin and end of parameter edits leave no trace. Pad and parameter indexes
// are used unchecked, while library lookups answer null when out of range.
struct FaceDouble : EditorFace {
  struct Write {
    // Flat index: pad * kSlotParameterCount + slot, as padsWritten takes it apart.
    int index;
    float value;
  };
  struct Note {
    int note;
    float level;
  };
  struct Processed {
    std::array<bool, kPadCount> mask;
    PadPreparation preparation;
  };

  // Set to false, it makes category, subcategory and sample answer null, though the records stay
  // filled.
  bool open = true;
  std::array<CategoryRecord, 2> categories{};
  std::array<std::array<SubcategoryRecord, 2>, 2> subcategories{};
  // One set of records serves every subcategory, so a sample's name does not tell which
  // subcategory it was asked from.
  std::array<SampleRecord, 24> samples{};
  std::array<PadSource, kPadCount> pads{};
  std::array<float, kParameterCount> parameters{};
  // Category and subcategory last given to loadSubcategory; -1 until then.
  std::int32_t browsed[2] = {-1, -1};
  // Stays null until a test sets it, so until then padEntry answers null for loaded pads too.
  const SampleEntry* entry = nullptr;  // the cache entry of every loaded pad
  float radarState = 1.0f;
  EditorChannel editorChannel;

  std::vector<Write> writes;
  std::vector<Note> notes;
  std::vector<Processed> processed;
  std::vector<std::array<int, 2>> previewAssignments;
  std::vector<std::array<int, 2>> subcategoryLoads;
  int kitClears = 0;

  FaceDouble() {
    // Named so that the sort by name without case puts "bass" first.
    std::snprintf(categories[0].name, sizeof categories[0].name, "%s", "Drums");
    categories[0].subcategoryCount = 2;
    std::snprintf(categories[1].name, sizeof categories[1].name, "%s", "bass");
    // Both "Line" records get filled below, but with a count of 1 subcategory(1, 1) answers null.
    categories[1].subcategoryCount = 1;
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < 2; ++s) {
        std::snprintf(subcategories[c][s].name, sizeof subcategories[c][s].name, "%s %d",
                      c == 0 ? "Kit" : "Line", s + 1);
        subcategories[c][s].sampleCount = 24;
      }
    // The 24 passed to snprintf is the size limit of the name, apart from the 24 samples of the
    // loop; "loop 23" needs 8 bytes with its terminator.
    for (int i = 0; i < 24; ++i) std::snprintf(samples[i].name, 24, "loop %02d", i);
    for (PadSource& p : pads) {
      p = {};
      // A zeroed reference would name sample 0 of the first subcategory, so an empty pad needs
      // kNoSample set explicitly.
      p.sampleRef = {kNoSample, kNoSample, kNoSample};
      p.tempo = 120.0f;
    }
  }

  // Changes only the reference, so the pad keeps its tempo and other settings. Each number is
  // narrowed to 8 bits.
  void load(int pad, int category = 0, int subcategory = 0, int sample = 0) {
    pads[pad].sampleRef = {static_cast<std::uint8_t>(category),
                           static_cast<std::uint8_t>(subcategory),
                           static_cast<std::uint8_t>(sample)};
  }
  // The writes of parameter `slot` since the last clear, by pad.
  std::vector<int> padsWritten(int slot) const {
    std::vector<int> out;
    // Keeps the order of the writes and any repeats: index 3 * kSlotParameterCount + 2 is reported
    // as pad 3 when slot 2 is asked for.
    for (const Write& w : writes)
      if (w.index % kSlotParameterCount == slot) out.push_back(w.index / kSlotParameterCount);
    return out;
  }

  void assignPadFromLibrary(std::int32_t note, std::int32_t c, std::int32_t s,
                            std::int32_t i) override {
    // Pads count from kFirstPadNote, so that note is pad 0; a lower note would index before the
    // array.
    load(note - kFirstPadNote, c, s, i);
  }
  void assignPadFromPreview(std::int32_t note, std::int32_t source) override {
    previewAssignments.push_back({note, source});
    // The source number serves as the sample index in category 0, subcategory 0, whatever is being
    // browsed.
    load(note - kFirstPadNote, 0, 0, source);
  }
  void copyPad(std::int32_t, std::int32_t) override {}
  void clearKitPads() override {
    ++kitClears;
    // Pads below kFirstKitPad keep their samples, and the cleared pads keep their tempo and other
    // settings.
    for (int p = kFirstKitPad; p < kPadCount; ++p)
      pads[p].sampleRef = {kNoSample, kNoSample, kNoSample};
  }
  void loadSubcategory(std::int32_t c, std::int32_t s) override {
    subcategoryLoads.push_back({c, s});
    browsed[0] = c;
    browsed[1] = s;
  }
  void processPads(const bool (&mask)[kPadCount], const PadPreparation& preparation) override {
    Processed p{};
    // Copied one by one because a built-in array cannot be assigned to a std::array.
    for (int i = 0; i < kPadCount; ++i) p.mask[i] = mask[i];
    p.preparation = preparation;
    processed.push_back(p);
    // As the instrument does: the masked pads' records take the settings.
    for (int i = 0; i < kPadCount; ++i) {
      if (!mask[i]) continue;
      pads[i].tempo = preparation.tempo;
      pads[i].semitones = preparation.semitones;
      pads[i].fine = preparation.fine;
      pads[i].formants = preparation.formants ? 1 : 0;
      pads[i].stretchMode = preparation.stretchMode;
    }
  }
  void loadProgramCommand() override {}
  void saveProgramCommand() override {}
  bool loadProgramFile(const char*) override { return false; }
  bool saveProgramFile(const char*) override { return false; }
  void queueNote(std::int32_t note, float level) noexcept override {
    notes.push_back({note, level});
  }
  void writeParameter(std::int32_t index, float value) override {
    writes.push_back({index, value});
    // Lets a following parameter call see the new value, stored as given without clamping.
    parameters[index] = value;
  }
  void beginParameterEdit(std::int32_t) override {}
  void endParameterEdit(std::int32_t) override {}
  PadSource padSource(std::int32_t pad) const noexcept override { return pads[pad]; }
  float parameter(std::int32_t index) const noexcept override { return parameters[index]; }
  bool libraryOpen() const noexcept override { return open; }
  const CategoryRecord* category(std::int32_t c) const noexcept override {
    return open && c >= 0 && c < 2 ? &categories[c] : nullptr;
  }
  const SubcategoryRecord* subcategory(std::int32_t c, std::int32_t s) const noexcept override {
    // The range test on c must come before categories[c] is read.
    return open && c >= 0 && c < 2 && s >= 0 && s < categories[c].subcategoryCount
               ? &subcategories[c][s]
               : nullptr;
  }
  const SampleRecord* sample(std::int32_t c, std::int32_t s,
                             std::int32_t i) const noexcept override {
    // subcategory checks the open flag and both outer indexes, so only i is left to test here.
    return subcategory(c, s) && i >= 0 && i < 24 ? &samples[i] : nullptr;
  }
  std::int32_t browsedCategory() const noexcept override { return browsed[0]; }
  std::int32_t browsedSubcategory() const noexcept override { return browsed[1]; }
  const SampleEntry* padEntry(std::int32_t pad) const noexcept override {
    // Only the category marks a pad as empty; every loaded pad shares the one entry.
    return pads[pad].sampleRef.category != kNoSample ? entry : nullptr;
  }
  float radar() const noexcept override { return radarState; }
  void setRadar(float v) noexcept override { radarState = v; }
  EditorChannel& channel() noexcept override { return editorChannel; }
};

}  // namespace korval::test
