#pragma once
// VelkaEngine.LightmapSettings (lightmaps, lightmapsMode, lightProbes) and
// VelkaEngine.LightProbes (GetInterpolatedProbe, positions, bakedProbes,
// count, cellCount) over the lighting library. Registered with the core
// internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a lightmaps mode other than the three raises "Invalid value for
// lightmaps mode"; baked probes of another length than the probe count
// raise the coefficient-count argument exception; a destroyed asset or
// renderer raises the null-reference exception. Without lightmap settings
// the reads answer nothing and the writes do nothing.
struct InternalCallTable;
extern const InternalCallTable kLightmapGraphicsBindings;
