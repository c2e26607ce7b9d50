#pragma once
// The high-resolution timer: monotonic ticks for measuring intervals and
// their conversion to nanoseconds. Any thread may call; nothing allocates or
// logs. Ticks are the monotonic clock's nanoseconds (frequency 1e9).
#include <cstdint>

uint64_t GetHighResolutionTicks();
// Current ticks minus start.
uint64_t GetElapsedTicks(uint64_t startTicks);
// Ticks per second of GetHighResolutionTicks, read once and cached.
uint64_t GetHighResolutionTickFrequency();
uint64_t TicksToNanoseconds(uint64_t ticks);
// The conversion for any tick frequency, exact for every interval whose
// result fits 64 bits and saturating beyond.
uint64_t TicksToNanoseconds(uint64_t ticks, uint64_t frequency);
