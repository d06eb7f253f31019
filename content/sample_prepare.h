// Bringing a sample's 16-bit frames to a pad's tempo and pitch through the
// time stretcher: the work inside the sample cache's preparation step.
//
// Threads: user-interface thread, while the process guard is held (the
// audio callback skips its blocks meanwhile); may take seconds.
#pragma once

#include <cstdint>

#include "program/program_data.h"

namespace korval {

// The stretcher's operations, reached through a table so that tests can put
// a misbehaving stretcher in its place. begin and releaseState may be null.
struct StretcherOps {
  std::int32_t (*stateSize)();
  std::int32_t (*latency)(double timeRatio, double pitchFactor, double formantFactor,
                          std::int32_t mode, float sampleRate);
  void (*begin)(void* state, std::int32_t totalInputFrames);
  std::int32_t (*process)(double timeRatio, double pitchFactor, double formantFactor,
                          std::int32_t mode, float sampleRate, std::int32_t channels,
                          std::int32_t startOffset, std::int32_t& inPos, std::int32_t& inCount,
                          float* const buffers[8], void* state);
  void (*releaseState)(void* state);
};

// The Rubber Band stretcher of content/time_stretcher.h.
extern const StretcherOps kRubberBandStretcherOps;

// The longest prepared sample accepted, in frames per channel (about 12
// minutes at 44.1 kHz): a hostile tempo must not ask for gigabytes.
constexpr std::int32_t kMaxPreparedFrames = 1 << 25;

struct PreparedFrames {
  // Frame 0 of channel 0, one word into a block from std::malloc of
  // channels × (length + 3) words (free it with std::free(data - 1)).
  // Channel c's frame i is data[c × (length + 3) + i]; index -1 holds a copy
  // of frame length - 1, indices length and length + 1 copies of frames 0
  // and 1.
  std::int16_t* data = nullptr;
  std::int32_t length = 0;
};

// The length per channel prepareFrames gives `length` frames recorded at
// `ownTempo` for `key`, or 0 when it leaves the frames as read (nothing to
// do, or a key or length it refuses).
std::int32_t preparedLength(std::int32_t length, float ownTempo, const PadSource& key) noexcept;

// Prepares `length` frames per channel at `data` (the layout above, stride
// length + 3; 1 or 2 channels) recorded at `ownTempo` to the tempo,
// transposition, formant choice and mode of `key`. Answers false when the
// frames are to stay as read: nothing to do (same tempo, no transposition),
// a key or sample it refuses (tempo not a positive number, a length of more
// than kMaxPreparedFrames or of nothing), too little memory, or a stretcher
// that fails or stops making progress. `out` is written only on success.
bool prepareFrames(const std::int16_t* data, std::int32_t length, int channels,
                   std::int32_t sampleRate, float ownTempo, const PadSource& key,
                   PreparedFrames& out, const StretcherOps& ops = kRubberBandStretcherOps);

}  // namespace korval
