#pragma once
// Whether the scanning kernels that have a 256-bit form (the sharpened ladder pictures, the
// local-average black and white) take it: the processor has those lanes (AVX2), checked once,
// and no test has turned them off. Each kernel gives the same pictures either way; tests turn
// the wide forms off to check the narrower ones on a processor that has both.
namespace tesmora {

bool wideKernel();
void allowWideKernel(bool allowed);

}  // namespace tesmora
