// The audio path's floating-point modes on Windows: MXCSR for the SSE
// arithmetic on both builds, and on the 32-bit build the x87 control word
// as the runtime's _control87 reports it, all set for the block and all
// restored after it.
#include "host/platform/fp_modes.h"

#include <emmintrin.h>
#include <float.h>
#include <gtest/gtest.h>

namespace korval::test {
namespace {

TEST(AudioFpModes, SetsMxcsrAndTheX87WordAndRestoresThem) {
  // Start from the opposite of every setting, so each one has to change.
#if !defined(_WIN64)
  _control87(_RC_NEAR | _PC_53, _MCW_RC | _MCW_PC);
  _control87(0, _EM_INVALID | _EM_ZERODIVIDE);
  const unsigned x87Before = _control87(0, 0);
#endif
  _mm_setcsr(0x1F80 & ~0x0280u);  // invalid and divide-by-zero unmasked, round to nearest
  const unsigned mxcsrBefore = _mm_getcsr();
  {
    AudioFpModes modes;
#if !defined(_WIN64)
    const unsigned x87 = _control87(0, 0);
    EXPECT_EQ(x87 & _MCW_EM, static_cast<unsigned>(_MCW_EM)) << std::hex << x87;
    EXPECT_EQ(x87 & _MCW_PC, static_cast<unsigned>(_PC_24)) << std::hex << x87;
    EXPECT_EQ(x87 & _MCW_RC, static_cast<unsigned>(_RC_CHOP)) << std::hex << x87;
#else
    // 64-bit Windows' runtime reports MXCSR through _control87.
    const unsigned word = _control87(0, 0);
    EXPECT_EQ(word & _MCW_EM, static_cast<unsigned>(_MCW_EM)) << std::hex << word;
    EXPECT_EQ(word & _MCW_RC, static_cast<unsigned>(_RC_CHOP)) << std::hex << word;
#endif
    const unsigned mxcsr = _mm_getcsr();
    EXPECT_EQ(mxcsr & 0x1F80u, 0x1F80u) << std::hex << mxcsr;
    EXPECT_EQ(mxcsr & 0x6000u, 0x6000u) << std::hex << mxcsr;
    EXPECT_EQ(mxcsr & 0x8040u, 0x8040u) << std::hex << mxcsr;
    // Conversions truncate, as the audio code expects.
    volatile float value = 2.75f;
    EXPECT_EQ(_mm_cvt_ss2si(_mm_set_ss(value)), 2);
    volatile float negative = -2.75f;
    EXPECT_EQ(_mm_cvt_ss2si(_mm_set_ss(negative)), -2);
    // A result below the normal range is zero, and so is a subnormal input.
    volatile float smallest = 1.0e-37f;
    EXPECT_EQ(smallest * 1.0e-3f, 0.0f);
    volatile unsigned subnormalBits = 1;
    EXPECT_EQ(_mm_cvtss_f32(
                  _mm_add_ss(_mm_castsi128_ps(_mm_cvtsi32_si128(subnormalBits)), _mm_set_ss(0.0f))),
              0.0f);
  }
#if !defined(_WIN64)
  EXPECT_EQ(_control87(0, 0), x87Before);
#endif
  EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mxcsrBefore & ~0x3Fu);
#if !defined(_WIN64)
  _control87(_CW_DEFAULT, 0xFFFFF);
#endif
  _mm_setcsr(0x1F80);
}

}  // namespace
}  // namespace korval::test
