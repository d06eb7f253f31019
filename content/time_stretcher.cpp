#include "content/time_stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>
#include <thread>

namespace korval {

namespace {

using RubberBand::RubberBandStretcher;

enum Phase : std::int32_t {
  kFresh = 0,  // zero-filled: no pass yet
  kStudying,   // reading the whole material once to plan the stretch
  kFeeding,    // length known: stretching the material
  kDraining,   // length known: all input given, collecting the rest
  kFinished,   // all output collected; passes answer silence
  kStreaming,  // length unknown: one open-ended real-time stream
  kFailed,
};

// Lives in the caller's zero-filled block: every member's zero is its
// starting value, so the block needs no construction.
struct StretchState {
  RubberBandStretcher* stretcher;
  std::int32_t phase;
  std::int32_t totalFrames;  // 0 = not told (streaming)
  std::int32_t nextPos;      // first input frame of the span asked for
  std::int32_t nextCount;
  std::int32_t channels;
  std::int32_t delayLeft;  // streaming: lead-in output frames still to drop
  double timeRatio;
};

constexpr std::int32_t kBufferFrames = TimeStretcher::kBufferFrames;
constexpr std::int32_t kStudySpan = kBufferFrames;
// Smallest span worth a pass when output is backing up.
constexpr std::int32_t kMinFeedSpan = 256;

// The library's worker threads may lag behind the last input; this is how
// long a pass waits for them before it gives up on the job.
constexpr auto kDrainPatience = std::chrono::seconds(20);

// Zeros for the streaming lead-in, shared by every channel.
const float kSilence[kBufferFrames] = {};

bool finite(double v) { return std::isfinite(v); }

RubberBandStretcher::Options optionsFor(std::int32_t mode, double formantFactor, bool offline) {
  RubberBandStretcher::Options options = offline ? RubberBandStretcher::OptionProcessOffline
                                                 : RubberBandStretcher::OptionProcessRealTime;
  options |= mode == TimeStretcher::kModeMultiBand ? RubberBandStretcher::OptionEngineFiner
                                                   : RubberBandStretcher::OptionEngineFaster;
  // Loops must stay on the grid: a uniform stretch keeps every beat where
  // the new tempo puts it, where the elastic default would move transients.
  options |= RubberBandStretcher::OptionStretchPrecise;
  // The standard engine's long window smears a beat's attack by about 3 ms;
  // its short window keeps drums on the beat, which matters most for loops.
  if (mode != TimeStretcher::kModeMultiBand) options |= RubberBandStretcher::OptionWindowShort;
  if (formantFactor != 1.0) options |= RubberBandStretcher::OptionFormantPreserved;
  return options;
}

void clampOutput(float* const buffers[], std::int32_t channels, std::int32_t frames) {
  for (std::int32_t c = 0; c < channels; ++c) {
    float* b = buffers[c];
    for (std::int32_t i = 0; i < frames; ++i) {
      const float v = b[i];
      // Written so that NaN becomes 0 rather than slipping through.
      b[i] = v >= -1.0f ? (v <= 0.9999f ? v : 0.9999f) : (v < -1.0f ? -1.0f : 0.0f);
    }
  }
}

// Input frames the next pass may bring without the output that they cause
// overrunning the work buffers on top of what is already waiting.
std::int32_t feedSpan(const StretchState& s, std::int32_t waiting) {
  if (waiting >= kBufferFrames) return 0;
  const double room = static_cast<double>(kBufferFrames - waiting) / std::max(1.0, s.timeRatio);
  return std::clamp(static_cast<std::int32_t>(room), kMinFeedSpan, kBufferFrames);
}

// Moves up to `want` output frames of the library into the buffers from
// `offset` on, after dropping the real-time lead-in; answers how many came.
std::int32_t collect(StretchState& s, float* const buffers[], std::int32_t offset,
                     std::int32_t want) {
  float* targets[TimeStretcher::kMaxChannels] = {};
  for (std::int32_t c = 0; c < s.channels; ++c) targets[c] = buffers[c] + offset;
  std::int32_t got = 0;
  while (want > 0) {
    const int available = s.stretcher->available();
    if (available <= 0) break;
    const std::int32_t n = std::min<std::int32_t>(available, want);
    const auto r =
        static_cast<std::int32_t>(s.stretcher->retrieve(targets, static_cast<size_t>(n)));
    if (r <= 0) break;
    if (s.delayLeft > 0) {
      const std::int32_t drop = std::min(s.delayLeft, r);
      s.delayLeft -= drop;
      for (std::int32_t c = 0; c < s.channels; ++c)
        std::copy(targets[c] + drop, targets[c] + r, targets[c]);
      got += r - drop;
      want -= r - drop;
      for (std::int32_t c = 0; c < s.channels; ++c) targets[c] += r - drop;
      continue;
    }
    got += r;
    want -= r;
    for (std::int32_t c = 0; c < s.channels; ++c) targets[c] += r;
  }
  return got;
}

bool create(StretchState& s, double timeRatio, double pitchFactor, double formantFactor,
            std::int32_t mode, float sampleRate, std::int32_t channels) {
  // The library is tuned for 8 kHz .. 192 kHz and asks to stay inside; the
  // rate only shapes its analysis, the ratios do not depend on it.
  const double rate =
      finite(sampleRate) ? std::clamp<double>(sampleRate, 8000.0, 192000.0) : 44100.0;
  // Knowing the length, both engines study the whole material first: that
  // gives the exact output length and a full tail. Not knowing it, the job
  // is one real-time stream.
  const bool offline = s.totalFrames > 0;
  s.stretcher =
      new RubberBandStretcher(static_cast<size_t>(rate), static_cast<size_t>(channels),
                              optionsFor(mode, formantFactor, offline), timeRatio, pitchFactor);
  s.stretcher->setMaxProcessSize(kBufferFrames);
  s.channels = channels;
  s.timeRatio = timeRatio;
  s.nextPos = 0;
  if (offline) {
    s.stretcher->setExpectedInputDuration(static_cast<size_t>(s.totalFrames));
    s.phase = kStudying;
    return true;
  }
  // A real-time stream starts with the library's preferred run of silence,
  // and the output frames it answers with before the first real one are
  // dropped here, so that the caller sees no latency either way.
  const float* silence[TimeStretcher::kMaxChannels] = {};
  for (std::int32_t c = 0; c < channels; ++c) silence[c] = kSilence;
  std::int32_t pad = static_cast<std::int32_t>(s.stretcher->getPreferredStartPad());
  while (pad > 0) {
    const std::int32_t n = std::min(pad, kBufferFrames);
    s.stretcher->process(silence, static_cast<size_t>(n), false);
    pad -= n;
  }
  s.delayLeft = static_cast<std::int32_t>(s.stretcher->getStartDelay());
  s.phase = s.totalFrames > 0 ? kFeeding : kStreaming;
  return true;
}

std::int32_t studyPass(StretchState& s, std::int32_t inPos, std::int32_t inCount,
                       float* const buffers[]) {
  const std::int32_t n = std::min(inCount, s.totalFrames - inPos);
  const bool last = inPos + n >= s.totalFrames;
  s.stretcher->study(buffers, static_cast<size_t>(n), last);
  if (last) {
    s.phase = kFeeding;
    s.nextPos = 0;
    s.nextCount = std::min(feedSpan(s, 0), s.totalFrames);
  } else {
    s.nextPos = inPos + n;
    s.nextCount = std::min(kStudySpan, s.totalFrames - s.nextPos);
  }
  return 0;
}

// Material of known length, studied or streamed: feed it, then collect the
// rest of the output, then answer silence.
std::int32_t feedPass(StretchState& s, std::int32_t inPos, std::int32_t inCount,
                      float* const buffers[]) {
  std::int32_t r = 0;
  if (s.phase == kFeeding) {
    const std::int32_t n = std::min(inCount, s.totalFrames - inPos);
    const bool last = inPos + n >= s.totalFrames;
    if (n > 0 || last) s.stretcher->process(buffers, static_cast<size_t>(n), last);
    s.nextPos = inPos + n;
    if (last) s.phase = kDraining;
    r = collect(s, buffers, 0, kBufferFrames);
  }
  if (s.phase == kDraining) {
    // Every pass from here on fills the buffers (or ends the output), so
    // that a caller that bounds its passes is never cut short.
    const auto deadline = std::chrono::steady_clock::now() + kDrainPatience;
    while (r < kBufferFrames) {
      const int available = s.stretcher->available();
      if (available < 0) {
        s.phase = kFinished;
        break;
      }
      if (available == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          s.phase = kFailed;
          return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      r += collect(s, buffers, r, kBufferFrames - r);
    }
    s.nextCount = 0;
  } else {
    const int waiting = std::max(0, s.stretcher->available());
    s.nextCount = std::min(feedSpan(s, waiting), s.totalFrames - s.nextPos);
  }
  return r;
}

// Material of unknown length: the caller's zeros beyond its end flush the
// tail, and the caller stops when it has enough.
std::int32_t streamPass(StretchState& s, std::int32_t inPos, std::int32_t inCount,
                        float* const buffers[]) {
  if (inCount > 0) s.stretcher->process(buffers, static_cast<size_t>(inCount), false);
  s.nextPos = inPos + inCount;
  const std::int32_t r = collect(s, buffers, 0, kBufferFrames);
  s.nextCount = feedSpan(s, std::max(0, s.stretcher->available()));
  return r;
}

}  // namespace

std::int32_t TimeStretcher::stateSize() noexcept {
  return static_cast<std::int32_t>(sizeof(StretchState));
}

std::int32_t TimeStretcher::latency(double, double, double, std::int32_t, float) noexcept {
  return 0;
}

void TimeStretcher::begin(void* state, std::int32_t totalInputFrames) noexcept {
  auto* s = static_cast<StretchState*>(state);
  if (s == nullptr || s->phase != kFresh) return;
  s->totalFrames = std::max<std::int32_t>(0, totalInputFrames);
}

std::int32_t TimeStretcher::process(double timeRatio, double pitchFactor, double formantFactor,
                                    std::int32_t mode, float sampleRate, std::int32_t channels,
                                    std::int32_t /*startOffset*/, std::int32_t& inPos,
                                    std::int32_t& inCount, float* const buffers[kMaxChannels],
                                    void* state) noexcept {
  auto* s = static_cast<StretchState*>(state);
  if (s == nullptr || buffers == nullptr || channels < 1 || channels > kMaxChannels) return -1;
  for (std::int32_t c = 0; c < channels; ++c)
    if (buffers[c] == nullptr) return -1;
  if (s->phase == kFailed) return -1;
  // Infinite factors are clamped into range like any other; NaN has none.
  if (!finite(timeRatio) || std::isnan(pitchFactor) || std::isnan(formantFactor)) return -1;
  if (inCount < 0 || inCount > kBufferFrames || inPos < 0) return -1;
  if (s->phase != kFresh && (channels != s->channels || inPos != s->nextPos)) return -1;

  try {
    if (s->phase == kFresh) {
      if (inPos != 0) return -1;
      if (!create(*s, std::max(timeRatio, 0.1), std::clamp(pitchFactor, 0.25, 4.0),
                  std::clamp(formantFactor, 0.25, 4.0), mode, sampleRate, channels)) {
        s->phase = kFailed;
        return -1;
      }
    }
    std::int32_t r = 0;
    switch (s->phase) {
      case kStudying:
        r = studyPass(*s, inPos, inCount, buffers);
        break;
      case kFeeding:
      case kDraining:
        r = feedPass(*s, inPos, inCount, buffers);
        break;
      case kStreaming:
        r = streamPass(*s, inPos, inCount, buffers);
        break;
      case kFinished:
        // The material's sound is over; silence lets a caller that wants a
        // few frames more than came (rounding) finish its count.
        for (std::int32_t c = 0; c < channels; ++c)
          std::fill(buffers[c], buffers[c] + kBufferFrames, 0.0f);
        r = kBufferFrames;
        s->nextCount = 0;
        break;
      default:
        return -1;
    }
    if (r < 0) return -1;
    clampOutput(buffers, channels, r);
    inPos = s->nextPos;
    inCount = s->nextCount;
    return r;
  } catch (...) {
    // Out of memory inside the library: the job ends here; releaseState
    // still frees what exists.
    s->phase = kFailed;
    return -1;
  }
}

void TimeStretcher::releaseState(void* state) noexcept {
  auto* s = static_cast<StretchState*>(state);
  if (s == nullptr) return;
  delete s->stretcher;
  *s = StretchState{};
}

}  // namespace korval
