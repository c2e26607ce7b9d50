#pragma once
// One culled renderer as the render loops read it: a copy of its transform
// info taken on the main thread after culling, the renderer, its LOD fade and
// whether off-screen lights touch it.
// Ownership: points at the renderer, owns nothing.
#include "Runtime/Camera/TransformInfo.h"

class BaseRenderer;

struct VisibleRenderer
{
    TransformInfo transformInfo;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;            // 0 without a LOD mask
    bool hasOffscreenLights = false; // written by the per-renderer light lists
};
