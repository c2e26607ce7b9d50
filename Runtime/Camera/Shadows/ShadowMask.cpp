#include "Runtime/Camera/Shadows/ShadowMask.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace shadowmask
{
// Held by instance ID, as the blit material: one freed behind our back
// (every object destroyed at once) is made again, never used freed.
int s_CollectMaterial = 0;
void ForgetCollectMaterial(void*) { s_CollectMaterial = 0; }
InitAndCleanupRegistration s_CollectMaterialCleanup(ProcessStatic::ShadowMaskMaterial, nullptr, &ForgetCollectMaterial);

Velka::Material* GetCollectMaterial()
{
    if (Object* kept = Object::IDToPointer(s_CollectMaterial))
        return static_cast<Velka::Material*>(kept);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kScreenSpaceShadowShaderName) : nullptr;
    Velka::Material* material = Velka::Material::CreateMaterial(shader, 61);
    s_CollectMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void RunLightEvent(Light* light, int event, Corvex::ShaderPassContext& context)
{
    const CameraShadowHooks& hooks = GetCameraHooks().shadows;
    if (light != nullptr && hooks.executeLightCommandBuffers != nullptr)
        hooks.executeLightCommandBuffers(*light, event, context);
}

bool s_BoundedToReceivers = true;

// Where the whole mask must be resolved: stereo eyes project apart, a
// viewport off the origin reads the mask at other pixels than its
// projection gives, command buffers may draw into or read the whole mask,
// and a flipped projection for render textures puts the rectangle elsewhere.
bool MaskMayBeBounded(const Camera& camera, const Light* light, int width, int height)
{
    if (!s_BoundedToReceivers || camera.GetStereoEnabled() || !gGraphicsCaps.renderTexturesUpright)
        return false;
    const RectT<int> viewport = camera.GetScreenViewportRectInt();
    if (viewport.x != 0 || viewport.y != 0 || viewport.width != width || viewport.height != height)
        return false;
    const auto hasBuffers = GetCameraHooks().shadows.lightHasCommandBuffers;
    return light == nullptr || (hasBuffers != nullptr && !hasBuffers(*light));
}

int CollectSubShader(const Shader* shader, int shadowType)
{
    if (shader == nullptr || shadowType != 2 || !IsSoftShadowsEnabled() || gGraphicsCaps.shaderCaps < 30)
        return 0;
    const int index = shader->FindSubShaderWithTag(Corvex::ShaderTagToID("ShadowmapFilter"), Corvex::ShaderTagToID("PCF_5x5"));
    return index >= 1 ? index : 0;
}
} // namespace shadowmask

void SetScreenSpaceShadowsBoundedToReceivers(bool bounded) { shadowmask::s_BoundedToReceivers = bounded; }

namespace shadowmask
{
// The screen points (normalised device x, y) of a box's part before the
// camera's near plane: its corners there and the cuts of its edges through
// the plane, at most 8 + 12. False when a point sits at the eye, which has
// no place on the screen; no points when the box is inverted or wholly
// behind the near plane.
bool BoxFrontPoints(const Camera& camera, const MinMaxAABB& box, Vector2f points[20], int& count)
{
    count = 0;
    const Vector3f& lo = box.GetMin();
    const Vector3f& hi = box.GetMax();
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
        return true;
    // The box's corners in clip space; its part behind the near plane
    // (z + w < 0) draws nothing, so the box is cut there and the cut's
    // points stand in for the corners beyond it.
    const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
    Vector4f clip[8];
    for (int i = 0; i < 8; ++i)
    {
        const Vector3f p((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        for (int r = 0; r < 4; ++r)
            clip[i][r] = worldToClip.Get(r, 0) * p.x + worldToClip.Get(r, 1) * p.y + worldToClip.Get(r, 2) * p.z + worldToClip.Get(r, 3);
    }
    bool sound = true;
    const auto add = [&](const Vector4f& c) {
        // Only a point at the eye has no place on the screen.
        if (!(c.w > 1e-6f))
        {
            sound = false;
            return;
        }
        points[count++] = Vector2f(c.x / c.w, c.y / c.w);
    };
    for (int i = 0; i < 8; ++i)
    {
        const float di = clip[i].z + clip[i].w;
        if (di >= 0.0f)
            add(clip[i]);
        // Each edge once: to the corners that differ in one higher bit.
        for (int bit = 1; bit < 8; bit <<= 1)
        {
            const int j = i | bit;
            if (j == i)
                continue;
            const float dj = clip[j].z + clip[j].w;
            if ((di < 0.0f) != (dj < 0.0f))
            {
                const float t = di / (di - dj);
                add(clip[i] + (clip[j] - clip[i]) * t);
            }
        }
    }
    return sound;
}

// Mask pixels of a normalised device coordinate.
float ToMaskPixels(float ndc, int size) { return (ndc * 0.5f + 0.5f) * float(size); }

// The mask pixels of both boxes' corners; false unless every corner lies
// before the near plane (then the hull of the pixels is the hull's outline).
bool SweepPixels(const Camera& camera, const ScreenSpaceShadowSweep& sweep, int maskWidth, int maskHeight, Vector2f pixels[16])
{
    const Matrix4x4f& worldToClip = camera.GetWorldToClipMatrix();
    for (int i = 0; i < 16; ++i)
    {
        const MinMaxAABB& box = i < 8 ? sweep.from : sweep.to;
        const Vector3f& lo = box.GetMin();
        const Vector3f& hi = box.GetMax();
        const Vector3f p((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
        Vector4f c;
        for (int r = 0; r < 4; ++r)
            c[r] = worldToClip.Get(r, 0) * p.x + worldToClip.Get(r, 1) * p.y + worldToClip.Get(r, 2) * p.z + worldToClip.Get(r, 3);
        if (!(c.w > 1e-6f) || !(c.z + c.w >= 0.0f))
            return false;
        pixels[i] = Vector2f(ToMaskPixels(c.x / c.w, maskWidth), ToMaskPixels(c.y / c.w, maskHeight));
        if (!(std::isfinite(pixels[i].x) && std::isfinite(pixels[i].y)))
            return false;
    }
    return true;
}

// Widens [minX, maxX] by the columns that the segments between every two
// points reach within the rows [low, high]: a convex outline's columns there.
void OutlineColumns(const Vector2f* points, int count, float low, float high, float& minX, float& maxX)
{
    for (int i = 0; i < count; ++i)
        for (int j = i; j < count; ++j)
        {
            const Vector2f& a = points[i];
            const Vector2f& b = points[j];
            float t0 = 0.0f, t1 = 1.0f;
            if (a.y == b.y)
            {
                if (a.y < low || a.y > high)
                    continue;
            }
            else
            {
                const float enter = (low - a.y) / (b.y - a.y), leave = (high - a.y) / (b.y - a.y);
                t0 = std::max(t0, std::min(enter, leave));
                t1 = std::min(t1, std::max(enter, leave));
                if (t0 > t1)
                    continue;
            }
            const float xa = a.x + (b.x - a.x) * t0, xb = a.x + (b.x - a.x) * t1;
            minX = std::min(minX, std::min(xa, xb));
            maxX = std::max(maxX, std::max(xa, xb));
        }
}
} // namespace shadowmask

bool ScreenSpaceShadowReceiverRect(const Camera& camera, const MinMaxAABB& receiverBounds, int maskWidth, int maskHeight, RectT<int>& out)
{
    out = RectT<int>(0, 0, 0, 0);
    Vector2f points[20];
    int count = 0;
    if (!shadowmask::BoxFrontPoints(camera, receiverBounds, points, count))
        return false;
    if (count == 0)
        return true; // inverted, or wholly behind the near plane
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (int i = 0; i < count; ++i)
    {
        minX = std::min(minX, points[i].x);
        maxX = std::max(maxX, points[i].x);
        minY = std::min(minY, points[i].y);
        maxY = std::max(maxY, points[i].y);
    }
    if (!(std::isfinite(minX) && std::isfinite(minY) && std::isfinite(maxX) && std::isfinite(maxY)))
        return false;
    // Normalised device coordinates to mask pixels, a pixel of slack each side.
    const auto toPixels = [](float ndc, int size, float slack) {
        const float p = std::clamp(shadowmask::ToMaskPixels(ndc, size) + slack, 0.0f, float(size));
        return int(slack < 0 ? std::floor(p) : std::ceil(p));
    };
    const int x0 = toPixels(minX, maskWidth, -1.0f), x1 = toPixels(maxX, maskWidth, 1.0f);
    const int y0 = toPixels(minY, maskHeight, -1.0f), y1 = toPixels(maxY, maskHeight, 1.0f);
    out = RectT<int>(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    return true;
}

int ScreenSpaceShadowBands(const Camera& camera, const MinMaxAABB& box, int maskWidth, int maskHeight, const RectT<int>& within,
                           RectT<int> bands[kScreenSpaceShadowMaxBands], const ScreenSpaceShadowSweep* sweeps, int sweepCount)
{
    if (within.width <= 0 || within.height <= 0)
        return 0;
    // Each outline's points: the sweeps' corners, or the box's front part.
    Vector2f points[kScreenSpaceShadowMaxSweeps * 16];
    int outlines = 0, perOutline = 16;
    if (sweeps != nullptr && sweepCount > 0 && sweepCount <= kScreenSpaceShadowMaxSweeps)
    {
        outlines = sweepCount;
        for (int i = 0; i < sweepCount && outlines > 0; ++i)
            if (!shadowmask::SweepPixels(camera, sweeps[i], maskWidth, maskHeight, points + i * 16))
                outlines = 0;
    }
    if (outlines == 0)
    {
        int count = 0;
        if (!shadowmask::BoxFrontPoints(camera, box, points, count))
        {
            bands[0] = within;
            return 1;
        }
        for (int i = 0; i < count; ++i)
        {
            points[i] = Vector2f(shadowmask::ToMaskPixels(points[i].x, maskWidth), shadowmask::ToMaskPixels(points[i].y, maskHeight));
            if (!(std::isfinite(points[i].x) && std::isfinite(points[i].y)))
            {
                bands[0] = within;
                return 1;
            }
        }
        outlines = 1;
        perOutline = count;
    }
    constexpr int kMinBandHeight = 16;
    const int bandCount = std::clamp(within.height / kMinBandHeight, 1, kScreenSpaceShadowMaxBands);
    int emitted = 0;
    for (int band = 0; band < bandCount; ++band)
    {
        const int y0 = within.y + within.height * band / bandCount;
        const int y1 = within.y + within.height * (band + 1) / bandCount;
        float minX = INFINITY, maxX = -INFINITY;
        for (int i = 0; i < outlines; ++i)
            shadowmask::OutlineColumns(points + i * perOutline, perOutline, float(y0) - 1.0f, float(y1) + 1.0f, minX, maxX);
        if (!(minX <= maxX))
            continue;
        const int x0 = std::max(within.x, int(std::floor(minX - 1.0f)));
        const int x1 = std::min(within.x + within.width, int(std::ceil(maxX + 1.0f)));
        if (x1 > x0)
            bands[emitted++] = RectT<int>(x0, y0, x1 - x0, y1 - y0);
    }
    return emitted;
}

bool DirectionalShadowSweepEnds(const MinMaxAABB& receivers, const MinMaxAABB& caster, const Vector3f& lightDirection,
                                ScreenSpaceShadowSweep& out)
{
    // The sweep's span of t (caster + lightDirection * t) over which the
    // moved caster overlaps the receivers on every axis.
    float t0 = 0.0f, t1 = INFINITY;
    for (int a = 0; a < 3; ++a)
    {
        const float d = lightDirection[a];
        const float lo = caster.GetMin()[a], hi = caster.GetMax()[a];
        const float rlo = receivers.GetMin()[a], rhi = receivers.GetMax()[a];
        if (d == 0.0f)
        {
            if (!(lo <= rhi && hi >= rlo))
                return false;
            continue;
        }
        const float enter = (d > 0.0f ? rlo - hi : rhi - lo) / d;
        const float leave = (d > 0.0f ? rhi - lo : rlo - hi) / d;
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
    }
    if (!(t0 <= t1) || !std::isfinite(t1))
        return false;
    out.from = MinMaxAABB(caster.GetMin() + lightDirection * t0, caster.GetMax() + lightDirection * t0);
    out.to = MinMaxAABB(caster.GetMin() + lightDirection * t1, caster.GetMax() + lightDirection * t1);
    return true;
}

MinMaxAABB DirectionalShadowOnReceivers(const MinMaxAABB& receivers, const MinMaxAABB& caster, const Vector3f& lightDirection)
{
    ScreenSpaceShadowSweep ends;
    if (!DirectionalShadowSweepEnds(receivers, caster, lightDirection, ends))
        return MinMaxAABB();
    // A box moved along a line covers the box of its two ends.
    MinMaxAABB swept = ends.from;
    swept.Encapsulate(ends.to.GetMin());
    swept.Encapsulate(ends.to.GetMax());
    const Vector3f lo = max(swept.GetMin(), receivers.GetMin()), hi = min(swept.GetMax(), receivers.GetMax());
    if (!(lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z))
        return MinMaxAABB();
    return MinMaxAABB(lo, hi);
}

RenderTexture* CollectScreenSpaceShadows(Camera& camera, Light* light, RenderTexture* shadowMap, int shadowType,
                                         Corvex::ShaderPassContext& context, const MinMaxAABB* receiverBounds,
                                         const MinMaxAABB* shadowedBounds, const ScreenSpaceShadowSweep* sweeps, int sweepCount)
{
    Velka::Material* material = shadowmask::GetCollectMaterial();
    const ShadowKeywordIndices k = GetShadowKeywordIndices();
    ShaderKeywordSet& set = context.keywords;
    const bool splitSpheres = shadowType != 0 && QualityUsesStableFit();

    // The collection pass reads the cascaded map itself.
    set.Disable(k.off);
    set.Disable(k.soft);
    set.Disable(k.native);
    SetShadowKeyword(set, k.splitSpheres, splitSpheres);
    set.Enable(k.depth);
    set.Disable(k.screen);
    set.Disable(k.cube);
    if (gGraphicsCaps.hasNativeShadowMap)
        set.Enable(k.native);

    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    RenderTexture* mask = pool != nullptr ? pool->GetTempBuffer(-1, -1, kDepthFormatNone, kRTFmtARGB32, 0, kRTReadWriteDefault) : nullptr;
    GfxDevice& device = GetGfxDevice();
    if (mask != nullptr)
    {
        mask->SetName("Screenspace ShadowMap");
        // Receivers read the mask at their own pixel, where a point sample is
        // that pixel's value: a bilinear read costs four taps for it.
        mask->SetFilterMode(kTexFilterNearest);
        RenderTexture::SetActive(mask, 0, -1);
        RectT<int> bounds;
        const bool bounded = receiverBounds != nullptr &&
                             shadowmask::MaskMayBeBounded(camera, light, mask->GetWidth(), mask->GetHeight()) &&
                             ScreenSpaceShadowReceiverRect(camera, *receiverBounds, mask->GetWidth(), mask->GetHeight(), bounds);
        // Within the shadowed box's rectangle too, the rest of the receivers
        // read the clear value, so it is the collection's fully lit one.
        RectT<int> shadowed;
        const bool clearLit = bounded && shadowedBounds != nullptr &&
                              ScreenSpaceShadowReceiverRect(camera, *shadowedBounds, mask->GetWidth(), mask->GetHeight(), shadowed);
        // The rows of the rectangle to resolve, each only as wide as the
        // shadowed outline there (the sweeps', else the box's).
        RectT<int> bands[kScreenSpaceShadowMaxBands];
        int bandCount = 1;
        if (clearLit)
        {
            const int x0 = std::max(bounds.x, shadowed.x), y0 = std::max(bounds.y, shadowed.y);
            const int x1 = std::min(bounds.x + bounds.width, shadowed.x + shadowed.width);
            const int y1 = std::min(bounds.y + bounds.height, shadowed.y + shadowed.height);
            bounds = RectT<int>(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
            bandCount =
                ScreenSpaceShadowBands(camera, *shadowedBounds, mask->GetWidth(), mask->GetHeight(), bounds, bands, sweeps, sweepCount);
        }
        else
            bands[0] = bounds;
        const float clearColor[4] = {1.0f, clearLit ? 1.0f : 0.0f, 1.0f, clearLit ? 1.0f : 0.0f};
        device.Clear(kGfxClearColor, clearColor, 1.0f, 0);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
        if (material != nullptr)
        {
            // Not kept: tests rebuild the name table.
            material->SetTexture(Corvex::FastPropertyName("_ShadowMapTexture"), shadowMap);
        }
        shadowmask::RunLightEvent(light, kLightEventBeforeScreenspaceMask, context);
        // Without the shader the mask stays cleared, all lit: the error
        // shader's colour would read as shadow.
        Shader* shader = material != nullptr ? static_cast<Shader*>(material->GetShaderPPtr()) : nullptr;
        if (shader != nullptr)
        {
            const int subShader = shadowmask::CollectSubShader(shader, shadowType);
            if (bounded && (bounds.width <= 0 || bounds.height <= 0 || bandCount == 0))
            {
                // No receiver on screen: the cleared mask is all that is read.
            }
            else if (const ChannelAssigns* channels = material->SetPassSlow(0, context, subShader))
            {
                // The scissor keeps the quad's interpolation, so every pixel
                // inside is what the whole quad gives it.
                RectT<int> savedScissor;
                device.GetScissorRect(&savedScissor);
                const bool savedScissorEnabled = device.IsScissorEnabled();
                if (!bounded)
                    DrawScreenSpaceShadowQuad(device, camera, channels);
                for (int band = 0; bounded && band < bandCount; ++band)
                {
                    device.SetScissorRect(bands[band]);
                    DrawScreenSpaceShadowQuad(device, camera, channels);
                }
                if (bounded)
                {
                    if (savedScissorEnabled)
                        device.SetScissorRect(savedScissor);
                    else
                        device.DisableScissor();
                }
            }
        }
    }
    if (!camera.GetStereoEnabled() && shadowMap != nullptr && pool != nullptr)
        pool->ReleaseTempBuffer(shadowMap);

    // The lit passes read the mask.
    set.Disable(k.off);
    set.Disable(k.native);
    SetShadowKeyword(set, k.soft, shadowType == 2);
    SetShadowKeyword(set, k.splitSpheres, splitSpheres);
    set.Enable(k.screen);
    set.Disable(k.depth);
    set.Disable(k.cube);
    if (gGraphicsCaps.hasNativeShadowMap && !gGraphicsCaps.hasScreenSpaceShadowCollection)
        set.Enable(k.native);

    if (mask != nullptr)
        shadowmask::RunLightEvent(light, kLightEventAfterScreenspaceMask, context);
    return mask;
}

void DrawScreenSpaceShadowQuad(GfxDevice& device, const Camera& camera, const ChannelAssigns* channels)
{
    const float farDistance = camera.GetProjectionFar();
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    static const float kCornerX[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    static const float kCornerY[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (int i = 0; i < 4; ++i)
    {
        const float x = kCornerX[i];
        const float y = kCornerY[i];
        device.ImmediateTexCoord(0, x, y, 0.0f);
        Vector3f ray = worldToCamera.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(x, y, farDistance)));
        ray.z = -ray.z; // camera space looks down -z; the shader wants z forward
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(x, y, 0.1f);
    }
    device.ImmediateEnd();
}
