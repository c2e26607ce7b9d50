#pragma once
// The input-sample query: how many input lighting samples a system's input
// workspace has and the lighting at each (four floats a sample).
// Real: the count is the input workspace's value 0 (negative reads as 0);
// the capacity check.
// Fake: this layer computes no input lighting, so every sample's four values
// are 0.
// Threading: any thread; the host asks on the runtime's worker.
// Errors: false for a null workspace or destination, or a destination of
// fewer samples than the workspace has; nothing is written then.
#include "External/Enlighten/PrecomputedBlocks.h"

namespace Enlighten
{
inline constexpr int kValueInputSampleCount = 0;

int GetNumInputSamples(const InputWorkspace* workspace);
// lighting: room for capacity samples of four floats.
bool GetInputLightingSamples(const InputWorkspace* workspace, float* lighting, int capacity);
} // namespace Enlighten
