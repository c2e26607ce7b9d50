#pragma once
// Pieces the forward, vertex-lit and depth loops share: built-in vectors by
// name, the per-draw LOD fade and mirror sign, the shadow keyword reset and
// the queue-renderer cursor. Main thread, inside a render loop.
#include "Runtime/Math/Vector4.h"

class GfxDevice;
struct CullResults;
namespace Corvex
{
class ShaderPassContext;
}

// The device's built-in vector of that name; a static dummy for a name the
// table lacks, so a renamed parameter cannot write out of bounds.
Vector4f& RenderLoopBuiltinVector(GfxDevice& device, const char* name);
// "velka_LODFade" and the w of "velka_WorldTransformParams" (-1 mirrored).
void SetPerDrawLODFadeAndMirror(GfxDevice& device, float lodFade, bool mirrored);
// "SHADOWS_OFF" on, every other shadow keyword off.
void ResetShadowKeywords(Corvex::ShaderPassContext& context);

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
