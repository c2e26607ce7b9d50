#pragma once
// Pieces the forward, vertex-lit and depth loops share: built-in vectors by
// name, the per-draw LOD fade and mirror sign, the shadow keyword reset and
// the queue-renderer cursor. Main thread, inside a render loop.
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderQueue/RenderQueueEntry.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/Math/Vector4.h"

class GfxDevice;
struct CullResults;
namespace Corvex
{
class Pass;
class ShaderPassContext;
}

// The device's built-in vector of that name; a static dummy for a name the
// table lacks, so a renamed parameter cannot write out of bounds.
Vector4f& RenderLoopBuiltinVector(GfxDevice& device, const char* name);
// "velka_LODFade" and the w of "velka_WorldTransformParams" (-1 mirrored).
void SetPerDrawLODFadeAndMirror(GfxDevice& device, float lodFade, bool mirrored);
// "SHADOWS_OFF" on, every other shadow keyword off.
void ResetShadowKeywords(Corvex::ShaderPassContext& context);

// What a draw must share with the one before it to join its batch: the
// material, shader, sub-shader and mirror, properties, lightmaps, LOD fade,
// pass and the same light values. LightRecord is the loop's own record.
template<class LightRecord>
struct LoopDrawState
{
    const Velka::Material* material = nullptr;
    const Shader* shader = nullptr;
    uint32_t subShaderWord = 0xFFFFFFFFu;
    uint32_t propertyHash = 0;
    uint32_t lightmapIndices = 0;
    float lodFade = -1.0f;
    const Corvex::Pass* pass = nullptr;
    const LightRecord* lights = nullptr;

    LoopDrawState() = default;
    LoopDrawState(const RenderQueueEntry& entry, const Corvex::Pass* drawnPass, const LightRecord* drawnLights)
        : material(entry.material)
        , shader(entry.shader)
        , subShaderWord(uint32_t(entry.subShaderIndex) | (uint32_t(entry.mirrored) << 15))
        , propertyHash(entry.visibleRenderer->renderer->GetCustomPropertiesHash())
        , lightmapIndices(entry.lightmapIndices.packed)
        , lodFade(entry.visibleRenderer->lodFade)
        , pass(drawnPass)
        , lights(drawnLights)
    {
    }
    bool operator==(const LoopDrawState& o) const
    {
        return material == o.material && shader == o.shader && subShaderWord == o.subShaderWord && propertyHash == o.propertyHash &&
               lightmapIndices == o.lightmapIndices && lodFade == o.lodFade && pass == o.pass &&
               (lights == o.lights || (lights != nullptr && o.lights != nullptr && *lights == *o.lights));
    }
};

// The camera's command buffers of one event, on the default pass context.
class Camera;
void FireRenderLoopEvent(Camera& camera, int event);

// Calls the render manager's queue renderers once each, in queue order, as
// the drawn queues pass them.
class QueueRendererCursor
{
public:
    QueueRendererCursor(int firstQueue, CullResults* results, Corvex::ShaderPassContext& context)
        : m_Next(firstQueue), m_Results(results), m_Context(context)
    {
    }
    // Queue renderers up to and including `queue`; true when it moved on.
    bool AdvanceTo(int queue);
    // Those below the loop's last queue.
    void Finish(int lastQueue);

private:
    int m_Next;
    CullResults* m_Results;
    Corvex::ShaderPassContext& m_Context;
};
