#pragma once
// The realtime GI module's interface (installed with SetIEnlighten by the
// runtime manager's set-up, cleared by its clean-up). Callers treat a null
// GetIEnlighten as no realtime GI.
// Threading: main thread.
// Ownership: the module owns the object.
// Errors: operations with nothing to act on answer false or do nothing.
#include "Runtime/Math/Color/ColorRGBA.h"

class Renderer;

class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
    // A constant emission colour on a renderer.
    virtual bool SetEmissive(Renderer* renderer, const ColorRGBAf& colour) = 0;
    // Queues the renderer's system for a new albedo and emission rendering.
    virtual bool UpdateMaterialsForRenderer(int rendererInstanceID) = 0;
    // Brings the runtime in line with the loaded scenes' GI data; an empty
    // folder when a scene's lighting data was removed.
    virtual void LoadSceneData(const char* folder) = 0;
    virtual void LoadSceneDataForScene(int sceneHandle) = 0;
    virtual void UpdateAllMaterials() = 0;
};
