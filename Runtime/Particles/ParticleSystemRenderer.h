#pragma once
// ParticleSystemRenderer (class 199, renderer type 8): the renderer of the
// ParticleSystem on its game object and of every system on a descendant
// that has no renderer of its own (the group). Keeps the render settings,
// the group's local bounds for culling and a cache of up to four particle
// meshes as triangle lists.
// Threading: main thread only; drawing waits for the frame's particle jobs.
// Ownership: refers to its meshes (as their user), owns the index lists.
// Errors: bad stored numbers are repaired by CheckConsistency and by the
// script setters; meshes with other than one sub-mesh are skipped silently,
// meshes too big or without float positions with a warning.
#include <cstdint>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class Mesh;
class ParticleSystem;
class ParticleSystemRenderer;

// What a run of renderers drawn together names of a particle renderer.
class ParticleSystemRendererDrawInterface : public DrawUtilRenderer
{
public:
    explicit ParticleSystemRendererDrawInterface(ParticleSystemRenderer& renderer) : m_Renderer(renderer) {}
    int GetRendererType() const override { return kRendererParticleSystem; }
    DrawUtilMesh* GetMesh() override { return nullptr; }
    int GetInstanceID() const override;
    const MaterialPropertyBlock* GetPropertyBlock() const override;
    ParticleSystemRenderer& GetRenderer() const { return m_Renderer; }

private:
    ParticleSystemRenderer& m_Renderer;
};

enum ParticleSystemRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontalBillboard = 2,
    kParticleRenderVerticalBillboard = 3,
    kParticleRenderMesh = 4,
};

enum ParticleSystemSortMode
{
    kParticleSortNone = 0,
    kParticleSortDistance = 1,
    kParticleSortYoungestFirst = 2,
    kParticleSortOldestFirst = 3,
};

struct ParticleSystemRendererData
{
    int renderMode = kParticleRenderBillboard;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int sortMode = kParticleSortNone;
};

class ParticleSystemRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ParticleSystemRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kMaxNumParticleMeshes = 4;

    ParticleSystemRenderer(MemLabelId label, ObjectCreationMode mode);

    // Registers the handler of deleted meshes.
    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;

    // The scripts' messages, then the system's culling.
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool AllowsBatching() const override { return m_Data.renderMode != kParticleRenderMesh; }
    // Renderers whose particles fit one chunk together share its draw.
    void RenderMultiple(const RenderMultipleMeshData& data, const ChannelAssigns& channels) override;
    DrawUtilRenderer* GetDrawUtilRenderer() override { return &m_DrawInterface; }
    float GetSortingFudge() const override { return m_Data.sortingFudge; }

    // Stores the group's bounds (in the renderer's frame without scale) and
    // queues the renderer for the frame's renderer update.
    void SetLocalAABB(const AABB& bounds);
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    // The local bounds turned and moved by the transform, scale ignored.
    AABB GetWorldAABBNoScale() const;

    // Rebuilds the mesh cache from the four references: accepted meshes
    // (exactly one sub-mesh) fill the first slots without gaps.
    void UpdateCachedMeshes();
    void OnMeshDeleted(Mesh* mesh);
    Mesh* GetCachedMesh(int slot) const { return m_CachedMesh[slot]; }
    int GetMeshCount() const;
    const dynamic_array<uint16_t>& GetCachedMeshIndices(int slot) const { return m_CachedIndices[slot]; }

    const ParticleSystemRendererData& GetData() const { return m_Data; }
    // As given, as a load would store it; CheckConsistency repairs it.
    void SetStoredData(const ParticleSystemRendererData& data) { m_Data = data; }
    PPtr<Mesh> GetMeshReference(int slot) const { return m_Mesh[slot]; }
    void SetMeshReference(int slot, PPtr<Mesh> mesh) { m_Mesh[slot] = mesh; }

    // The script setters. Sizes and scales go through the stored values'
    // repairs (NaN becomes the default), since they feed quad sizes.
    int GetRenderMode() const { return m_Data.renderMode; }
    void SetRenderMode(int mode) { m_Data.renderMode = mode; }
    int GetSortMode() const { return m_Data.sortMode; }
    void SetSortMode(int mode) { m_Data.sortMode = mode; }
    float GetMaxParticleSize() const { return m_Data.maxParticleSize; }
    void SetMaxParticleSize(float value);
    float GetLengthScale() const { return m_Data.lengthScale; }
    void SetLengthScale(float value);
    float GetVelocityScale() const { return m_Data.velocityScale; }
    void SetVelocityScale(float value);
    float GetCameraVelocityScale() const { return m_Data.cameraVelocityScale; }
    void SetCameraVelocityScale(float value);
    float GetNormalDirection() const { return m_Data.normalDirection; }
    void SetNormalDirection(float value) { m_Data.normalDirection = value; }

    // The system on the renderer's own game object, or null.
    ParticleSystem* GetParticleSystem() const;

protected:
    ~ParticleSystemRenderer() override = default;

private:
    static void DeleteMeshMessage(Object* receiver, int messageID, MessageData& data);

    ParticleSystemRendererData m_Data;
    PPtr<Mesh> m_Mesh[kMaxNumParticleMeshes];
    Mesh* m_CachedMesh[kMaxNumParticleMeshes] = {};
    ListNode<Object> m_MeshListeners[kMaxNumParticleMeshes] = {ListNode<Object>(this), ListNode<Object>(this), ListNode<Object>(this),
                                                               ListNode<Object>(this)};
    dynamic_array<uint16_t> m_CachedIndices[kMaxNumParticleMeshes];
    AABB m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    ParticleSystemRendererDrawInterface m_DrawInterface{*this};
};

void RegisterClass_ParticleSystemRenderer();

// The group's bounds: assigns the system's own box for the root, merges the
// boxes of renderer-less descendants, in the frame of the root renderer's
// transform. Descendants with their own renderer are left out, and so is
// everything below a child game object without a system.
void CombineParticleSystemBounds(ParticleSystem& system, MinMaxAABB& bounds, bool isRoot);
// Adds the live particles of the group.
void CountRenderedParticles(size_t& count, ParticleSystem& system, bool isRoot);
// The repair CheckConsistency makes of the size limit and the normal bend.
float SanitizeMaxParticleSize(float value);
float SanitizeNormalDirection(float value);

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Data.renderMode, "m_RenderMode");
    transfer.Transfer(m_Data.maxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_Data.cameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_Data.velocityScale, "m_VelocityScale");
    transfer.Transfer(m_Data.lengthScale, "m_LengthScale");
    transfer.Transfer(m_Data.sortingFudge, "m_SortingFudge");
    transfer.Transfer(m_Data.normalDirection, "m_NormalDirection");
    transfer.Transfer(m_Data.sortMode, "m_SortMode");
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
}
