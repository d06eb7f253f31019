// The audio path's floating-point modes on 32-bit Windows: the x87 control
// word as the runtime's _control87 reports it, and MXCSR for the SSE
// arithmetic, both set for the block and both restored after it.
#include "host/platform/fp_modes.h"

#include <float.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

namespace korval::test {
namespace {

TEST(AudioFpModes, SetsTheX87WordAndMxcsrAndRestoresBoth) {
  // Start from the opposite of every setting, so each one has to change.
  _control87(_RC_NEAR | _PC_53, _MCW_RC | _MCW_PC);
  _control87(0, _EM_INVALID | _EM_ZERODIVIDE);
  _mm_setcsr(0x1F80 & ~0x0280u);  // invalid and divide-by-zero unmasked, round to nearest
  const unsigned x87Before = _control87(0, 0);
  const unsigned mxcsrBefore = _mm_getcsr();
  {
    AudioFpModes modes;
    const unsigned x87 = _control87(0, 0);
    EXPECT_EQ(x87 & _MCW_EM, static_cast<unsigned>(_MCW_EM)) << std::hex << x87;
    EXPECT_EQ(x87 & _MCW_PC, static_cast<unsigned>(_PC_24)) << std::hex << x87;
    EXPECT_EQ(x87 & _MCW_RC, static_cast<unsigned>(_RC_CHOP)) << std::hex << x87;
    const unsigned mxcsr = _mm_getcsr();
    EXPECT_EQ(mxcsr & 0x1F80u, 0x1F80u) << std::hex << mxcsr;
    EXPECT_EQ(mxcsr & 0x6000u, 0x6000u) << std::hex << mxcsr;
    EXPECT_EQ(mxcsr & 0x8040u, 0x8040u) << std::hex << mxcsr;
    // Conversions truncate, as the audio code expects.
    volatile float value = 2.75f;
    EXPECT_EQ(_mm_cvt_ss2si(_mm_set_ss(value)), 2);
    volatile float negative = -2.75f;
    EXPECT_EQ(_mm_cvt_ss2si(_mm_set_ss(negative)), -2);
  }
  EXPECT_EQ(_control87(0, 0), x87Before);
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mxcsrBefore & ~0x3Fu);
  _control87(_CW_DEFAULT, 0xFFFFF);
  _mm_setcsr(0x1F80);
}

}  // namespace
}  // namespace korval::test
