/*
 * Opens a plug-in library, obtains one effect record from its entry point and holds both until
 * they are unloaded, with calls passing in two directions. Outward, opcodes, MIDI batches and
 * audio blocks go through the function pointers of that record, and do nothing while there is
 * none. Inward, a static callback finds the host object behind a call and lets it answer. Event
 * records and output buffers live in members, so the pointers handed to the plug-in outlast the
 * call that built them.
 */
#include "tools/host_loader.h"

#include <algorithm>
#include <cstring>

namespace korval::tools {

namespace {
// The instance does not know its host yet while the entry point runs (its
// first callback comes with a null effect), so the loading host is named here
// for the duration of that call.
thread_local PluginHost* loadingHost = nullptr;
}  // namespace

// The answer method appends only while spare capacity is left, so this reserve also sets how many
// opcodes can be recorded.
PluginHost::PluginHost() { callbackOpcodes.reserve(65536); }

PluginHost::~PluginHost() { unload(); }

// The instance held before is closed first, even when the new load then fails. After a failure
// effect_ is null, which turns the later dispatch and process calls into no-ops.
bool PluginHost::load(const std::string& path, const std::string& entryName) {
  unload();
  if (!library_.open(path, error_)) return false;
  void* symbol = nullptr;
  if (entryName.empty()) {
    symbol = library_.symbol("VSTPluginMain");
    if (!symbol) symbol = library_.symbol("main");
  } else {
    symbol = library_.symbol(entryName.c_str());
  }
  if (!symbol) {
    error_ = "no VST 2 entry point in " + path;
    library_.close();
    return false;
  }
  auto entry = reinterpret_cast<vst2::EntryProc>(symbol);
  loadingHost = this;
  effect_ = entry(&PluginHost::callback);
  loadingHost = nullptr;
  // The magic is checked before the record is used. A record that fails is dropped without
  // effClose, since its dispatcher pointer cannot be relied on.
  if (!effect_ || effect_->magic != vst2::kEffectMagic) {
    error_ = effect_ ? "entry point answered a record without the VstP magic"
                     : "the plug-in created no instance";
    effect_ = nullptr;
    library_.close();
    return false;
  }
  // From here on the callback finds this host through the effect, on whatever thread it runs;
  // loadingHost served just the loading thread.
  effect_->user = this;
  return true;
}

void PluginHost::unload() {
  if (effect_) {
    // effClose has to come before the library is closed, because the dispatcher's code lives in
    // it. Clearing effect_ lets the destructor call unload again without a second effClose.
    effect_->dispatcher(effect_, vst2::effClose, 0, 0, nullptr, 0.0f);
    effect_ = nullptr;
  }
  library_.close();
}

vst2::intptr PluginHost::dispatch(vst2::int32 opcode, vst2::int32 index, vst2::intptr value,
                                  void* ptr, float opt) {
  if (!effect_) return 0;
  return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
}

std::string PluginHost::stringOf(vst2::int32 opcode, vst2::int32 index, std::size_t bufferSize) {
  // The plug-in is not told the size, so bufferSize must cover the most that the opcode may write.
  // The zero fill gives an empty string when nothing is written.
  std::vector<char> buffer(bufferSize + 1, 0);
  dispatch(opcode, index, 0, buffer.data());
  buffer.back() = 0;
  return std::string(buffer.data());
}

// The storage is sized before addresses are taken from it, so the event pointers hold until the
// next batch. An empty batch still has two null pointer slots, with numEvents 0.
vst2::VstEvents* PluginHost::prepareMidi(const std::vector<MidiMessage>& messages) {
  midiStorage_.assign(messages.size(), vst2::VstMidiEvent{});
  for (std::size_t i = 0; i < messages.size(); ++i) {
    vst2::VstMidiEvent& e = midiStorage_[i];
    e.type = vst2::kVstMidiType;
    e.byteSize = sizeof(vst2::VstMidiEvent);
    e.deltaFrames = messages[i].deltaFrames;
    for (int b = 0; b < 3; ++b) e.midiData[b] = static_cast<char>(messages[i].bytes[b]);
  }
  const std::size_t header = offsetof(vst2::VstEvents, events);
  eventsStorage_.assign(
      header + sizeof(vst2::VstEvent*) * std::max<std::size_t>(2, messages.size()), 0);
  auto* events = reinterpret_cast<vst2::VstEvents*>(eventsStorage_.data());
  events->numEvents = static_cast<vst2::int32>(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i)
    events->events[i] = reinterpret_cast<vst2::VstEvent*>(&midiStorage_[i]);
  return events;
}

vst2::intptr PluginHost::sendMidi(const std::vector<MidiMessage>& messages) {
  return dispatch(vst2::effProcessEvents, 0, 0, prepareMidi(messages));
}

void PluginHost::prepareBuffers(std::int32_t frames) {
  const int channels = effect_ ? std::max(effect_->numOutputs, 1) : 8;
  outputs_.assign(static_cast<std::size_t>(channels),
                  std::vector<float>(static_cast<std::size_t>(std::max(frames, 1)), 0.0f));
  outputPointers_.resize(static_cast<std::size_t>(channels));
  for (int c = 0; c < channels; ++c)
    outputPointers_[static_cast<std::size_t>(c)] = outputs_[static_cast<std::size_t>(c)].data();
}

void PluginHost::processReplacing(std::int32_t frames) {
  if (!effect_) return;
  // Buffers only grow here: a shorter block reuses longer ones. Calling prepareBuffers with the
  // longest block beforehand keeps allocation out of this call.
  if (outputs_.empty() || static_cast<std::int32_t>(outputs_[0].size()) < frames)
    prepareBuffers(frames);
  effect_->processReplacing(effect_, nullptr, outputPointers_.data(), frames);
}

void PluginHost::processAccumulating(std::int32_t frames) {
  if (!effect_) return;
  // Growing also zeroes the buffers, so a mix summed over several calls needs them long enough
  // from the start.
  if (outputs_.empty() || static_cast<std::int32_t>(outputs_[0].size()) < frames)
    prepareBuffers(frames);
  effect_->process(effect_, nullptr, outputPointers_.data(), frames);
}

vst2::intptr PluginHost::callback(vst2::AEffect* effect, vst2::int32 opcode, vst2::int32 index,
                                  vst2::intptr value, void* ptr, float opt) {
  PluginHost* host = nullptr;
  if (effect && effect->user)
    host = static_cast<PluginHost*>(effect->user);
  else
    host = loadingHost;
  if (!host) return opcode == vst2::audioMasterVersion ? 2400 : 0;
  return host->answer(opcode, index, value, ptr, opt);
}

vst2::intptr PluginHost::answer(vst2::int32 opcode, vst2::int32 index, vst2::intptr value,
                                void* ptr, float opt) {
  // The audio thread calls back too (updateDisplay after a program change),
  // so the record never grows past what was reserved: a host must not
  // allocate there either, or it would spoil the plug-in's allocation checks.
  if (callbackOpcodes.size() < callbackOpcodes.capacity()) callbackOpcodes.push_back(opcode);
  switch (opcode) {
    case vst2::audioMasterVersion:
      return versionAnswer;
    case vst2::audioMasterWantMidi:
      wantsMidi = true;
      return 1;
    case vst2::audioMasterAutomate:
      automated.emplace_back(index, opt);
      return 1;
    case vst2::audioMasterCanDo:
      return (canDoAnswer && ptr) ? canDoAnswer(static_cast<const char*>(ptr)) : 0;
    case vst2::audioMasterGetSampleRate:
      return 44100;
    case vst2::audioMasterOpenFileSelector:
      if (fileSelector) return fileSelector(static_cast<vst2::VstFileSelect*>(ptr)) ? 1 : 0;
      return 0;
    case vst2::audioMasterCloseFileSelector:
      return fileSelector ? 1 : 0;
    default:
      break;
  }
  if (extraCallback) return extraCallback(opcode, index, value, ptr, opt);
  return 0;
}

}  // namespace korval::tools
