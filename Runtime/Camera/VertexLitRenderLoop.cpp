/*
 * Draws a list of queue entries with their vertex-lit passes in two walks. The first chooses each
 * entry's sub-shader, gathers its lights and writes one record per qualifying pass; after a sort,
 * the second walks the records and touches the device only where the draw state changes. Records
 * refer to entries and light records by index, so neither array may be reordered or resized
 * between the walks. The light records point into the cull results, which must outlive the call.
 */
#include "Runtime/Camera/VertexLitRenderLoop.h"

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderQueue/RenderPassRecord.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"

// The offsets mark where each renderer's run of lights starts; a run ends at the next offset, or
// at the end of the light list for the last renderer. With offsets {0, 2, 5} and six lights,
// renderer 1 takes lights 2 to 4 and renderer 2 takes light 5. An index outside the offsets gives
// a count of zero. Only the count is reset, so slots of out.lights beyond it must not be read.
void BuildVertexLightRecord(const CullResults& results, int visibleRendererIndex, VertexLightRecord& out)
{
    out.count = 0;
    const auto& offsets = results.forwardLightOffsets;
    if (visibleRendererIndex < 0 || size_t(visibleRendererIndex) >= offsets.size())
        return;
    const size_t begin = size_t(offsets[size_t(visibleRendererIndex)]);
    const size_t end = size_t(visibleRendererIndex) + 1 < offsets.size() ? size_t(offsets[size_t(visibleRendererIndex) + 1])
                                                                         : results.forwardLights.size();
    for (size_t i = begin; i < end && i < results.forwardLights.size() && out.count < kMaxVertexLights; ++i)
    {
        const int light = results.forwardLights[i].lightIndex;
        // An index outside the active lights is skipped without using up a slot, so the stored
        // lights stay contiguous from 0 to count - 1.
        if (light >= 0 && size_t(light) < results.activeLights.lights.size())
            out.lights[out.count++] = &results.activeLights.lights[size_t(light)];
    }
}

namespace
{
// Besides "always" passes, exactly one light mode qualifies for an object: Vertex without a
// lightmap, VertexLM with a lightmap when rgbm is false, VertexLMRGBM with a lightmap when it is
// true. The same shader thus never draws an object with both lightmap variants.
bool VertexLitPassQualifies(const Corvex::Pass& pass, bool lightmapped, bool rgbm)
{
    // Without quality settings, soft vegetation counts as switched off and the pass is dropped.
    if (pass.RequiresSoftVegetation())
    {
        const QualitySettings* quality = GetQualitySettingsPtr();
        if (quality == nullptr || !quality->GetCurrent().softVegetation)
            return false;
    }
    const int mode = pass.GetLightMode();
    return mode == Corvex::kLightModeAlways || (mode == Corvex::kLightModeVertex && !lightmapped) ||
           (mode == Corvex::kLightModeVertexLM && lightmapped && !rgbm) || (mode == Corvex::kLightModeVertexLMRGBM && lightmapped && rgbm);
}

using VertexLitState = LoopDrawState<VertexLightRecord>;

} // namespace

void RenderVertexLitLoop(RenderLoop& loop, dynamic_array<RenderQueueEntry>& entries, bool opaque, const ActiveLights*, bool clearFirst)
{
    Camera& camera = *loop.camera;
    GfxDevice& device = GetGfxDevice();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    CullResults* results = loop.cullResults;
    const CameraRenderLoopLightHooks& lightServices = GetCameraHooks().renderLoopLights;
    const bool rgbm = gGraphicsCaps.shaderCaps >= 30 && gGraphicsCaps.hasRGBMLightmaps;
    // BuildVertexLightRecord reads the per-renderer light lists below, so the jobs behind this
    // fence must have finished first.
    if (results != nullptr && !results->forwardLightsFence.IsNull() && GetJobQueue() != nullptr)
        GetJobQueue()->WaitForJobGroup(results->forwardLightsFence, false);

    const size_t entryCount = entries.size();
    dynamic_array<VertexLightRecord> lightRecords(kMemTempAlloc);
    // Sized once, with one record per entry at the same index. Entries skipped below keep an
    // initialized record, and the later draw states are given addresses into this array, so it
    // must not grow afterwards.
    lightRecords.resize_initialized(entryCount);
    dynamic_array<RenderPassRecord> records(kMemTempAlloc);
    records.reserve(entryCount);
    for (size_t i = 0; i < entryCount; ++i)
    {
        RenderQueueEntry& entry = entries[i];
        Corvex::IntShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedShader() : nullptr;
        if (parsed == nullptr || parsed->subShaders.empty())
            continue;
        const uint16_t lightmapIndex = entry.lightmapIndices.GetStatic();
        const bool lightmapped =
            lightmapIndex != kLightmapIndexNone && lightServices.hasLightmap != nullptr && lightServices.hasLightmap(lightmapIndex);
        int sub = entry.subShaderIndex;
        // An entry that arrives with a sub-shader keeps it. Otherwise the shader's table gives
        // one, slot 1 for lightmapped objects and slot 0 for the others; a negative value means
        // there is none and the entry draws nothing. The choice is written back into the caller's
        // list.
        if (sub == kSubShaderNotChosen)
        {
            sub = parsed->pathSubShader[lightmapped ? 1 : 0];
            if (sub < 0)
                continue;
            entry.subShaderIndex = uint16_t(sub);
        }
        if (size_t(sub) >= parsed->subShaders.size())
            continue;
        // The index is recovered by pointer subtraction, so the entry's visible renderer must lie
        // in this very array. Without cull results the record stays without lights.
        if (results != nullptr)
            BuildVertexLightRecord(*results, int(entry.visibleRenderer - results->visibleRenderers.data()), lightRecords[i]);
        const Corvex::SubShader& subShader = *parsed->subShaders[size_t(sub)];
        // Only "one" or "several" matters, so counting stops at the second match; with three
        // qualifying passes all three records are still marked as multi-pass.
        int qualifying = 0;
        for (const Corvex::Pass* pass : subShader.passes)
            if (VertexLitPassQualifies(*pass, lightmapped, rgbm) && ++qualifying == 2)
                break;
        bool first = true;
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            Corvex::Pass* pass = subShader.passes[p];
            if (!VertexLitPassQualifies(*pass, lightmapped, rgbm))
                continue;
            // The record keeps the pass's position in the sub-shader, not its rank among the
            // qualifying ones, because SetPassFast needs it later. If passes 0 and 2 qualify, the
            // records carry 0 and 2, and only the first of them is flagged as first.
            records.push_back({pass, int32_t(i), MakeVertexLitPassFlags(int(p), first, qualifying >= 2)});
            first = false;
        }
    }
    SortVertexLitPassRecords(records.begin(), records.end(), RenderPassSortContext{entries.data()}, opaque,
                             camera.GetShouldUseOpaqueDepthSorting());

    device.SetViewMatrix(loop.worldToCamera);
    if (clearFirst)
        camera.ClearNoSkybox(false);
    if (lightServices.setupAmbient != nullptr)
        lightServices.setupAmbient();
    SetLightmapDecodeValues(context);
    FireRenderLoopEvent(camera, opaque ? 10 : 16);

    BatchRenderer batch;
    batch.Start(device);
    const Vector4f defaultST(1, 1, 0, 0);
    QueueRendererCursor queueRenderers(loop.firstQueue, results, context);
    int lastQueueSeen = loop.firstQueue;
    VertexLitState previous;
    // Kept across iterations: a record with an unchanged state skips SetPassFast and draws with
    // the channels of the last pass set.
    const ChannelAssigns* channels = nullptr;
    for (const RenderPassRecord& record : records)
    {
        const RenderQueueEntry& entry = entries[size_t(record.entryIndex)];
        const VertexLightRecord& lights = lightRecords[size_t(record.entryIndex)];
        const VisibleRenderer& visible = *entry.visibleRenderer;
        BaseRenderer* renderer = visible.renderer;
        // When the queue rises, pending geometry is flushed before the cursor moves on, so that it
        // is drawn ahead of the queue renderers the cursor reaches.
        if (entry.queue > lastQueueSeen)
        {
            batch.Flush();
            queueRenderers.AdvanceTo(entry.queue);
            lastQueueSeen = entry.queue;
        }
        const VertexLitState state(entry, record.pass, &lights);
        const bool noBatching = entry.staticBatchIndex == 0 && (record.passFlags & kVertexLitPassFlagMultiPass) != 0;
        const bool sameState = state == previous;
        // With an equal state the batch may go on growing. It is still cut for one pass of a
        // multi-pass object that is not statically batched, and for shaders that disable batching
        // at this LOD fade.
        if (sameState)
        {
            const Corvex::IntShader* parsed = entry.shader->GetParsedShader();
            if (noBatching || (parsed != nullptr && parsed->IsBatchingDisabled(visible.lodFade)))
                batch.Flush();
        }
        else
        {
            // Pending draws belong to the old state, so they must go out before fade, mirroring,
            // lightmaps or pass change on the device.
            batch.Flush();
            previous = state;
            SetPerDrawLODFadeAndMirror(device, visible.lodFade, entry.mirrored != 0);
            // Lightmap indices are part of the state: a change binds anew.
            if (lightServices.setupLightmaps != nullptr)
                lightServices.setupLightmaps(entry.lightmapIndices.GetStatic(), entry.lightmapIndices.GetDynamic(), context);
        }
        device.SetWorldMatrix(Matrix4x4f::identity);
        // A batch of statically batched renderers shares its atlas; the
        // others carry their own scale-offsets.
        const uint16_t bakedIndex = entry.lightmapIndices.GetStatic();
        const bool lightmapped = bakedIndex != kLightmapIndexNone && bakedIndex != kLightmapIndexReserved;
        // The scale-offset is a device-wide value. Without the flush, draws already queued under
        // the same state would be drawn with this renderer's lightmap region.
        if (lightmapped && entry.staticBatchIndex == 0)
        {
            batch.Flush();
            RenderLoopBuiltinVector(device, "velka_LightmapST") = renderer->GetLightmapST(kStaticLightmap);
            RenderLoopBuiltinVector(device, "velka_DynamicLightmapST") = renderer->GetLightmapST(kDynamicLightmap);
        }
        else
        {
            RenderLoopBuiltinVector(device, "velka_LightmapST") = defaultST;
            RenderLoopBuiltinVector(device, "velka_DynamicLightmapST") = defaultST;
        }
        // The lights are written into the context that SetPassFast then receives, so they have to
        // be set before the pass.
        if (!sameState)
        {
            if (lightServices.setupVertexLights != nullptr)
                lightServices.setupVertexLights(lights.count, lights.lights, context);
            channels = entry.material->SetPassFast(record.pass, context, entry.shader, GetPassIndex(record.passFlags));
        }
        batch.Add(renderer, visible, entry.subMeshIndex, channels, entry.staticBatchIndex, entry.allowsBatching);
    }
    batch.Flush();
    device.SetViewMatrix(loop.worldToCamera);
    // Covers the queues after the last record. With no records at all the loop above never runs,
    // and every queue renderer in the range is left to this call.
    queueRenderers.Finish(loop.lastQueue);
    FireRenderLoopEvent(camera, opaque ? 11 : 17);
}
