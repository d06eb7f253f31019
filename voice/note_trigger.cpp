// Note-on, note-off and the choice of a voice for a new note.
//
// Threads: audio thread, inside process (event dispatch at a tick boundary).
#include "voice/ladder_step.h"
#include "voice/render_kernels.h"
#include "voice/voices.h"

namespace korval {
namespace {

// Brings a start position onto the sample as the kernels' edge wrap does:
// forward into 0 .. length (a Start of 1.0 begins at frame 0), reverse into
// 0 .. length excluding 0 (an End of 0 begins just below the length).
double wrapOntoSample(double p, double length, bool reverse) noexcept {
  if (length <= 0.0) return 0.0;
  if (!reverse) {
    if (p >= length) p -= length;
    if (p < 0.0) p += length;
    return (p >= 0.0 && p < length) ? p : 0.0;
  }
  if (p <= 0.0) p += length;
  if (p > length) p -= length;
  return (p > 0.0 && p <= length) ? p : length;
}

}  // namespace

VoiceSlot& VoicePool::allocate() noexcept {
  int candidate = 0;
  for (int i = 0; i < kVoiceCount; ++i) {
    if (!voices_[static_cast<std::size_t>(i)].held) {
      candidate = i;
      break;
    }
  }
  for (int i = candidate + 1; i < kVoiceCount; ++i) {
    const VoiceSlot& v = voices_[static_cast<std::size_t>(i)];
    const VoiceSlot& c = voices_[static_cast<std::size_t>(candidate)];
    const auto vs = static_cast<std::int32_t>(v.state);
    const auto cs = static_cast<std::int32_t>(c.state);
    if (vs < cs || (vs == cs && v.phase > c.phase)) candidate = i;
  }
  return voices_[static_cast<std::size_t>(candidate)];
}

void VoicePool::noteOn(std::int32_t channel, std::int32_t note, float velocity,
                       const ProgramData& program, const SampleLookup& samples,
                       float hostRate) noexcept {
  const std::int32_t pad = note - kFirstPadNote;
  if (pad < 0 || pad >= kPadCount) return;
  const PadSource& source = program.pads[pad];
  if (source.sampleRef.sample == kNoSample) return;
  const SampleEntry* entry = samples.find(source);
  if (entry == nullptr) return;

  VoiceSlot& v = allocate();
  v = VoiceSlot{};
  noiseSeed_ = kVoiceSeedJump.after(noiseSeed_);
  v.noiseSeed = noiseSeed_;

  auto param = [&](SlotParameter p) { return padParameter(program, pad, p); };

  v.channel = (channel >= 0 && channel < 16) ? channel : 0;
  v.pad = pad;
  v.note = note;
  v.velocity = readFraction(velocity, 0.0f);
  v.held = true;
  v.state = VoiceState::Attack;
  v.volume = readFraction(param(Volume), 0.0f);
  v.sample = entry;

  const bool reverse = param(Reverse) >= 0.5f;
  const float length = entry->length > 0 ? static_cast<float>(entry->length) : 0.0f;
  const float start = readFraction(param(Start), 0.0f);
  const float end = readFraction(param(End), 1.0f);
  if (!reverse) {
    v.sampleEnd = length;
    v.sampleStart = 0.0f;
    v.loopStart = length * start;
    v.loopEnd = length * end;
    v.position = wrapOntoSample(v.loopStart, length, false);
  } else {
    v.sampleEnd = 0.0f;
    v.sampleStart = length;
    v.loopEnd = length * start;
    v.loopStart = length * end;
    // Just inside, so that a region ending on the last frame starts reading
    // within the sample.
    v.position = wrapOntoSample(static_cast<double>(v.loopStart) - 0.001, length, true);
  }

  v.oneShot = param(PlaybackMode) == 1.0f;
  // A stored Output above 3 (from a chunk or the host) would address
  // channels past the eighth output; such a voice plays on the last pair.
  v.outputIndex = readEntry(Output, param(Output));
  v.filterOn = param(FilterActive) > 0.5f;

  v.filter.sampleRate = hostRate > 0.0f ? hostRate : 44100.0f;
  v.filter.setCutoff(0.0f);
  v.filter.channels = entry->stereo() ? 2 : 1;
  v.filter.type = readEntry(FilterType, param(FilterType));
  v.filter.slope = readEntry(FilterSlope, param(FilterSlope));

  const bool resampled = static_cast<float>(entry->sampleRate) != hostRate;
  v.kernel = chooseKernel(reverse, entry->stereo(), resampled, v.filterOn);
}

void VoicePool::noteOff(std::int32_t note) noexcept {
  const std::int32_t pad = note - kFirstPadNote;
  if (pad < 0 || pad >= kPadCount) return;
  for (VoiceSlot& v : voices_) {
    if (v.held && (v.note & 0xFF) == (note & 0xFF)) {
      v.held = false;
      v.state = VoiceState::Release;
      v.releaseLevel = v.envelope;
      v.phase = 0.0f;
      return;
    }
  }
}

}  // namespace korval
