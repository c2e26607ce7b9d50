#pragma once
// VelkaEngine.LightProbeGroup: the player keeps no probe positions of a
// group, so they read as an empty array and setting them does nothing.
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed group raises NullReferenceException.
struct InternalCallTable;
extern const InternalCallTable kLightProbeGroupBindings;
