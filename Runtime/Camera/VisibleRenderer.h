#pragma once
// One culled renderer as the render loops read it: a copy of its transform
// info taken on the main thread after culling, the renderer, its LOD fade and
// whether off-screen lights touch it, and its layer as culling read it from
// the scene node, so per-renderer passes need not reach the game object.
// Ownership: points at the renderer, owns nothing.
#include <cstdint>

#include "Runtime/Camera/TransformInfo.h"

class BaseRenderer;

struct VisibleRenderer
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;            // 0 without a LOD mask
    bool hasOffscreenLights = false; // written by the per-renderer light lists
    uint8_t layer = kLayerUnknown;   // 0-31, or kLayerUnknown: ask the renderer

    static constexpr uint8_t kLayerUnknown = 0xFF;
};
