// Floating-point modes for the audio path: every exception masked and
// rounding toward zero, so that every float-to-int conversion truncates.
//
// The audio code runs on SSE everywhere (x86-64, and -msse2 -mfpmath=sse
// on 32-bit Windows), so the modes that matter live in MXCSR: exceptions
// masked, flush-to-zero and denormals-are-zero, round toward zero. On
// 32-bit Windows the x87 control word is set as well, through the
// runtime's _control87: all exceptions masked, 24-bit precision, rounding
// toward zero, for any x87 arithmetic that the runtime library still does.
// 64-bit Windows code does no x87 arithmetic, and its _control87 refuses a
// precision setting: there MXCSR alone is set, as on Linux. Both are
// restored exactly when the block ends.
#pragma once

#include <xmmintrin.h>

#if defined(_WIN32) && !defined(_WIN64)
#define KORVAL_X87_MODES 1
#include <float.h>
#endif

namespace korval {

class AudioFpModes {
 public:
  static constexpr unsigned kExceptionMasks = 0x1F80;
  static constexpr unsigned kFlushToZero = 0x8000;
  static constexpr unsigned kDenormalsAreZero = 0x0040;
  static constexpr unsigned kRoundTowardZero = 0x6000;
  static constexpr unsigned kExceptionFlags = 0x003F;

#if defined(KORVAL_X87_MODES)
  // The x87 settings as (new value, mask) pairs for _control87.
  static constexpr unsigned kX87AllExceptionsMasked = 0x8001F;  // _MCW_EM
  static constexpr unsigned kX87Precision24 = 0x20000;          // _PC_24
  static constexpr unsigned kX87PrecisionMask = 0x30000;        // _MCW_PC
  static constexpr unsigned kX87RoundTowardZero = 0x300;        // _RC_CHOP, _MCW_RC
#endif

  // audio thread: register writes, no system call.
  AudioFpModes() noexcept : saved_(_mm_getcsr()) {
#if defined(KORVAL_X87_MODES)
    savedX87_ = _control87(0, 0);
    _control87(kX87AllExceptionsMasked, kX87AllExceptionsMasked);
    _control87(kX87Precision24, kX87PrecisionMask);
    _control87(kX87RoundTowardZero, kX87RoundTowardZero);
#endif
    // Set after the x87 word: the runtime may mirror its settings into
    // MXCSR, and these are the ones the audio code must see. For the same
    // reason MXCSR is saved before and restored after the x87 word.
    _mm_setcsr((saved_ & ~kExceptionFlags) | kExceptionMasks | kFlushToZero | kDenormalsAreZero |
               kRoundTowardZero);
  }
  ~AudioFpModes() {
#if defined(KORVAL_X87_MODES)
    _control87(savedX87_, 0xFFFFFFFF);
#endif
    _mm_setcsr(saved_);
  }
  AudioFpModes(const AudioFpModes&) = delete;
  AudioFpModes& operator=(const AudioFpModes&) = delete;

 private:
  unsigned saved_;
#if defined(KORVAL_X87_MODES)
  unsigned savedX87_ = 0;
#endif
};

}  // namespace korval
