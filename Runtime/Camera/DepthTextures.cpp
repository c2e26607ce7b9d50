#include "Runtime/Camera/DepthTextures.h"

#include <algorithm>
#include <bit>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLoop.h"
#include "Runtime/Camera/RenderLoopServices.h"
#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/VisibleRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTags.h"

uint32_t MakeDepthSortKey(int subShaderIndex, int staticBatchIndex, float depth, int materialInstanceID)
{
    const uint32_t depthBits = std::bit_cast<uint32_t>(depth) >> 22;
    return (uint32_t(subShaderIndex & 0x1F) << 27) | (uint32_t(staticBatchIndex & 0xFF) << 19) | ((depthBits & 0x3FF) << 9) |
           ((uint32_t(materialInstanceID >> 1) & 0x1F) << 4);
}

Shader* FindDepthNormalsShader()
{
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kDepthNormalsShaderName) : nullptr;
    return shader != nullptr && shader->IsSupported() ? shader : nullptr;
}

namespace
{
float ViewDepthOf(const Matrix4x4f& view, const VisibleRenderer& visible)
{
    const Vector3f& c = visible.transformInfo.worldAABB.GetCenter();
    return view.Get(2, 0) * c.x + view.Get(2, 1) * c.y + view.Get(2, 2) * c.z + view.Get(2, 3);
}

Matrix4x4f CurrentCameraView()
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    return camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;
}

int OverrideTagOf(const Velka::Material* material, int tag)
{
    return material != nullptr && tag != -1 ? material->GetOverrideTag(tag) : -1;
}

// One depth item for a renderer's slot; false when the slot draws nothing.
bool MakeDepthItem(const VisibleRenderer& visible, int materialIndex, float depth, int staticBatchIndex, Shader* replacement, int tag,
                   DepthDrawItem& out)
{
    BaseRenderer* renderer = visible.renderer;
    Velka::Material* material = renderer->GetMaterial(materialIndex);
    if (material == nullptr || material->GetActualRenderQueue() > kQueueOpaqueLast)
        return false;
    Shader* shader = material->GetShader();
    const int sub = ChooseReplacementSubShader(shader, replacement, tag, OverrideTagOf(material, tag));
    Shader* drawn = replacement != nullptr ? replacement : shader;
    if (sub < 0 || drawn == nullptr)
        return false;
    int passIndex = 0;
    if (drawn->GetShadowCasterPass(sub, passIndex) == nullptr)
        return false;
    out.sortKey = MakeDepthSortKey(sub, staticBatchIndex, depth, material->GetInstanceID());
    out.subShaderIndex = sub;
    out.material = material;
    out.visibleRenderer = &visible;
    out.shader = drawn;
    out.materialIndex = materialIndex;
    out.layering = renderer->GetGlobalLayeringData();
    out.distanceSortPriority = 0;
    return true;
}

bool MakeDepthNormalsItem(const VisibleRenderer& visible, int materialIndex, float depth, int staticBatchIndex, Shader* replacement,
                          int tag, DepthDrawItem& out)
{
    BaseRenderer* renderer = visible.renderer;
    Velka::Material* own = renderer->GetMaterial(materialIndex);
    Velka::Material* material = own != nullptr ? own : Velka::Material::GetDefault();
    if (material == nullptr)
        return false;
    const int sub = ChooseReplacementSubShader(material->GetShader(), replacement, tag, OverrideTagOf(own, tag));
    if (sub < 0)
        return false;
    out.sortKey = MakeDepthSortKey(sub, staticBatchIndex, depth, material->GetInstanceID());
    out.subShaderIndex = sub;
    out.material = material;
    out.visibleRenderer = &visible;
    out.shader = replacement;
    out.materialIndex = materialIndex;
    out.layering = renderer->GetGlobalLayeringData();
    out.distanceSortPriority = renderer->GetDistanceSortPriority();
    return true;
}

int TagIndexOf(const char* tagName) { return tagName == nullptr || tagName[0] == '\0' ? -1 : Corvex::ShaderTagToID(tagName); }
} // namespace

void RenderDepthTextureObjects(const dynamic_array<VisibleRenderer>& visible, Shader* replacement, int replacementTag,
                               bool noDynamicBatching, Corvex::ShaderPassContext& context)
{
    const Matrix4x4f view = CurrentCameraView();
    dynamic_array<DepthDrawItem> items(kMemTempAlloc);
    items.reserve(visible.size() / 2);
    for (const VisibleRenderer& v : visible)
    {
        if (v.renderer == nullptr || v.renderer->GetShadowCastingMode() == kShadowCastingShadowsOnly)
            continue;
        const float depth = ViewDepthOf(view, v);
        for (int m = 0; m < v.renderer->GetMaterialCount(); ++m)
        {
            DepthDrawItem item;
            if (MakeDepthItem(v, m, depth, v.renderer->GetStaticBatchIndex(), replacement, replacementTag, item))
                items.push_back(item);
        }
    }
    DrawDepthItems(view, items, noDynamicBatching, context);
}

void RenderDepthTextureEntries(const dynamic_array<RenderQueueEntry>& entries, Shader* replacement, int replacementTag,
                               bool noDynamicBatching, Corvex::ShaderPassContext& context)
{
    dynamic_array<DepthDrawItem> items(kMemTempAlloc);
    items.reserve(entries.size() / 2);
    for (const RenderQueueEntry& e : entries)
    {
        DepthDrawItem item;
        if (e.visibleRenderer != nullptr &&
            MakeDepthItem(*e.visibleRenderer, e.materialIndex, e.sortDistance, e.staticBatchIndex, replacement, replacementTag, item))
            items.push_back(item);
    }
    DrawDepthItems(CurrentCameraView(), items, noDynamicBatching, context);
}

void RenderDepthNormalsObjects(const dynamic_array<VisibleRenderer>& visible, Shader* replacement, const char* tagName,
                               Corvex::ShaderPassContext& context)
{
    if (replacement == nullptr)
        return;
    const int tag = TagIndexOf(tagName);
    const Matrix4x4f view = CurrentCameraView();
    dynamic_array<DepthDrawItem> items(kMemTempAlloc);
    items.reserve(visible.size() / 4);
    for (const VisibleRenderer& v : visible)
    {
        if (v.renderer == nullptr)
            continue;
        const float depth = ViewDepthOf(view, v);
        for (int m = 0; m < v.renderer->GetMaterialCount(); ++m)
        {
            DepthDrawItem item;
            if (MakeDepthNormalsItem(v, m, depth, v.renderer->GetStaticBatchIndex(), replacement, tag, item))
                items.push_back(item);
        }
    }
    DrawDepthNormalsItems(view, items, context);
}

void RenderDepthNormalsEntries(const dynamic_array<RenderQueueEntry>& entries, Shader* replacement, const char* tagName,
                               Corvex::ShaderPassContext& context)
{
    if (replacement == nullptr)
        replacement = FindDepthNormalsShader();
    if (replacement == nullptr)
        return;
    const int tag = TagIndexOf(tagName);
    dynamic_array<DepthDrawItem> items(kMemTempAlloc);
    items.reserve(entries.size() / 4);
    for (const RenderQueueEntry& e : entries)
    {
        DepthDrawItem item;
        if (e.visibleRenderer != nullptr &&
            MakeDepthNormalsItem(*e.visibleRenderer, e.materialIndex, e.sortDistance, e.staticBatchIndex, replacement, tag, item))
            items.push_back(item);
    }
    DrawDepthNormalsItems(CurrentCameraView(), items, context);
}

void DrawDepthItems(const Matrix4x4f& view, dynamic_array<DepthDrawItem>& items, bool noDynamicBatching, Corvex::ShaderPassContext& context)
{
    std::sort(items.begin(), items.end(), [](const DepthDrawItem& a, const DepthDrawItem& b) { return a.sortKey < b.sortKey; });
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(view);
    RenderLoopBuiltinVector(device, "velka_LightShadowBias") = Vector4f(0, 0, 0, 0);
    // A directional light with hard shadows: the depth variant without
    // screen-space or cube shadows.
    ResetShadowKeywords(context);
    BatchRenderer batch;
    batch.Start(device);
    const Velka::Material* prevMaterial = nullptr;
    const Shader* prevShader = nullptr;
    int prevSub = -1;
    float prevFade = 0;
    uint32_t prevHash = 0;
    bool hasPrevious = false;
    const ChannelAssigns* channels = nullptr;
    for (const DepthDrawItem& item : items)
    {
        const VisibleRenderer& v = *item.visibleRenderer;
        BaseRenderer* renderer = v.renderer;
        const bool noBatching = noDynamicBatching && renderer->GetStaticBatchIndex() == 0;
        const uint32_t hash = renderer->GetCustomPropertiesHash();
        if (hasPrevious && item.material == prevMaterial && item.shader == prevShader && item.subShaderIndex == prevSub &&
            v.lodFade == prevFade && hash == prevHash)
        {
            if (noBatching)
                batch.Flush();
        }
        else
        {
            batch.Flush();
            hasPrevious = true;
            prevMaterial = item.material;
            prevShader = item.shader;
            prevSub = item.subShaderIndex;
            prevFade = v.lodFade;
            prevHash = hash;
            SetPerDrawLODFadeAndMirror(device, v.lodFade, (v.transformInfo.transformType & 4) != 0);
            int passIndex = 0;
            Corvex::Pass* pass = item.shader->GetShadowCasterPass(item.subShaderIndex, passIndex);
            channels = pass != nullptr ? item.material->SetPassFast(pass, context, item.shader, passIndex) : nullptr;
        }
        if (channels != nullptr)
            batch.Add(renderer, v, renderer->GetSubsetIndex(item.materialIndex), channels);
    }
    batch.Flush();
}

void DrawDepthNormalsItems(const Matrix4x4f& view, dynamic_array<DepthDrawItem>& items, Corvex::ShaderPassContext& context)
{
    std::sort(items.begin(), items.end(), [](const DepthDrawItem& a, const DepthDrawItem& b) {
        if (a.layering != b.layering)
            return a.layering < b.layering;
        if (a.sortKey != b.sortKey)
            return a.sortKey < b.sortKey;
        return a.distanceSortPriority > b.distanceSortPriority;
    });
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(view);
    for (const DepthDrawItem& item : items)
    {
        const VisibleRenderer& v = *item.visibleRenderer;
        SetPerDrawLODFadeAndMirror(device, v.lodFade, (v.transformInfo.transformType & 4) != 0);
        const Corvex::IntShader* parsed = item.shader->GetParsedShader();
        if (parsed == nullptr || size_t(item.subShaderIndex) >= parsed->subShaders.size())
            continue;
        const Corvex::SubShader& sub = *parsed->subShaders[size_t(item.subShaderIndex)];
        for (size_t p = 0; p < sub.passes.size(); ++p)
        {
            const ChannelAssigns* channels = item.material->SetPassFast(sub.passes[p], context, item.shader, int(p));
            if (channels == nullptr)
                continue;
            device.SetWorldMatrixAndType(v.transformInfo.worldMatrix, TransformType(v.transformInfo.transformType));
            v.renderer->Render(v.renderer->GetSubsetIndex(item.materialIndex), *channels);
        }
    }
}

void RenderDepthAfterTransparency(RenderTexture* depth, RenderTexture* depthNormals, const dynamic_array<RenderQueueEntry>& transparent,
                                  Shader* replacement, int replacementTag, bool depthHasOwnSurfaces, Camera& camera,
                                  Corvex::ShaderPassContext& context)
{
    if (depth == nullptr || transparent.empty())
        return;
    const CameraRenderLoopHooks& s = GetCameraHooks().renderLoop;
    GfxDevice& device = GetGfxDevice();
    const auto bindWithCameraDepth = [&](RenderTexture& texture) {
        RenderTexture* current = camera.GetCurrentTargetTexture();
        GfxRenderTargetSetup setup = {};
        setup.color[0] = s.getColorSurface != nullptr ? s.getColorSurface(texture) : RenderSurfaceHandle();
        setup.depth = current != nullptr && s.getDepthSurface != nullptr ? s.getDepthSurface(*current) : camera.GetTargetDepthBuffer();
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        device.SetRenderTargets(setup);
    };
    if (gGraphicsCaps.hasNativeDepthTexture && (camera.GetDepthTextureMode() & 1) != 0)
    {
        if (depthHasOwnSurfaces)
        {
            if (s.setActiveRenderTexture != nullptr)
                s.setActiveRenderTexture(depth);
        }
        else
            bindWithCameraDepth(*depth);
        RenderDepthTextureEntries(transparent, replacement, replacementTag, false, context);
        camera.SetupRender(context, 18);
    }
    Shader* depthNormalsShader = depthNormals != nullptr ? FindDepthNormalsShader() : nullptr;
    if (depthNormalsShader != nullptr && (camera.GetDepthTextureMode() & 2) != 0)
    {
        bindWithCameraDepth(*depthNormals);
        RenderDepthNormalsEntries(transparent, depthNormalsShader, "RenderType", context);
        camera.SetupRender(context, 18);
    }
}
