// Pad assignment: which library sample each pad names. Every write to a
// pad record or its voices happens under the ProcessGuard; the guard nests,
// so these operations call each other while holding it.
#include <algorithm>
#include <cstring>

#include "content/library.h"
#include "plugin/engine.h"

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

void PlayerEngine::assignSample(std::int32_t pad, std::int32_t category, std::int32_t subcategory,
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
    const SampleRef ref{static_cast<std::uint8_t>(category), static_cast<std::uint8_t>(subcategory),
                        static_cast<std::uint8_t>(sample)};
    const SampleRecord* record = library.find(ref);
    if (!record) return;
    tempo = record->tempo;
  }

  if (clearing) guard.enter();
  for (VoiceSlot& voice : voices) {
    if (voice.held && voice.pad == pad) {
      voice.state = VoiceState::Idle;
      voice.held = false;
      voice.sample = nullptr;
    }
  }
  PadSource& source = programData->pads[pad];
  source.sampleRef.category = static_cast<std::uint8_t>(category);
  source.sampleRef.subcategory = static_cast<std::uint8_t>(subcategory);
  source.sampleRef.sample = static_cast<std::uint8_t>(sample);
  source.tempo = tempo;
  source.semitones = 0;
  source.fine = 0;
  source.stretchMode = 1;
  source.formants = 0;
  for (int p = 0; p < kSlotParameterCount - 1; ++p)
    programData->parameters[parameterIndex(pad, static_cast<SlotParameter>(p))] =
        kSlotParameterDefaults[p];
  if (clearing) guard.leave();
}

void PlayerEngine::copyPad(std::int32_t source, std::int32_t destination) {
  if (!validPad(source) || !validPad(destination)) return;
  GuardHold hold(guard);
  stopVoicesOfSample(programData->pads[destination]);
  programData->pads[destination] = programData->pads[source];
  std::memcpy(&programData->parameters[parameterIndex(destination, Start)],
              &programData->parameters[parameterIndex(source, Start)],
              sizeof(float) * kSlotParameterCount);
}

void PlayerEngine::assignPadFromLibrary(std::int32_t note, std::int32_t category,
                                        std::int32_t subcategory, std::int32_t sample) {
  const std::int32_t pad = note - kFirstPadNote;
  if (!validPad(pad)) return;
  const PadSource old = programData->pads[pad];
  assignSample(pad, -1, -1, -1);
  releaseSample(old);
  GuardHold hold(guard);
  assignSample(pad, category, subcategory, sample);
  acquireSample(programData->pads[pad]);
}

void PlayerEngine::assignPadFromPreview(std::int32_t note, std::int32_t sourcePad) {
  const std::int32_t pad = note - kFirstPadNote;
  if (!validPad(pad) || !validPad(sourcePad)) return;
  const PadSource old = programData->pads[pad];
  assignSample(pad, -1, -1, -1);
  releaseSample(old);
  GuardHold hold(guard);
  copyPad(sourcePad, pad);
  acquireSample(programData->pads[pad]);
}

void PlayerEngine::loadSubcategory(std::int32_t category, std::int32_t subcategory) {
  GuardHold hold(guard);
  for (int pad = 0; pad < kPreviewPadCount; ++pad) {
    releaseSample(programData->pads[pad]);
    assignSample(pad, -1, -1, -1);
  }
  if (category < 0 || category >= kCategorySlots || !library.categories[category]) return;
  browsedCategory = category;
  browsedSubcategory = subcategory;
  if (subcategory < 0 || subcategory >= kSubcategoriesPerCategory) return;
  const SubcategoryRecord* sub = library.subcategories[category][subcategory];
  if (!sub) return;
  const int count = std::min<std::int32_t>(sub->sampleCount, kPreviewPadCount);
  for (int i = 0; i < count; ++i) {
    assignSample(i, category, subcategory, i);
    acquireSample(programData->pads[i]);
  }
}

void PlayerEngine::clearKitPads() {
  GuardHold hold(guard);
  for (int pad = kFirstKitPad; pad < kPadCount; ++pad) {
    releaseSample(programData->pads[pad]);
    assignSample(pad, -1, -1, -1);
  }
}

void PlayerEngine::selectFirstSubcategory() {
  int slots[kCategorySlots];
  int count = 0;
  for (int c = 0; c < kCategorySlots; ++c)
    if (library.categories[c]) slots[count++] = c;
  if (count == 0) {
    loadSubcategory(0, 0);
    return;
  }
  const auto byName = [this](int a, int b) {
    return compareNames(library.categories[a]->name, library.categories[b]->name) < 0;
  };
  loadSubcategory(*std::min_element(slots, slots + count, byName), 0);
}

}  // namespace korval
