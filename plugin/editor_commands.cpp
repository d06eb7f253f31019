// The editor's face onto the components, and the content search's prompt.
#include <cstdio>

#include "plugin/engine.h"
#include "plugin/file_dialog.h"

namespace korval {

namespace {
constexpr char kLocateTitle[] = "Locate KORVAL-DEMO.ZSN-file";
// Pairs of label and extension, each part closed by a bar, the same form as kFilter in
// program_files.h.
constexpr char kLocateFilter[] = "*.zsn|ZSN|";
}  // namespace

bool PlayerEngine::locateContent() { return locator_.locate(this); }

// Answers false both when there is no dialog object and when run gives 0; in the first case path
// is left untouched.
bool PlayerEngine::chooseContentFile(char* path) {
  if (!fileDialog_) return false;
  fileDialog_->setInitialPath(nullptr);
  // The last argument is the save flag, as in chooseFile: false asks for a file to open.
  return fileDialog_->run(path, kLocateTitle, kLocateFilter, false) != 0;
}

void PlayerEngine::assignPadFromLibrary(std::int32_t note, std::int32_t category,
                                        std::int32_t subcategory, std::int32_t sample) {
  pads_.assignPadFromLibrary(note, category, subcategory, sample);
}

void PlayerEngine::assignPadFromPreview(std::int32_t note, std::int32_t sourcePad) {
  pads_.assignPadFromPreview(note, sourcePad);
}

void PlayerEngine::copyPad(std::int32_t source, std::int32_t destination) {
  pads_.copyPad(source, destination);
}

void PlayerEngine::clearKitPads() { pads_.clearKitPads(); }

void PlayerEngine::loadSubcategory(std::int32_t category, std::int32_t subcategory) {
  pads_.loadSubcategory(category, subcategory);
}

void PlayerEngine::processPads(const bool (&mask)[kPadCount], const PadPreparation& preparation) {
  pads_.processPads(mask, preparation);
}

// Stores the value and tells the host in one call, unlike parameterEdited, which only reports a
// value the instrument has already stored.
void PlayerEngine::writeParameter(std::int32_t index, float value) {
  if (index < 0 || index >= kParameterCount) return;
  setParameterAutomated(index, value);
}

void PlayerEngine::beginParameterEdit(std::int32_t index) { beginEdit(index); }

void PlayerEngine::endParameterEdit(std::int32_t index) { endEdit(index); }

// Answers a copy, so what the caller holds stays the same when setState later replaces the pad.
PadSource PlayerEngine::padSource(std::int32_t pad) const noexcept {
  if (pad < 0 || pad >= kPadCount) {
    PadSource none{};
    // Zeroed fields alone would not say "no sample": setState takes a reference as named unless
    // one of its three parts is kNoSample.
    none.sampleRef = {kNoSample, kNoSample, kNoSample};
    return none;
  }
  return program().pads[pad];
}

// An index out of range reads as 0.0, which a caller cannot tell from a stored 0.0.
float PlayerEngine::parameter(std::int32_t index) const noexcept {
  if (index < 0 || index >= kParameterCount) return 0.0f;
  return loadParameter(program(), index);
}

const CategoryRecord* PlayerEngine::category(std::int32_t c) const noexcept {
  return library_.category(c);
}

const SubcategoryRecord* PlayerEngine::subcategory(std::int32_t c, std::int32_t s) const noexcept {
  return library_.subcategory(c, s);
}

const SampleRecord* PlayerEngine::sample(std::int32_t c, std::int32_t s,
                                         std::int32_t i) const noexcept {
  return library_.sample(c, s, i);
}

// Null means a bad pad number, no sample category or no cache entry. An entry can still have null
// data, as the test in setState shows, and setState releases the entries of pads it changes, so
// look it up again rather than keep the pointer.
const SampleEntry* PlayerEngine::padEntry(std::int32_t pad) const noexcept {
  if (pad < 0 || pad >= kPadCount) return nullptr;
  const PadSource& source = program().pads[pad];
  if (source.sampleRef.category == kNoSample) return nullptr;
  return cache_.find(source);
}

}  // namespace korval
