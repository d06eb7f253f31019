// One stretch of a tick for every sounding voice, in slot order.
//
// Filtered voices go through the filter lanes: each first renders its
// filter's input (in slot order, so that a one-shot voice ends where it
// would), its generator is jumped past the draws it makes, and the lanes
// then filter a register of channels at a time. Every voice's output is
// added into the outputs in slot order, as if each voice had been rendered
// alone, so the sums are the same to the last bit.
#include <emmintrin.h>
#include <immintrin.h>

#include <cstring>

#include "voice/filter_lanes.h"
#include "voice/render_kernels.h"

namespace korval {
namespace {

// The longest stretch the lanes take: a tick at host rates up to 192 kHz
// (the group's block lives on the audio thread's stack). Longer stretches
// render voice by voice.
constexpr std::int32_t kLaneFrames = 192;
// Channels gathered before the lanes run: two registers of the wide set
// (which the lanes run together), and one more, since a stereo voice can
// start in the last lane. They lie side by side in the rows of one block.
constexpr int kGroupFull = 2 * kMaxFilterLanes;
constexpr int kGroupChannels = kGroupFull + 1;
static_assert(kGroupChannels <= kGatherStride);

bool sounding(const VoiceSlot& voice, float** outputs) noexcept {
  if (voice.state == VoiceState::Idle) return false;
  const SampleEntry* entry = voice.sample;
  if (entry == nullptr || entry->data == nullptr || entry->length < 1) return false;
  // Note-on keeps outputIndex on a pair inside the eight outputs.
  float** pair = outputs + voice.outputIndex;
  return pair[0] != nullptr && pair[1] != nullptr;
}

// The two floats at a (low half) and the two at b (high half) in one
// register; neither pair need lie on an eight-byte boundary.
__attribute__((always_inline)) inline __m128 twoPairs(const float* a, const float* b) noexcept {
  return _mm_loadh_pi(_mm_castsi128_ps(_mm_loadu_si64(a)), reinterpret_cast<const __m64*>(b));
}

// Adds a stereo voice's filtered frames, its two columns side by side in
// the rows from rows, into l and r, eight frames at a time: eight rows'
// pairs make eight frames of each channel. The left channel is added before
// the right one is read, as frame by frame, in case both are one buffer.
// Answers the frames added, a multiple of eight. (Only where the processor
// runs the wide set.)
__attribute__((target("avx2,fma"))) std::int32_t addStereoRowsWide(const float* rows, float* l,
                                                                   float* r,
                                                                   std::int32_t frames) noexcept {
  constexpr std::int32_t s = kGatherStride;
  std::int32_t j = 0;
  for (; j + 8 <= frames; j += 8) {
    const float* row = rows + j * s;
    const __m256 f0145 =
        _mm256_set_m128(twoPairs(row + 4 * s, row + 5 * s), twoPairs(row, row + s));
    const __m256 f2367 =
        _mm256_set_m128(twoPairs(row + 6 * s, row + 7 * s), twoPairs(row + 2 * s, row + 3 * s));
    _mm256_storeu_ps(l + j,
                     _mm256_add_ps(_mm256_loadu_ps(l + j),
                                   _mm256_shuffle_ps(f0145, f2367, _MM_SHUFFLE(2, 0, 2, 0))));
    _mm256_storeu_ps(r + j,
                     _mm256_add_ps(_mm256_loadu_ps(r + j),
                                   _mm256_shuffle_ps(f0145, f2367, _MM_SHUFFLE(3, 1, 3, 1))));
  }
  return j;
}

// The voices since the group's last run, in slot order; a filtered one
// holds its gathered channels, which the lanes turn into its output.
struct Group {
  struct Member {
    VoiceSlot* voice;
    int kernel;    // its index in the kernel set
    int firstJob;  // -1: rendered by its own kernel
    int channels;
    std::int32_t frames;
  };
  Member members[kVoiceCount];
  int memberCount = 0;
  FilterLaneJob jobs[kGroupChannels];
  int jobCount = 0;
  alignas(32) float samples[kLaneFrames][kGatherStride];
};

class LaneRenderer {
 public:
  LaneRenderer(float** outputs, std::int32_t offset, std::int32_t count, float playbackStep,
               bool wide) noexcept
      : outputs_(outputs),
        offset_(offset),
        count_(count),
        playbackStep_(playbackStep),
        wide_(wide),
        kernels_(renderKernelSet(wide)),
        gathers_(gatherKernelSet(wide)),
        wholeCall_{noiseJump(static_cast<std::uint32_t>(count)),
                   noiseJump(static_cast<std::uint32_t>(2 * count))} {}

  void add(VoiceSlot& voice) noexcept {
    const int index = voice.kernel & (kRenderKernelCount - 1);
    if (index < 8) {
      // Unfiltered: only its place among the sums matters, so it renders
      // at once unless voices before it wait for the lanes.
      if (group_.memberCount == 0)
        kernels_[index](voice, outputs_ + voice.outputIndex, offset_, count_, playbackStep_,
                        voice.noiseSeed);
      else
        group_.members[group_.memberCount++] = {&voice, index, -1, 0, 0};
      return;
    }
    const bool stereo = (index & 2) != 0;
    const int channels = stereo ? 2 : 1;
    const int first = group_.jobCount;
    float* inputs[2] = {&group_.samples[0][first], &group_.samples[0][stereo ? first + 1 : first]};
    const std::int32_t frames = gathers_[index & 7](voice, inputs, count_, playbackStep_);
    const LadderCoefficients coefficients(voice.filter);
    // Field by field: a whole job built aside and copied in makes the
    // processor wait for its halves to reach memory.
    for (int c = 0; c < channels; ++c) {
      FilterLaneJob& job = group_.jobs[first + c];
      job.state = &voice.filter.state[c];
      job.coefficients = coefficients;
      job.samples = inputs[c];
      job.sampleStride = kGatherStride;
      job.seed = c == 0 ? voice.noiseSeed : noiseStep(voice.noiseSeed);
      job.drawStride = static_cast<std::uint32_t>(channels);
    }
    voice.noiseSeed = frames == count_ ? wholeCall_[channels - 1].after(voice.noiseSeed)
                                       : noiseAfter(voice.noiseSeed,
                                                    static_cast<std::uint32_t>(frames * channels));
    group_.jobCount += channels;
    group_.members[group_.memberCount++] = {&voice, index, first, channels, frames};
    if (group_.jobCount >= kGroupFull) flush();
  }

  // Filters what was gathered and adds every voice since the last run.
  void flush() noexcept {
    // Channels of a voice that rendered the whole stretch run together;
    // one that ended early runs alone for its own frames.
    int full = 0;
    for (int m = 0; m < group_.memberCount; ++m) {
      const Group::Member& member = group_.members[m];
      if (member.firstJob < 0) continue;
      if (member.frames == count_) {
        full += member.channels;
      } else {
        runFilterLanes(&group_.jobs[member.firstJob], member.channels, member.frames, wide_);
      }
    }
    if (full == group_.jobCount) {
      // Every channel's voice rendered the whole stretch: they already lie
      // in order.
      runFilterLanes(group_.jobs, full, count_, wide_);
    } else if (full > 0) {
      FilterLaneJob together[kGroupChannels];
      int n = 0;
      for (int m = 0; m < group_.memberCount; ++m) {
        const Group::Member& member = group_.members[m];
        if (member.firstJob < 0 || member.frames != count_) continue;
        for (int c = 0; c < member.channels; ++c) together[n++] = group_.jobs[member.firstJob + c];
      }
      runFilterLanes(together, n, count_, wide_);
    }
    for (int m = 0; m < group_.memberCount; ++m) {
      const Group::Member& member = group_.members[m];
      VoiceSlot& voice = *member.voice;
      float** pair = outputs_ + voice.outputIndex;
      if (member.firstJob < 0) {
        kernels_[member.kernel](voice, pair, offset_, count_, playbackStep_, voice.noiseSeed);
        continue;
      }
      const float* yL = &group_.samples[0][member.firstJob];
      const float* yR = &group_.samples[0][member.firstJob + member.channels - 1];
      float* l = pair[0] + offset_;
      float* r = pair[1] + offset_;
      std::int32_t j = 0;
      if (member.channels == 2 && wide_) j = addStereoRowsWide(yL, l, r, member.frames);
      if (member.channels == 2) {
        // A stereo voice's two columns lie side by side: four rows' pairs
        // make four frames of each channel. The left channel is added before
        // the right one is read, as frame by frame, in case both are one
        // buffer.
        for (; j + 4 <= member.frames; j += 4) {
          const float* row = yL + j * kGatherStride;
          const __m128 f01 = twoPairs(row, row + kGatherStride);
          const __m128 f23 = twoPairs(row + 2 * kGatherStride, row + 3 * kGatherStride);
          _mm_storeu_ps(l + j, _mm_add_ps(_mm_loadu_ps(l + j),
                                          _mm_shuffle_ps(f01, f23, _MM_SHUFFLE(2, 0, 2, 0))));
          _mm_storeu_ps(r + j, _mm_add_ps(_mm_loadu_ps(r + j),
                                          _mm_shuffle_ps(f01, f23, _MM_SHUFFLE(3, 1, 3, 1))));
        }
      }
      for (; j < member.frames; ++j) {
        l[j] += yL[j * kGatherStride];
        r[j] += yR[j * kGatherStride];
      }
    }
    group_.memberCount = 0;
    group_.jobCount = 0;
  }

 private:
  float** outputs_;
  std::int32_t offset_, count_;
  float playbackStep_;
  bool wide_;
  const RenderKernel* kernels_;
  const GatherKernel* gathers_;
  // The draws of a mono and of a stereo voice that renders the whole call.
  NoiseJump wholeCall_[2];
  Group group_;
};

// From the first filtered voice on: the group and its block live in this
// call's frame only, so that a pool without filtered voices never sets
// them up.
__attribute__((noinline)) void renderWithLanes(bool wide, VoiceSlot* voices,
                                               std::int32_t voiceCount, float** outputs,
                                               std::int32_t offset, std::int32_t count,
                                               float playbackStep) noexcept {
  LaneRenderer renderer(outputs, offset, count, playbackStep, wide);
  for (std::int32_t i = 0; i < voiceCount; ++i)
    if (sounding(voices[i], outputs)) renderer.add(voices[i]);
  renderer.flush();
}

}  // namespace

void renderVoicePoolWith(bool wide, VoiceSlot* voices, std::int32_t voiceCount, float** outputs,
                         std::int32_t offset, std::int32_t count, float playbackStep) noexcept {
  const bool lanes = count <= kLaneFrames && voiceCount <= kVoiceCount;
  const RenderKernel* kernels = renderKernelSet(wide);
  for (std::int32_t i = 0; i < voiceCount; ++i) {
    VoiceSlot& voice = voices[i];
    if (!sounding(voice, outputs)) continue;
    const int index = voice.kernel & (kRenderKernelCount - 1);
    if (lanes && index >= 8) {
      renderWithLanes(wide, voices + i, voiceCount - i, outputs, offset, count, playbackStep);
      return;
    }
    kernels[index](voice, outputs + voice.outputIndex, offset, count, playbackStep,
                   voice.noiseSeed);
  }
}

void renderVoicePool(VoiceSlot* voices, std::int32_t voiceCount, float** outputs,
                     std::int32_t offset, std::int32_t count, float playbackStep) noexcept {
  renderVoicePoolWith(wideKernelSetActive(), voices, voiceCount, outputs, offset, count,
                      playbackStep);
}

}  // namespace korval
