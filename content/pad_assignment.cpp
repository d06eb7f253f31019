// Pad assignment. The guard nests, so these operations call each other
// while holding it; none holds it while the cache reads or prepares.
#include "content/pad_assignment.h"

#include <algorithm>
#include <cstring>

#include "program/parameter_table.h"

namespace korval {

namespace {

constexpr float kClearedPadTempo = 120.0f;

bool validPad(std::int32_t pad) { return pad >= 0 && pad < kPadCount; }

// Case-insensitive for ASCII letters only, so the order never depends on
// the host's locale.
int compareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const unsigned char x = static_cast<unsigned char>(lower(*a));
    const unsigned char y = static_cast<unsigned char>(lower(*b));
    if (x != y || x == 0) return x < y ? -1 : x > y ? 1 : 0;
  }
}

}  // namespace

PadOperations::PadOperations(ProgramData& program, const ContentLibrary& library,
                             SampleCache& cache, ProcessGuard& guard, VoiceStopper& voices) noexcept
    : program_(program), library_(library), cache_(cache), guard_(guard), voices_(voices) {}

PadSource PadOperations::libraryRecord(const PadSource& base, std::int32_t category,
                                       std::int32_t subcategory,
                                       std::int32_t sample) const noexcept {
  PadSource source = base;
  source.sampleRef = {kNoSample, kNoSample, kNoSample};
  if (category < 0 || subcategory < 0 || sample < 0) return source;
  const SampleRecord* record = library_.sample(category, subcategory, sample);
  if (!record) return source;
  // The fields assignSample writes; the spare bytes stay as the pad had them.
  source.sampleRef.category = static_cast<std::uint8_t>(category);
  source.sampleRef.subcategory = static_cast<std::uint8_t>(subcategory);
  source.sampleRef.sample = static_cast<std::uint8_t>(sample);
  source.tempo = record->tempo;
  source.semitones = 0;
  source.fine = 0;
  source.stretchMode = 1;
  source.formants = 0;
  return source;
}

bool PadOperations::keepsFrames(const PadSource& old, const PadSource& next) const noexcept {
  if (next.sampleRef.category == kNoSample || !samePadSource(old, next)) return false;
  const SampleEntry* held = cache_.find(old);
  return held && held->data;
}

void PadOperations::stopVoicesOfRecord(const PadSource& key) noexcept {
  if (key.sampleRef.category == kNoSample) return;
  if (const SampleEntry* entry = cache_.find(key)) voices_.stopVoicesOf(*entry);
}

void PadOperations::assignSample(std::int32_t pad, std::int32_t category, std::int32_t subcategory,
                                 std::int32_t sample) {
  if (pad > kPadCount - 1 || category > kCategorySlots - 1 ||
      subcategory > kSubcategoriesPerCategory - 1 || sample > kPadCount - 1) {
    showError("error", "index: %d, Category: %d, SubCategory: %d, Sample: %d", pad, category,
              subcategory, sample);
    return;
  }
  if (!validPad(pad)) return;

  const bool clearing = category == -1;
  float tempo = kClearedPadTempo;
  if (!clearing) {
    // Only a sample the index really holds can be named; anything else
    // (negative numbers, samples 24..47, gaps in the tables) assigns nothing.
    if (category < 0 || subcategory < 0 || sample < 0) return;
    const SampleRecord* record = library_.sample(category, subcategory, sample);
    if (!record) return;
    tempo = record->tempo;
  }

  GuardHold hold(guard_);
  voices_.stopHeldVoicesOfPad(pad);
  PadSource& source = program_.pads[pad];
  source.sampleRef.category = static_cast<std::uint8_t>(category);
  source.sampleRef.subcategory = static_cast<std::uint8_t>(subcategory);
  source.sampleRef.sample = static_cast<std::uint8_t>(sample);
  source.tempo = tempo;
  source.semitones = 0;
  source.fine = 0;
  source.stretchMode = 1;
  source.formants = 0;
  for (int p = 0; p < kSlotParameterCount; ++p)
    if (kParameterTable[p].resets)
      storeParameter(program_, parameterIndex(pad, static_cast<SlotParameter>(p)),
                     kParameterTable[p].defaultValue);
}

void PadOperations::copyPad(std::int32_t source, std::int32_t destination) {
  if (!validPad(source) || !validPad(destination)) return;
  GuardHold hold(guard_);
  stopVoicesOfRecord(program_.pads[destination]);
  program_.pads[destination] = program_.pads[source];
  for (int p = 0; p < kSlotParameterCount; ++p) {
    const auto slot = static_cast<SlotParameter>(p);
    storeParameter(program_, parameterIndex(destination, slot),
                   padParameter(program_, source, slot));
  }
}

void PadOperations::assignPadFromLibrary(std::int32_t note, std::int32_t category,
                                         std::int32_t subcategory, std::int32_t sample) {
  const std::int32_t pad = note - kFirstPadNote;
  if (!validPad(pad)) return;
  const PadSource old = program_.pads[pad];
  if (keepsFrames(old, libraryRecord(old, category, subcategory, sample))) {
    assignSample(pad, category, subcategory, sample);
    return;
  }
  assignSample(pad, -1, -1, -1);
  cache_.release(old);
  assignSample(pad, category, subcategory, sample);
  cache_.acquire(program_.pads[pad]);
}

void PadOperations::assignPadFromPreview(std::int32_t note, std::int32_t sourcePad) {
  const std::int32_t pad = note - kFirstPadNote;
  if (!validPad(pad) || !validPad(sourcePad)) return;
  const PadSource old = program_.pads[pad];
  if (keepsFrames(old, program_.pads[sourcePad])) {
    copyPad(sourcePad, pad);
    return;
  }
  assignSample(pad, -1, -1, -1);
  cache_.release(old);
  copyPad(sourcePad, pad);
  cache_.acquire(program_.pads[pad]);
}

void PadOperations::loadSubcategory(std::int32_t category, std::int32_t subcategory) {
  const SubcategoryRecord* sub =
      library_.category(category) ? library_.subcategory(category, subcategory) : nullptr;
  const int count = sub ? std::min<std::int32_t>(sub->sampleCount, kPreviewPadCount) : 0;
  // A pad that already holds the very sample it is to get keeps its frames.
  bool kept[kPreviewPadCount] = {};
  for (int pad = 0; pad < count; ++pad) {
    const PadSource& old = program_.pads[pad];
    kept[pad] = keepsFrames(old, libraryRecord(old, category, subcategory, pad));
  }
  // One short hold per pad, so that the pads still sounding skip at most a
  // block while a pad's frames are freed.
  for (int pad = 0; pad < kPreviewPadCount; ++pad) {
    if (kept[pad]) continue;
    GuardHold hold(guard_);
    cache_.release(program_.pads[pad]);
    assignSample(pad, -1, -1, -1);
  }
  if (!library_.category(category)) return;
  browsedCategory_ = category;
  browsedSubcategory_ = subcategory;
  // Pad by pad: each sample is read off the guard, so pads that sound keep
  // sounding while the others are filled.
  for (int i = 0; i < count; ++i) {
    assignSample(i, category, subcategory, i);
    if (!kept[i]) cache_.acquire(program_.pads[i]);
  }
}

void PadOperations::clearKitPads() {
  for (int pad = kFirstKitPad; pad < kPadCount; ++pad) {
    GuardHold hold(guard_);
    cache_.release(program_.pads[pad]);
    assignSample(pad, -1, -1, -1);
  }
}

void PadOperations::selectFirstSubcategory() {
  int slots[kCategorySlots];
  int count = 0;
  for (int c = 0; c < kCategorySlots; ++c)
    if (library_.category(c)) slots[count++] = c;
  if (count == 0) {
    loadSubcategory(0, 0);
    return;
  }
  const auto byName = [this](int a, int b) {
    return compareNames(library_.category(a)->name, library_.category(b)->name) < 0;
  };
  loadSubcategory(*std::min_element(slots, slots + count, byName), 0);
}

void PadOperations::processPads(const bool (&mask)[kPadCount], const PadPreparation& preparation) {
  bool named[kPadCount] = {};
  {
    GuardHold hold(guard_);
    for (int pad = 0; pad < kPadCount; ++pad) {
      if (!mask[pad]) continue;
      PadSource& source = program_.pads[pad];
      PadSource next = source;
      next.tempo = preparation.tempo;
      next.semitones = preparation.semitones;
      next.fine = preparation.fine;
      next.formants = preparation.formants ? 1 : 0;
      next.stretchMode = preparation.stretchMode;
      // Settings the pad has already: its frames are prepared so, and its
      // voices play on.
      const SampleEntry* held = cache_.find(source);
      if (samePadSource(next, source) && held && held->data) continue;
      if (source.sampleRef.sample != kNoSample) cache_.release(source);
      source = next;
      named[pad] = true;
    }
  }
  // A record that does not name all three bytes gains no entry.
  PadSource keys[kPadCount];
  int count = 0;
  for (int pad = 0; pad < kPadCount; ++pad)
    if (named[pad]) keys[count++] = program_.pads[pad];
  cache_.acquireAll(keys, count);
}

}  // namespace korval
