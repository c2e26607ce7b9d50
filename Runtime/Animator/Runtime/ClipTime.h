#pragma once
// The clip time of a playback time: where in a clip (between its start and
// stop times) a normalized time lands, with the cycle offset, looping and a
// reversing speed. Below the clip readers so that every node that plays a
// clip maps its time the same way. Pure function, any thread.

// Seconds in the clip; cycleTime in [0, 1] and the whole cycles of time.
// A time that is not finite reads as the start time.
float ComputeClipTime(float time, float startTime, float stopTime, float cycleOffset, bool loopTime, float speed, float& cycleTime,
                      float& cycleCount, bool negativeTime);
