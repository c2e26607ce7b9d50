#pragma once
// Time.captureFramerate, over the time manager's capture rate: set, the
// game clock steps by a fixed amount a frame. Registered with the engine's
// own internal calls when the domain is set up.
// Threading: main thread (the calls run from managed code on it).
// Errors: none; without a time manager the rate reads 0 and a write is lost.
struct InternalCallTable;
extern const InternalCallTable kTimeCaptureTimeBindings;
