#pragma once
// A camera's culled lights: directional lights first (the main light at
// index 0 when there is one), then visible spot and point lights, then those
// only near the view. Rebuilt for every camera cull; lives in that camera's
// culling results for the frame. Main thread only.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector4.h"

class Light;
struct ShadowCasterCullData;

struct ActiveLight
{
    Light* light = nullptr;
    ShadowCasterCullData* shadowCasterData = nullptr;
    bool shadowsInRange = false;
    bool visibleOnScreen = false;
    int lightmapMode = 0; // 0 not lightmapped, 1 mixed, 2 baked or area
    unsigned int cullingMask = 0;
    bool intersectsNear = false;
    bool intersectsFar = false;
    AABB bounds;
    Rectf screenRect;
    bool hasCookie = false;
    int renderMode = 0;
    int lightType = 0;
    int lightIndex = 0;
    Vector4f positionRange;
    float luminance = 0.0f;
    bool offscreen = false;
    float visibilityFade = 1.0f;
};

struct ActiveLights
{
    dynamic_array<ActiveLight> lights;
    bool hasMainLight = false;
    int directionalCount = 0;
    int visibleSpotCount = 0;
    int visiblePointCount = 0;
    int offscreenSpotCount = 0;
    int offscreenPointCount = 0;
    bool hasShadowedDirectional = false;

    explicit ActiveLights(MemLabelId label = kMemTempAlloc) : lights(label) {}

    void ClearGroupCounts() { directionalCount = visibleSpotCount = visiblePointCount = offscreenSpotCount = offscreenPointCount = 0; }
};
