/*
 * Collects consecutive compatible draws into a run and sends the run to the device in one go.
 * Start binds the device and empties the queue, Add extends the run or ends it, and Flush draws
 * it. A run has one renderer type and one set of channels, so any change of these, a draw that
 * cannot batch or newly set property values flushes first, which keeps draws in the order they
 * were given. The caller must flush after its last Add, since nothing else sends the final run.
 */
#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

BatchRenderer::BatchRenderer() = default;

// Draws still queued are dropped, not drawn. The batching-allowed setting is kept from before.
void BatchRenderer::Start(GfxDevice& device)
{
    m_Device = &device;
    m_Items.resize_uninitialized(0);
    m_Items.reserve(kInitialCapacity);
    m_BatchKind = -1;
    m_MayHaveStaticBatches = false;
    m_Properties.Clear();
}

void BatchRenderer::Add(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels,
                        int staticBatchIndex, int allowsBatching)
{
    // Returns before the property block is looked at, so pending values wait for the next real
    // draw.
    if (renderer == nullptr || channels == nullptr)
        return;
    // Values set since the last draw are this draw's: the draws queued
    // before them go out first, under the values they were queued with.
    if (!m_Properties.IsEmpty())
    {
        Flush();
        ApplyPropertyBlock();
    }
    // Batching merges vertices by position: bindings that do not read it draw alone.
    const bool batches = allowsBatching < 0 ? renderer->AllowsBatching() : allowsBatching != 0;
    if (!batches || (channels->sourceMap & (1u << kShaderChannelVertex)) == 0)
    {
        // The queue goes out first, so this draw does not overtake earlier ones.
        Flush();
        DrawOne(Item{renderer, &visible, subMeshIndex}, *channels);
        return;
    }
    const int kind = int(renderer->GetRendererType());
    // With two meshes queued, adding a sprite draws both meshes here and starts a new run holding
    // the sprite.
    if (!m_Items.empty() && (kind != m_BatchKind || !(m_Channels == *channels)))
        Flush();
    m_BatchKind = kind;
    m_Channels = *channels;
    m_Items.push_back(Item{renderer, &visible, subMeshIndex});
    // An unknown index of -1 counts as a possible static batch too.
    m_MayHaveStaticBatches |= staticBatchIndex != 0;
}

void BatchRenderer::RenderSingle(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels)
{
    // Flushes even when there turns out to be nothing to draw, and before the pending values are
    // applied, so queued draws do not pick them up.
    Flush();
    if (renderer == nullptr || channels == nullptr)
        return;
    if (!m_Properties.IsEmpty())
        ApplyPropertyBlock();
    DrawOne(Item{renderer, &visible, subMeshIndex}, *channels);
}

// Falls back to the global device until Start has been called.
GfxDevice& BatchRenderer::Device() const { return m_Device != nullptr ? *m_Device : GetGfxDevice(); }

void BatchRenderer::ApplyPropertyBlock()
{
    Device().SetShaderProperties(m_Properties);
    m_Properties.Clear();
}

void BatchRenderer::SetObjectSign(GfxDevice& device, bool negative)
{
    // A slot once found is kept for later calls; when the name is not a built-in vector, nothing
    // is written.
    static int slot = -1;
    if (slot < 0 && !IsBuiltinVectorParam("velka_WorldTransformParams", slot))
        return;
    device.GetBuiltinParamValues().GetVector(slot).w = negative ? -1.0f : 1.0f;
}

void BatchRenderer::SetObjectScale(Corvex::ShaderPassContext& context, float scale)
{
    ShaderKeywordSet& keywords = context.keywords;
    // Both are cleared first, so a keyword left by the previous object cannot stay on beside the
    // new one.
    keywords.Disable(kNegativeScaleKeyword);
    keywords.Disable(kPositiveScaleKeyword);
    if (scale < 0.0f)
        keywords.Enable(kNegativeScaleKeyword);
    else if (scale > 0.0f)
        keywords.Enable(kPositiveScaleKeyword);
}

void BatchRenderer::DrawOne(const Item& item, const ChannelAssigns& channels)
{
    Device().SetWorldMatrixAndType(item.visible->transformInfo.worldMatrix, TransformType(item.visible->transformInfo.transformType));
    item.renderer->Render(item.subMeshIndex, channels);
}

void BatchRenderer::Flush()
{
    const size_t count = m_Items.size();
    if (count == 0)
        return;
    if (count == 1)
        DrawOne(m_Items[0], m_Channels);
    else
    {
        dynamic_array<RenderMultipleMeshItem> items(kMemTempAlloc);
        items.reserve(count);
        bool drawable = true;
        // The renderers lie apart, and a long run's visible records have left
        // the cache since they were queued: both are asked for ahead of use.
        constexpr size_t kAhead = 8;
        for (size_t i = 0; i < count; ++i)
        {
            // With 10 items, steps 0 and 1 prefetch items 8 and 9, and later steps have nothing
            // left ahead. The first and last bytes of the matrix are both requested because it can
            // straddle cache lines.
            if (i + kAhead < count)
            {
                __builtin_prefetch(m_Items[i + kAhead].renderer);
                const Matrix4x4f* aheadMatrix = &m_Items[i + kAhead].visible->transformInfo.worldMatrix;
                __builtin_prefetch(aheadMatrix);
                __builtin_prefetch(reinterpret_cast<const char*>(aheadMatrix + 1) - 1);
            }
            const Item& item = m_Items[i];
            RenderMultipleMeshItem out;
            out.matrix = item.visible->transformInfo.worldMatrix;
            out.renderer = item.renderer->GetDrawUtilRenderer();
            out.subMeshIndex = item.subMeshIndex;
            out.transformType = TransformType(item.visible->transformInfo.transformType);
            // One renderer without multi-draw data is enough to send the whole run through single
            // draws.
            drawable &= out.renderer != nullptr;
            items.push_back(out);
        }
        if (drawable)
        {
            const BuildSettings* settings = GetBuildSettingsPtr();
            RenderMultipleMeshData data;
            data.items = items.data();
            data.count = int(count);
            data.dynamicBatching = m_BatchingAllowed && settings != nullptr && settings->GetFlag(BuildSettings::kEnableDynamicBatching);
            data.mayHaveStaticBatches = m_MayHaveStaticBatches;
            // The first renderer can draw for the others because Add lets only one renderer type
            // and one set of channels into a run.
            m_Items[0].renderer->RenderMultiple(data, m_Channels);
        }
        else
            for (const Item& item : m_Items)
                DrawOne(item, m_Channels);
    }
    // Leaves the state of an empty run, so the next Add sets type and channels afresh.
    m_Items.resize_uninitialized(0);
    m_BatchKind = -1;
    m_MayHaveStaticBatches = false;
}
