/*
 * Small helpers a render loop calls between draws: some write built-in shader values on the
 * device, one resets shadow keywords on the pass context, and the cursor runs queue renderers
 * through the camera hooks. Looked-up slots and keyword indices are cached in function statics.
 */
#include "Runtime/Camera/RenderLoopShared.h"

#include <iterator>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

Vector4f& RenderLoopBuiltinVector(GfxDevice& device, const char* name)
{
    static Vector4f dummy;
    int index = -1;
    if (!IsBuiltinVectorParam(name, index))
        return dummy;
    return device.GetBuiltinParamValues().GetVector(index);
}

void SetPerDrawLODFadeAndMirror(GfxDevice& device, float lodFade, bool mirrored)
{
    // Set before the slot look-up, so the fade reaches the device even when the vector's name is
    // unknown.
    device.SetLODFade(lodFade);
    static int slot = -1;
    if (slot < 0 && !IsBuiltinVectorParam("velka_WorldTransformParams", slot))
        return;
    device.GetBuiltinParamValues().GetVector(slot).w = mirrored ? -1.0f : 1.0f;
}

void ResetShadowKeywords(Corvex::ShaderPassContext& context)
{
    static const char* const kShadowKeywords[] = {"SHADOWS_DEPTH",         "SHADOWS_SCREEN", "SHADOWS_CUBE",          "SHADOWS_SOFT",
                                                  "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE", "SHADOWS_SINGLE_CASCADE"};
    static int off = -1;
    static int indices[std::size(kShadowKeywords)];
    // Name look-ups happen on the first call only; later calls reuse the stored indices.
    if (off < 0)
    {
        off = ShaderKeywordMap::GetOrCreateIndex("SHADOWS_OFF");
        for (size_t i = 0; i < std::size(kShadowKeywords); ++i)
            indices[i] = ShaderKeywordMap::GetOrCreateIndex(kShadowKeywords[i]);
    }
    context.keywords.Enable(off);
    for (int index : indices)
        context.keywords.Disable(index);
}

void FireRenderLoopEvent(Camera& camera, int event)
{
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    if (s.executeCommandBuffers != nullptr)
        s.executeCommandBuffers(camera, event, GetDefaultPassContext());
}

bool QueueRendererCursor::AdvanceTo(int queue)
{
    // With m_Next at 0, a draw in queue 2000 runs renderers 0 to 2000 and sets m_Next to 2001; the
    // next draw in queue 2000 returns false here, so none runs twice.
    if (queue < m_Next)
        return false;
    const CameraRenderLoopHooks& services = GetCameraHooks().renderLoop;
    if (services.callQueueRenderers != nullptr && m_Results != nullptr)
        services.callQueueRenderers(m_Next, queue, *m_Results, m_Context);
    m_Next = queue + 1;
    return true;
}

void QueueRendererCursor::Finish(int lastQueue)
{
    // Finish(5000) goes up to 4999, and does nothing if m_Next is already 5000.
    if (lastQueue - 1 >= m_Next)
        AdvanceTo(lastQueue - 1);
}
