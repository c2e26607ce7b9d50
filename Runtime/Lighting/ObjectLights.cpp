/*
 * Sorts the lights that reach one renderer into a main light, additional pixel lights, vertex
 * lights and spherical harmonics, then feeds the result to the shaders. BuildObjectLightSet packs
 * its choice into the caller's byte buffer and hands back an offset; the base pass setup later
 * reads that block, including the fades that soften the step between one kind of light and the
 * next. Vertex-lit rendering takes a plainer path, where a counted pointer list or set goes
 * through SetupObjectVertexLights into the fixed eight-slot arrays. The setup functions write
 * global shader values and keywords, so what one pass sets stays in force until another call
 * replaces it.
 */
#include "Runtime/Lighting/ObjectLights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/ForwardLightLists.h"
#include "Runtime/Camera/RendererDrawHelpers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace
{
// Index of the global keyword that SetupNoLights and SetupForwardBaseLights switch; both must use
// the same one, or a pass without vertex lights would keep the keyword of the pass before.
constexpr int kVertexLightKeyword = 24;

const Light& LightOf(const ActiveLight& r) { return *r.light; }

// Alpha is scaled along with the colour channels.
ColorRGBAf ScaledColor(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }

// Tells how far entry k stands above the next one, relative to the gap between its two neighbours:
// near 0 when it is about to change places with k + 1, near 1 when it is level with k - 1.
// Importances 10, 6, 2 with k = 1 give 4 / 8.001, about 0.5. The result -1 means no fade applies,
// so callers test for >= 0.
float FadeAt(const float* importance, int k, int n)
{
    // Both neighbours must exist. This also turns away the k = -1 that stands for no candidate.
    if (!(k > 0 && k < n - 1))
        return -1.0f;
    // Written as a negated comparison so that a NaN spread is refused along with a very large one.
    // The 0.001 below keeps three equal importances from dividing zero by zero; they give 0.
    const float spread = importance[k - 1] - importance[k + 1];
    if (!(spread < 1000.0f))
        return -1.0f;
    return std::clamp((importance[k] - importance[k + 1]) / (spread + 0.001f), 0.0f, 1.0f);
}

// Grows the buffer and returns the new bytes uninitialized, so the caller has to fill them all.
// The pointer holds only until the buffer grows again, which is why the builders return the offset
// instead.
template<class T>
T* Append(dynamic_array<uint8_t>& buffer, size_t bytes, size_t& offset)
{
    offset = buffer.size();
    buffer.resize_uninitialized(offset + bytes);
    return reinterpret_cast<T*>(buffer.data() + offset);
}
} // namespace

// Folds one light into the harmonics as a directional light. A local light is reduced to its
// direction and strength at the centre of the renderer's world bounds, so the whole object gets
// the same light from it.
void AddLightToSH(SphericalHarmonicsL2& sh, const ActiveLight& r, const VisibleRenderer& renderer, float weight)
{
    const Light& light = LightOf(r);
    const ColorRGBAf& color = light.GetFinalColor();
    if (r.lightType == kLightDirectional)
    {
        sh.AddDirectionalLight(-light.GetWorldForward(), ScaledColor(color, weight));
        return;
    }
    const Vector3f& centre = renderer.transformInfo.worldAABB.GetCenter();
    const Vector3f toLight = light.GetWorldPosition() - centre;
    const float d = Magnitude(toLight);
    // A light sitting on the centre has no direction; the zero vector avoids dividing by a
    // distance near zero.
    const Vector3f direction = d < 1e-5f ? Vector3f(0, 0, 0) : toLight * (1.0f / d);
    const float e2 = SqrMagnitude(renderer.transformInfo.localAABB.GetExtent());
    const float range = light.GetRange();
    // The squared distance is not allowed below the squared extent of the local bounds, so a light
    // inside a large object does not reach the full strength of a light at zero distance.
    float a = LightAttenuateApprox(std::max(d * d, e2), CalculateLightQuadFac(range));
    // A light whose range is smaller than the object can reach only part of it, so it is weakened
    // by the ratio of the squares: range 1 against a squared extent of 4 keeps a quarter. The
    // branch needs e2 above range squared, so the divisor is never zero here.
    if (range * range < e2)
        a *= range * range / e2;
    sh.AddDirectionalLight(direction, ScaledColor(color, a * weight));
}

// Works in order: filter the list, choose the main light, deal out the other lights, compute the
// fades, then copy the finished set and its pointers to the buffer. The order of the list decides
// which lights get the better slots, so it must arrive sorted by importance. The stored pointers
// refer into lights, which must neither move nor be freed while the set is in use.
size_t BuildObjectLightSet(dynamic_array<uint8_t>& buffer, const ForwardLightEntry* list, int count, const ActiveLights& lights,
                           const VisibleRenderer& renderer, const ObjectLightSettings& settings)
{
    const int flags = settings.flags;
    const bool vertexLit = (flags & kObjectLightVertexLit) != 0;
    // Step 0: offscreen lights take no part in forward lighting.
    dynamic_array<ForwardLightEntry> onscreen(kMemTempAlloc);
    if (!vertexLit && renderer.hasOffscreenLights)
    {
        for (int k = 0; k < count; ++k)
            if (!lights.lights[size_t(list[k].lightIndex)].offscreen)
                onscreen.push_back(list[k]);
        // From here on, list and count describe the filtered copy, so every later index k,
        // including those used for the fades, refers to that copy and not to the caller's list.
        list = onscreen.data();
        count = int(onscreen.size());
    }
    ObjectLightSet set;
    set.sh.SetZero();
    set.mainLight = nullptr;
    set.pixelLightCount = 0;
    set.vertexLightCount = 0;
    // A fade of 1 means full weight, the state kept when FadeAt finds nothing to fade.
    set.pixelFade = 1.0f;
    set.vertexFade = 1.0f;
    const ActiveLight* pixel[64];
    const ActiveLight* vertex[kMaxFixedVertexLights];
    int pixelCount = 0, vertexCount = 0;

    if (vertexLit)
    {
        // A vertex-lit set has no main light, pixel lights or harmonics, only the first lights of
        // the list, up to eight.
        vertexCount = std::min(count, kMaxFixedVertexLights);
        for (int k = 0; k < vertexCount; ++k)
            vertex[k] = &lights.lights[size_t(list[k].lightIndex)];
    }
    else
    {
        const BaseRenderer& r = *renderer.renderer;
        const bool probeLit =
            IsRendererLitByLightProbes(r, (flags & kObjectLightBlendProbesAvailable) != 0, (flags & kObjectLightProxyProbesAvailable) != 0);
        // The layer cached on the visible renderer is preferred; the renderer is asked only when
        // that is unknown. Masking with 31 keeps the shift within the 32 bits of the culling mask.
        const int layer = renderer.layer != VisibleRenderer::kLayerUnknown ? renderer.layer : r.GetLayer();
        const uint32_t layerBit = 1u << (layer & 31);
        if (lights.hasMainLight && !lights.lights.empty())
        {
            const ActiveLight& m = lights.lights[0];
            // Slot 0 still has to suit this renderer: its mask must include the layer, it must
            // have no cookie, and a probe-lit renderer also turns it down when lightmapMode is 1.
            if ((m.cullingMask & layerBit) != 0 && !m.hasCookie && (!probeLit || m.lightmapMode != 1))
                set.mainLight = &m;
        }
        // Ambient light is the starting value only without probes. A probe-lit renderer starts
        // from zero and gets its probe harmonics at the end, so the two are not added together.
        if (!probeLit)
            set.sh = settings.ambientSH;
        int lastAutoPixel = -1;
        const bool staticLightmap = (flags & kObjectLightStaticLightmap) != 0;
        for (int k = 0; k < count; ++k)
        {
            const ActiveLight& light = lights.lights[size_t(list[k].lightIndex)];
            const bool realtimeOnLightmapped = staticLightmap && light.lightmapMode == 0;
            if (set.mainLight != nullptr)
            {
                // With the main light taken from slot 0, its list entry must be passed over here,
                // or the same light would also take a pixel or vertex slot.
                if (list[k].lightIndex == 0 && !realtimeOnLightmapped)
                    continue;
            }
            else if (light.lightType == kLightDirectional && light.renderMode != kRenderModeNotImportant && !light.hasCookie &&
                     !realtimeOnLightmapped)
            {
                // With no main light chosen beforehand, the first suitable directional light in
                // the list takes the place and uses up no pixel slot.
                set.mainLight = &light;
                continue;
            }
            // Important lights ignore the limit but still count towards it. With a limit of 2 and
            // the order Important, Auto, Auto, the first two become pixel lights and the third
            // falls through to the cheaper kinds.
            const bool addPixel = (flags & kObjectLightNoAddPixelLights) == 0 &&
                                  (light.renderMode == kRenderModeImportant ||
                                   (light.renderMode == kRenderModeAuto && pixelCount < settings.pixelLightLimit));
            if (addPixel && pixelCount < 64)
            {
                pixel[pixelCount++] = &light;
                // Remembers the Auto light that filled the last place under the limit, the one
                // that would drop out first. If an Important light fills that place, the index
                // stays -1 and there is no pixel fade.
                if (light.renderMode == kRenderModeAuto && pixelCount == settings.pixelLightLimit)
                    lastAutoPixel = k;
                continue;
            }
            // Under a static lightmap, lights that did not become pixel lights are dropped and go
            // into neither vertex slots nor harmonics.
            if (staticLightmap)
                continue;
            // Vertex slots hold positions, so directional lights go to the harmonics, as does
            // every light that comes after the four slots are full.
            if (light.lightType == kLightDirectional || vertexCount == kMaxForwardVertexLights)
                AddLightToSH(set.sh, light, renderer, 1.0f);
            else
                vertex[vertexCount++] = &light;
        }

        // Fades (the importances of the list as it was walked).
        float importance[256];
        const int n = std::min(count, 256);
        for (int k = 0; k < n; ++k)
            importance[k] = list[k].importance;
        // Counts from before the faded light is inserted below. That light has one place in the
        // list but then two in the set, and counting it twice would shift the index used for the
        // vertex fade.
        const int pixelBefore = pixelCount, vertexBefore = vertexCount;
        bool overflowed = false;
        const float f = FadeAt(importance, lastAutoPixel, n);
        if (f >= 0.0f)
        {
            set.pixelFade = f;
            if (!staticLightmap)
            {
                const ActiveLight& faded = lights.lights[size_t(list[lastAutoPixel].lightIndex)];
                // What the pixel fade takes from a directional light goes to the harmonics, since
                // it cannot use a vertex slot.
                if (faded.lightType == kLightDirectional)
                    AddLightToSH(set.sh, faded, renderer, 1.0f - f);
                else
                {
                    overflowed = vertexCount == kMaxForwardVertexLights;
                    const int keep = overflowed ? vertexCount - 1 : vertexCount;
                    // Moves the vertex lights up by one, from the back so none is overwritten
                    // before it is copied: A, B becomes P, A, B. The faded light has to be first
                    // because SetupForwardBaseLights gives slot 0 the weight 1 - pixelFade. When
                    // all four slots are taken, the last entry makes room.
                    for (int v = keep; v > 0; --v)
                        vertex[v] = vertex[v - 1];
                    vertex[0] = pixel[pixelCount - 1];
                    vertexCount = keep + 1;
                }
            }
        }
        if (vertexCount > 0)
        {
            set.vertexFade = 1.0f;
            const int m = pixelBefore - 1 + vertexBefore - (overflowed ? 1 : 0);
            const float vf = FadeAt(importance, m, n);
            if (vf >= 0.0f)
                set.vertexFade = vf;
        }
        // A probe-lit renderer's own probe lighting joins what the lights
        // put into its harmonics.
        SphericalHarmonicsL2 probe;
        if (probeLit && GetRendererLightProbeSH(*renderer.renderer, renderer.transformInfo.worldAABB.GetCenter(), probe))
            for (int i = 0; i < kSHFloatCount; ++i)
                set.sh.sh[i] += probe.sh[i];
    }

    set.pixelLightCount = pixelCount;
    set.vertexLightCount = vertexCount;
    size_t offset = 0;
    // The set and its pointers form one block, pixel lights first, which is the layout GetLights
    // relies on.
    const size_t bytes = sizeof(ObjectLightSet) + sizeof(const ActiveLight*) * size_t(pixelCount + vertexCount);
    uint8_t* block = Append<uint8_t>(buffer, bytes, offset);
    std::memcpy(block, &set, sizeof(set));
    auto* out = reinterpret_cast<const ActiveLight**>(block + sizeof(ObjectLightSet));
    for (int k = 0; k < pixelCount; ++k)
        out[k] = pixel[k];
    for (int k = 0; k < vertexCount; ++k)
        out[pixelCount + k] = vertex[k];
    return offset;
}

size_t BuildVertexLitLightList(dynamic_array<uint8_t>& buffer, const ForwardLightEntry* list, int count, const ActiveLights& lights)
{
    // The list is one pointer-sized slot for the count and then n pointers; three lights take four
    // slots.
    const int n = std::min(count, kMaxFixedVertexLights);
    size_t offset = 0;
    uint8_t* block = Append<uint8_t>(buffer, sizeof(const ActiveLight*) * size_t(n + 1), offset);
    // The count takes a pointer-sized slot so the pointers after it stay aligned.
    std::memset(block, 0, sizeof(const ActiveLight*));
    std::memcpy(block, &n, sizeof(int));
    auto* out = reinterpret_cast<const ActiveLight**>(block + sizeof(const ActiveLight*));
    for (int k = 0; k < n; ++k)
        out[k] = &lights.lights[size_t(list[k].lightIndex)];
    return offset;
}

// Only the keyword changes; the vertex light positions and colours keep their last values.
void SetupNoLights() { SetGlobalKeyword(kVertexLightKeyword, false); }

void SetupForwardBaseLights(const ObjectLightSet& set)
{
    const ActiveLight* const* vertex = set.GetLights() + set.pixelLightCount;
    // A vertex-lit set can hold eight lights, while the vectors here have four components, so the
    // cut also guards the indexing below.
    const int count = std::min(set.vertexLightCount, kMaxForwardVertexLights);
    // Each vector holds one coordinate of all four lights, so light i is spread over component i
    // of posX, posY, posZ and atten. Unused slots keep a black colour.
    Vector4f posX(0, 0, 0, 0), posY(0, 0, 0, 0), posZ(0, 0, 0, 0), atten(1, 1, 1, 1);
    Vector4f colors[kMaxForwardVertexLights] = {};
    for (int i = 0; i < count; ++i)
    {
        const Light& light = LightOf(*vertex[i]);
        float w = 1.0f;
        // The first slot is tested before the last, so a single vertex light with pixelFade 0.7
        // gets 0.3 and vertexFade is not applied to it.
        if (i == 0 && set.pixelFade != 1.0f)
            w = 1.0f - set.pixelFade;
        else if (i == count - 1)
            w = set.vertexFade;
        const Vector3f& p = light.GetWorldPosition();
        posX[i] = p.x;
        posY[i] = p.y;
        posZ[i] = p.z;
        atten[i] = CalculateLightQuadFac(light.GetRange());
        const ColorRGBAf c = ScaledColor(light.GetFinalColor(), w);
        colors[i] = Vector4f(c.r, c.g, c.b, c.a);
    }
    if (count == 0)
        SetGlobalKeyword(kVertexLightKeyword, false);
    else
    {
        SetBuiltinVector("velka_4LightPosX0", posX);
        SetBuiltinVector("velka_4LightPosY0", posY);
        SetBuiltinVector("velka_4LightPosZ0", posZ);
        SetBuiltinVector("velka_4LightAtten0", atten);
        for (int i = 0; i < kMaxForwardVertexLights; ++i)
            SetBuiltinVectorIndexed("velka_LightColor", i, colors[i]);
        SetGlobalKeyword(kVertexLightKeyword, true);
    }
    if (set.mainLight != nullptr)
    {
        const Light& light = LightOf(*set.mainLight);
        // A w of 0 marks a direction; SetupForwardAddLight writes 1 for a position.
        SetBuiltinVector("_WorldSpaceLightPos0", Vector4f(-light.GetWorldForward(), 0.0f));
        Matrix4x4f m;
        if (IsGfxDeviceCreated())
        {
            int slot = -1;
            if (IsBuiltinMatrixParam("_LightMatrix0", slot))
                m = GetGfxDevice().GetBuiltinParamValues().GetMatrix(slot);
        }
        light.ComputeLightMatrix(light.GetWorldToLocalMatrix(), m);
        SetBuiltinMatrix("_LightMatrix0", m);
        light.SetLightKeyword();
        light.SetLightColorAndTexture(1.0f);
    }
    else
        SetBuiltinVector("_LightColor0", Vector4f(0, 0, 0, 0));
}

// Sets position or direction, light matrix, keyword and colour for one additional light; scale is
// passed on with the colour, which is where a fade can be applied.
void SetupForwardAddLight(const Light& light, float scale)
{
    if (light.GetType() == kLightDirectional)
        SetBuiltinVector("_WorldSpaceLightPos0", Vector4f(-light.GetWorldForward(), 0.0f));
    else
        SetBuiltinVector("_WorldSpaceLightPos0", Vector4f(light.GetWorldPosition(), 1.0f));
    Matrix4x4f m;
    if (IsGfxDeviceCreated())
    {
        int slot = -1;
        if (IsBuiltinMatrixParam("_LightMatrix0", slot))
            m = GetGfxDevice().GetBuiltinParamValues().GetMatrix(slot);
    }
    light.ComputeLightMatrix(light.GetWorldToLocalMatrix(), m);
    SetBuiltinMatrix("_LightMatrix0", m);
    light.SetLightKeyword();
    light.SetLightColorAndTexture(scale);
}

// Copies the lights' cached vertex data into records, first refreshing entries marked dirty. The
// visibility fade is applied to the copy, so the cached colour is not darkened again on each call.
void SetupObjectVertexLights(int count, const ActiveLight* const* lights, Corvex::ShaderPassContext& context)
{
    count = std::min(count, kMaxFixedVertexLights);
    VertexLightData records[kMaxFixedVertexLights];
    for (int i = 0; i < count; ++i)
    {
        Light& light = *lights[i]->light;
        if (light.IsVertexDataDirty())
        {
            light.UpdateVertexLightData();
            light.ClearVertexDataDirty();
        }
        records[i] = light.GetVertexLightData();
        const float fade = lights[i]->visibilityFade;
        records[i].color = ColorRGBAf(records[i].color.r * fade, records[i].color.g * fade, records[i].color.b * fade, 1.0f);
    }
    SetupFixedVertexLights(count, records, context);
}

// Writes all eight slots in view space and then selects the light keyword. If no view matrix can
// be read from the device, identity is used and the values stay in the space they came in.
void SetupFixedVertexLights(int count, const VertexLightData* records, Corvex::ShaderPassContext& context)
{
    count = std::clamp(count, 0, kMaxFixedVertexLights);
    Matrix4x4f view = Matrix4x4f::identity;
    if (IsGfxDeviceCreated())
    {
        int slot = -1;
        if (IsBuiltinMatrixParam("velka_MatrixV", slot))
            view = GetGfxDevice().GetBuiltinParamValues().GetMatrix(slot);
    }
    bool anySpot = false, anyLocal = false;
    for (int i = 0; i < count; ++i)
    {
        const VertexLightData& r = records[i];
        SetBuiltinVectorIndexed("velka_LightColor", i, Vector4f(r.color.r, r.color.g, r.color.b, r.color.a));
        // For a directional light the position field holds its direction, so it is rotated without
        // translation, negated and given w = 0.
        if (r.type == kLightDirectional)
            SetBuiltinVectorIndexed("velka_LightPosition", i,
                                    Vector4f(-view.MultiplyVector3(Vector3f(r.position.x, r.position.y, r.position.z)), 0.0f));
        else
        {
            SetBuiltinVectorIndexed("velka_LightPosition", i,
                                    Vector4f(view.MultiplyPoint3(Vector3f(r.position.x, r.position.y, r.position.z)), 1.0f));
            anyLocal = true;
        }
        const float range2 = r.range * r.range;
        if (r.spotAngle > 0.0f)
        {
            anySpot = true;
            SetBuiltinVectorIndexed(
                "velka_SpotDirection", i,
                Vector4f(-view.MultiplyVector3(Vector3f(r.spotDirection.x, r.spotDirection.y, r.spotDirection.z)), 0.0f));
            // Stores the cosine of the half angle and the inverse of the cosine difference between
            // quarter and half angle. For 60 degrees that is cos 30 = 0.866 and 1 / (0.966 -
            // 0.866), about 10. For a tiny angle both cosines can round to the same value, and the
            // test then avoids a division by zero.
            const float a = r.spotAngle * (3.14159265358979f / 180.0f);
            const float c = std::cos(a * 0.5f);
            const float q = std::cos(a * 0.25f);
            SetBuiltinVectorIndexed("velka_LightAtten", i, Vector4f(c, q == c ? 1.0f : 1.0f / (q - c), r.quadAtten, range2));
        }
        else
        {
            SetBuiltinVectorIndexed("velka_SpotDirection", i, Vector4f(0, 0, 1, 0));
            SetBuiltinVectorIndexed("velka_LightAtten", i, Vector4f(-1, 1, r.quadAtten, range2));
        }
    }
    // Slots past count are blacked out, because the arrays still hold the lights of the previous
    // call.
    for (int i = count; i < kMaxFixedVertexLights; ++i)
    {
        SetBuiltinVectorIndexed("velka_LightColor", i, Vector4f(0, 0, 0, 0));
        SetBuiltinVectorIndexed("velka_LightPosition", i, Vector4f(0, 0, 1, 0));
    }
    SetBuiltinVector("velka_VertexLightParams", Vector4f(float(count), 0, 1, 0));
    // All light keywords are cleared first so that at most one is on afterwards. Spot wins over
    // point when both kinds are present, and directional lights alone enable neither.
    for (int k = 0; k < kLightKeywordCount; ++k)
        context.keywords.Disable(k);
    if (anySpot)
        context.keywords.Enable(kLightKeywordSpot);
    else if (anyLocal)
        context.keywords.Enable(kLightKeywordPoint);
}

void SetLightScissorRect(const Rectf& screenRect, const RectT<int>& viewport, bool viewportOriginApplied, GfxDevice& device)
{
    // The rectangle comes in as fractions of the viewport: x 0.25 and width 0.5 in an 800 pixel
    // wide viewport starting at 100 give x 300 and width 400.
    const float w = float(viewport.width), h = float(viewport.height);
    Rectf pixels(screenRect.x * w, screenRect.y * h, screenRect.width * w, screenRect.height * h);
    if (!viewportOriginApplied)
    {
        pixels.x += float(viewport.x);
        pixels.y += float(viewport.y);
    }
    device.SetScissorRect(RoundRectToInt(pixels));
}

// The rectangle is read only when enabling.
void EnableLightScissor(bool enable, const RectT<int>& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
