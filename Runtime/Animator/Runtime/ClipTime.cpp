/*
 * Maps a playback time to clip seconds: looping keeps the fraction of the offset time, otherwise
 * the raw time is clamped to 0..1, and a reversing speed mirrors the result.
 */
#include "Runtime/Animator/Runtime/ClipTime.h"

#include <cmath>

float ComputeClipTime(float time, float startTime, float stopTime, float cycleOffset, bool loopTime, float speed, float& cycleTime,
                      float& cycleCount, bool negativeTime)
{
    const float shifted = time + cycleOffset;
    if (!std::isfinite(time) || !std::isfinite(shifted))
    {
        // A broken playback time must not travel into every curve.
        cycleTime = 0;
        cycleCount = 0;
        return startTime;
    }
    cycleCount = std::trunc(shifted);
    float u;
    if (loopTime)
    {
        u = shifted - cycleCount;
        if (negativeTime)
            u += 1.0f;
    }
    else
        u = time < 0 ? 0.0f : (time > 1 ? 1.0f : time);
    // The sign bit also catches -0.0, which mirrors 0.25 to 0.75.
    if (std::signbit(speed))
        u = 1.0f - u;
    cycleTime = u;
    return startTime + u * (stopTime - startTime);
}
