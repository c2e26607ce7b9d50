/*
 * Keeps the registered reflection probes, renders them with one hidden camera into pooled textures
 * and publishes the per-probe arrays of bounds, textures and decode values. RenderProbe and
 * SetProbeDirty mostly file requests; Update rebuilds the arrays and then runs the requests
 * through ExecuteRequest. A request draws faces into a pooled capture, filters its mips, and
 * finishes by copying the capture into the probe's target or its own texture. The pool entry stays
 * with the probe across these steps, so their order matters. m_ExecutingProbe is the shared sign
 * that the probe still exists: RemoveProbe clears it, and running steps compare against it.
 */
#include "Runtime/Lighting/ReflectionProbes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Effects/SkyboxDrawing.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
ReflectionProbes* s_ReflectionProbes = nullptr;
// Called before each face, mip and finish step. The callback may remove the probe, which is why
// the face and mip steps check m_ExecutingProbe right after calling it.
ProbeRenderStepObserver s_StepObserver = nullptr;
constexpr int kProbeHideFlags = 61;

// Frame numbers double as render IDs, so two renders requested in the same frame get the same ID.
// Without a time manager the value is 0.
int ProbeFrameCount()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Falling back to 1 means a complete update still makes one pass, and that pass takes the
// blacked-out route in RenderProbeFaces.
int ProbeReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

// Decides whether probe textures are made with mips. When it is false, FilterMips returns early
// and the picture has its base level alone.
bool ProbeShaderLevelHasMips() { return gGraphicsCaps.shaderCaps > 20; }

Vector4f ProbeColorToVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }

Texture* ResolveProbeTexture(int instanceID)
{
    Object* o = instanceID != 0 ? InstanceIDToObjectUnchecked(instanceID) : nullptr;
    return o != nullptr && o->IsDerivedFrom(CLASS_ID(Texture)) ? static_cast<Texture*>(o) : nullptr;
}

// Snaps a colour channel to the nearest 8-bit step: 0.5 becomes 127.5, rounds to 128 and returns
// 128/255, about 0.502. NaN is replaced first because clamp's comparisons are false for it and
// would pass it through.
float ProbeNormalizedToByte(float v)
{
    const float c = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return std::round(c * 255.0f) / 255.0f;
}

// Must run before the CullResults it is given is destroyed, since culling and shadow jobs may
// still be working on it. Each fence is reset after its wait so that it no longer refers to a
// finished group.
void WaitForProbeCullJobs(CullResults& results)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
        return;
    for (JobGroupID* fence : {&results.occlusionJobFence, &results.sceneCullingJobFence, &results.processOutputFence,
                              &results.forwardLightsFence, &results.shadowJobFence})
    {
        queue->WaitForJobGroup(*fence, true);
        *fence = JobGroupID();
    }
}

// The view of cube face f (+X, -X, +Y, -Y, +Z, -Z) as forward and up.
void ProbeCubeFaceBasis(int face, Vector3f& forward, Vector3f& up)
{
    // Face must be 0 to 5. The side faces use -Y as up, following the cube map convention; faces 2
    // and 3 look along Y themselves, so they need Z or -Z as up to keep the two vectors from being
    // parallel.
    static const float kForward[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    static const float kUp[6][3] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
    forward = Vector3f(kForward[face][0], kForward[face][1], kForward[face][2]);
    up = Vector3f(kUp[face][0], kUp[face][1], kUp[face][2]);
}

// The quality level's shadow distance replaced for the duration of a render.
class ProbeShadowDistanceScope
{
public:
    // Changes the shared quality settings, so everything that reads the shadow distance while this
    // object lives sees the probe's value. Without a settings manager both constructor and
    // destructor do nothing.
    explicit ProbeShadowDistanceScope(float distance)
    {
        if (QualitySettings* quality = GetQualitySettingsPtr())
        {
            m_Quality = quality;
            m_Saved = quality->GetCurrent().shadowDistance;
            quality->SetShadowDistance(distance);
        }
    }
    ~ProbeShadowDistanceScope()
    {
        if (m_Quality != nullptr)
            m_Quality->SetShadowDistance(m_Saved);
    }
    // A copy would put the saved distance back a second time, possibly over a newer value.
    ProbeShadowDistanceScope(const ProbeShadowDistanceScope&) = delete;
    ProbeShadowDistanceScope& operator=(const ProbeShadowDistanceScope&) = delete;

private:
    QualitySettings* m_Quality = nullptr;
    float m_Saved = 0.0f;
};

// The camera is shared by all probes and the sky cube, so these values are written again for each
// render. Projection, aspect, transform and target are left to the caller. Background alpha is
// forced to 1 whatever the probe holds.
void SetupProbeCamera(Camera& camera, const ReflectionProbe& probe, bool occlusion)
{
    const ColorRGBAf& bg = probe.GetBackgroundColor();
    camera.SetBackgroundColor(ColorRGBAf(ProbeNormalizedToByte(bg.r), ProbeNormalizedToByte(bg.g), ProbeNormalizedToByte(bg.b), 1.0f));
    camera.SetNear(probe.GetNearClip());
    camera.SetFar(probe.GetFarClip());
    camera.SetClearFlags(probe.GetClearFlags());
    camera.SetCullingMask(probe.GetCullingMask());
    camera.SetUseOcclusionCulling(occlusion);
}

// Only the background of a face is drawn.
void CullEveryRendererOfTheSkyCube(const SceneNode*, const AABB*, IndexList& visible, void*) { visible.size = 0; }

void RenderProbeCameraOnce(Camera& camera)
{
    // Lives on this stack frame, so the jobs started by the cull and the render have to be
    // finished before the function returns.
    CullResults results;
    camera.StandaloneCull(nullptr, VelkaStr(), results);
    // The hidden camera is kept disabled, so the render has to be told to go ahead regardless.
    camera.Render(results, GetDefaultPassContext(), kRenderFlagEvenIfDisabled | kRenderFlagSetRenderTarget);
    WaitForProbeCullJobs(results);
}
} // namespace

// The entry holds instance IDs, not pointers, so the texture is looked up on each call. ID 0
// records a texture that could not be made; callers must handle null.
RenderTexture* ProbeTexturePoolEntry::GetCapture() const
{
    Object* o = captureID != 0 ? InstanceIDToObjectUnchecked(captureID) : nullptr;
    return o != nullptr && o->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(o) : nullptr;
}

// The second texture that FilterMips hands to the cube filter beside the capture. If either is
// missing, filtering is skipped.
RenderTexture* ProbeTexturePoolEntry::GetWork() const
{
    Object* o = workID != 0 ? InstanceIDToObjectUnchecked(workID) : nullptr;
    return o != nullptr && o->IsDerivedFrom(CLASS_ID(RenderTexture)) ? static_cast<RenderTexture*>(o) : nullptr;
}

void SetProbeRenderStepObserverForTests(ProbeRenderStepObserver observer) { s_StepObserver = observer; }

// Valid between CreateReflectionProbes and DestroyReflectionProbes; code that may run outside that
// span needs the pointer version and a null check.
ReflectionProbes& GetReflectionProbes() { return *s_ReflectionProbes; }
ReflectionProbes* GetReflectionProbesPtr() { return s_ReflectionProbes; }

// Calling it again keeps the existing manager and its probes, and just installs the sink again.
void CreateReflectionProbes()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = new ReflectionProbes();
    SetDefaultReflectionSinkForTests([](int id, float intensity) {
        if (s_ReflectionProbes != nullptr)
            s_ReflectionProbes->SetDefaultReflection(id, intensity);
    });
}

void DestroyReflectionProbes()
{
    // The sink goes first so that a change of default reflection cannot reach the manager while it
    // is being deleted.
    SetDefaultReflectionSinkForTests(nullptr);
    delete s_ReflectionProbes;
    s_ReflectionProbes = nullptr;
}

Vector4f GetProbeTextureDecodeValues(Texture* texture, float intensity)
{
    // With no texture the intensity is ignored, as there is nothing to scale.
    if (texture == nullptr)
        return ProbeColorToVector(GetTextureDecodeValues(0, false));
    const bool linear = GetActiveColorSpace() == kLinearColorSpace && texture->GetStoredColorSpace() != 0;
    return ProbeColorToVector(GetTextureDecodeValuesWithIntensity(texture->GetUsageMode(), linear, intensity));
}

// Makes a cube or 2D texture matching the probe's resolution and HDR setting. The caller has to
// keep track of the result: pooled ones are destroyed by ReleasePool. A non-null result may still
// lack surfaces, so test IsCreated where that matters.
RenderTexture* CreateReflectionProbeTexture(const ReflectionProbe& probe, bool mipMaps)
{
    auto* t = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    if (t == nullptr)
        return nullptr;
    t->Reset();
    t->SetHideFlags(kProbeHideFlags);
    t->SetName(probe.GetName());
    t->SetWidth(probe.GetResolution());
    t->SetHeight(probe.GetResolution());
    const GfxDevice* device = IsGfxDeviceCreated() ? &GetGfxDevice() : nullptr;
    // Without a device there is no preferred HDR format to ask for, so half float is used.
    const RenderTextureFormat hdr = device != nullptr ? device->GetDefaultHDRRTFormat() : kRTFmtARGBHalf;
    t->SetColorFormat(probe.GetHDR() ? hdr : kRTFmtARGB32);
    t->SetDepthFormat(kDepthFormatNone);
    t->SetDimension(probe.GetType() == kReflectionProbeTypeCube ? kTexDimCube : kTexDim2D);
    // sRGB conversion applies to non-HDR textures in linear colour space. ComputePoolKey repeats
    // this condition, so the two must change together.
    t->SetSRGBReadWrite(GetActiveColorSpace() == kLinearColorSpace && !probe.GetHDR());
    t->SetMipMap(mipMaps);
    // Automatic generation is off because FilterMips fills the levels itself and would otherwise
    // have its results overwritten.
    t->SetGenerateMips(false);
    // The properties set above have to be in place before the texture is awakened and its surfaces
    // are created.
    t->AwakeFromLoad(AwakeFromLoadMode(4));
    t->Create();
    return t;
}

ReflectionProbes::~ReflectionProbes()
{
    // Runs while the probe list is still intact, because it also clears each probe's pointer to
    // its pool entry. The probes themselves are not owned and are not deleted.
    ReleasePool();
    // The hidden camera is an object like any other: the object model frees it.
    for (ReflectionProbe* probe : m_Probes)
        probe->SetArrayIndex(-1);
}

bool ReflectionProbes::IsRegistered(const ReflectionProbe& probe) const
{
    return std::find(m_Probes.begin(), m_Probes.end(), &probe) != m_Probes.end();
}

// Null and repeated probes are ignored. A new probe gets its array index at the next
// RebuildArrays, not here.
void ReflectionProbes::AddProbe(ReflectionProbe* probe)
{
    if (probe != nullptr && !IsRegistered(*probe))
        m_Probes.push_back(probe);
}

// Drops every reference the manager holds to the probe, because the lists store raw pointers and
// the probe may be destroyed right afterwards.
void ReflectionProbes::RemoveProbe(ReflectionProbe* probe)
{
    if (probe == nullptr)
        return;
    probe->SetArrayIndex(-1);
    auto it = std::find(m_Probes.begin(), m_Probes.end(), probe);
    // The last probe fills the gap, so list order is not kept: removing A from A, B, C leaves C,
    // B. The other probes' array indices still match, since the arrays are left alone until the
    // next rebuild.
    if (it != m_Probes.end())
    {
        *it = m_Probes.back();
        m_Probes.pop_back();
    }
    // A request left behind would make ExecuteRequest dereference a removed probe.
    auto isProbe = [probe](const ProbeRenderRequest& r) { return r.probe == probe; };
    m_ImmediateRequests.erase(std::remove_if(m_ImmediateRequests.begin(), m_ImmediateRequests.end(), isProbe), m_ImmediateRequests.end());
    m_QueuedRequests.erase(std::remove_if(m_QueuedRequests.begin(), m_QueuedRequests.end(), isProbe), m_QueuedRequests.end());
    // Tells steps further up the call stack to stop using their reference to this probe.
    if (m_ExecutingProbe == probe)
        m_ExecutingProbe = nullptr;
    ReleasePoolEntry(*probe);
    probe->SetRenderInProgress(false);
}

// The textures are kept and the entry is just marked free, so a later probe with an equal key can
// take it without new allocations. Calling it without an entry is harmless.
void ReflectionProbes::ReleasePoolEntry(ReflectionProbe& probe)
{
    if (ProbeTexturePoolEntry* entry = probe.GetPoolEntry())
        entry->free = true;
    probe.SetPoolEntry(nullptr);
}

void ReflectionProbes::ReleasePool()
{
    // Pointers are cleared before the entries are deleted so that no registered probe is left with
    // a dangling one.
    for (ReflectionProbe* probe : m_Probes)
        probe->SetPoolEntry(nullptr);
    for (ProbeTexturePoolEntry* entry : m_TexturePool)
    {
        if (RenderTexture* capture = entry->GetCapture())
            DestroySingleObject(capture);
        if (RenderTexture* work = entry->GetWork())
            DestroySingleObject(work);
        delete entry;
    }
    m_TexturePool.clear();
}

// Rebuilds at once, so the new default is visible without waiting for the next Update.
void ReflectionProbes::SetDefaultReflection(int textureInstanceID, float intensity)
{
    m_DefaultReflection = textureInstanceID;
    m_DefaultReflectionIntensity = intensity;
    RebuildArrays();
}

// Covers the probe settings from which CreateReflectionProbeTexture derives a texture, so equal
// keys mean interchangeable textures. A new setting that affects the texture must be added here
// too, or probes could share mismatched surfaces.
Hash128 ReflectionProbes::ComputePoolKey(const ReflectionProbe& probe)
{
    uint64_t h1 = 0, h2 = 0;
    // The two halves serve as seed and result, so each call folds its value into the previous
    // hash. The order of the calls is therefore part of the key.
    auto add = [&h1, &h2](const void* data, size_t size) { SpookyHash::Hash128(data, size, &h1, &h2); };
    const uint32_t deviceValue = 0;
    const int32_t type = probe.GetType();
    const int32_t resolution = probe.GetResolution();
    const uint8_t hdr = probe.GetHDR() ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t sRGB = colorSpace == kLinearColorSpace && !probe.GetHDR() ? 1 : 0;
    add(&deviceValue, sizeof(deviceValue));
    add(&type, sizeof(type));
    add(&resolution, sizeof(resolution));
    add(&hdr, sizeof(hdr));
    add(&colorSpace, sizeof(colorSpace));
    add(&sRGB, sizeof(sRGB));
    Hash128 key;
    key.hashData.u64[0] = h1;
    key.hashData.u64[1] = h2;
    return key;
}

// An attached entry is returned as it is, with no new key check. This lets faces, mips and finish,
// possibly spread over several updates, work on the same capture. RenderProbe releases the entry
// at the start, so changed settings take effect with the next render.
ProbeTexturePoolEntry* ReflectionProbes::GetPooledTextures(ReflectionProbe& probe)
{
    if (ProbeTexturePoolEntry* entry = probe.GetPoolEntry())
        return entry;
    const int limit = probe.GetType() == kReflectionProbeTypeCube ? gGraphicsCaps.maxCubeMapSize : gGraphicsCaps.maxTextureSize;
    if (probe.GetResolution() > limit)
    {
        // Reported once per probe as long as the flag stays set, since a probe refreshed every
        // frame would repeat the message. The null result makes the face and mip steps skip their
        // work.
        if (!probe.GetReportedTooLarge())
        {
            probe.SetReportedTooLarge(true);
            ErrorStringObject(
                Format("Reflection probe resolution %d is above the largest %s texture the device can create (%d); the probe is "
                       "not rendered",
                       probe.GetResolution(), probe.GetType() == kReflectionProbeTypeCube ? "cube" : "2D", limit)
                    .c_str(),
                probe.GetInstanceID());
        }
        return nullptr;
    }
    const Hash128 key = ComputePoolKey(probe);
    // Takes the first free entry with the same key. Its textures still hold the previous user's
    // picture until faces are drawn over it.
    for (ProbeTexturePoolEntry* entry : m_TexturePool)
        if (entry->free && entry->key == key)
        {
            entry->free = false;
            probe.SetPoolEntry(entry);
            // Surfaces released with the device are made again.
            for (RenderTexture* texture : {entry->GetCapture(), entry->GetWork()})
                if (texture != nullptr && !texture->IsCreated())
                    texture->Create();
            return entry;
        }
    auto* entry = new ProbeTexturePoolEntry();
    entry->key = key;
    entry->free = false;
    const bool mips = ProbeShaderLevelHasMips();
    RenderTexture* capture = CreateReflectionProbeTexture(probe, mips);
    RenderTexture* work = CreateReflectionProbeTexture(probe, mips);
    // The entry joins the pool even if a texture could not be made; the 0 then makes GetCapture or
    // GetWork return null.
    entry->captureID = capture != nullptr ? capture->GetInstanceID() : 0;
    entry->workID = work != nullptr ? work->GetInstanceID() : 0;
    m_TexturePool.push_back(entry);
    probe.SetPoolEntry(entry);
    return entry;
}

// Refills all arrays from the probe list. It also undoes BlackOutProbeTextures, because each
// texture and decode value is read from the probe again.
void ReflectionProbes::RebuildArrays()
{
    const size_t count = m_Probes.size();
    m_CubeBoxes.clear();
    m_CubeData.clear();
    m_CardFrames.clear();
    m_CardData.clear();
    // Each array could at most hold every probe, so this one reservation avoids reallocation
    // during the loop.
    m_CubeBoxes.reserve(count);
    m_CubeData.reserve(count);
    m_CardFrames.reserve(count);
    m_CardData.reserve(count);

    Texture* defaultTexture = ResolveProbeTexture(m_DefaultReflection);
    const TextureID defaultID = defaultTexture != nullptr ? defaultTexture->GetTextureID() : BuiltinTextures::GetBlackCubeTextureID();
    const Vector4f defaultDecode = GetProbeTextureDecodeValues(defaultTexture, m_DefaultReflectionIntensity);
    m_DefaultReflectionData = ReflectionProbeBlendData();
    // Both position and box projection are zero and the bounds are infinite, so the default
    // applies at any point in the scene. Every slot gets the same data.
    for (ReflectionProbeSlotData& slot : m_DefaultReflectionData.probes)
    {
        slot.bounds = AABB(Vector3f(0, 0, 0), Vector3f::infinityVec);
        slot.texture = defaultID;
        slot.hdrDecode = defaultDecode;
        slot.positionAndBoxProjection = Vector4f(0, 0, 0, 0);
    }
    m_DefaultReflectionData.blend = 0.0f;

    // Cubes and cards are numbered separately because they live in separate arrays: a list of
    // cube, card, cube gets the indices 0, 0, 1. Probes of another type get -1 and are passed over
    // by later array updates.
    int cube = 0, card = 0;
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->GetType() == kReflectionProbeTypeCube)
            UpdateProbeData(*probe, cube++);
        else if (probe->GetType() == kReflectionProbeTypeCard)
            UpdateProbeData(*probe, card++);
        else
            probe->SetArrayIndex(-1);
    }
}

// RebuildArrays passes fresh indices, while FinishProbe passes the probe's present one, which is
// -1 for a probe that is not in the arrays yet; that call does nothing.
void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int index)
{
    if (index < 0)
        return;
    Texture* texture = probe.GetTexture();
    if (probe.GetType() == kReflectionProbeTypeCube)
    {
        // After the arrays are cleared, each new index equals the current size, so this grows them
        // by one.
        if (size_t(index) >= m_CubeData.size())
        {
            m_CubeBoxes.resize(size_t(index) + 1);
            m_CubeData.resize(size_t(index) + 1);
        }
        m_CubeBoxes[size_t(index)] = probe.GetGlobalAABB();
        CubeProbeData& d = m_CubeData[size_t(index)];
        d.texture = texture != nullptr ? texture->GetTextureID() : BuiltinTextures::GetBlackCubeTextureID();
        d.hdrDecode = GetProbeTextureDecodeValues(texture, probe.GetIntensityMultiplier());
        // The fourth component carries the box projection switch as 1 or 0.
        d.positionAndBoxProjection = Vector4f(probe.GetPosition(), probe.GetBoxProjection() ? 1.0f : 0.0f);
        d.importance = probe.GetImportance();
    }
    else if (probe.GetType() == kReflectionProbeTypeCard)
    {
        if (size_t(index) >= m_CardData.size())
        {
            m_CardFrames.resize(size_t(index) + 1);
            m_CardData.resize(size_t(index) + 1);
        }
        CardProbeFrame& frame = m_CardFrames[size_t(index)];
        CardProbeData& d = m_CardData[size_t(index)];
        Velka::GameObject* go = probe.GetGameObjectPtr();
        Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        Matrix4x4f m = Matrix4x4f::identity;
        Vector3f scale(1, 1, 1);
        if (transform != nullptr)
        {
            // The matrix leaves scale out, so its axes have unit length and the scale can be
            // applied separately below.
            m = transform->GetLocalToWorldMatrixNoScale();
            scale = transform->GetWorldScaleLossy();
        }
        frame.origin = m.GetPosition();
        frame.forward = m.GetAxisZ();
        // Dividing by the scale makes a dot product with this axis run from -1 to 1 across the
        // card: at scale 4 the vector has length 0.25, and an offset of 4 units gives 1. The lower
        // limit of 0.01 prevents division by zero and also catches negative scales.
        d.right = m.GetAxisX() / std::max(scale.x, 0.01f);
        d.up = m.GetAxisY() / std::max(scale.y, 0.01f);
        d.texture = texture != nullptr ? texture->GetTextureID() : BuiltinTextures::GetBlackTextureID();
        d.hdrDecode = GetProbeTextureDecodeValues(texture, probe.GetIntensityMultiplier());
    }
    else
        return;
    probe.SetArrayIndex(index);
}

// Changes just the published entry; the probe's own texture is untouched, so RebuildArrays can
// restore it.
void ReflectionProbes::SetProbeTextureInArrays(ReflectionProbe& probe, Texture* texture)
{
    const int index = probe.GetArrayIndex();
    if (index < 0)
        return;
    const Vector4f decode = GetProbeTextureDecodeValues(texture, probe.GetIntensityMultiplier());
    // The size check covers a probe whose type has changed since the last rebuild and whose index
    // belongs to the other array.
    if (probe.GetType() == kReflectionProbeTypeCube && size_t(index) < m_CubeData.size())
    {
        m_CubeData[size_t(index)].texture = texture != nullptr ? texture->GetTextureID() : BuiltinTextures::GetBlackCubeTextureID();
        m_CubeData[size_t(index)].hdrDecode = decode;
    }
    else if (probe.GetType() == kReflectionProbeTypeCard && size_t(index) < m_CardData.size())
    {
        m_CardData[size_t(index)].texture = texture != nullptr ? texture->GetTextureID() : BuiltinTextures::GetBlackTextureID();
        m_CardData[size_t(index)].hdrDecode = decode;
    }
}

// The default reflection is kept separately and stays visible.
void ReflectionProbes::BlackOutProbeTextures()
{
    for (ReflectionProbe* probe : m_Probes)
        SetProbeTextureInArrays(*probe, nullptr);
}

void ReflectionProbes::Update()
{
    // A lost device releases every render texture's surfaces: a probe's
    // picture is gone with them and is rendered again. RenderProbe and
    // SetProbeDirty never change the list, so a copy is not needed.
    for (ReflectionProbe* probe : m_Probes)
    {
        // Losing the surfaces clears the valid flag in any mode, but just realtime probes are
        // drawn again.
        if (probe->IsRuntimeTextureValid())
            if (RenderTexture* own = probe->GetRuntimeTexture(); own == nullptr || !own->IsCreated())
            {
                probe->SetRuntimeTextureValid(false);
                if (probe->GetMode() == kReflectionProbeModeRealtime)
                    SetProbeDirty(*probe);
            }
        // RenderProbe returns early for a probe that is still in progress, so a time-sliced probe
        // starts over after its last slice has finished, not on each frame.
        if (probe->GetRefreshMode() == kRefreshEveryFrame && probe->GetMode() == kReflectionProbeModeRealtime)
            RenderProbe(*probe, probe->GetTimeSlicingMode(), nullptr);
    }
    // Runs before the requests so that the renders below see current positions and textures, and
    // before the early return so that the arrays stay current with realtime probes switched off.
    RebuildArrays();

    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool on = quality != nullptr && quality->GetCurrent().realtimeReflectionProbes;
    m_RealtimeSwitch = on ? 1 : 0;
    // Requests stay in their lists and are run once the setting is on again.
    if (!on)
        return;
    // A request may remove probes (a script destroying one while it
    // renders), which edits both lists: take one request at a time.
    while (!m_ImmediateRequests.empty())
    {
        // Copied and erased before it runs, as execution may add or remove requests and invalidate
        // a reference into the vector.
        const ProbeRenderRequest request = m_ImmediateRequests.front();
        m_ImmediateRequests.erase(m_ImmediateRequests.begin());
        ExecuteRequest(request);
    }
    // One queued request per Update, shared by all probes. A lone probe sliced by individual faces
    // therefore takes 8 updates (6 faces and 2 mip steps), and one sliced with all faces at once
    // takes 3.
    if (!m_QueuedRequests.empty())
    {
        const ProbeRenderRequest request = m_QueuedRequests.front();
        m_QueuedRequests.pop_front();
        ExecuteRequest(request);
    }
}

// Files the work and returns an ID; nothing is drawn here. While an earlier render is in progress,
// the new slicing mode and target are ignored and the earlier ID is returned.
int ReflectionProbes::RenderProbe(ReflectionProbe& probe, int timeSlicing, RenderTexture* target)
{
    if (probe.IsRenderInProgress())
        return probe.GetRenderID();
    probe.SetTargetTexture(target);
    probe.SetRenderInProgress(false);
    ReleasePoolEntry(probe);
    if (timeSlicing == kTimeSlicingNone)
        SetProbeDirty(probe);
    else
    {
        const bool registered = IsRegistered(probe);
        if (registered)
        {
            // One request per face, with masks 1, 2, 4, 8, 16 and 32. The mip steps must come
            // after all faces, because they filter the whole capture.
            if (timeSlicing == kTimeSlicingIndividualFaces)
                for (int face = 0; face < 6; ++face)
                    m_QueuedRequests.push_back({&probe, 1 << face, kProbeRequestRenderFaces});
            else
                m_QueuedRequests.push_back({&probe, kProbeAllFacesMask, kProbeRequestRenderFaces});
            m_QueuedRequests.push_back({&probe, kProbeAllFacesMask, kProbeRequestFirstMipStep});
            m_QueuedRequests.push_back({&probe, kProbeAllFacesMask, kProbeRequestFinishMips});
            // Only with requests queued: a probe outside the list would stay
            // in progress for good, its later renders answering the old id.
            probe.SetRenderInProgress(true);
        }
    }
    const int id = ProbeFrameCount();
    probe.SetRenderID(id);
    return id;
}

// The flag is set for any probe, but a render is filed just for registered realtime ones. Repeated
// calls before the next Update still lead to a single complete update; time-sliced requests do not
// count as pending.
void ReflectionProbes::SetProbeDirty(ReflectionProbe& probe)
{
    probe.SetDirtyFlag(true);
    if (probe.GetMode() != kReflectionProbeModeRealtime || !IsRegistered(probe))
        return;
    const bool pending = std::any_of(m_ImmediateRequests.begin(), m_ImmediateRequests.end(), [&probe](const ProbeRenderRequest& r) {
        return r.probe == &probe && r.kind == kProbeRequestCompleteUpdate;
    });
    if (!pending)
        m_ImmediateRequests.push_back({&probe, kProbeAllFacesMask, kProbeRequestCompleteUpdate});
    probe.SetRenderInProgress(true);
}

void ReflectionProbes::ExecuteRequest(const ProbeRenderRequest& request)
{
    ReflectionProbe& probe = *request.probe;
    // From here on, a step that may have run outside code compares this pointer with the probe's
    // address before touching the probe again. The comparison needs no access to the probe itself.
    m_ExecutingProbe = &probe;
    switch (request.kind)
    {
    case kProbeRequestRenderFaces: RenderProbeFaces(probe, request.faceMask); break;
    case kProbeRequestFirstMipStep: FilterMips(probe, false); break;
    case kProbeRequestFinishMips:
        FilterMips(probe, true);
        // The filter step calls the observer, which may have removed the probe.
        if (m_ExecutingProbe == &probe)
            FinishProbe(probe);
        break;
    case kProbeRequestCompleteUpdate:
    {
        const int bounces = ProbeReflectionBounces();
        // Each pass draws, filters and publishes the picture, so with 2 bounces the second pass
        // can show the result of the first in its reflections. FinishProbe frees the pool entry,
        // so the next pass asks for one again.
        for (int i = 0; i < bounces && m_ExecutingProbe == &probe; ++i)
        {
            RenderProbeFaces(probe, kProbeAllFacesMask);
            if (m_ExecutingProbe != &probe)
                break;
            FilterMips(probe, false);
            if (m_ExecutingProbe == &probe)
                FilterMips(probe, true);
            if (m_ExecutingProbe == &probe)
                FinishProbe(probe);
        }
        break;
    }
    default: break;
    }
    m_ExecutingProbe = nullptr;
}

// Split in two so that a time-sliced probe spreads the filtering over two updates. The first pass
// covers level 1 and the final pass starts at level 2, so they have to run in that order.
void ReflectionProbes::FilterMips(ReflectionProbe& probe, bool finalPass)
{
    if (s_StepObserver != nullptr)
    {
        // No single face is concerned, so -1 stands in its place.
        s_StepObserver(probe, finalPass ? kProbeStepRemainingMips : kProbeStepFirstMip, -1);
        if (m_ExecutingProbe != &probe)
            return;
    }
    ProbeTexturePoolEntry* entry = GetPooledTextures(probe);
    RenderTexture* capture = entry != nullptr ? entry->GetCapture() : nullptr;
    RenderTexture* work = entry != nullptr ? entry->GetWork() : nullptr;
    if (capture == nullptr || work == nullptr || !capture->HasMipMap())
        return;
    // Card probes keep their capture unfiltered.
    if (probe.GetType() != kReflectionProbeTypeCube)
        return;
    if (finalPass)
        FilterCubemapMips(capture, work, true, kProbeAllFacesMask, 2, -1, true);
    else
        FilterCubemapMips(capture, work, true, kProbeAllFacesMask, 1, 1, false);
}

// Draws the faces in the mask into the probe's pooled capture. If the textures, device or camera
// are missing it draws nothing, yet still restores the arrays at the end.
void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    // With one bounce, probes must not show each other's pictures, so their array entries are
    // black while this one is drawn. With more bounces they stay visible, which is what carries
    // light from pass to pass.
    const bool oneBounce = ProbeReflectionBounces() == 1;
    if (oneBounce)
        BlackOutProbeTextures();
    ProbeTexturePoolEntry* entry = GetPooledTextures(probe);
    RenderTexture* capture = entry != nullptr ? entry->GetCapture() : nullptr;
    Camera* camera = capture != nullptr && IsGfxDeviceCreated() ? GetProbeCamera() : nullptr;
    Velka::GameObject* go = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform != nullptr)
    {
        // Everything read of the probe before the first render: a script
        // may destroy the probe while its faces draw.
        const bool cube = probe.GetType() == kReflectionProbeTypeCube;
        Matrix4x4f frame = Matrix4x4f::identity;
        Vector3f scale(1, 1, 1);
        if (Velka::GameObject* probeGO = probe.GetGameObjectPtr())
            if (Transform* probeTransform = probeGO->QueryComponentTransform())
            {
                frame = probeTransform->GetLocalToWorldMatrixNoScale();
                scale = probeTransform->GetWorldScaleLossy();
            }
        const Vector3f position = probe.GetPosition();
        const float nearClip = probe.GetNearClip();

        ReflectionProbeRenderScope scope;
        // Restored when this block ends, including after a break out of the face loop.
        ProbeShadowDistanceScope shadows(probe.GetShadowDistance());
        SetupProbeCamera(*camera, probe, probe.GetUseOcclusionCulling());
        if (cube)
        {
            // The colour contents may be dropped just when all six faces are redrawn. With a mask
            // such as 4, the faces drawn by earlier requests have to survive.
            capture->DiscardContents(faceMask == kProbeAllFacesMask, true);
            camera->SetOrthographic(false);
            // Six square views of 90 degrees meet at their edges and cover every direction exactly
            // once.
            camera->SetFov(90.0f);
            camera->SetAspect(1.0f);
            transform->SetPosition(position);
            RenderBufferManager& buffers = GetRenderBufferManager();
            const int size = capture->GetWidth();
            for (int face = 0; face < 6; ++face)
            {
                if ((faceMask & (1 << face)) == 0)
                    continue;
                if (s_StepObserver != nullptr)
                    s_StepObserver(probe, kProbeStepFace, face);
                if (m_ExecutingProbe != &probe)
                    break;
                Vector3f forward, up;
                ProbeCubeFaceBasis(face, forward, up);
                Quaternionf rotation;
                LookRotationToQuaternion(forward, up, &rotation);
                transform->SetRotation(rotation);
                // The capture has no depth, so the face is drawn into a temporary buffer with
                // depth and stencil and then copied. Format and sRGB mode match the capture to
                // keep the copy from converting colours.
                RenderTexture* faceTexture = buffers.GetTempBuffer(size, size, kDepthFormatWithStencil, capture->GetColorFormat(), 0,
                                                                   capture->GetSRGBReadWrite() ? kRTReadWriteSRGB : kRTReadWriteLinear);
                // The face keeps its earlier contents and the others are still drawn.
                if (faceTexture == nullptr)
                    continue;
                camera->SetTargetTexture(faceTexture);
                RenderProbeCameraOnce(*camera);
                // Detached before the buffer goes back to the manager, so the camera does not hold
                // on to a texture that others may be given.
                camera->SetTargetTexture(nullptr);
                // The camera's render leaves texture bindings the device's
                // state cache does not know of: the face picture, bound again
                // under the same ID, would be skipped as already bound.
                if (Velka::Material* copy = GetBlitCopyMaterial())
                {
                    RenderTexture::SetActive(capture, 0, face);
                    GetGfxDevice().InvalidateState();
                    BlitWithMaterial(faceTexture, capture, copy, 0, false, face);
                }
                buffers.ReleaseTempBuffer(faceTexture);
            }
            RenderTexture::SetActive(nullptr);
        }
        else
        {
            if (s_StepObserver != nullptr)
                s_StepObserver(probe, kProbeStepFace, 0);
            if (m_ExecutingProbe == &probe)
            {
                // The same lower limit as in UpdateProbeData, so the picture and the published
                // card axes describe the same area.
                const float sx = std::max(scale.x, 0.01f), sy = std::max(scale.y, 0.01f);
                const Vector3f forward = frame.GetAxisZ();
                // The camera looks back along -forward, so moving it out by the near distance puts
                // its near plane on the card: with a near clip of 0.3 it sits 0.3 in front.
                transform->SetPosition(frame.GetPosition() + forward * nearClip);
                Quaternionf rotation;
                // Forward and up are both negated, which leaves the camera's right axis on the
                // card's X, since (-Y) x (-Z) equals X.
                LookRotationToQuaternion(-forward, -frame.GetAxisY(), &rotation);
                transform->SetRotation(rotation);
                camera->SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
                camera->SetOrthographic(true);
                // Size is half the view's height and aspect widens it: a scale of 4 by 2 gives
                // size 2 and aspect 2, so the view reaches 4 units to each side.
                camera->SetOrthographicSize(sy);
                camera->SetAspect(sx / sy);
                camera->SetTargetTexture(capture);
                RenderProbeCameraOnce(*camera);
                camera->SetTargetTexture(nullptr);
            }
        }
    }
    // Brings the other probes' textures back. If this probe was removed during the render, it has
    // already left the list and gets no entry.
    if (oneBounce)
        RebuildArrays();
}

// Publishes the capture and ends the render. Without a capture nothing is copied and the probe
// keeps its earlier picture, but its progress and dirty flags are still cleared so that it can be
// rendered again.
void ReflectionProbes::FinishProbe(ReflectionProbe& probe)
{
    if (s_StepObserver != nullptr)
        s_StepObserver(probe, kProbeStepFinish, -1);
    ProbeTexturePoolEntry* entry = probe.GetPoolEntry();
    RenderTexture* capture = entry != nullptr ? entry->GetCapture() : nullptr;
    const bool cube = probe.GetType() == kReflectionProbeTypeCube;
    auto copyInto = [capture, cube](RenderTexture& destination) {
        // The capture is given as both sources, so the blend amounts to a copy.
        if (cube)
            ::BlendCubemap(capture, capture, 1.0f, destination);
        else
            BlitCopy(capture, &destination);
    };
    if (RenderTexture* target = probe.GetTargetTexture())
    {
        if (capture != nullptr)
            copyInto(*target);
        // With an outside target the probe needs no picture of its own.
        probe.DestroyRuntimeTexture();
    }
    else if (capture != nullptr)
    {
        RenderTexture* own = probe.GetRuntimeTexture();
        if (own == nullptr)
        {
            // Made on the first finished render and reused by later ones.
            own = CreateReflectionProbeTexture(probe, ProbeShaderLevelHasMips());
            probe.SetRuntimeTexture(own);
        }
        else if (!own->IsCreated())
            own->Create();
        // Valid only with surfaces: a device that cannot make the texture
        // leaves the probe on the built-in black cube.
        if (own != nullptr && own->IsCreated())
        {
            copyInto(*own);
            probe.SetRuntimeTextureValid(true);
        }
    }
    probe.SetRenderInProgress(false);
    probe.SetLastFinishedFrame(ProbeFrameCount());
    // Puts the new texture into the arrays at once, so the next bounce or the next probe in this
    // Update already sees it.
    UpdateProbeData(probe, probe.GetArrayIndex());
    probe.SetDirtyFlag(false);
    // Comes last because the copies above read from the entry's capture; once freed, another probe
    // may draw into it.
    ReleasePoolEntry(probe);
}

// Borrows the probe camera to draw nothing but the sky into the chosen faces of the target.
// Returns false when there is no device or camera, and otherwise the result of the cube render.
bool ReflectionProbes::RenderSkyOnlyCube(RenderTexture& target, int faceMask)
{
    Camera* camera = IsGfxDeviceCreated() ? GetProbeCamera() : nullptr;
    Velka::GameObject* go = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return false;
    target.DiscardContents(faceMask == kProbeAllFacesMask, true);
    transform->SetRotation(Quaternionf::identity());
    camera->SetOrthographic(false);
    ReflectionProbeRenderScope scope;
    transform->SetPosition(Vector3f(0, 0, 0));
    camera->SetClearFlags(Camera::kSkybox);
    camera->SetAspect(1.0f);
    // The callback empties the list of visible renderers, which leaves the skybox as the picture.
    return camera->StandaloneRenderToCubemap(&target, faceMask, &CullEveryRendererOfTheSkyCube, nullptr);
}

// The camera is made on first use and remembered by ID, so it is made anew if the object has since
// been destroyed. Null means creation failed; nothing is stored then and the next call tries
// again.
Camera* ReflectionProbes::GetProbeCamera()
{
    if (Object* o = InstanceIDToObjectUnchecked(m_ProbeCamera); o != nullptr && o->IsDerivedFrom(CLASS_ID(Camera)))
        return static_cast<Camera*>(o);
    Velka::GameObject* go = CreateGameObjectWithHideFlags(VelkaStr("Reflection Probes Camera"), true, kProbeHideFlags, "Camera", nullptr);
    Camera* camera = go != nullptr ? go->QueryComponent<Camera>() : nullptr;
    if (camera == nullptr)
        return nullptr;
    // Disabled so that it takes no part in normal rendering and draws just when called from here.
    camera->SetEnabled(false);
    m_ProbeCamera = camera->GetInstanceID();
    return camera;
}
