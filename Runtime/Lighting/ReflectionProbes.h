#pragma once
// The reflection-probe manager: keeps every enabled ReflectionProbe, builds
// each frame the per-probe arrays that renderers and shaders read, and
// renders realtime probes with a hidden camera ("Reflection Probes
// Camera"): the faces of a cube (or the view of a card) into pooled render
// textures, the mip filtering, then a copy into the probe's own texture or
// the script's target. Requests may be spread over frames (time slicing:
// at most one queued request runs per update). Made by the render
// settings' class initialisation, deleted by its clean-up.
// Threading: main thread only.
// Ownership: the pool's textures and the hidden camera are the manager's;
// probes are referenced (they remove themselves before they go).
// Errors: a probe larger than the device's cube size is refused by the pool
// with an error, once per probe; missing textures become the built-in
// black cube or black texture.
#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class Camera;
class RenderTexture;
class ReflectionProbe;
class Texture;

// Kinds of ProbeRenderRequest.
enum ProbeRenderRequestKind
{
    kProbeRequestRenderFaces = 0,
    kProbeRequestFirstMipStep = 1,
    kProbeRequestFinishMips = 2,
    kProbeRequestCompleteUpdate = 3,
};

inline constexpr int kProbeAllFacesMask = 63;

struct ProbeRenderRequest
{
    ReflectionProbe* probe = nullptr;
    int faceMask = kProbeAllFacesMask; // bit i: cube face i (+X, -X, +Y, -Y, +Z, -Z)
    int kind = kProbeRequestRenderFaces;
};

// Two pooled render textures of one key: the capture and the work texture
// of the mip filtering.
struct ProbeTexturePoolEntry
{
    Hash128 key;
    bool free = true;
    // Instance IDs: the object model may free the textures first at shut-down.
    int captureID = 0;
    int workID = 0;
    RenderTexture* GetCapture() const;
    RenderTexture* GetWork() const;
};

// What renderers read of a cube probe, by its array index.
struct CubeProbeData
{
    TextureID texture = 0;
    Vector4f hdrDecode{0, 0, 0, 0};
    // World position of the probe (xyz) and box projection (w: 1 or 0).
    Vector4f positionAndBoxProjection{0, 0, 0, 0};
    int importance = 0;
};

struct CardProbeFrame
{
    Vector3f origin{0, 0, 0};
    Vector3f forward{0, 0, 1};
};

struct CardProbeData
{
    Vector3f right{1, 0, 0}; // right axis / max(lossy scale x, 0.01)
    Vector3f up{0, 1, 0};    // up axis / max(lossy scale y, 0.01)
    TextureID texture = 0;
    Vector4f hdrDecode{0, 0, 0, 0};
};

// One reflection slot of a renderer.
struct ReflectionProbeSlotData
{
    AABB bounds;
    TextureID texture = 0;
    Vector4f hdrDecode{0, 0, 0, 0};
    // Probe position (xyz) and box-projection flag (w: 1 or 0).
    Vector4f positionAndBoxProjection{0, 0, 0, 0};
};

// The two reflections of a renderer and the weight of slot 0 against slot 1.
struct ReflectionProbeBlendData
{
    ReflectionProbeSlotData probes[2];
    float blend = 0.0f;
};

class ReflectionProbes
{
public:
    ReflectionProbes() = default;
    ~ReflectionProbes();
    ReflectionProbes(const ReflectionProbes&) = delete;
    ReflectionProbes& operator=(const ReflectionProbes&) = delete;

    void AddProbe(ReflectionProbe* probe);
    // Index -1, swap-removed from the list, its requests dropped (the
    // others keep their order), its pool entry freed.
    void RemoveProbe(ReflectionProbe* probe);
    const std::vector<ReflectionProbe*>& GetProbes() const { return m_Probes; }

    // Stores both and rebuilds the arrays (the render settings' sink).
    void SetDefaultReflection(int textureInstanceID, float intensity);
    int GetDefaultReflectionInstanceID() const { return m_DefaultReflection; }
    float GetDefaultReflectionIntensity() const { return m_DefaultReflectionIntensity; }
    void GetDefaultReflectionData(ReflectionProbeBlendData& out) const { out = m_DefaultReflectionData; }
    const ReflectionProbeBlendData& GetDefaultReflectionData() const { return m_DefaultReflectionData; }

    // Once per frame, between the two camera loops.
    void Update();
    int RenderProbe(ReflectionProbe& probe, int timeSlicing, RenderTexture* target);
    void SetProbeDirty(ReflectionProbe& probe);

    // The hidden camera, made on first use.
    Camera* GetProbeCamera();
    // The sky alone, seen from the origin, into the faces of a cube render
    // texture (the default reflection of the sky): the hidden camera clears
    // to the sky and every face's visible renderers are dropped. False when
    // nothing was rendered.
    bool RenderSkyOnlyCube(RenderTexture& target, int faceMask = kProbeAllFacesMask);

    void RebuildArrays();
    void UpdateProbeData(ReflectionProbe& probe, int index);
    // The probe's entry of its type's arrays := the texture's ID (null: the
    // built-in black cube or texture) and decode values.
    void SetProbeTextureInArrays(ReflectionProbe& probe, Texture* texture);

    int GetCubeProbeCount() const { return int(m_CubeBoxes.size()); }
    const std::vector<AABB>& GetCubeBoxes() const { return m_CubeBoxes; }
    const std::vector<CubeProbeData>& GetCubeData() const { return m_CubeData; }
    const std::vector<CardProbeFrame>& GetCardFrames() const { return m_CardFrames; }
    const std::vector<CardProbeData>& GetCardData() const { return m_CardData; }

    const std::vector<ProbeRenderRequest>& GetImmediateRequests() const { return m_ImmediateRequests; }
    const std::deque<ProbeRenderRequest>& GetQueuedRequests() const { return m_QueuedRequests; }
    const std::vector<ProbeTexturePoolEntry*>& GetTexturePool() const { return m_TexturePool; }
    int GetRealtimeSwitch() const { return m_RealtimeSwitch; }

    // The pool key of a probe's textures.
    static Hash128 ComputePoolKey(const ReflectionProbe& probe);
    // A free entry of the probe's key, or a new one; null when the device
    // cannot make a cube of the probe's size (logged once per probe).
    ProbeTexturePoolEntry* GetPooledTextures(ReflectionProbe& probe);
    // Destroys every pool texture (clean-up and device loss); entries in
    // use are detached from their probes first.
    void ReleasePool();

private:
    void ExecuteRequest(const ProbeRenderRequest& request);
    void RenderProbeFaces(ReflectionProbe& probe, int faceMask);
    void FilterMips(ReflectionProbe& probe, bool finalPass);
    void FinishProbe(ReflectionProbe& probe);
    void ReleasePoolEntry(ReflectionProbe& probe);
    bool IsRegistered(const ReflectionProbe& probe) const;
    void BlackOutProbeTextures();

    int m_DefaultReflection = 0;
    float m_DefaultReflectionIntensity = 1.0f;
    int m_ProbeCamera = 0; // instance ID of the hidden camera
    std::vector<ReflectionProbe*> m_Probes;
    int m_RealtimeSwitch = -1;
    std::vector<ProbeTexturePoolEntry*> m_TexturePool;
    std::vector<ProbeRenderRequest> m_ImmediateRequests;
    std::deque<ProbeRenderRequest> m_QueuedRequests;
    std::vector<AABB> m_CubeBoxes;
    std::vector<CubeProbeData> m_CubeData;
    std::vector<CardProbeFrame> m_CardFrames;
    std::vector<CardProbeData> m_CardData;
    ReflectionProbeBlendData m_DefaultReflectionData;
    // The probe whose request runs now: its removal is noticed.
    ReflectionProbe* m_ExecutingProbe = nullptr;
};

// Test seam: each step of a probe's rendering as it is carried out (a face
// with its index, a filtering step, the finish). Null: none.
enum ProbeRenderStep
{
    kProbeStepFace = 0,
    kProbeStepFirstMip = 1,
    kProbeStepRemainingMips = 2,
    kProbeStepFinish = 3,
};
using ProbeRenderStepObserver = void (*)(ReflectionProbe& probe, int step, int face);
void SetProbeRenderStepObserverForTests(ProbeRenderStepObserver observer);

ReflectionProbes& GetReflectionProbes();
ReflectionProbes* GetReflectionProbesPtr();
void CreateReflectionProbes();
void DestroyReflectionProbes();

// The decode values of a texture (none: usage 0, gamma) × intensity.
Vector4f GetProbeTextureDecodeValues(Texture* texture, float intensity);
// A render texture of the probe's resolution for its type (cube or 2D),
// the device's default HDR or LDR format, no depth, hide flags 61, named
// like the probe, created at once.
RenderTexture* CreateReflectionProbeTexture(const ReflectionProbe& probe, bool mipMaps);
