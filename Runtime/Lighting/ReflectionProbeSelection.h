#pragma once
// Reflection-probe selection: which two cube probes of the manager's
// per-frame arrays matter most for a renderer's bounds, the weight between
// them (the data the render loops bind per renderer), and the script query
// of the probes affecting a renderer or a terrain.
// Usage values: 0 off, 1 blend two probes, 2 blend the best probe with the
// default reflection, 3 the best probe alone.
// Threading: main thread, during rendering and from script calls.
// Errors: none; bounds with NaN sizes overlap nothing.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

struct DeferredReflectionProbe;

class BaseRenderer;
class ReflectionProbe;
class Transform;

// The overlap volume of two boxes, at least 1e-5; -1 when they are apart
// (a NaN extent or centre is apart from everything). The selection below
// also passes over a probe's empty box (all extents 0, what a probe of NaN
// size or offset answers).
float CalculateBoxIntersectionVolume(const AABB& a, const AABB& b);

// The weight of the first probe against the second for the query bounds:
// overlap1 0 and importance1 -1 when there is no second probe.
float ComputeProbeBlendFactor(const AABB& query, float overlap0, int importance0, float overlap1, int importance1, int usage,
                              const AABB& box0, const AABB& box1);
// The same weight in the argument order of the manager's closest-probe
// queries: the renderer's bounds, the second probe's importance and box,
// the first's box, overlap and importance, the second's overlap, the usage.
float CalculateProbeBlendWeight(const AABB& renderer, int importance2, const AABB& box2, const AABB& box1, float overlap1, int importance1,
                                float overlap2, int usage);

// A candidate probe of a query: higher importance first; at equal
// importance the larger overlap (squared difference above 1e-5), else the
// box centre nearer to the query's centre.
struct ReflectionProbeCandidate
{
    int index;
    float weight;
    int importance;
    Vector3f center;
};
bool ReflectionProbeGoesFirst(const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b, const Vector3f& queryCenter);

// What the selection reads of the manager: the cube probes' boxes and data
// (same length; entry i belongs to the probe of array index i) and the
// default data (both slots the default reflection, infinite bounds, blend 0).
struct ReflectionProbeArrays
{
    std::span<const AABB> boxes;
    std::span<const CubeProbeData> data;
    const ReflectionProbeBlendData* defaultData = nullptr;
};

// The query bounds after the anchor (null: none): the cube probe on the
// anchor's game object when it is registered (the caller then uses it
// alone with weight 1); else a terrain's bounds from the terrain module;
// else the bounds re-centred on the anchor.
ReflectionProbe* GetReflectionProbeAnchor(const Transform* anchor, AABB& queryBounds);

void GetReflectionProbeBlendData(const ReflectionProbeArrays& arrays, const AABB& queryBounds, const Transform* anchor, int usage,
                                 ReflectionProbeBlendData& out);
// The manager's arrays.
void GetReflectionProbeBlendData(const AABB& queryBounds, const Transform* anchor, int usage, ReflectionProbeBlendData& out);
// Usage 0 or less copies the fallback; else the blend data of its bounds,
// its probe anchor and its usage.
void GetRendererReflectionProbeData(const BaseRenderer& renderer, const AABB& worldBounds, const ReflectionProbeBlendData& fallback,
                                    ReflectionProbeBlendData& out);

// The lighting library's answer to the forward loop: the renderer's data
// with the manager's default data as the fallback.
struct ReflectionProbeShaderValues;
void GetRendererReflectionProbeShaderValues(const BaseRenderer& renderer, const AABB& worldBounds, ReflectionProbeShaderValues& out);
// The manager's probes as the deferred reflections pass draws them (world
// box, blend distance, texture and decode values; a probe without a
// texture has texture 0) and the default reflection for the sky.
void GetDeferredReflectionProbes(std::vector<DeferredReflectionProbe>& probes, DeferredReflectionProbe& sky);

// For a deferred reflections pass: the ID of the texture of that instance
// ID, or of the built-in black cube where it names no texture, with the
// texture's decode values × the intensity (GetProbeTextureDecodeValues:
// without a texture, those of no texture).
TextureID GetReflectionTextureOrBlackCube(int textureInstanceID, float intensity, Vector4f& decodeValues);

// Every registered probe whose box overlaps the query, with its weight,
// most important first. Usage 0 leaves the list as it is.
using ReflectionProbeWeight = std::pair<ReflectionProbe*, float>;
void GetClosestReflectionProbes(std::span<ReflectionProbe* const> probes, const AABB& queryBounds, const Transform* anchor, int usage,
                                std::vector<ReflectionProbeWeight>& out);
void GetClosestReflectionProbes(const AABB& queryBounds, const Transform* anchor, int usage, std::vector<ReflectionProbeWeight>& out);
