// The two compiled kernel sets, for the choice between them: each holds
// the sixteen kernels by RenderKernelIndex and the eight gather kernels of
// the filter lanes by reverse + 2 × stereo + 4 × resampled.
#pragma once

#include "voice/render_kernels.h"

namespace korval::kernels {

// For any x86-64 processor (and any x86 with SSE2).
extern const RenderKernel kPortableKernels[kRenderKernelCount];
extern const GatherKernel kPortableGathers[8];

// For processors with AVX2 and fused multiply-add only.
extern const RenderKernel kWideKernels[kRenderKernelCount];
extern const GatherKernel kWideGathers[8];

}  // namespace korval::kernels

// The sixteen instances of a kernel template, in index order.
#define KORVAL_KERNEL_SET(kernel)                                            \
  {                                                                          \
    kernel<false, false, false, false>, kernel<true, false, false, false>,   \
        kernel<false, true, false, false>, kernel<true, true, false, false>, \
        kernel<false, false, true, false>, kernel<true, false, true, false>, \
        kernel<false, true, true, false>, kernel<true, true, true, false>,   \
        kernel<false, false, false, true>, kernel<true, false, false, true>, \
        kernel<false, true, false, true>, kernel<true, true, false, true>,   \
        kernel<false, false, true, true>, kernel<true, false, true, true>,   \
        kernel<false, true, true, true>, kernel<true, true, true, true>      \
  }

// The eight instances of a gather template, in index order.
#define KORVAL_GATHER_SET(kernel)                                                         \
  {                                                                                       \
    kernel<false, false, false>, kernel<true, false, false>, kernel<false, true, false>,  \
        kernel<true, true, false>, kernel<false, false, true>, kernel<true, false, true>, \
        kernel<false, true, true>, kernel<true, true, true>                               \
  }
