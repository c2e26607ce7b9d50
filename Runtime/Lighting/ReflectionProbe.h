#pragma once
// ReflectionProbe (class 215): captures the surroundings of a point (a cube
// probe) or a planar view (a card probe) into a texture that renderers
// inside its box reflect. Baked and custom probes show a stored texture;
// realtime probes are rendered by the reflection-probe manager, which keeps
// the run-time state below on the probe.
// Threading: main thread only.
// Ownership: the stored textures are referenced; the run-time texture is
// owned (destroyed when the probe leaves the manager); the pool entry and
// the target belong to the manager and the caller.
// Errors: loaded values are clamped by CheckConsistency; an unknown mode
// logs "Unknown probe mode: %d" wherever the texture is asked for.
#include <cstdint>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class RenderTexture;
class Texture;
struct ProbeTexturePoolEntry;

enum ReflectionProbeType
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1,
};

enum ReflectionProbeMode
{
    kReflectionProbeModeBaked = 0,
    kReflectionProbeModeRealtime = 1,
    kReflectionProbeModeCustom = 2,
};

enum ReflectionProbeRefreshMode
{
    kRefreshOnAwake = 0,
    kRefreshEveryFrame = 1,
    kRefreshViaScripting = 2,
};

enum ReflectionProbeTimeSlicingMode
{
    kTimeSlicingAllFacesAtOnce = 0,
    kTimeSlicingIndividualFaces = 1,
    kTimeSlicingNone = 2,
};

// A renderer's reflection-probe usage (stored by the renderer).
enum ReflectionProbeUsage
{
    kReflectionProbeUsageOff = 0,
    kReflectionProbeUsageBlendProbes = 1,
    kReflectionProbeUsageBlendProbesAndSkybox = 2,
    kReflectionProbeUsageSimple = 3,
};

// The stored texture references (any texture class).
struct ProbeTextureRef
{
    static const char* GetPPtrTypeString() { return "PPtr<Texture>"; }
    static constexpr int GetClassIDStatic() { return 27; }
};

class ReflectionProbe : public Behaviour
{
    REGISTER_DERIVED_CLASS(ReflectionProbe, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ReflectionProbe(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Stored values.
    int GetType() const { return m_Type; }
    int GetMode() const { return m_Mode; }
    int GetRefreshMode() const { return m_RefreshMode; }
    int GetTimeSlicingMode() const { return m_TimeSlicingMode; }
    int GetResolution() const { return m_Resolution; }
    int GetUpdateFrequency() const { return m_UpdateFrequency; }
    int GetImportance() const { return m_Importance; }
    const Vector3f& GetSize() const { return m_BoxSize; }
    const Vector3f& GetCenter() const { return m_BoxOffset; }
    float GetNearClip() const { return m_NearClip; }
    float GetFarClip() const { return m_FarClip; }
    float GetShadowDistance() const { return m_ShadowDistance; }
    unsigned int GetClearFlags() const { return m_ClearFlags; }
    const ColorRGBAf& GetBackgroundColor() const { return m_BackGroundColor; }
    uint32_t GetCullingMask() const { return m_CullingMask; }
    float GetIntensityMultiplier() const { return m_IntensityMultiplier; }
    float GetBlendDistance() const { return m_BlendDistance; }
    bool GetHDR() const { return m_HDR; }
    bool GetBoxProjection() const { return m_BoxProjection; }
    bool GetRenderDynamicObjects() const { return m_RenderDynamicObjects; }
    bool GetUseOcclusionCulling() const { return m_UseOcclusionCulling; }
    int GetBakedTextureInstanceID() const { return m_BakedTexture.GetInstanceID(); }
    int GetCustomBakedTextureInstanceID() const { return m_CustomBakedTexture.GetInstanceID(); }
    Texture* GetBakedTexture() const;
    Texture* GetCustomBakedTexture() const;

    // Script setters. These only store.
    void SetType(int type) { m_Type = type; }
    void SetHDR(bool hdr) { m_HDR = hdr; }
    void SetSize(const Vector3f& size) { m_BoxSize = size; }
    void SetCenter(const Vector3f& offset) { m_BoxOffset = offset; }
    void SetNearClip(float value) { m_NearClip = value; }
    void SetFarClip(float value) { m_FarClip = value; }
    void SetShadowDistance(float value) { m_ShadowDistance = value; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    void SetClearFlags(unsigned int flags) { m_ClearFlags = flags; }
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetIntensityMultiplier(float value) { m_IntensityMultiplier = value; }
    void SetBlendDistance(float value) { m_BlendDistance = value; }
    void SetBoxProjection(bool value) { m_BoxProjection = value; }
    void SetImportance(int value) { m_Importance = value; }
    void SetRenderDynamicObjects(bool value) { m_RenderDynamicObjects = value; }
    void SetUseOcclusionCulling(bool value) { m_UseOcclusionCulling = value; }
    void SetUpdateFrequency(int value) { m_UpdateFrequency = value; }
    // Store when different; nothing else.
    void SetResolution(int resolution);
    void SetTimeSlicingMode(int mode);
    // Store when different, then SetProbeDirty.
    void SetMode(int mode);
    void SetRefreshMode(int mode);
    // Store when different, SetProbeDirty, and refresh the probe's entry in
    // the manager's per-frame arrays.
    void SetBakedTexture(Texture* texture);
    void SetCustomBakedTexture(Texture* texture);
    // The stored references alone (loading tools and fixtures).
    void SetBakedTextureInstanceID(int instanceID) { m_BakedTexture.SetInstanceID(instanceID); }
    void SetCustomBakedTextureInstanceID(int instanceID) { m_CustomBakedTexture.SetInstanceID(instanceID); }

    // Centre = transform position + box offset, extents = |size| / 2 (the
    // box neither rotates nor scales). A NaN size or offset gives the empty
    // box, which overlaps nothing.
    AABB GetGlobalAABB() const;
    Vector3f GetExtents() const;
    Vector3f GetLocalExtents() const { return GetExtents(); }
    // The world position of the probe's transform (origin without one).
    Vector3f GetPosition() const;
    // Baked: the baked texture; realtime: the run-time texture when valid,
    // else the built-in black cube; custom: the custom texture; else null
    // (logged).
    Texture* GetTexture() const;
    // The decode values of GetTexture's texture × the intensity.
    Vector4f GetHDRDecodeValues() const;

    // The managed RenderProbe: the probe's own time slicing; the render id.
    int RenderProbe(RenderTexture* target);
    int RenderProbe(int timeSlicing, RenderTexture* target);
    bool IsFinishedRendering(int renderID) const { return renderID <= m_LastFinishedFrame; }
    void SetProbeDirty();
    // Destination := src blended towards dst by blend, clamped to [0, 1]
    // (NaN: 0); false when nothing was drawn.
    static bool BlendCubemap(Texture* src, Texture* dst, float blend, RenderTexture* target);

    // Run-time state the manager keeps on the probe.
    bool IsRenderInProgress() const { return m_RenderInProgress; }
    void SetRenderInProgress(bool value) { m_RenderInProgress = value; }
    int GetLastFinishedFrame() const { return m_LastFinishedFrame; }
    void SetLastFinishedFrame(int frame) { m_LastFinishedFrame = frame; }
    int GetRenderID() const { return m_RenderID; }
    void SetRenderID(int id) { m_RenderID = id; }
    int GetArrayIndex() const { return m_ArrayIndex; }
    void SetArrayIndex(int index) { m_ArrayIndex = index; }
    bool IsDirty() const { return m_Dirty; }
    void SetDirtyFlag(bool value) { m_Dirty = value; }
    // Kept by instance ID: the object model may free it first at shut-down.
    RenderTexture* GetRuntimeTexture() const;
    void SetRuntimeTexture(RenderTexture* texture);
    ProbeTexturePoolEntry* GetPoolEntry() const { return m_PoolEntry; }
    void SetPoolEntry(ProbeTexturePoolEntry* entry) { m_PoolEntry = entry; }
    RenderTexture* GetTargetTexture() const;
    void SetTargetTexture(RenderTexture* texture);
    bool IsRuntimeTextureValid() const { return m_RuntimeTextureValid; }
    void SetRuntimeTextureValid(bool value) { m_RuntimeTextureValid = value; }
    // Destroys the run-time texture and clears the valid flag.
    void DestroyRuntimeTexture();
    // Whether the pool already refused this probe's size (logged once per probe).
    bool GetReportedTooLarge() const { return m_ReportedTooLarge; }
    void SetReportedTooLarge(bool value) { m_ReportedTooLarge = value; }

protected:
    ~ReflectionProbe() override;

private:
    void SetBehaviourDefaults();

    int m_Type;
    int m_Mode;
    int m_RefreshMode;
    int m_TimeSlicingMode;
    int m_Resolution;
    int m_UpdateFrequency;
    int m_Importance;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    unsigned int m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    uint32_t m_CullingMask;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;
    PPtr<ProbeTextureRef> m_CustomBakedTexture;
    PPtr<ProbeTextureRef> m_BakedTexture;

    bool m_RenderInProgress = false;
    int m_LastFinishedFrame = -9999;
    int m_RenderID = -1;
    int m_ArrayIndex = -1;
    bool m_Dirty = true;
    int m_RuntimeTexture = 0; // instance ID
    ProbeTexturePoolEntry* m_PoolEntry = nullptr;
    int m_TargetTexture = 0; // instance ID
    bool m_RuntimeTextureValid = false;
    bool m_ReportedTooLarge = false;
};

void RegisterClass_ReflectionProbe();

// Upgrades version-1 data (the intensity was stored linear).
void UpgradeReflectionProbeIntensity(float& intensity);

template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_Importance, "m_Importance");
    Vector3fField size{m_BoxSize}, offset{m_BoxOffset};
    transfer.Transfer(size, "m_BoxSize");
    transfer.Transfer(offset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    LightColorField background{m_BackGroundColor};
    transfer.Transfer(background, "m_BackGroundColor");
    LightBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_CustomBakedTexture, "m_CustomBakedTexture");
    transfer.Transfer(m_BakedTexture, "m_BakedTexture");
    if (transfer.IsVersionSmallerOrEqual(1))
        UpgradeReflectionProbeIntensity(m_IntensityMultiplier);
}
