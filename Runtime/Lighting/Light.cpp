/*
 * Turns a light's stored settings into the derived values that rendering reads, and ties the light
 * to the light, halo and flare managers. Loaded values pass through CheckConsistency, and most
 * setters that affect derived values end in Precalc, which recomputes colour, spot values,
 * texture, matrix kind and keyword, then updates the halo and flare records. Position and
 * orientation are cached separately by UpdateTransformInfo, so that must run before anything that
 * passes them on. m_VertexDataDirty only signals that the vertex-light record is stale;
 * UpdateVertexLightData rebuilds it from values Precalc has already produced.
 */
#include "Runtime/Lighting/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Light, &Light::InitializeClass, nullptr, &Light::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Light)

namespace
{
Texture* (*s_AttenuationTextureSource)() = nullptr;
constexpr int kLightAwakeLoadedFromDisk = 1;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
// NaN compares false everywhere; such values become lo, so nothing later divides by them.
float ClampFinite(float v, float lo, float hi) { return std::isnan(v) ? lo : Clamp(v, lo, hi); }
// NaN and anything below lo, negative infinity included, become lo. Positive infinity becomes
// 3.0e38, just under the largest float, so the result is finite whenever lo is.
float MaxFinite(float v, float lo) { return std::isnan(v) || v < lo ? lo : (std::isinf(v) ? 3.0e38f : v); }
} // namespace

Texture* GetLightAttenuationTexture()
{
    return s_AttenuationTextureSource != nullptr ? s_AttenuationTextureSource() : BuiltinTextures::GetAttenuationTexture();
}
void SetLightAttenuationTextureSourceForTests(Texture* (*source)()) { s_AttenuationTextureSource = source; }

// For range 10 the factor is 0.25, so LightAttenuateApprox at distance 10 gives 1 / (1 + 0.25 ×
// 100), about 0.038. That curve does not reach zero at the range; only LightAttenuateNormalized
// fades out completely.
float CalculateLightQuadFac(float range) { return 25.0f / (range * range); }
float LightAttenuateApprox(float sqrDistance, float quadFac) { return 1.0f / (1.0f + quadFac * sqrDistance); }
float LightAttenuateNormalized(float x)
{
    if (x > 1.0f)
        return 0.0f;
    float a = 1.0f / (1.0f + 25.0f * x);
    // The fade factor is 1 at x = 0.64 and 0 at x = 1, so the curve has no jump at either end. At
    // x = 0.82 the base value 1 / 21.5, about 0.047, is halved to about 0.023.
    if (x >= 0.64f)
        a *= 1.0f - (x - 0.64f) / 0.36f;
    return a;
}

Light::Light(MemLabelId label, ObjectCreationMode mode)
    : Behaviour(label, mode)
    , m_Type(kLightPoint)
    , m_Color(1, 1, 1, 1)
    , m_Intensity(1.0f)
    , m_Range(10.0f)
    , m_SpotAngle(30.0f)
    , m_CookieSize(10.0f)
    , m_DrawHalo(false)
    , m_ActuallyLightmapped(false)
    , m_RenderMode(kRenderModeAuto)
    , m_CullingMask(0xFFFFFFFFu)
    , m_Lightmapping(kLightmappingRealtimeOnly)
    , m_BounceIntensity(1.0f)
    , m_ListNode(this)
    , m_WorldToLocalMatrix(Matrix4x4f::identity)
    , m_WorldPosition(0, 0, 0)
    , m_CotanHalfSpotAngle(0.0f)
    , m_InvCosHalfSpotAngle(0.0f)
    , m_MatrixKind(0)
    , m_LightKeyword(kLightKeywordDirectional)
    , m_VertexDataDirty(true)
{
    ComputeSpotAngleValues();
    m_RenderEvents.Init(kRenderLightEventCount);
}

Light::~Light()
{
    // Lights freed without their main-thread clean-up still drop their buffers.
    m_RenderEvents.Clear();
}

void Light::MainThreadCleanup()
{
    m_RenderEvents.Clear();
    Super::MainThreadCleanup();
}

void Light::InitializeClass()
{
    // Transfer asks only for m_BounceIntensity; this lets data stored under the other name still
    // reach that field.
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Light), kTransformChanged, &TransformChangedMessage, kTransformChanged.m_DataType);
}

void Light::TransformChangedMessage(Object* receiver, int, MessageData&)
{
    Light& light = *static_cast<Light*>(receiver);
    // An unlisted light skips the refresh because AddToManager reads the transform again when the
    // light joins. For a listed one the transform comes first, since Precalc passes the cached
    // position or direction to the halo and flare.
    if (light.m_ListNode.IsInList())
    {
        light.UpdateTransformInfo();
        light.Precalc();
    }
    light.m_VertexDataDirty = true;
}

// Restores the constructor's defaults but leaves the cookie and flare references alone. Of the
// derived values only the spot ones are recomputed here; final colour, light texture, matrix kind
// and keyword stay as they were until the next Precalc.
void Light::Reset()
{
    Super::Reset();
    m_Type = kLightPoint;
    m_Color = ColorRGBAf(1, 1, 1, 1);
    m_Intensity = 1.0f;
    m_Range = 10.0f;
    m_SpotAngle = 30.0f;
    m_CookieSize = 10.0f;
    m_Shadows = ShadowSettings();
    m_DrawHalo = false;
    m_ActuallyLightmapped = false;
    m_RenderMode = kRenderModeAuto;
    m_CullingMask = 0xFFFFFFFFu;
    m_Lightmapping = kLightmappingRealtimeOnly;
    m_BounceIntensity = 1.0f;
    ComputeSpotAngleValues();
}

// Doubles the intensity of data at version 5 or below, called at the end of Transfer. In linear
// colour space the doubled value is gamma-encoded because ComputeFinalColor later decodes the
// product: a white light stored at 0.5 becomes 1.0 and ends as linear 1.0.
void Light::UpgradeOldIntensity()
{
    if (GetActiveColorSpace() == kLinearColorSpace)
        m_Intensity = LinearToGammaSpace(2.0f * m_Intensity);
    else
        m_Intensity *= 2.0f;
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    if (Texture* cookie = GetCookie())
    {
        const bool isCube = cookie->GetClassID() == CLASS_ID(Cubemap);
        // Point lights accept only cubemaps and the other types accept only textures that are not
        // cubemaps. A mismatch drops the reference silently, whereas a non-square spot cookie, say
        // 256 by 128, is also reported.
        if (m_Type == kLightPoint ? !isCube : isCube)
            m_Cookie = PPtr<Texture>();
        else if (m_Type == kLightSpot && cookie->GetDataWidth() != cookie->GetDataHeight())
        {
            ErrorStringObject("Spotlight cookies must be square (width and height must be equal)", GetInstanceID());
            m_Cookie = PPtr<Texture>();
        }
    }
    m_Type = std::clamp(m_Type, 0, 3);
    const int lm = m_Lightmapping;
    // The modes are 1, 2 and 4, so a range clamp would let 3 through; anything else falls back to
    // realtime.
    if (lm != kLightmappingMixed && lm != kLightmappingBakedOnly && lm != kLightmappingRealtimeOnly)
        m_Lightmapping = kLightmappingRealtimeOnly;
    m_Range = MaxFinite(m_Range, 0.0f);
    // ComputeSpotAngleValues divides by the sine and the cosine of the half angle. Sine is zero at
    // 0 degrees and cosine vanishes at 180, so both ends must stay out of reach.
    m_SpotAngle = ClampFinite(m_SpotAngle, 1.0f, 179.0f);
    m_CookieSize = MaxFinite(m_CookieSize, 0.0f);
    m_Shadows.m_Bias = ClampFinite(m_Shadows.m_Bias, 0.0f, 10.0f);
    m_Shadows.m_NormalBias = ClampFinite(m_Shadows.m_NormalBias, 0.0f, 3.0f);
    // Loaded colours and intensities are outside data too: a NaN or infinite
    // one would reach the culling spheres and every shader value.
    m_Intensity = ClampFinite(m_Intensity, 0.0f, 3.0e38f);
    for (int i = 0; i < 4; ++i)
        m_Color[i] = std::isfinite(m_Color[i]) ? m_Color[i] : 0.0f;
}

void Light::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // With the disk bit set the transform is not read here; AddToManager reads it when the light
    // is enabled. Otherwise an active light refreshes now, ahead of Precalc, which uses the cached
    // position.
    if ((int(mode) & kLightAwakeLoadedFromDisk) == 0 && IsActiveAndEnabled())
        UpdateTransformInfo();
    m_VertexDataDirty = true;
    Precalc();
}

bool Light::IsActiveAndEnabled() const { return GetEnabled() && IsActive(); }

void Light::AddToManager()
{
    // The halo and flare records below are filled from the cached position and orientation, so
    // these must be current first.
    UpdateTransformInfo();
    GetLightManager().Add(this);
    RefreshHalo();
    RefreshFlare();
}

void Light::RemoveFromManager()
{
    // When the manager no longer exists the light unlinks its own node, so it does not stay in a
    // list after being disabled.
    if (LightManager* manager = GetLightManagerPtr())
        manager->Remove(this);
    else
        m_ListNode.RemoveFromList();
    RemoveHaloAndFlare();
}

void Light::RemoveHaloAndFlare()
{
    if (m_HaloHandle != 0)
        if (HaloManager* halos = HaloManager::Get())
            halos->RemoveHalo(m_HaloHandle);
    // The handle is forgotten even if there was no halo manager to tell. "No record" is 0 for
    // halos but -1 for flares, so a flare handle of 0 counts as a live one.
    m_HaloHandle = 0;
    if (m_FlareHandle != -1)
        FlareManager::Get().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

// Brings the halo record in step with the light: removes it when the halo is off or the light
// inactive, creates it on first need, then rewrites all its values. Calling it repeatedly reuses
// the same handle.
void Light::RefreshHalo()
{
    HaloManager* halos = HaloManager::Get();
    if (!m_DrawHalo || !IsActiveAndEnabled())
    {
        if (m_HaloHandle != 0 && halos != nullptr)
            halos->RemoveHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    if (halos == nullptr)
        return;
    if (m_HaloHandle == 0)
        m_HaloHandle = halos->AddHalo();
    if (m_HaloHandle == 0)
        return;
    const RenderSettings* settings = GetRenderSettingsPtr();
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
    // The colour is scaled by the gamma-encoded strength, while the size below uses the plain one:
    // range 10 at strength 0.5 gives size 5.
    const float e = LinearToGammaSpace(strength);
    ColorRGBA32 color;
    for (int i = 0; i < 4; ++i)
        color[i] = uint8_t(NormalizedToByte(m_Color[i] * m_Intensity * e));
    const Velka::GameObject* go = GetGameObjectPtr();
    // Masking with 31 keeps the shift defined, as shifting a 32-bit value by 32 or more is not.
    // Layer 5 gives 32; a light without a game object counts as layer 0.
    const uint32_t layerBit = 1u << ((go != nullptr ? go->GetLayer() : 0) & 31);
    halos->UpdateHalo(m_HaloHandle, m_WorldPosition, color, m_Range * strength, layerBit);
}

void Light::SetFlareInstanceID(int instanceID)
{
    m_Flare = PPtr<FlareRef>(instanceID);
    Precalc();
}

void Light::RefreshFlare()
{
    Flare* flare = m_Flare.GetInstanceID() != 0 ? static_cast<Flare*>(PPtr<Flare>(m_Flare.GetInstanceID())) : nullptr;
    if (flare == nullptr || !IsActiveAndEnabled())
    {
        if (m_FlareHandle != -1)
            FlareManager::Get().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    FlareManager& flares = FlareManager::Get();
    if (m_FlareHandle == -1)
        m_FlareHandle = flares.AddFlare();
    const RenderSettings* settings = GetRenderSettingsPtr();
    const bool directional = m_Type == kLightDirectional;
    const Velka::GameObject* go = GetGameObjectPtr();
    const uint32_t layerBit = 1u << ((go != nullptr ? go->GetLayer() : 0) & 31);
    const ColorRGBAf color(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
    // A directional light has no meaningful position, so its forward direction is sent in that
    // slot and the flag tells the manager which one it got.
    flares.UpdateFlare(m_FlareHandle, flare->GetInstanceID(), directional ? GetWorldForward() : m_WorldPosition, directional,
                       settings != nullptr ? settings->GetFlareStrength() : 1.0f, color,
                       settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f, layerBit, 6u);
}

void Light::UpdateTransformInfo()
{
    Velka::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    // Without a transform the previously cached matrix and position stay in place.
    if (transform == nullptr)
        return;
    // Leaving scale out keeps the rotation rows at unit length, which GetWorldForward relies on
    // when it returns a row as a direction.
    m_WorldToLocalMatrix = transform->GetWorldToLocalMatrixNoScale();
    m_WorldPosition = transform->GetPosition();
}

Vector3f Light::GetWorldForward() const
{
    // The third row of the world-to-local rotation is the local +Z in world space.
    const Matrix4x4f& m = m_WorldToLocalMatrix;
    return Vector3f(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2));
}

Texture* Light::GetCookie() const { return static_cast<Texture*>(m_Cookie); }
Texture* Light::GetLightTexture() const { return static_cast<Texture*>(m_LightTexture); }

int Light::GetShadowResolution() const
{
    if (m_Shadows.m_Resolution != -1)
        return m_Shadows.m_Resolution;
    QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr ? quality->GetCurrent().shadowResolution : 0;
}

void Light::ComputeFinalColor()
{
    // Intensity is multiplied in before the conversion, so in linear colour space it goes through
    // the gamma curve with the colour and brightness does not grow in proportion to it.
    ColorRGBAf c(m_Color.r * m_Intensity, m_Color.g * m_Intensity, m_Color.b * m_Intensity, m_Color.a * m_Intensity);
    if (GetActiveColorSpace() == kLinearColorSpace)
        c = GammaToLinearSpace(c);
    m_FinalColor = c;
}

void Light::ComputeSpotAngleValues()
{
    // Half the angle, in radians. A 90 degree spot gives h of about 0.785, cotangent 1 and secant
    // about 1.414.
    const float h = (m_SpotAngle * 0.5f) / 360.0f * 2.0f * 3.14159265358979f;
    m_CotanHalfSpotAngle = std::cos(h) / std::sin(h);
    m_InvCosHalfSpotAngle = 1.0f / std::cos(h);
}

void Light::SetupCookie()
{
    Texture* cookie = GetCookie();
    // The three choices belong together: the matrix kind must produce the coordinates that the
    // chosen texture and keyword expect. Area lights match no case and keep their earlier values.
    switch (m_Type)
    {
    case kLightSpot:
    {
        Texture* texture = cookie;
        if (texture == nullptr && IsActiveAndEnabled())
            if (RenderSettings* settings = GetRenderSettingsPtr())
                texture = settings->GetDefaultSpotCookie();
        m_LightTexture = PPtr<Texture>(texture);
        m_MatrixKind = 0;
        m_LightKeyword = kLightKeywordSpot;
        break;
    }
    case kLightDirectional:
        m_LightTexture = PPtr<Texture>(cookie);
        m_MatrixKind = cookie != nullptr ? 2 : 3;
        m_LightKeyword = cookie != nullptr ? kLightKeywordDirectionalCookie : kLightKeywordDirectional;
        break;
    case kLightPoint:
        m_LightTexture = PPtr<Texture>(cookie != nullptr ? cookie : GetLightAttenuationTexture());
        m_MatrixKind = 1;
        m_LightKeyword = cookie != nullptr ? kLightKeywordPointCookie : kLightKeywordPoint;
        break;
    default: break;
    }
}

void Light::Precalc()
{
    ComputeFinalColor();
    ComputeSpotAngleValues();
    SetupCookie();
    RefreshHalo();
    RefreshFlare();
}

// Copies m_FinalColor as it stands, so Precalc must have run after the last colour change. The
// dirty flag is not cleared here; that is left to ClearVertexDataDirty.
void Light::UpdateVertexLightData()
{
    VertexLightData& d = m_VertexLightData;
    d.type = m_Type;
    switch (m_Type)
    {
    case kLightSpot:
        d.position = Vector4f(m_WorldPosition, 1.0f);
        d.spotDirection = Vector4f(GetWorldForward(), 0.0f);
        d.spotAngle = m_SpotAngle;
        d.quadAtten = CalculateLightQuadFac(m_Range);
        break;
    case kLightDirectional:
        // A w of 0 marks a direction and 1 a position. Spot angle -1 marks lights without a cone,
        // and zero quadratic attenuation means no falloff with distance.
        d.position = Vector4f(GetWorldForward(), 0.0f);
        d.spotDirection = Vector4f(1, 0, 0, 0);
        d.spotAngle = -1.0f;
        d.quadAtten = 0.0f;
        break;
    case kLightPoint:
        d.position = Vector4f(m_WorldPosition, 1.0f);
        d.spotDirection = Vector4f(1, 0, 0, 0);
        d.spotAngle = -1.0f;
        d.quadAtten = CalculateLightQuadFac(m_Range);
        break;
    case kLightArea: break;
    default: ErrorStringObject("Unsupported light type", GetInstanceID()); break;
    }
    d.color = m_FinalColor;
    d.range = m_Range;
}

bool Light::IsValidForLighting() const
{
    // ComputeLightMatrix divides by the range, so spot and point lights with a vanishing one are
    // rejected. Directional and area lights pass whatever their range.
    if (m_Type == kLightSpot && (m_Range < 0.001f || m_SpotAngle < 0.001f))
        return false;
    if (m_Type == kLightPoint && m_Range < 1e-8f)
        return false;
    return true;
}

void Light::ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const
{
    const float invRange = 1.0f / m_Range;
    Matrix4x4f l;
    switch (m_MatrixKind)
    {
    case 0:
    {
        Matrix4x4f p = Matrix4x4f::identity;
        p.Get(3, 0) = 0.0f;
        p.Get(3, 1) = 0.0f;
        // Makes w equal 2z / cotangent, so x / w lies between -0.5 and 0.5 inside the cone. At 90
        // degrees the cotangent is 1 and w is 2z; the cone's edge at x = z gives 0.5. The range
        // scale cancels in that division.
        p.Get(3, 2) = 2.0f / m_CotanHalfSpotAngle;
        p.Get(3, 3) = 0.0f;
        Matrix4x4f s;
        s.SetScale(Vector3f(invRange, invRange, invRange));
        MultiplyMatrices4x4(&p, &s, &l);
        break;
    }
    case 1: l.SetScale(Vector3f(invRange, invRange, invRange)); break;
    case 2:
    {
        const float inv = 1.0f / m_CookieSize;
        Matrix4x4f t;
        // Scaling happens first, then the shift that centres the cookie on the light. With cookie
        // size 10, x = -5 maps to 0 and x = 5 to 1; z is flattened to 0.
        t.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        Matrix4x4f s;
        s.SetScale(Vector3f(inv, inv, 0.0f));
        MultiplyMatrices4x4(&t, &s, &l);
        break;
    }
    default: return;
    }
    MultiplyMatrices4x4(&l, &worldToLight, &out);
}

void Light::SetLightKeyword() const
{
    for (int k = 0; k < kLightKeywordCount; ++k)
        SetGlobalKeyword(k, false);
    if (m_LightKeyword >= 0 && m_LightKeyword < kLightKeywordCount)
        SetGlobalKeyword(m_LightKeyword, true);
}

void Light::SetLightColorAndTexture(float scale) const
{
    const ColorRGBAf& c = m_FinalColor;
    SetBuiltinVector("_LightColor0", Vector4f(c.r * scale, c.g * scale, c.b * scale, c.a * scale));
    SetGlobalTexture(GetDefaultPassContext(), "_LightTexture0", GetLightTexture());
}

void Light::SetType(int type)
{
    m_Type = type;
    m_VertexDataDirty = true;
    Precalc();
}

void Light::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    m_VertexDataDirty = true;
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    // The limit of 8 applies only to this setter. CheckConsistency allows far larger values, so a
    // loaded intensity of 20 survives while setting 20 here stores 8.
    m_Intensity = ClampFinite(intensity, 0.0f, 8.0f);
    m_VertexDataDirty = true;
    Precalc();
}

void Light::SetRange(float range)
{
    m_Range = MaxFinite(range, 0.0f);
    m_VertexDataDirty = true;
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    m_SpotAngle = angle;
    // Clamps the new angle, for example 200 to 179, but also rechecks every other stored value, so
    // an unsuitable cookie can be dropped at this point.
    CheckConsistency();
    m_VertexDataDirty = true;
    Precalc();
}

void Light::SetCookieSize(float size)
{
    m_CookieSize = size;
    CheckConsistency();
    m_VertexDataDirty = true;
    Precalc();
}

void Light::SetCookie(Texture* cookie) { SetCookieInstanceID(cookie != nullptr ? cookie->GetInstanceID() : 0); }

void Light::SetCookieInstanceID(int instanceID)
{
    if (m_Cookie.GetInstanceID() == instanceID)
        return;
    m_Cookie.SetInstanceID(instanceID);
    // Runs after the new reference is stored, so a cookie of the wrong kind is cleared before
    // Precalc picks the texture. The vertex record holds nothing from the cookie and is not marked
    // dirty.
    CheckConsistency();
    Precalc();
}

bool Light::SetRenderMode(int mode)
{
    if (mode < kRenderModeAuto || mode > kRenderModeNotImportant)
        return false;
    // No derived value depends on the render mode, so marking the vertex data is enough and
    // Precalc is not needed.
    m_RenderMode = mode;
    m_VertexDataDirty = true;
    return true;
}

void Light::SetActuallyLightmapped(bool value)
{
    if (m_ActuallyLightmapped == value)
        return;
    m_ActuallyLightmapped = value;
    m_VertexDataDirty = true;
}
