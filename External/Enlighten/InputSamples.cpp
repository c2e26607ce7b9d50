// The input-sample query; see InputSamples.h.
#include "External/Enlighten/InputSamples.h"

#include <algorithm>

namespace Enlighten
{
// The clamp matters to GetInputLightingSamples, which turns the count into a fill length.
int GetNumInputSamples(const InputWorkspace* workspace)
{
    return workspace == nullptr ? 0 : std::max(workspace->values[kValueInputSampleCount], int32_t(0));
}

bool GetInputLightingSamples(const InputWorkspace* workspace, float* lighting, int capacity)
{
    if (workspace == nullptr || lighting == nullptr)
        return false;
    const int count = GetNumInputSamples(workspace);
    // Capacity counts samples, not floats. A workspace with no samples passes with capacity 0, and
    // the fill then writes nothing.
    if (capacity < count)
        return false;
    std::fill(lighting, lighting + size_t(count) * 4, 0.0f);
    return true;
}
} // namespace Enlighten
