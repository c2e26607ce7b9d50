/*
 * Holds the settings and textures of one reflection probe and reports changes to the
 * ReflectionProbes manager, which does the rendering and keeps the array of active probes. Setters
 * that affect the result store the new value, mark the probe dirty and, for the baked and custom
 * textures, refresh the probe's array entry. Textures are kept as instance IDs and looked up on
 * use, and the mode decides which of them GetTexture returns. The manager may be absent, so calls
 * to it are guarded.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(ReflectionProbe, &ReflectionProbe::InitializeClass, nullptr, &ReflectionProbe::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

namespace
{
constexpr ColorRGBAf kProbeDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
bool ProbeVectorIsNaN(const Vector3f& v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }
// NaN compares false: such values take the floor.
float ProbeAtLeast(float value, float floor) { return value >= floor ? value : floor; }
} // namespace

// Converts in place, so it must run only once for each stored value; a second call would brighten
// it again.
void UpgradeReflectionProbeIntensity(float& intensity) { intensity = LinearToGammaSpace(intensity); }

ReflectionProbe::ReflectionProbe(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) { SetBehaviourDefaults(); }

ReflectionProbe::~ReflectionProbe()
{
    // Freed without leaving the manager (a scene torn down at once): no
    // request or array entry may keep the pointer. The run-time texture is
    // left to the object model, which frees every object then.
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(this);
}

// Shared by the constructor and Reset, so a new probe and a reset one start from the same
// settings. It does not touch textures, the render ID or the manager's state.
void ReflectionProbe::SetBehaviourDefaults()
{
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = kTimeSlicingAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10, 10, 10);
    m_BoxOffset = Vector3f(0, 0, 0);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_ClearFlags = 1;
    m_BackGroundColor = kProbeDefaultBackground;
    m_CullingMask = 0xFFFFFFFFu;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
}

void ReflectionProbe::Reset()
{
    Super::Reset();
    SetBehaviourDefaults();
    // The settings are back at their defaults, so the ID of an earlier render is dropped too.
    m_RenderID = -1;
}

// Forces the settings into usable ranges. The float tests are written so that a NaN fails the
// comparison and takes the lower bound.
void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    m_NearClip = m_NearClip > 0.01f ? m_NearClip : 0.01f;
    m_ShadowDistance = m_ShadowDistance > 0.0f ? m_ShadowDistance : 0.0f;
    // Must follow the near clip line, as the floor for the far plane is built from the corrected
    // near plane: near 0.3 with far 0.1 gives far 0.30001.
    m_FarClip = m_FarClip > m_NearClip + 0.00001f ? m_FarClip : m_NearClip + 0.00001f;
    m_IntensityMultiplier = ProbeAtLeast(m_IntensityMultiplier, 0.0f);
    m_BlendDistance = ProbeAtLeast(m_BlendDistance, 0.0f);
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A probe refreshed by script waits for an explicit request; the other refresh modes ask for
    // an update on load.
    if (m_RefreshMode != kRefreshViaScripting)
        SetProbeDirty();
    if (m_Mode == kReflectionProbeModeRealtime && m_HDR && IsGfxDeviceCreated())
    {
        const int format = int(GetGfxDevice().GetDefaultHDRRTFormat());
        // The range test comes first because the format is used as an index into the capability
        // table. If the device cannot render to it, HDR is turned off on the probe itself.
        if (format < 0 || format >= kRTFormatCount || !gGraphicsCaps.supportsRenderTextureFormat[format])
        {
            WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.", GetInstanceID());
            m_HDR = false;
        }
    }
}

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->AddProbe(this);
}

// Undoes the registration and frees what the probe owned while active. With the index at -1, the
// texture setters no longer try to update an array entry.
void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->RemoveProbe(this);
    m_ArrayIndex = -1;
    DestroyRuntimeTexture();
    m_PoolEntry = nullptr;
}

// Clears the ID and the valid flag even if the texture is already gone, so GetTexture falls back
// to the black cube afterwards.
void ReflectionProbe::DestroyRuntimeTexture()
{
    if (RenderTexture* texture = GetRuntimeTexture())
        DestroySingleObject(texture);
    m_RuntimeTexture = 0;
    m_RuntimeTextureValid = false;
}

// Looks the object up on every call and checks its type before the cast, so an ID that no longer
// leads to a render texture gives null and not a stale pointer. Callers must handle null.
RenderTexture* ReflectionProbe::GetRuntimeTexture() const
{
    Object* o = m_RuntimeTexture != 0 ? InstanceIDToObjectUnchecked(m_RuntimeTexture) : nullptr;
    return o != nullptr && o->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(o) : nullptr;
}

// Only the ID is stored: a previous texture is not destroyed, and GetTexture does not return the
// new one until m_RuntimeTextureValid is set.
void ReflectionProbe::SetRuntimeTexture(RenderTexture* texture) { m_RuntimeTexture = texture != nullptr ? texture->GetInstanceID() : 0; }

Texture* ReflectionProbe::GetBakedTexture() const
{
    Object* o = InstanceIDToObjectUnchecked(m_BakedTexture.GetInstanceID());
    return o != nullptr && o->IsDerivedFrom(CLASS_ID(Texture)) ? static_cast<Texture*>(o) : nullptr;
}

Texture* ReflectionProbe::GetCustomBakedTexture() const
{
    Object* o = InstanceIDToObjectUnchecked(m_CustomBakedTexture.GetInstanceID());
    return o != nullptr && o->IsDerivedFrom(CLASS_ID(Texture)) ? static_cast<Texture*>(o) : nullptr;
}

RenderTexture* ReflectionProbe::GetTargetTexture() const
{
    Object* o = m_TargetTexture != 0 ? InstanceIDToObjectUnchecked(m_TargetTexture) : nullptr;
    return o != nullptr && o->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(o) : nullptr;
}

void ReflectionProbe::SetTargetTexture(RenderTexture* texture) { m_TargetTexture = texture != nullptr ? texture->GetInstanceID() : 0; }

// Stores the value without requesting a render; the minimum of 2 is applied in CheckConsistency,
// not here.
void ReflectionProbe::SetResolution(int resolution)
{
    if (m_Resolution != resolution)
        m_Resolution = resolution;
}

void ReflectionProbe::SetTimeSlicingMode(int mode)
{
    if (m_TimeSlicingMode != mode)
        m_TimeSlicingMode = mode;
}

void ReflectionProbe::SetMode(int mode)
{
    // Setting the same mode again must not mark the probe dirty, since that would ask for needless
    // work.
    if (m_Mode == mode)
        return;
    m_Mode = mode;
    SetProbeDirty();
}

void ReflectionProbe::SetRefreshMode(int mode)
{
    if (m_RefreshMode == mode)
        return;
    m_RefreshMode = mode;
    SetProbeDirty();
}

void ReflectionProbe::SetBakedTexture(Texture* texture)
{
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (m_BakedTexture.GetInstanceID() == id)
        return;
    // The new ID has to be in place before the manager is told, as it is handed the probe itself.
    // The array entry is refreshed only while the probe has one, that is, with an index of 0 or
    // more.
    m_BakedTexture.SetInstanceID(id);
    SetProbeDirty();
    if (ReflectionProbes* manager = GetReflectionProbesPtr(); manager != nullptr && m_ArrayIndex >= 0)
        manager->UpdateProbeData(*this, m_ArrayIndex);
}

void ReflectionProbe::SetCustomBakedTexture(Texture* texture)
{
    const int id = texture != nullptr ? texture->GetInstanceID() : 0;
    if (m_CustomBakedTexture.GetInstanceID() == id)
        return;
    m_CustomBakedTexture.SetInstanceID(id);
    SetProbeDirty();
    if (ReflectionProbes* manager = GetReflectionProbesPtr(); manager != nullptr && m_ArrayIndex >= 0)
        manager->UpdateProbeData(*this, m_ArrayIndex);
}

// A probe without a game object or transform counts as lying at the origin.
Vector3f ReflectionProbe::GetPosition() const
{
    Velka::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// Half the box size, made positive so that a negative size still gives a valid box: (-10, 4, 6)
// becomes (5, 2, 3). A NaN passes through, which is why GetGlobalAABB tests for it first.
Vector3f ReflectionProbe::GetExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x) * 0.5f, std::fabs(m_BoxSize.y) * 0.5f, std::fabs(m_BoxSize.z) * 0.5f);
}

AABB ReflectionProbe::GetGlobalAABB() const
{
    // A NaN would make every overlap test false in one direction and true in
    // the other; the empty box at the probe affects no renderer.
    const Vector3f position = GetPosition();
    if (ProbeVectorIsNaN(m_BoxSize) || ProbeVectorIsNaN(m_BoxOffset) || ProbeVectorIsNaN(position))
        return AABB(ProbeVectorIsNaN(position) ? Vector3f(0, 0, 0) : position, Vector3f(0, 0, 0));
    // The offset is added in world axes; the rotation and scale of the transform have no effect on
    // the box.
    return AABB(position + m_BoxOffset, GetExtents());
}

// Baked and custom modes can return null when no texture is assigned.
Texture* ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeModeBaked: return GetBakedTexture();
    case kReflectionProbeModeRealtime:
        // Until the first finished render is marked valid, a realtime probe shows black and not a
        // partly filled texture.
        if (m_RuntimeTextureValid)
            if (RenderTexture* texture = GetRuntimeTexture())
                return texture;
        return BuiltinTextures::GetBlackCubeTexture();
    case kReflectionProbeModeCustom: return GetCustomBakedTexture();
    default: ErrorStringObject(Format("Unknown probe mode: %d", m_Mode).c_str(), GetInstanceID()); return nullptr;
    }
}

// Computed from the current texture on each call, so it follows changes of mode, texture and
// intensity.
Vector4f ReflectionProbe::GetHDRDecodeValues() const { return GetProbeTextureDecodeValues(GetTexture(), m_IntensityMultiplier); }

void ReflectionProbe::SetProbeDirty()
{
    // The flag is set even without a manager, so the request is kept on the probe.
    m_Dirty = true;
    if (ReflectionProbes* manager = GetReflectionProbesPtr())
        manager->SetProbeDirty(*this);
}

int ReflectionProbe::RenderProbe(RenderTexture* target) { return RenderProbe(m_TimeSlicingMode, target); }

// Without a manager nothing is rendered and the last render ID is returned unchanged.
int ReflectionProbe::RenderProbe(int timeSlicing, RenderTexture* target)
{
    ReflectionProbes* manager = GetReflectionProbesPtr();
    return manager != nullptr ? manager->RenderProbe(*this, timeSlicing, target) : m_RenderID;
}

bool ReflectionProbe::BlendCubemap(Texture* src, Texture* dst, float blend, RenderTexture* target)
{
    if (target == nullptr)
        return false;
    // NaN is tested separately because clamp would let it through; it counts as 0.
    const float t = std::isnan(blend) ? 0.0f : std::clamp(blend, 0.0f, 1.0f);
    // The leading :: picks the free function; without it the name would resolve to this member.
    return ::BlendCubemap(src, dst, t, *target);
}
