#include "content/sample_prepare.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "content/time_stretcher.h"

namespace korval {

const StretcherOps kRubberBandStretcherOps = {
    TimeStretcher::stateSize, TimeStretcher::latency,      TimeStretcher::begin,
    TimeStretcher::process,   TimeStretcher::releaseState,
};

namespace {

constexpr std::int32_t kWorkFrames = TimeStretcher::kBufferFrames;
constexpr std::int32_t kFirstPassFrames = 4096;

// A job's stretcher state: allocated zeroed, released and freed on every
// way out.
class StretchJob {
 public:
  explicit StretchJob(const StretcherOps& ops) : ops_(ops) {
    const std::int32_t size = ops.stateSize();
    if (size >= 0)
      state_ = std::calloc(1, std::max<std::size_t>(1, static_cast<std::size_t>(size)));
  }
  ~StretchJob() {
    if (state_ == nullptr) return;
    if (ops_.releaseState != nullptr) ops_.releaseState(state_);
    std::free(state_);
  }
  StretchJob(const StretchJob&) = delete;
  StretchJob& operator=(const StretchJob&) = delete;
  void* state() const { return state_; }

 private:
  const StretcherOps& ops_;
  void* state_ = nullptr;
};

struct FreeOnExit {
  void* block;
  ~FreeOnExit() { std::free(block); }
};

std::int16_t toWord(float v) {
  // The stretcher promises -1.0 .. 0.9999; holding to it here as well keeps
  // a faulty one from wrapping a loud frame into the opposite rail.
  const float held = v >= -1.0f ? (v <= 0.9999f ? v : 0.9999f) : (v < -1.0f ? -1.0f : 0.0f);
  return static_cast<std::int16_t>(std::lrint(held * 32768.0f));
}

// Passes a sound job may take: the Rubber Band stretcher reads the material
// twice in spans of at least a few hundred frames and hands back up to a
// work buffer of output per pass. Allowing an average of 64 frames each way
// is far beyond that, yet bounded, so a stretcher that answers nothing
// useful ends the job instead of holding the audio off for ever.
std::int64_t passLimit(std::int64_t length, std::int64_t newLength) {
  return 64 + 2 * ((length + 63) / 64) + 2 * ((newLength + 63) / 64);
}

}  // namespace

std::int32_t preparedLength(std::int32_t length, float ownTempo, const PadSource& key) noexcept {
  if (length < 1) return 0;
  const double ratio = static_cast<double>(ownTempo) / static_cast<double>(key.tempo);
  const float pitch = static_cast<float>(key.semitones) + static_cast<float>(key.fine) * 0.01f;
  if (ratio == 1.0 && pitch == 0.0f) return 0;
  // Zero, negative, NaN or infinite tempos on either side end up here; so
  // do ratios below the stretcher's range, which it could not honour in
  // the length asked for.
  if (!std::isfinite(ratio) || !(ratio >= 0.1)) return 0;
  const double exactLength = std::nearbyint(static_cast<double>(length) * ratio);
  if (!(exactLength >= 1.0) || exactLength > kMaxPreparedFrames) return 0;
  return static_cast<std::int32_t>(exactLength);
}

bool prepareFrames(const std::int16_t* data, std::int32_t length, int channels,
                   std::int32_t sampleRate, float ownTempo, const PadSource& key,
                   PreparedFrames& out, const StretcherOps& ops) {
  if (data == nullptr || length < 1 || channels < 1 || channels > 2 || sampleRate <= 0)
    return false;
  const std::int32_t newLength = preparedLength(length, ownTempo, key);
  if (newLength == 0) return false;
  const double ratio = static_cast<double>(ownTempo) / static_cast<double>(key.tempo);
  const float pitch = static_cast<float>(key.semitones) + static_cast<float>(key.fine) * 0.01f;

  const double pitchFactor = std::exp2(static_cast<double>(pitch) / 12.0);
  const double formantFactor =
      key.formants != 0 ? std::exp2(-static_cast<double>(pitch) / 12.0) : 1.0;
  const std::int32_t mode = key.stretchMode;
  const auto rate = static_cast<float>(sampleRate);

  const std::int32_t lat = ops.latency(ratio, pitchFactor, formantFactor, mode, rate);
  if (lat < 0 || lat > kMaxPreparedFrames) return false;

  StretchJob job(ops);
  if (job.state() == nullptr) return false;
  const std::size_t newStride = static_cast<std::size_t>(newLength) + 3;
  auto* block = static_cast<std::int16_t*>(
      std::calloc(static_cast<std::size_t>(channels) * newStride, sizeof(std::int16_t)));
  if (block == nullptr) return false;
  FreeOnExit blockGuard{block};
  auto* work = static_cast<float*>(
      std::calloc(static_cast<std::size_t>(channels) * kWorkFrames, sizeof(float)));
  if (work == nullptr) return false;
  FreeOnExit workGuard{work};
  float* buffers[TimeStretcher::kMaxChannels] = {};
  for (int c = 0; c < channels; ++c) buffers[c] = work + static_cast<std::size_t>(c) * kWorkFrames;

  if (ops.begin != nullptr) ops.begin(job.state(), length);

  const std::size_t stride = static_cast<std::size_t>(length) + 3;
  std::int16_t* const result = block + 1;
  std::int32_t inPos = 0;
  std::int32_t inCount = std::min(kFirstPassFrames, length);
  std::int64_t produced = 0;
  std::int64_t outPos = -lat;
  const std::int64_t maxPasses = passLimit(length, newLength);
  bool complete = false;
  for (std::int64_t pass = 0; pass < maxPasses && !complete; ++pass) {
    // The stretcher names the span; whatever it names, only frames of the
    // material are read and the rest is silence.
    inCount = std::clamp(inCount, 0, kWorkFrames);
    for (int c = 0; c < channels; ++c) {
      const std::int16_t* source = data + c * stride;
      float* buffer = buffers[c];
      for (std::int32_t k = 0; k < inCount; ++k) {
        const std::int64_t frame = static_cast<std::int64_t>(inPos) + k;
        buffer[k] = frame >= 0 && frame < length ? source[frame] / 32768.0f : 0.0f;
      }
    }
    const std::int32_t r = ops.process(ratio, pitchFactor, formantFactor, mode, rate, channels, 1,
                                       inPos, inCount, buffers, job.state());
    if (r < 0 || r > kWorkFrames) return false;
    const std::int64_t first = std::max<std::int64_t>(0, -outPos);
    const std::int64_t last = std::min<std::int64_t>(r, newLength - outPos);
    for (int c = 0; c < channels; ++c) {
      std::int16_t* target = result + c * newStride;
      for (std::int64_t k = first; k < last; ++k) target[outPos + k] = toWord(buffers[c][k]);
    }
    produced += r;
    outPos = produced - lat;
    complete = outPos >= newLength;
  }
  if (!complete) return false;

  for (int c = 0; c < channels; ++c) {
    std::int16_t* frames = result + c * newStride;
    frames[-1] = frames[newLength - 1];
    frames[newLength] = frames[0];
    frames[newLength + 1] = newLength > 1 ? frames[1] : frames[0];
  }
  blockGuard.block = nullptr;
  out.data = result;
  out.length = newLength;
  return true;
}

}  // namespace korval
