// The editor's face onto the components, and the content search's prompt.
#include "instrument/instrument.h"

namespace korval {

namespace {
// Hands the editor's calls on to the components that do the work: pad commands go to pads_,
// library reads to library_, drag notices and file dialogs to host_. Calls here that index the
// program record check the range first, and a parameter write raises a flag on channel_ for the
// editor. The content search also calls back: locateContent gives the locator this object as its
// prompt for a file.
constexpr char kLocateTitle[] = "Locate KORVAL-DEMO.ZSN-file";
constexpr char kLocateFilter[] = "*.zsn|ZSN|";
}  // namespace

bool Instrument::locateContent() { return locator_.locate(this); }

bool Instrument::useContentFolder(const char* folder) {
  library_.setFolder(folder);
  const bool opened = library_.open(0);
  // The destructor saves the library's folder to the settings only if the locator counts as found,
  // so a folder that fails to open must not be marked.
  if (opened) locator_.markFound();
  return opened;
}

void Instrument::stopAllVoices() {
  // Held until the function returns; render skips whole blocks meanwhile, so no block plays voices
  // that are half stopped.
  GuardHold hold(guard_);
  voices_.stopAll();
}

bool Instrument::chooseContentFile(char* path) {
  return host_->chooseFile(path, kLocateTitle, kLocateFilter, false) != 0;
}

void Instrument::assignPadFromLibrary(std::int32_t note, std::int32_t category,
                                      std::int32_t subcategory, std::int32_t sample) {
  pads_.assignPadFromLibrary(note, category, subcategory, sample);
}

void Instrument::assignPadFromPreview(std::int32_t note, std::int32_t sourcePad) {
  pads_.assignPadFromPreview(note, sourcePad);
}

void Instrument::copyPad(std::int32_t source, std::int32_t destination) {
  pads_.copyPad(source, destination);
}

void Instrument::clearKitPads() { pads_.clearKitPads(); }

void Instrument::loadSubcategory(std::int32_t category, std::int32_t subcategory) {
  pads_.loadSubcategory(category, subcategory);
}

void Instrument::processPads(const bool (&mask)[kPadCount], const PadPreparation& preparation) {
  pads_.processPads(mask, preparation);
}

void Instrument::writeParameter(std::int32_t index, float value) {
  // setParameter ignores a bad index too, but the host must not be told of an edit that was never
  // stored.
  if (index < 0 || index >= kParameterCount) return;
  setParameter(index, value);
  host_->parameterEdited(index, value);
}

void Instrument::beginParameterEdit(std::int32_t index) { host_->beginParameterEdit(index); }

void Instrument::endParameterEdit(std::int32_t index) { host_->endParameterEdit(index); }

PadSource Instrument::padSource(std::int32_t pad) const noexcept {
  if (pad < 0 || pad >= kPadCount) {
    PadSource none{};
    // Marks the pad as empty in the same way padEntry tests for it.
    none.sampleRef = {kNoSample, kNoSample, kNoSample};
    return none;
  }
  return program().pads[pad];
}

// The host may call this on its audio thread (automation, a program
// change), so it does no more than store and raise the flag; the editor
// picks the change up in its idle call.
void Instrument::setParameter(std::int32_t index, float value) noexcept {
  if (index >= 0 && index < kParameterCount) storeParameter(program(), index, value);
  // Comes after the store: raised earlier, the flag could send the editor to read the old value.
  channel_.parameterWritten();
}

float Instrument::parameter(std::int32_t index) const noexcept {
  if (index < 0 || index >= kParameterCount) return 0.0f;
  return loadParameter(program(), index);
}

const CategoryRecord* Instrument::category(std::int32_t c) const noexcept {
  return library_.category(c);
}

const SubcategoryRecord* Instrument::subcategory(std::int32_t c, std::int32_t s) const noexcept {
  return library_.subcategory(c, s);
}

const SampleRecord* Instrument::sample(std::int32_t c, std::int32_t s,
                                       std::int32_t i) const noexcept {
  return library_.sample(c, s, i);
}

// Null has three causes: a pad out of range, a pad without a sample, or a sample for which the
// cache finds no entry.
const SampleEntry* Instrument::padEntry(std::int32_t pad) const noexcept {
  if (pad < 0 || pad >= kPadCount) return nullptr;
  const PadSource& source = program().pads[pad];
  if (source.sampleRef.category == kNoSample) return nullptr;
  return cache_.find(source);
}

}  // namespace korval
