// Pad assignment: which library sample each pad names, over the program
// record, the content library and the sample cache. Every write to a pad
// record or its voices happens under the ProcessGuard; reading and
// preparing samples happens off it, in the cache.
//
// Threads: user-interface thread only.
#pragma once

#include <cstdint>

#include "content/library.h"
#include "content/sample_cache.h"
#include "program/process_guard.h"
#include "program/program_data.h"

namespace korval {

// What the process command writes into each pad record it reaches.
struct PadPreparation {
  float tempo;
  std::int32_t semitones;
  std::int32_t fine;
  bool formants;
  // 1 the standard engine, 3 the multi-band one.
  std::int32_t stretchMode;
};

class PadOperations {
 public:
  PadOperations(ProgramData& program, const ContentLibrary& library, SampleCache& cache,
                ProcessGuard& guard, VoiceStopper& voices) noexcept;

  // Names library sample (category, subcategory, sample) on pad, with the
  // sample's own tempo and every parameter but Output at its default;
  // category -1 clears the pad. Stops the pad's held voices. Numbers above
  // the tables show the "error" message; any other sample the index does
  // not hold assigns nothing. The pad's cache reference is the caller's.
  void assignSample(std::int32_t pad, std::int32_t category, std::int32_t subcategory,
                    std::int32_t sample);
  // Copies the record and the fifteen parameters of one pad onto another.
  void copyPad(std::int32_t source, std::int32_t destination);
  // The pad of note gets the library sample, or preview pad sourcePad's.
  void assignPadFromLibrary(std::int32_t note, std::int32_t category, std::int32_t subcategory,
                            std::int32_t sample);
  void assignPadFromPreview(std::int32_t note, std::int32_t sourcePad);
  // The preview pads get the subcategory's samples, sample i on pad i.
  void loadSubcategory(std::int32_t category, std::int32_t subcategory);
  void clearKitPads();
  // Loads subcategory 0 of the first category in name order.
  void selectFirstSubcategory();
  // Prepares every pad whose mask entry is set again with the given
  // settings (pads without a sample only take the settings).
  void processPads(const bool (&mask)[kPadCount], const PadPreparation& preparation);

  // The subcategory last loaded into the preview pads.
  std::int32_t browsedCategory() const noexcept { return browsedCategory_; }
  std::int32_t browsedSubcategory() const noexcept { return browsedSubcategory_; }

 private:
  void stopVoicesOfRecord(const PadSource& key) noexcept;
  // The record assignSample would leave on a pad that holds base.
  PadSource libraryRecord(const PadSource& base, std::int32_t category, std::int32_t subcategory,
                          std::int32_t sample) const noexcept;
  // Whether a pad going from old to next may keep its entry and frames as
  // they are: the record stays byte for byte and its frames are held.
  bool keepsFrames(const PadSource& old, const PadSource& next) const noexcept;

  ProgramData& program_;
  const ContentLibrary& library_;
  SampleCache& cache_;
  ProcessGuard& guard_;
  VoiceStopper& voices_;
  std::int32_t browsedCategory_ = 0;
  std::int32_t browsedSubcategory_ = 0;
};

}  // namespace korval
