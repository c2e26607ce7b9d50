#pragma once
// The clip time of a playback time: where in a clip (between its start and
// stop times) a normalized time lands, with the cycle offset, looping and a
// reversing speed. Below the clip readers so that every node that plays a
// clip maps its time the same way. Pure function, any thread.
#include <cmath>

// Seconds in the clip; cycleTime in [0, 1] and the whole cycles of time.
// A time that is not finite reads as the start time. Inline: root motion
// maps two or three times a step.
inline float ComputeClipTime(float time, float startTime, float stopTime, float cycleOffset, bool loopTime, float speed, float& cycleTime,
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
    if (std::signbit(speed))
        u = 1.0f - u;
    cycleTime = u;
    return startTime + u * (stopTime - startTime);
}
