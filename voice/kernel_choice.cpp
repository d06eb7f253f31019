// Which kernel set runs: the wide one where the processor has AVX2 and
// fused multiply-add, else the portable one. Decided once, when the
// library is loaded, long before any audio thread runs.
#include <cstdlib>
#include <cstring>

#include "voice/kernel_sets.h"
#include "voice/render_kernels.h"

namespace korval {
namespace {

bool processorRunsWideKernels() noexcept {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return false;
  // KORVAL_KERNELS=baseline keeps the portable set, for comparing the two.
  const char* choice = std::getenv("KORVAL_KERNELS");
  return !(choice && std::strcmp(choice, "baseline") == 0);
}

const RenderKernel* const activeKernels =
    processorRunsWideKernels() ? kernels::kWideKernels : kernels::kPortableKernels;

}  // namespace

const RenderKernel* renderKernelSet(bool wide) noexcept {
  return wide ? kernels::kWideKernels : kernels::kPortableKernels;
}

bool wideKernelSetActive() noexcept { return activeKernels == kernels::kWideKernels; }

RenderKernel renderKernel(RenderKernelIndex index) noexcept {
  return activeKernels[index & (kRenderKernelCount - 1)];
}

const GatherKernel* gatherKernelSet(bool wide) noexcept {
  return wide ? kernels::kWideGathers : kernels::kPortableGathers;
}

}  // namespace korval
