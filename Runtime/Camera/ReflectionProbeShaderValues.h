#pragma once
// The reflection-probe values a render loop binds for one renderer: the two
// probes that matter most for its bounds and the weight of the first
// against the second. The lighting library fills them through the render
// loop's light hooks; the loop binds them with SetReflectionProbeShaderValues.
// Threading: main thread, inside a render loop.
// Errors: none; texture 0 binds the built-in black cube.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;

struct ReflectionProbeShaderSlot
{
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    TextureID texture = 0;
    Vector4f hdrDecode{0, 0, 0, 0};
    // Probe position (xyz) and box-projection flag (w: 1 or 0).
    Vector4f positionAndBoxProjection{0, 0, 0, 0};
};

struct ReflectionProbeShaderValues
{
    ReflectionProbeShaderSlot probes[2];
    float blend = 0.0f; // weight of probes[0] against probes[1]
};

bool operator==(const ReflectionProbeShaderSlot& a, const ReflectionProbeShaderSlot& b);
bool operator==(const ReflectionProbeShaderValues& a, const ReflectionProbeShaderValues& b);

// "velka_SpecCube0" and "velka_SpecCube1" (the built-in black cube for an
// ID that names no texture), and of each slot "_HDR" (its decode values),
// "_BoxMin" and "_BoxMax" (its bounds; w of slot 0's minimum holds the
// blend, w of slot 1's minimum 1 - blend) and "_ProbePosition" (w: the
// box-projection flag).
void SetReflectionProbeShaderValues(GfxDevice& device, const ReflectionProbeShaderValues& values);
