#pragma once
// The engine's real-time clock: seconds since its first reading, as a
// double, from the monotonic high-resolution timer counted from the first
// call. Tests install a fake source to drive the clocks frame by frame.
// Threading: reading is safe from any thread with the default source; the
// source is set on the main thread while nothing else reads it.
// Errors: none.

using TimeSinceStartupFunction = double (*)();

double GetTimeSinceStartup();
// For tests only; null puts the default source back.
void SetTimeSinceStartupFunctionForTests(TimeSinceStartupFunction function);
