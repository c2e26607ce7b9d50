#include "Runtime/Camera/BatchRenderer.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Scene/Managers/BuildSettings.h"

BatchRenderer::BatchRenderer() = default;

void BatchRenderer::Start(GfxDevice& device)
{
    m_Device = &device;
    m_Items.resize_uninitialized(0);
    m_Items.reserve(kInitialCapacity);
    m_BatchKind = -1;
    m_Properties.Clear();
}

void BatchRenderer::Add(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels)
{
    if (renderer == nullptr || channels == nullptr)
        return;
    // Batching merges vertices by position: bindings that do not read it draw alone.
    if (!renderer->AllowsBatching() || (channels->sourceMap & (1u << kShaderChannelVertex)) == 0)
    {
        Flush();
        DrawOne(Item{renderer, &visible, subMeshIndex}, *channels);
        return;
    }
    const int kind = int(renderer->GetRendererType());
    if (!m_Items.empty() && (kind != m_BatchKind || !(m_Channels == *channels)))
        Flush();
    m_BatchKind = kind;
    m_Channels = *channels;
    m_Items.push_back(Item{renderer, &visible, subMeshIndex});
}

void BatchRenderer::RenderSingle(BaseRenderer* renderer, const VisibleRenderer& visible, int subMeshIndex, const ChannelAssigns* channels)
{
    Flush();
    if (renderer != nullptr && channels != nullptr)
        DrawOne(Item{renderer, &visible, subMeshIndex}, *channels);
}

void BatchRenderer::DrawOne(const Item& item, const ChannelAssigns& channels)
{
    GfxDevice& device = m_Device != nullptr ? *m_Device : GetGfxDevice();
    device.SetWorldMatrixAndType(item.visible->transformInfo.worldMatrix, TransformType(item.visible->transformInfo.transformType));
    if (!m_Properties.IsEmpty())
        device.SetShaderProperties(m_Properties);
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
        constexpr size_t kAhead = 8; // the renderers lie apart: asked for ahead of their calls
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kAhead < count)
                __builtin_prefetch(m_Items[i + kAhead].renderer);
            const Item& item = m_Items[i];
            RenderMultipleMeshItem out;
            out.matrix = item.visible->transformInfo.worldMatrix;
            out.renderer = item.renderer->GetDrawUtilRenderer();
            out.subMeshIndex = item.subMeshIndex;
            out.transformType = TransformType(item.visible->transformInfo.transformType);
            drawable &= out.renderer != nullptr;
            items.push_back(out);
        }
        if (drawable)
        {
            const BuildSettings* settings = GetBuildSettingsPtr();
            RenderMultipleMeshData data;
            data.items = items.data();
            data.count = int(count);
            data.dynamicBatching = settings != nullptr && settings->GetFlag(BuildSettings::kEnableDynamicBatching);
            if (!m_Properties.IsEmpty())
                (m_Device != nullptr ? *m_Device : GetGfxDevice()).SetShaderProperties(m_Properties);
            m_Items[0].renderer->RenderMultiple(data, m_Channels);
        }
        else
            for (const Item& item : m_Items)
                DrawOne(item, m_Channels);
    }
    m_Items.resize_uninitialized(0);
    m_BatchKind = -1;
}
