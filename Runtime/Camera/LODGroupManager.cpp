#include "Runtime/Camera/LODGroupManager.h"

#include <algorithm>
#include <bit>

float CalculateLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks, const float* fades)
{
    if (rendererMask == 0 || masks == nullptr || fades == nullptr)
        return 0.0f;
    const uint32_t groupMask = masks[groupIndex];
    if (groupMask == 0)
        return 0.0f;
    const float fade = fades[groupIndex];
    if (std::popcount(groupMask) == 1)
        return fade >= 0.0f ? -fade : 0.0f;
    const uint32_t shared = groupMask & rendererMask;
    if (shared == groupMask)
        return 0.0f;
    const uint32_t finer = groupMask & (~groupMask + 1u);
    float value = (shared & finer) != 0 ? fade : 1.0f - fade;
    // The draw code reads 0, 0.5 and 1 as other states.
    if (value <= 0.5f)
        value = std::clamp(value, 0.0001f, 0.4999f);
    else
        value = std::clamp(value, 0.5001f, 0.9999f);
    return value;
}
