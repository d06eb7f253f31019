// Floating-point modes for the audio path. On x86-64 the audio code runs on
// SSE, so the modes live in MXCSR: every exception masked, flush-to-zero and
// denormals-are-zero, and rounding toward zero, so that every float-to-int
// conversion truncates. This stands in for setting the x87 control word
// (exceptions masked, 24-bit precision, round toward zero) on 32-bit Windows.
#pragma once

#include <xmmintrin.h>

namespace korval {

class AudioFpModes {
 public:
  static constexpr unsigned kExceptionMasks = 0x1F80;
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  static constexpr unsigned kRoundTowardZero = 0x6000;
  static constexpr unsigned kExceptionFlags = 0x003F;

  // audio thread: a register write, no system call.
  AudioFpModes() noexcept : saved_(_mm_getcsr()) {
    _mm_setcsr((saved_ & ~kExceptionFlags) | kExceptionMasks | kFlushToZero | kDenormalsAreZero |
               kRoundTowardZero);
  }
  ~AudioFpModes() { _mm_setcsr(saved_); }
  AudioFpModes(const AudioFpModes&) = delete;
  AudioFpModes& operator=(const AudioFpModes&) = delete;

 private:
  unsigned saved_;
};

}  // namespace korval
