#pragma once
// Light (class 108): a spot, directional, point or area light source. Keeps
// its derived values (final colour, spot cotangent and secant, light
// texture, matrix kind and keyword, vertex-light record) current so that
// culling and the per-object set-up read them without recomputing, and
// joins the light manager while it is enabled on an active game object,
// handing its halo ("m_DrawHalo") and its flare to the camera library's
// halo and flare managers for that time.
// Threading: main thread only; culling jobs read a light's fields while the
// main thread waits for them.
// Ownership: cookie and flare are referenced, never owned.
// Errors: loaded values are clamped by CheckConsistency; script setters
// clamp or refuse as documented at each.
#include <cstdint>

#include "Runtime/Camera/CommandBufferEventLists.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class Texture;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode
{
    kRenderModeAuto = 0,
    kRenderModeImportant = 1,
    kRenderModeNotImportant = 2,
};

enum LightmappingMode
{
    kLightmappingMixed = 1,
    kLightmappingBakedOnly = 2,
    kLightmappingRealtimeOnly = 4,
};

// Built-in keyword indices of the five light keywords.
enum LightKeyword
{
    kLightKeywordSpot = 0,
    kLightKeywordDirectional = 1,
    kLightKeywordDirectionalCookie = 2,
    kLightKeywordPoint = 3,
    kLightKeywordPointCookie = 4,
    kLightKeywordCount = 5,
};

// The stored reference to a flare asset (class 121), resolved when the
// light hands its flare to the flare manager.
struct FlareRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Flare>"; }
    static constexpr int GetClassIDStatic() { return 121; }
};

struct ShadowSettings
{
    int m_Type = 0;
    int m_Resolution = -1;
    float m_Strength = 1.0f;
    float m_Bias = 0.05f;
    float m_NormalBias = 0.4f;

    static constexpr const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Type, "m_Type", TransferMetaFlags(0x800));
        transfer.Transfer(m_Resolution, "m_Resolution");
        transfer.Transfer(m_Strength, "m_Strength");
        transfer.Transfer(m_Bias, "m_Bias");
        transfer.Transfer(m_NormalBias, "m_NormalBias");
    }
};

// What fixed-function vertex lighting reads of a light.
struct VertexLightData
{
    Vector4f position{0, 0, 0, 1};
    Vector4f spotDirection{0, 0, 1, 1};
    ColorRGBAf color{0, 0, 0, 1};
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f;
    int type = kLightDirectional;
};

struct LightColorField
{
    ColorRGBAf& c;
    static constexpr const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(c.r, "r");
        transfer.Transfer(c.g, "g");
        transfer.Transfer(c.b, "b");
        transfer.Transfer(c.a, "a");
    }
};

struct LightBitField
{
    uint32_t& bits;
    static constexpr const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
    }
};

// The light texture a point light without a cookie uses: the built-in
// attenuation texture (null until the built-in textures are made), or what a
// test's source answers (null: the built-in one again).
Texture* GetLightAttenuationTexture();
void SetLightAttenuationTextureSourceForTests(Texture* (*source)());

// 25 / range²: the quadratic term of the light falloff.
float CalculateLightQuadFac(float range);
// 1 / (1 + quadFac × d²).
float LightAttenuateApprox(float sqrDistance, float quadFac);
// On x = d² / range²: 1 / (1 + 25x), faded to 0 from x = 0.64 to 1.
float LightAttenuateNormalized(float x);

// Before and after the shadow map, before and after the screen-space shadow mask.
constexpr int kRenderLightEventCount = 4;

class Light : public Behaviour
{
    REGISTER_DERIVED_CLASS(Light, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Light(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void MainThreadCleanup() override;

    // Stored values.
    int GetType() const { return m_Type; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    float GetIntensity() const { return m_Intensity; }
    float GetRange() const { return m_Range; }
    float GetSpotAngle() const { return m_SpotAngle; }
    float GetCookieSize() const { return m_CookieSize; }
    const ShadowSettings& GetShadowSettings() const { return m_Shadows; }
    int GetShadows() const { return m_Shadows.m_Type; }
    int GetCookieInstanceID() const { return m_Cookie.GetInstanceID(); }
    Texture* GetCookie() const;
    int GetFlareInstanceID() const { return m_Flare.GetInstanceID(); }
    // Stores the flare asset's reference and refreshes the light.
    void SetFlareInstanceID(int instanceID);
    // The halo and flare records of the camera library's managers, kept in
    // step with the light while it is enabled and active (handles 0 and -1
    // while it has none).
    void RefreshHalo();
    void RefreshFlare();
    int GetHaloHandle() const { return m_HaloHandle; }
    int GetFlareHandle() const { return m_FlareHandle; }
    bool GetDrawHalo() const { return m_DrawHalo; }
    bool GetActuallyLightmapped() const { return m_ActuallyLightmapped; }
    int GetRenderMode() const { return m_RenderMode; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    int GetLightmapping() const { return m_Lightmapping; }
    float GetBounceIntensity() const { return m_BounceIntensity; }
    // The quality level's resolution when the stored one is -1.
    int GetShadowResolution() const;
    int GetLightmappingForBake() const { return m_Type == kLightArea ? kLightmappingBakedOnly : m_Lightmapping; }

    // Script setters (the managed class's property setters).
    void SetType(int type);
    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetBounceIntensity(float value) { m_BounceIntensity = value; }
    void SetShadows(int type) { m_Shadows.m_Type = type; }
    void SetShadowStrength(float value) { m_Shadows.m_Strength = value; }
    void SetShadowBias(float value) { m_Shadows.m_Bias = value; }
    void SetShadowNormalBias(float value) { m_Shadows.m_NormalBias = value; }
    // -1 takes the quality level's resolution.
    void SetShadowResolution(int value) { m_Shadows.m_Resolution = value; }
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetCookie(Texture* cookie);
    void SetCookieInstanceID(int instanceID);
    // False (nothing changed) for a mode outside 0..2.
    bool SetRenderMode(int mode);
    void SetActuallyLightmapped(bool value);
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    void SetDrawHalo(bool value) { m_DrawHalo = value; }
    void SetLightmapping(int mode) { m_Lightmapping = mode; }

    // Derived values.
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    float GetCotanHalfSpotAngle() const { return m_CotanHalfSpotAngle; }
    float GetInvCosHalfSpotAngle() const { return m_InvCosHalfSpotAngle; }
    Texture* GetLightTexture() const;
    int GetLightTextureInstanceID() const { return m_LightTexture.GetInstanceID(); }
    int GetMatrixKind() const { return m_MatrixKind; }
    int GetLightKeyword() const { return m_LightKeyword; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocalMatrix; }
    const Vector3f& GetWorldPosition() const { return m_WorldPosition; }
    // The world direction of the local +Z axis.
    Vector3f GetWorldForward() const;
    const VertexLightData& GetVertexLightData() const { return m_VertexLightData; }
    bool IsVertexDataDirty() const { return m_VertexDataDirty; }
    void ClearVertexDataDirty() { m_VertexDataDirty = false; }
    void SetVertexDataDirty() { m_VertexDataDirty = true; }

    void Precalc();
    void UpdateVertexLightData();
    bool IsValidForLighting() const;
    // Leaves out unchanged for matrix kind 3 (a directional light without cookie).
    void ComputeLightMatrix(const Matrix4x4f& worldToLight, Matrix4x4f& out) const;
    // Clears the five light keywords of the global state, then enables ours.
    void SetLightKeyword() const;
    // "_LightColor0" = final colour × scale; "_LightTexture0" when the texture resolves.
    void SetLightColorAndTexture(float scale) const;
    // Refreshes the cached matrix and position from the transform.
    void UpdateTransformInfo();
    // Refreshes the light texture, matrix kind and keyword (render settings changes).
    void SetupCookie();

    ListNode<Light>& GetListNode() { return m_ListNode; }

    // The command buffers run at the light's events, each entry holding one
    // reference. The event must be below kRenderLightEventCount (the
    // script bindings check it).
    void AddCommandBuffer(int event, RenderingCommandBuffer* buffer) { m_RenderEvents.Add(event, buffer); }
    void RemoveCommandBuffer(int event, RenderingCommandBuffer* buffer) { m_RenderEvents.Remove(event, buffer); }
    void RemoveCommandBuffers(int event) { m_RenderEvents.RemoveAll(event); }
    void RemoveAllCommandBuffers() { m_RenderEvents.Clear(); }
    const CommandBufferEventLists::List& GetCommandBuffers(int event) const { return m_RenderEvents.Get(event); }
    int GetCommandBufferCount() const { return m_RenderEvents.Count(); }
    CommandBufferEventLists& GetCommandBufferEventLists() { return m_RenderEvents; }

protected:
    ~Light() override;

private:
    static void TransformChangedMessage(Object* receiver, int messageID, MessageData& data);
    void ComputeFinalColor();
    void ComputeSpotAngleValues();
    void UpgradeOldIntensity();
    bool IsActiveAndEnabled() const;
    void RemoveHaloAndFlare();

    int m_Type;
    ColorRGBAf m_Color;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    float m_CookieSize;
    ShadowSettings m_Shadows;
    PPtr<Texture> m_Cookie;
    bool m_DrawHalo;
    bool m_ActuallyLightmapped;
    PPtr<FlareRef> m_Flare;
    int m_RenderMode;
    uint32_t m_CullingMask;
    int m_Lightmapping;
    float m_BounceIntensity;

    ListNode<Light> m_ListNode;
    CommandBufferEventLists m_RenderEvents;
    Matrix4x4f m_WorldToLocalMatrix;
    Vector3f m_WorldPosition;
    ColorRGBAf m_FinalColor;
    float m_CotanHalfSpotAngle;
    float m_InvCosHalfSpotAngle;
    PPtr<Texture> m_LightTexture;
    int m_MatrixKind;
    int m_LightKeyword;
    VertexLightData m_VertexLightData;
    bool m_VertexDataDirty;
    int m_HaloHandle = 0;
    int m_FlareHandle = -1;
};

void RegisterClass_Light();

template<class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(6);
    transfer.Transfer(m_Type, "m_Type", TransferMetaFlags(0x800));
    LightColorField color{m_Color};
    transfer.Transfer(color, "m_Color", TransferMetaFlags(0x800));
    transfer.Transfer(m_Intensity, "m_Intensity");
    transfer.Transfer(m_Range, "m_Range", TransferMetaFlags(0x800));
    transfer.Transfer(m_SpotAngle, "m_SpotAngle", TransferMetaFlags(0x800));
    const bool oldCookieSize = transfer.IsVersionSmallerOrEqual(2);
    if (!oldCookieSize)
        transfer.Transfer(m_CookieSize, "m_CookieSize");
    transfer.Transfer(m_Shadows, "m_Shadows");
    transfer.Transfer(m_Cookie, "m_Cookie");
    transfer.Transfer(m_DrawHalo, "m_DrawHalo", TransferMetaFlags(0x800));
    transfer.Transfer(m_ActuallyLightmapped, "m_ActuallyLightmapped", TransferMetaFlags(0x800001));
    transfer.Align();
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    LightBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(m_BounceIntensity, "m_BounceIntensity");
    if (oldCookieSize)
        m_CookieSize = 2.0f * m_SpotAngle;
    if (transfer.IsVersionSmallerOrEqual(5))
        UpgradeOldIntensity();
}
