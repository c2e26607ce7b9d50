#pragma once
// The effectors' setter and loading limits; NaN keeps nothing finite and
// becomes the range's lower end.
#include <algorithm>
#include <cmath>

inline float ClampEffectorValue(float value, float low, float high)
{
    if (std::isnan(value))
        return low < 0.0f && high > 0.0f ? 0.0f : low;
    return std::clamp(value, low, high);
}
inline constexpr float kEffectorFreeLimit = 1000000.0f;
