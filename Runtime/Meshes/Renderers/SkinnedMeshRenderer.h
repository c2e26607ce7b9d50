#pragma once
// SkinnedMeshRenderer (class 137): draws a mesh deformed by bone transforms
// and blend-shape weights. This holds the stored settings (quality, bones,
// root bone, local bounds, weights) and follows the mesh it deforms, so a
// deleted mesh stops the drawing and the weight count tracks its channels.
// Each frame the visible renderers are skinned on the device (when the
// device, the player settings and the renderer allow it) or on the
// processor in geometry jobs; bounds come from the bones.
// Threading: main thread; the processor skinning runs in jobs that only
// touch their SkinMeshInfo and the renderer's vertex buffer mapping.
// Ownership: refers to its mesh and bones, owns neither; owns its skinned
// vertex buffer and its device bone buffer.
// Errors: an out-of-range blend-shape index and bone indices past the bind
// poses are logged; the operation is skipped.
#include <vector>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Meshes/MeshTransfer.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class GfxDevice;
class Mesh;
struct GPUSkinningInfo;
struct SkinMeshInfo;

class SkinnedMeshRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(SkinnedMeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // Finishes the pending skinning, then draws with the skinned stream 0.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void RendererBecameVisible() override;
    void RendererBecameInvisible() override;
    void Deactivate(DeactivateOperation operation) override;
    // Renderers whose bounds follow the bones are marked moved every frame.
    void UpdateRenderer() override;

    enum UpdateType
    {
        kUpdateCloth = 0,
        kUpdateNormal = 1,
    };
    // Bits of PrepareSkinCommon's flags.
    enum
    {
        kSkinNoVertexBuffer = 1,
        kSkinToClothVertexData = 2,
        kSkinAllowGPU = 8,
    };
    // The frame's skinning of every visible renderer without a cloth, oldest
    // first: device skins at once, processor skins handed to the device in
    // one geometry-job call. The cloth pass skins the renderers with a cloth
    // into their cloth copies, in order, and hands each to its cloth
    // through MeshRenderersHooks.
    static void UpdateAllSkinnedMeshes(UpdateType type, std::vector<SkinnedMeshRenderer*>* out = nullptr);
    // The player loop's step: the normal pass.
    static void UpdateAllSkinnedMeshesForFrame() { UpdateAllSkinnedMeshes(kUpdateNormal); }
    static int GetVisibleQueueLength();
    // Skins at once on the calling thread's device call; false without an info.
    bool SkinMeshImmediate();
    VertexBuffer* GetSkinnedVertexBuffer() const { return m_SkinnedVertexBuffer; }
    bool IsInVisibleQueue() const { return m_VisibleQueueNode.IsInList(); }

    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    // m_Quality, or the current quality level's "blendWeights" when it is 0.
    int GetBonesPerVertexCount() const;
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);

    const dynamic_array<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const dynamic_array<PPtr<Transform>>& bones) { m_Bones = bones; }
    int GetBoneCount() const { return int(m_Bones.size()); }
    int GetBindposeCount() const;
    Transform* GetRootBone() const { return m_RootBone; }
    void SetRootBone(Transform* bone) { m_RootBone = PPtr<Transform>(bone != nullptr ? bone->GetInstanceID() : 0); }
    // No bone transforms of its own but a mesh with bind poses.
    bool IsOptimized() const;
    bool ShouldRecalculateBoundingVolumeEveryFrame() const { return m_UpdateWhenOffscreen || m_RootBone.GetInstanceID() != 0; }

    Mesh* GetMesh() const { return m_Mesh; }
    void SetMesh(Mesh* mesh);
    // The stored reference alone, for writers of scenes; the cached mesh follows at load.
    void SetMeshReference(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    void UpdateCachedMesh();

    void SetLocalAABB(const AABB& box)
    {
        m_AABB = box;
        m_DirtyAABB = false;
    }
    const AABB& GetLocalAABB() const { return m_AABB; }
    // The stored box, or while updating offscreen the bounds the renderer's
    // placement last computed (refreshed first when dirty).
    AABB GetSkinnedMeshLocalAABB();
    // Placement from the root bone (no scale for a skin) and bounds from the
    // bones while updating offscreen, else from m_AABB (computed from the
    // bones while dirty).
    void UpdateTransformInfo() override;
    bool IsLocalAABBDirty() const { return m_DirtyAABB; }

    float GetBlendShapeWeight(unsigned index) const;
    void SetBlendShapeWeight(unsigned index, float weight);
    // One past the last weight above 0.0001 among the mesh's channels.
    unsigned GetValidBlendShapeWeightCount() const;
    const dynamic_array<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // One world matrix per bone (identity for a missing one); false with
    // fewer bones than count or none existing.
    bool CalculateAnimatedPoses(Matrix4x4f* out, int count) const;
    bool CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* out, int count) const;
    // root × pose × bind pose.
    bool CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count) const;
    // The union of the mesh's per-bone boxes moved by the matrices.
    bool CalculateBoneBasedBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& out) const;
    // The bone bounds in the actual root bone's space.
    bool CalculateRootLocalSpaceBounds(MinMaxAABB& out) const;
    // m_RootBone when it resolves, else the renderer's own transform.
    Transform& GetActualRootBone() const;

    // The skinning of the cached mesh with the bone matrices taken relative
    // to the actual root bone without its scale, on the device when
    // kSkinAllowGPU is given and the renderer qualifies and no blend shape
    // applies; makes the output buffer unless kSkinNoVertexBuffer. The
    // caller performs and deletes the info. Null without a mesh or
    // sub-meshes, with bad bone indices (logged) or missing bones.
    SkinMeshInfo* PrepareSkinCommon(int flags);
    // The same, with the mesh's bone-weight buffer for a device info.
    SkinMeshInfo* PrepareSkinGPU(int flags);
    // No cloth, a device bone buffer, the "gpuSkinning" player setting and
    // the device's skinning support.
    bool DoesQualifyForGPUSkinning() const;
    GPUSkinningInfo* GetGPUSkinBoneBuffer() const { return m_GPUSkinBoneBuffer; }
    // The cloth this renderer drives (set by the cloth component); such a
    // renderer is skinned only in the cloth pass, on the processor.
    void SetCloth(Object* cloth) { m_Cloth = cloth; }
    Object* GetCloth() const { return m_Cloth; }
    const dynamic_array<uint8_t>& GetClothVertexData() const { return m_ClothVertexData; }
    // After the cloth step: each renderer's cloth copy (which the cloth has
    // overwritten with its particles) goes into its skinned vertex buffer,
    // and its bounds become the cloth's simulated bounds in the root bone's
    // space. A failed mapping skips the copy but not the bounds.
    static void UploadCloths(const std::vector<SkinnedMeshRenderer*>& renderers);
    // Skins into the cloth copy at once and has the cloth take it as its
    // new state (a changed mesh); only with a cloth.
    void UpdateClothData();
    // Device buffers go with the device; the bone buffer comes back at once,
    // the vertex buffer at the next skinning.
    void UnloadFromGfxDevice();
    void ReloadToGfxDevice();
    // Freezes the current pose, in the renderer's space without scale, into
    // target: no bone weights, the source's indices, sub-meshes and channels.
    void BakeMesh(Mesh& target);

protected:
    ~SkinnedMeshRenderer() override = default;

private:
    void UpdateVisibleSkinnedMeshQueue(bool active);
    // A device info is skinned at once and deleted; a processor info becomes
    // instructions[count++], a geometry job writing m_SkinnedVertexBuffer.
    void SkinMesh(SkinMeshInfo* info, bool isLastDeviceSkin, GfxDevice& device, GeometryJobInstruction* instructions, int& count);
    void EndCurrentSkinningInstance();
    // Hands the cloth copy an info was skinned into to the cloth.
    void ReadSkinningDataForCloth(const SkinMeshInfo& info, bool refresh);
    static void DidDeleteMeshMessage(Object* receiver, int messageID, MessageData& data);
    static void IgnoreMeshMessage(Object*, int, MessageData&) {}

    int m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    PPtr<Mesh> m_Mesh;
    dynamic_array<PPtr<Transform>> m_Bones;
    dynamic_array<float> m_BlendShapeWeights;
    PPtr<Transform> m_RootBone;
    AABB m_AABB;
    bool m_DirtyAABB = true;

    Mesh* m_CachedMesh = nullptr;
    unsigned m_CachedBlendShapeCount = 0;
    uint32_t m_SourceChannels = 0;
    ListNode<Object> m_MeshUserNode;
    ListNode<SkinnedMeshRenderer> m_VisibleQueueNode;
    VertexBuffer* m_SkinnedVertexBuffer = nullptr;
    int m_SkinnedVertexBufferSize = 0;
    int m_SkinnedVertexBufferMode = -1;
    GPUSkinningInfo* m_GPUSkinBoneBuffer = nullptr;
    Object* m_Cloth = nullptr;
    dynamic_array<uint8_t> m_ClothVertexData;
    GeometryJobFence m_CurrentSkinningFence = 0;
    bool m_SkinVisible = false;
    bool m_SkinPending = false;
};

void RegisterClass_SkinnedMeshRenderer();

template<class TransferFunction>
void SkinnedMeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Quality, "m_Quality", TransferMetaFlags(0x800));
    transfer.Transfer(m_UpdateWhenOffscreen, "m_UpdateWhenOffscreen", TransferMetaFlags(0x800));
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
    // The serialized arrays are "vector"s; the renderer keeps dynamic arrays.
    std::vector<PPtr<Transform>> bones(m_Bones.begin(), m_Bones.end());
    transfer.Transfer(bones, "m_Bones", TransferMetaFlags(1));
    m_Bones.assign(bones.begin(), bones.end());
    transfer.Align();
    std::vector<float> weights(m_BlendShapeWeights.begin(), m_BlendShapeWeights.end());
    transfer.Transfer(weights, "m_BlendShapeWeights");
    m_BlendShapeWeights.assign(weights.begin(), weights.end());
    transfer.Transfer(m_RootBone, "m_RootBone");
    StoredAABB box(m_AABB);
    transfer.Transfer(box, "m_AABB");
    m_AABB = box.ToAABB();
    transfer.Transfer(m_DirtyAABB, "m_DirtyAABB", TransferMetaFlags(1));
    transfer.Align();
}
