/*
 * Deforms a mesh by bones and blend shapes into a vertex buffer of the renderer's own and draws
 * from that. Visible, active and enabled renderers sit in one shared queue; a pass over it gathers
 * each one's inputs into a SkinMeshInfo and skins them on the device, in geometry jobs or, for a
 * cloth, into a main-memory copy that is uploaded later. A draw that finds its skin pending skins
 * on the spot. A fence per renderer guards its buffer and is settled before the buffer is
 * rewritten, drawn or deleted. Bounds come from the mesh, the posed bones or the cloth.
 */
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Meshes/Skinning.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

namespace
{
// Joined at the back, walked from the front: oldest first.
ListElementRoot s_VisibleQueue;
MeshRenderersHooks s_MeshRenderersHooks;
} // namespace

const MeshRenderersHooks& GetMeshRenderersHooks() { return s_MeshRenderersHooks; }
// Replaces the whole table, so an entry the caller left null switches the matching call off.
void SetMeshRenderersHooks(const MeshRenderersHooks& hooks) { s_MeshRenderersHooks = hooks; }

// Both list nodes carry this renderer as their data; that is how the queue walk gets from a node
// back to its renderer.
SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_MeshUserNode(this), m_VisibleQueueNode(this)
{
}

void SkinnedMeshRenderer::InitializeClass()
{
    // This message clears the cached pointer when the mesh goes, which is why the methods below
    // need only test m_CachedMesh for null.
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(SkinnedMeshRenderer), kDidDeleteMesh, &DidDeleteMeshMessage,
                                              kDidDeleteMesh.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(SkinnedMeshRenderer), kDidModifyMesh, &IgnoreMeshMessage, kDidModifyMesh.m_DataType);
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    // Quality 0 is not a bone count: it makes GetBonesPerVertexCount take the number from the
    // quality settings.
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB::zero;
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    ReloadToGfxDevice();
    Super::AwakeFromLoad(mode);
    // The load may have changed the mesh reference, so the cached pointer and blend shape count
    // are refreshed before the renderer can join the queue that skins from them.
    UpdateCachedMesh();
    UpdateVisibleSkinnedMeshQueue(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
}

void SkinnedMeshRenderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Otherwise the queue walk would go on skinning a renderer that has been deactivated.
    m_VisibleQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    m_SkinVisible = true;
    if (ShouldRecalculateBoundingVolumeEveryFrame())
        SetTransformDirty();
    // Marks the skin as out of date. If no queue pass reaches this renderer before its next draw,
    // Render skins it by itself.
    m_SkinPending = true;
    UpdateVisibleSkinnedMeshQueue(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    m_SkinVisible = false;
    // Only the skinning through the queue stops here; the vertex buffer is kept for when the
    // renderer is seen again.
    m_VisibleQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::UpdateRenderer()
{
    const bool active = GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive();
    // Bounds that follow the bones are refreshed every frame.
    if (GetEnabled() && active && ShouldRecalculateBoundingVolumeEveryFrame())
    {
        UpdateManagerState(true);
        TransformChanged(11);
    }
    // Run on each update, so a change of the enabled flag or the active state reaches the queue
    // here.
    UpdateVisibleSkinnedMeshQueue(active);
    Super::UpdateRenderer();
}

// Leaves the list first and joins again only if all three conditions hold, so the node is never in
// twice and a renderer that no longer qualifies drops out. One that rejoins goes to the back.
void SkinnedMeshRenderer::UpdateVisibleSkinnedMeshQueue(bool active)
{
    m_VisibleQueueNode.RemoveFromList();
    if (m_SkinVisible && active && GetEnabled())
        m_VisibleQueueNode.InsertInList(&s_VisibleQueue);
}

// Walks the whole list, as no count is kept beside it.
int SkinnedMeshRenderer::GetVisibleQueueLength()
{
    int n = 0;
    for (ListElement* e = s_VisibleQueue.begin(); e != s_VisibleQueue.end(); e = e->GetNext())
        ++n;
    return n;
}

// The renderer leaves the mesh's user list and the queue before its buffers go, so neither list
// still leads to it while it is torn down.
void SkinnedMeshRenderer::MainThreadCleanup()
{
    m_MeshUserNode.RemoveFromList();
    m_VisibleQueueNode.RemoveFromList();
    UnloadFromGfxDevice();
    m_CachedMesh = nullptr;
    Super::MainThreadCleanup();
}

void SkinnedMeshRenderer::UnloadFromGfxDevice()
{
    // Comes before the buffer is deleted, so that no job is still writing into it.
    EndCurrentSkinningInstance();
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    if (m_SkinnedVertexBuffer != nullptr)
        device.DeleteVertexBuffer(m_SkinnedVertexBuffer);
    // A null pointer, size 0 and mode -1 together say that no storage exists, so the next
    // PrepareSkinCommon creates a buffer and sizes it before use.
    m_SkinnedVertexBuffer = nullptr;
    m_SkinnedVertexBufferSize = 0;
    m_SkinnedVertexBufferMode = -1;
    if (m_GPUSkinBoneBuffer != nullptr)
        device.DeleteGPUSkinningInfo(m_GPUSkinBoneBuffer);
    m_GPUSkinBoneBuffer = nullptr;
}

// Creates a bone buffer only while none is held, so repeated loads keep the one they have.
void SkinnedMeshRenderer::ReloadToGfxDevice()
{
    // Only devices able to skin hand out a bone buffer.
    if (m_GPUSkinBoneBuffer == nullptr && IsGfxDeviceCreated())
        m_GPUSkinBoneBuffer = GetGfxDevice().CreateGPUSkinningInfo();
}

// A cloth needs the skinned vertices in main memory, so a renderer with one stays on the CPU path.
// Otherwise the bone buffer, the player setting and the device caps must all allow it. Blend
// shapes are ruled out separately, in PrepareSkinCommon.
bool SkinnedMeshRenderer::DoesQualifyForGPUSkinning() const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return m_Cloth == nullptr && m_GPUSkinBoneBuffer != nullptr && settings != nullptr && settings->gpuSkinning &&
           gGraphicsCaps.hasGPUSkinning;
}

// Clears the cached state only: m_Mesh and the stored weights stay. With the channel count at 0,
// GetBlendShapeWeight answers 0 for any index.
void SkinnedMeshRenderer::DidDeleteMeshMessage(Object* receiver, int, MessageData&)
{
    auto* renderer = static_cast<SkinnedMeshRenderer*>(receiver);
    renderer->m_CachedMesh = nullptr;
    renderer->m_CachedBlendShapeCount = 0;
}

int SkinnedMeshRenderer::GetBonesPerVertexCount() const
{
    if (m_Quality != 0)
        return m_Quality;
    // Before the settings load, the default level's value.
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrent().blendWeights : QualitySetting().blendWeights;
}

// The flag decides whether UpdateTransformInfo takes the box from the posed bones or from m_AABB,
// so a change of it is reported as a change of bounds.
void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateManagerState(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
    BoundsChanged();
}

int SkinnedMeshRenderer::GetBindposeCount() const { return m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindposeCount()) : 0; }

// Bind poses without bone transforms: a mesh with 30 bind poses and an empty m_Bones counts as
// optimised. Without a mesh the bind pose count is 0 and the answer is false.
bool SkinnedMeshRenderer::IsOptimized() const { return m_Bones.empty() && GetBindposeCount() > 0; }

// The cached pointer, the bounds state and a cloth's rest state all follow within this call.
void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    const bool changed = mesh != m_CachedMesh;
    if (changed)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        SetBoundsDirty();
        // The one node serves whichever mesh is current, so it has to leave the old mesh's user
        // list before it joins the new one's.
        m_MeshUserNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
    }
    // Refreshed even when the mesh is the same object, since its channels may have changed in the
    // meantime.
    m_CachedBlendShapeCount = mesh != nullptr ? unsigned(mesh->GetBlendShapeChannelCount()) : 0u;
    // The cloth follows a new mesh at once, not at the next cloth pass.
    if (changed && m_Cloth != nullptr)
        UpdateClothData();
}

// The stored weights can be fewer than the mesh's channels (not set yet) or more (left over from
// another mesh), so the smaller count is the limit and anything beyond it reads as 0.
float SkinnedMeshRenderer::GetBlendShapeWeight(unsigned index) const
{
    return index < std::min<size_t>(m_BlendShapeWeights.size(), m_CachedBlendShapeCount) ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(unsigned index, float weight)
{
    if (index >= m_CachedBlendShapeCount)
    {
        VELKA_ERROR_RETURN_VOID(Format("Array index (%d) is out of bounds (size=%d)", int(index), int(m_BlendShapeWeights.size())).c_str());
    }
    // Grows straight to the mesh's channel count: with 5 channels and no weights stored, setting
    // index 2 leaves five entries, the other four at 0.
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(m_CachedBlendShapeCount, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

// Cuts off trailing weights of 0.0001 or less, while small ones before the last larger weight
// stay, because the weights are passed on by index. For example {0, 40, 0} gives 2 and {0, 0, 0}
// gives 0. A result of 0 is also what lets PrepareSkinCommon choose the device.
unsigned SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const size_t n = std::min<size_t>(m_BlendShapeWeights.size(), m_CachedBlendShapeCount);
    for (size_t i = n; i > 0; --i)
        if (double(m_BlendShapeWeights[i - 1]) > 0.0001)
            return unsigned(i);
    return 0;
}

// Falls back to the renderer's own transform when the reference is empty or its bone is not
// loaded, so the renderer must then be on a game object.
Transform& SkinnedMeshRenderer::GetActualRootBone() const
{
    // Only the instance map: no loading, so jobs may ask too.
    Object* root = Object::IDToPointer(m_RootBone.GetInstanceID());
    return root != nullptr ? *static_cast<Transform*>(root) : *GetGameObject().QueryComponentTransform();
}

// Fills out with local-to-world matrices and puts the identity in place of a missing bone, so {A,
// null} gives A's matrix and an identity. False when there are fewer bones than asked for or not
// one of them exists, hence also for count 0.
bool SkinnedMeshRenderer::CalculateAnimatedPoses(Matrix4x4f* out, int count) const
{
    // The bone transforms; an optimised renderer's poses are the animator's (PrepareSkinCommon).
    if (int(m_Bones.size()) < count)
        return false;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        Transform* bone = m_Bones[size_t(i)];
        if (bone != nullptr)
        {
            out[i] = bone->GetLocalToWorldMatrix();
            any = true;
        }
        else
            out[i].SetIdentity();
    }
    return any;
}

// Multiplies in place with the root on the left: first from bone to world, then by root into the
// space the caller wants.
bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* out, int count) const
{
    if (!CalculateAnimatedPoses(out, count))
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = root * out[i];
    return true;
}

// Read from right to left, each result takes a mesh vertex into its bone's space by the bind pose
// and on to the root's space by the bone's pose. The mesh may have more bind poses than count but
// not fewer, since the loop reads count of them.
bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count) const
{
    if (m_CachedMesh == nullptr || int(m_CachedMesh->GetBindposeCount()) < count || !CalculateAnimatedPosesWithRoot(root, out, count))
        return false;
    const Matrix4x4f* bindposes = m_CachedMesh->GetBindposes();
    for (int i = 0; i < count; ++i)
        out[i] = out[i] * bindposes[i];
    return true;
}

// Merges one precomputed box per bone instead of visiting the vertices. The boxes are in bone
// space, so the matrices must be plain poses without bind poses, and the result is in whatever
// space those matrices lead to: the world or a root. False leaves the caller to use another box.
bool SkinnedMeshRenderer::CalculateBoneBasedBounds(const Matrix4x4f* matrices, int count, MinMaxAABB& out) const
{
    if (m_CachedMesh == nullptr || !m_CachedMesh->VerifyBoneIndices(count))
        return false;
    const dynamic_array<MinMaxAABB>& boxes = m_CachedMesh->GetCachedBonesBounds();
    if (int(boxes.size()) < count)
        return false;
    out = MinMaxAABB();
    for (int i = 0; i < count; ++i)
    {
        const MinMaxAABB& box = boxes[size_t(i)];
        // A box with its minimum at plus infinity and its maximum at minus infinity has never
        // taken in a point. Transforming it would give no usable numbers and spoil the merged box.
        if (box.m_Min == Vector3f::infinityVec && box.m_Max == -Vector3f::infinityVec)
            continue;
        AABB moved;
        TransformAABB(AABB(box), matrices[i], moved);
        out.Encapsulate(moved.CalculateMin());
        out.Encapsulate(moved.CalculateMax());
    }
    return true;
}

// Collects in one SkinMeshInfo what a skinning pass reads, so that a job need not look at the
// renderer. Null means there is nothing to skin this time. The caller owns the info it gets and
// must delete it or pass it on; the failures after the allocation delete it here.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCommon(int flags)
{
    m_SkinPending = false;
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr || mesh->GetSubMeshCount() == 0)
        return nullptr;
    int boneCount = int(mesh->GetBindposeCount());
    const unsigned blendCount = GetValidBlendShapeWeightCount();
    bool skin = false;
    bool device = false;
    if (boneCount > 0)
    {
        if (!mesh->VerifyBoneIndices(boneCount))
        {
            VELKA_ERROR_OBJECT_RETURN("Bone influences do not match bones.", GetInstanceID(), nullptr);
        }
        // An optimized renderer skins only through the animator skeleton that
        // drives it (asked with no bones); without one it draws its bind pose.
        const auto animatorSkin = GetMeshRenderersHooks().calculateAnimatorSkinMatrices;
        skin = !mesh->GetSkin().empty() && (!IsOptimized() || (animatorSkin != nullptr && animatorSkin(*this, nullptr, 0)));
    }
    // One blend shape weight in use sends the skin to the CPU. Without a skin the bone count drops
    // to 0 before the info is allocated, so the info is sized for no bones.
    if (skin)
        device = blendCount == 0 && (flags & kSkinAllowGPU) != 0 && DoesQualifyForGPUSkinning();
    else
        boneCount = 0;

    const VertexData& data = mesh->GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    const uint32_t channels = data.GetChannelMask();
    // Kept for BakeMesh, which gives its target the same channels.
    m_SourceChannels = channels;
    SkinMeshInfo* info = AllocateSkinMeshInfo(boneCount, int(blendCount));
    if (info == nullptr)
        return nullptr;
    info->boneCount = boneCount;
    info->blendshapeCount = int(blendCount);
    info->vertexCount = int(mesh->GetVertexCount());
    info->skinOnGPU = device;
    if (skin)
    {
        // Only 1, 2 and 4 influences have a layout and a kernel: any other
        // count takes the next one up (at most 4), so no vertex goes unskinned.
        const int wanted = GetBonesPerVertexCount();
        info->bonesPerVertex = wanted <= 1 ? 1 : (wanted == 2 ? 2 : 4);
        info->compactSkin = mesh->GetSkinInfluence(info->bonesPerVertex);
        Transform& rootBone = GetActualRootBone();
        // The root's scale is left out because the bone matrices already carry it.
        // UpdateTransformInfo gives a skinned mesh a world matrix without scale to match, so
        // applying it on either side would count it twice.
        const Matrix4x4f root = rootBone.GetWorldToLocalMatrixNoScale();
        bool posed = false;
        if (IsOptimized())
        {
            // The animator's skeleton is in the root's unscaled space: the
            // root's world scale, which bone transforms would carry, goes on
            // top of it.
            posed = GetMeshRenderersHooks().calculateAnimatorSkinMatrices(*this, info->cachedPose, boneCount);
            // Position and rotation cancel out in this product and the scale remains: for a root
            // scaled by 2 it is a plain scale by 2.
            const Matrix4x4f scale = root * rootBone.GetLocalToWorldMatrix();
            for (int i = 0; posed && i < boneCount; ++i)
                info->cachedPose[i] = scale * info->cachedPose[i];
        }
        else
            posed = CalculateSkinningMatrices(root, info->cachedPose, boneCount);
        if (!posed)
        {
            DeleteSkinMeshInfo(info);
            return nullptr;
        }
    }
    else if (m_Cloth != nullptr && info->cachedPose != nullptr)
    {
        // An unskinned mesh under a cloth: its vertices in the root's world scale.
        const Matrix3x3f scale = GetActualRootBone().GetWorldScale();
        Matrix4x4f& m = *info->cachedPose;
        m.SetIdentity();
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                m.Get(row, column) = scale.Get(row, column);
    }
    else
        info->cachedPose = nullptr;
    info->blendshapes = &mesh->GetBlendShapeData();
    // The weights are copied, so a later SetBlendShapeWeight does not reach a job that is already
    // under way.
    for (unsigned i = 0; i < blendCount; ++i)
        info->blendshapeWeights[i] = m_BlendShapeWeights[i];
    info->sharedMeshData = mesh->AcquireSharedMeshData();
    info->inVertices = info->sharedMeshData->m_VertexData.GetDataPtr() + stream.offset;
    // The output keeps stream 0's own stride and layout, which is what lets Render put the skinned
    // buffer in the place of that stream.
    info->inStride = info->outStride = int(stream.stride);

    if ((flags & kSkinNoVertexBuffer) == 0)
    {
        GfxDevice& gfx = GetGfxDevice();
        // A device skin is captured into a stream-output buffer.
        const int mode = device ? kGfxBufferModeStreamOut : kGfxBufferModeDynamic;
        const int bytes = info->vertexCount * info->outStride;
        if (m_SkinnedVertexBuffer == nullptr)
            m_SkinnedVertexBuffer = gfx.CreateVertexBuffer();
        if (m_SkinnedVertexBuffer == nullptr)
        {
            DeleteSkinMeshInfo(info);
            return nullptr;
        }
        // The size must match exactly, so a smaller mesh also gets new storage: 1000 vertices at a
        // stride of 40 need 40000 bytes, no more and no fewer. A change between CPU and device
        // skinning shows up as a change of mode.
        if (m_SkinnedVertexBufferMode != mode || m_SkinnedVertexBuffer->IsLost() || m_SkinnedVertexBufferSize != bytes)
        {
            // The buffer is rewritten: the job still writing it must be done first.
            EndCurrentSkinningInstance();
            gfx.UpdateVertexBuffer(m_SkinnedVertexBuffer, mode, 0, bytes, nullptr, 0);
            m_SkinnedVertexBufferMode = mode;
            m_SkinnedVertexBufferSize = bytes;
        }
    }
    if (!device)
    {
        // Only stream 0 is read and written by the skin, so normals or tangents kept in another
        // stream are left out of it.
        info->skinNormals = (channels & (1u << kShaderChannelNormal)) != 0 && data.GetChannel(kShaderChannelNormal).stream == 0;
        info->skinTangents = (channels & (1u << kShaderChannelTangent)) != 0 && data.GetChannel(kShaderChannelTangent).stream == 0;
        info->normalOffset = info->skinNormals ? data.GetChannel(kShaderChannelNormal).offset : 0;
        info->tangentOffset = info->skinTangents ? data.GetChannel(kShaderChannelTangent).offset : 0;
        if ((flags & kSkinToClothVertexData) != 0)
        {
            // outVertices points into this array, so the array must not be resized again until the
            // info has been used.
            m_ClothVertexData.resize_uninitialized(size_t(info->vertexCount) * size_t(info->outStride));
            info->outVertices = m_ClothVertexData.data();
        }
    }
    return info;
}

// The source buffer of a device skin is set only here, so a caller that passes kSkinAllowGPU has
// to come through this method and not straight to PrepareSkinCommon.
SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinGPU(int flags)
{
    SkinMeshInfo* info = PrepareSkinCommon(flags);
    if (info != nullptr && info->skinOnGPU)
        info->gpuSourceBuffer = m_CachedMesh->QueryGpuSkinSourceBuffer(info->bonesPerVertex);
    return info;
}
// Writes the current pose into target as a mesh without bone weights, deformed at once in this
// call. Without a mesh, or when no skin can be prepared, target is left as it was.
void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    if (source == nullptr)
        return;
    // The bake is in the renderer's own space without scale, whatever the root bone.
    const PPtr<Transform> savedRoot = m_RootBone;
    // With the reference empty, GetActualRootBone answers with the renderer's own transform. Each
    // way out from here on has to put the saved bone back.
    m_RootBone = PPtr<Transform>();
    const Matrix4x4f root = GetGameObject().QueryComponentTransform()->GetWorldToLocalMatrixNoScale();
    // Without kSkinAllowGPU the skin stays on the CPU, and without a vertex buffer the one being
    // drawn is not touched.
    SkinMeshInfo* info = PrepareSkinCommon(kSkinNoVertexBuffer);
    if (info == nullptr)
    {
        m_RootBone = savedRoot;
        return;
    }
    const VertexData& data = source->GetVertexData();
    target.SetBoneWeights(nullptr, 0);
    target.ResizeVertices(data.GetVertexCount(), m_SourceChannels, 0, data.GetChannelsLayout(), data.GetStreamsLayout());
    // Same layout: the other streams come over as they are, stream 0 is then skinned over.
    std::memcpy(target.GetVertexDataPointer(), data.GetDataPtr(), std::min(data.GetDataSize(), target.GetVertexData().GetDataSize()));
    info->outVertices = target.GetVertexDataPointer() + target.GetVertexData().GetStream(0).offset;
    DeformSkinnedMesh(*info);
    DeleteSkinMeshInfo(info);

    target.GetSharedData().m_IndexBuffer = source->GetSharedData().m_IndexBuffer;
    target.GetSharedData().m_SubMeshes = source->GetSharedData().m_SubMeshes;
    target.SetVertexColorsSwizzled(source->GetVertexColorsSwizzled());
    target.SetChannelsDirty(~0u, true);

    const int boneCount = int(source->GetBindposeCount());
    std::vector<Matrix4x4f> poses(size_t(std::max(boneCount, 1)));
    MinMaxAABB box;
    // Poses are calculated afresh because those in the info include the bind poses, while the bone
    // boxes are already in bone space.
    if (CalculateAnimatedPosesWithRoot(root, poses.data(), boneCount) && CalculateBoneBasedBounds(poses.data(), boneCount, box))
        target.SetLocalAABB(AABB(box));
    m_RootBone = savedRoot;
}

// Fence 0 means that no job is pending, so a second call does nothing and a renderer that never
// scheduled a job does not ask for the device.
void SkinnedMeshRenderer::EndCurrentSkinningInstance()
{
    if (m_CurrentSkinningFence != 0)
        GetGfxDevice().PutGeometryJobFence(m_CurrentSkinningFence);
    m_CurrentSkinningFence = 0;
}

// A device skin is issued here and its info deleted. A CPU skin fills the next instruction, raises
// count and passes its info on with it; nothing runs until the caller schedules the instructions.
void SkinnedMeshRenderer::SkinMesh(SkinMeshInfo* info, bool isLastDeviceSkin, GfxDevice& device, GeometryJobInstruction* instructions,
                                   int& count)
{
    // The last frame's job must be done before the buffer is written again.
    EndCurrentSkinningInstance();
    if (info->skinOnGPU)
    {
        SyncFence(info->fence);
        MeshBuffers buffers;
        const uint32_t streamChannels = m_CachedMesh->GetVertexData().GetStream(0).channelMask;
        device.UpdateSkinSourceData(m_GPUSkinBoneBuffer, info->cachedPose, info->boneCount);
        if (m_CachedMesh->GetDrawInterface().GetMeshBuffers(buffers, streamChannels, nullptr) && buffers.streamCount > 0)
        {
            device.SkinOnGPU(buffers.streams[0], info->gpuSourceBuffer, m_GPUSkinBoneBuffer, m_SkinnedVertexBuffer, info->vertexCount,
                             info->bonesPerVertex, streamChannels, isLastDeviceSkin);
            // A device skin is a draw of its vertices in the frame's statistics (counted only while they are on).
            device.GetFrameStats().AddDrawCall(0, info->vertexCount);
        }
        else if (isLastDeviceSkin)
            // The batch still ends here, so the device runs what it queued.
            device.SkinOnGPU(VertexStreamSource{nullptr, 0}, nullptr, m_GPUSkinBoneBuffer, nullptr, 0, info->bonesPerVertex, 0, true);
        DeleteSkinMeshInfo(info);
        return;
    }
    info->outVertices = nullptr;
    GeometryJobInstruction& instruction = instructions[count++];
    instruction = GeometryJobInstruction{};
    instruction.fence = device.CreateGeometryJobFence();
    // The info starts with the mapped range the device fills in.
    instruction.outputData = reinterpret_cast<GeometryJobData*>(info);
    instruction.vertexBuffer = m_SkinnedVertexBuffer;
    instruction.vertexBytes = uint32_t(info->vertexCount * info->outStride);
    // From here the vertex buffer counts as being written until EndCurrentSkinningInstance settles
    // this fence.
    m_CurrentSkinningFence = instruction.fence;
}

// Handles one kind of renderer per call: those without a cloth in the normal update, those with
// one otherwise. All infos are prepared before any is skinned, because the last device skin has to
// be known in advance to close the batch, and the CPU skins go out in a single schedule call.
void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(UpdateType type, std::vector<SkinnedMeshRenderer*>* out)
{
    // Cleared ahead of the early returns, so the caller never finds renderers from an earlier pass
    // in it.
    if (out != nullptr)
        out->clear();
    if (s_VisibleQueue.empty())
        return;
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<SkinMeshInfo*> infos;
    const SkinMeshInfo* lastDevice = nullptr;
    // The cloth pass does not set kSkinNoVertexBuffer: its vertices go to main memory, but the
    // vertex buffer is still sized here for UploadCloths to fill.
    const int flags = type == kUpdateNormal ? kSkinAllowGPU : kSkinToClothVertexData;
    for (ListElement* e = s_VisibleQueue.begin(); e != s_VisibleQueue.end(); e = e->GetNext())
    {
        SkinnedMeshRenderer& renderer = *static_cast<ListNode<SkinnedMeshRenderer>*>(e)->GetData();
        // Skips the other kind. In the normal pass a renderer with a cloth compares false with
        // true and is passed over; in the cloth pass it compares false with false and is taken.
        if ((renderer.m_Cloth == nullptr) != (type == kUpdateNormal))
            continue;
        SkinMeshInfo* info = renderer.PrepareSkinGPU(flags);
        if (info == nullptr)
            continue;
        if (info->skinOnGPU)
            lastDevice = info;
        renderers.push_back(&renderer);
        infos.push_back(info);
    }
    if (infos.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    if (type == kUpdateNormal)
    {
        // Has room for every info, though device skins add no instruction: 5 infos with 2 on the
        // device leave count at 3.
        std::vector<GeometryJobInstruction> instructions(infos.size());
        int count = 0;
        for (size_t i = 0; i < infos.size(); ++i)
            renderers[i]->SkinMesh(infos[i], infos[i] == lastDevice, device, instructions.data(), count);
        if (count > 0)
            device.ScheduleGeometryJobs(&DeformSkinnedMeshJob, instructions.data(), count);
    }
    else
    {
        // Into each renderer's cloth copy, in order, then to its cloth.
        for (size_t i = 0; i < infos.size(); ++i)
        {
            SkinMeshInfo& info = *infos[i];
            DeformSkinnedMesh(info);
            // With refresh false the cloth follows these vertices but does not take them as its
            // rest state; UpdateClothData passes true for that.
            renderers[i]->ReadSkinningDataForCloth(info, false);
            DeleteSkinMeshInfo(&info);
        }
    }
    if (out != nullptr)
        *out = renderers;
}

// Passes pointers to the first normal and tangent inside the interleaved vertices. At stride 40
// and normal offset 12 the normals are at bytes 12, 52, 92 and so on.
void SkinnedMeshRenderer::ReadSkinningDataForCloth(const SkinMeshInfo& info, bool refresh)
{
    const MeshRenderersHooks& hooks = GetMeshRenderersHooks();
    if (m_Cloth == nullptr || hooks.setClothSkinningInput == nullptr)
        return;
    const uint8_t* vertices = static_cast<const uint8_t*>(info.outVertices);
    hooks.setClothSkinningInput(*m_Cloth, vertices, info.skinNormals ? vertices + info.normalOffset : nullptr,
                                info.skinTangents ? vertices + info.tangentOffset : nullptr, info.outStride, refresh);
}

// Skins in main memory within this call, outside the queue and without a vertex buffer, and hands
// the result over as the cloth's new rest state.
void SkinnedMeshRenderer::UpdateClothData()
{
    if (m_Cloth == nullptr)
        return;
    SkinMeshInfo* info = PrepareSkinCommon(kSkinNoVertexBuffer | kSkinToClothVertexData);
    if (info == nullptr)
        return;
    DeformSkinnedMesh(*info);
    ReadSkinningDataForCloth(*info, true);
    DeleteSkinMeshInfo(info);
}

// Has to follow the cloth pass, which fills m_ClothVertexData and sizes the buffers, and the
// cloth's own step, after which its bounds are read.
void SkinnedMeshRenderer::UploadCloths(const std::vector<SkinnedMeshRenderer*>& renderers)
{
    if (renderers.empty())
        return;
    GfxDevice& device = GetGfxDevice();
    const MeshRenderersHooks& hooks = GetMeshRenderersHooks();
    for (SkinnedMeshRenderer* renderer : renderers)
    {
        const dynamic_array<uint8_t>& data = renderer->m_ClothVertexData;
        if (data.empty())
            continue;
        // The buffer was sized for this copy by the cloth pass; a smaller one
        // (lost, rebuilt) takes only what fits. The mapping names its size:
        // devices that stage a write hand out exactly that many bytes.
        const int bytes = std::min(int(data.size()), renderer->m_SkinnedVertexBufferSize);
        if (renderer->m_SkinnedVertexBuffer != nullptr && bytes > 0)
        {
            renderer->EndCurrentSkinningInstance();
            if (void* target = device.BeginVertexBufferWrite(renderer->m_SkinnedVertexBuffer, 0, bytes))
            {
                std::memcpy(target, data.data(), size_t(bytes));
                device.EndVertexBufferWrite(renderer->m_SkinnedVertexBuffer, bytes);
            }
        }
        AABB world;
        if (renderer->m_Cloth != nullptr && hooks.getClothWorldBounds != nullptr && hooks.getClothWorldBounds(*renderer->m_Cloth, world))
        {
            // The box goes into the root's scaled space, where UpdateTransformInfo expects m_AABB.
            // Clearing the dirty flag keeps that method from replacing it with a box made from the
            // bones.
            TransformAABB(world, renderer->GetActualRootBone().GetWorldToLocalMatrix(), renderer->m_AABB);
            renderer->m_DirtyAABB = false;
            renderer->BoundsChanged();
        }
    }
}

// Flags of 0 rule out the device, so SkinMesh yields one instruction, scheduled at once. False
// means that no skin could be prepared and there is nothing to draw.
bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    SkinMeshInfo* info = PrepareSkinCommon(0);
    if (info == nullptr)
        return false;
    GeometryJobInstruction instruction;
    int count = 0;
    GfxDevice& device = GetGfxDevice();
    SkinMesh(info, false, device, &instruction, count);
    if (count == 1)
        device.ScheduleGeometryJobs(&DeformSkinnedMeshJob, &instruction, 1);
    return true;
}

void SkinnedMeshRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    if (m_CachedMesh == nullptr)
        return;
    if ((m_SkinPending || m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->IsLost()) && !SkinMeshImmediate())
        return;
    GfxDevice& device = GetGfxDevice();
    if (const MaterialPropertyBlock* block = GetCustomProperties())
        device.SetShaderProperties(*block);
    // The buffer is never drawn while a job writes it.
    EndCurrentSkinningInstance();
    MeshBuffers buffers;
    if (!m_CachedMesh->GetDrawInterface().GetMeshBuffers(buffers, channels.sourceMap, nullptr))
        return;
    // The mesh provides the indices and its other streams; only stream 0, which holds the deformed
    // vertices, is exchanged for the renderer's own buffer.
    buffers.streams[0].buffer = m_SkinnedVertexBuffer;
    DrawUtil::DrawMeshBuffersRaw(buffers, m_CachedMesh->GetDrawInterface(), channels, subsetIndex, GetInstanceID());
}

// Uses the root's full inverse, scale included, so the box is in the root's scaled space, unlike
// the skinned vertices. False for a mesh without bind poses, as no pose can be calculated.
bool SkinnedMeshRenderer::CalculateRootLocalSpaceBounds(MinMaxAABB& out) const
{
    const int count = GetBindposeCount();
    std::vector<Matrix4x4f> poses(size_t(std::max(count, 1)));
    return CalculateAnimatedPosesWithRoot(GetActualRootBone().GetWorldToLocalMatrix(), poses.data(), count) &&
           CalculateBoneBasedBounds(poses.data(), count, out);
}

// Chooses the world matrix that suits the vertices, then the bounds: from the posed bones when
// updating offscreen, otherwise from m_AABB, which is recalculated first if it is dirty.
void SkinnedMeshRenderer::UpdateTransformInfo()
{
    Transform& root = GetActualRootBone();
    Vector3f position;
    Quaternionf rotation;
    const TransformType rootType = root.GetPositionAndRotationWithTransformType(position, rotation);
    Matrix4x4f rootTR;
    rootTR.SetTR(position, rotation);
    Matrix4x4f rootTRInverse;
    rootTRInverse.SetTRInverse(position, rotation);
    const Matrix4x4f full = root.GetLocalToWorldMatrix();
    // A missing mesh counts as skinned, so it takes the matrix without scale and never reaches the
    // branch that reads the mesh's own box.
    const bool hasSkin = m_CachedMesh == nullptr || !m_CachedMesh->GetSkin().empty();
    TransformInfo& t = m_TransformInfo;
    // A skin is expressed in the root's space without its scale; the bones carry the scale.
    if (hasSkin || m_Cloth != nullptr || rootType == 0)
    {
        t.worldMatrix = rootTR;
        // The matrix has no scale left in it, but a mirrored root still turns the triangles'
        // winding round, so that one bit is kept.
        t.transformType = rootType & kOddNegativeScaleTransform;
    }
    else
    {
        t.worldMatrix = full;
        t.transformType = ComputeMatrixScaleType(full, 0.00001f);
    }

    if (m_UpdateWhenOffscreen && hasSkin)
    {
        const int count = GetBindposeCount();
        std::vector<Matrix4x4f> poses(size_t(std::max(count, 1)));
        MinMaxAABB box;
        // Without a root the poses are world matrices, so the box comes out in world space and is
        // then brought back to local space. If either step fails, the stored box below is used.
        if (CalculateAnimatedPoses(poses.data(), count) && CalculateBoneBasedBounds(poses.data(), count, box))
        {
            t.worldAABB = AABB(box);
            TransformAABB(t.worldAABB, rootTRInverse, t.localAABB);
            return;
        }
    }
    // The flag is cleared only when a box was found. Until then a zero box stands in and the next
    // call tries again.
    if (m_DirtyAABB)
    {
        MinMaxAABB box;
        if (!hasSkin && m_CachedMesh != nullptr)
        {
            m_AABB = m_CachedMesh->GetLocalAABB();
            m_DirtyAABB = false;
        }
        else if (CalculateRootLocalSpaceBounds(box))
        {
            m_AABB = AABB(box);
            m_DirtyAABB = false;
        }
        else
            m_AABB = AABB::zero;
    }
    // A scaled root's full matrix places the box whenever the root has any
    // scale: the box is in the root's scaled space.
    if (t.transformType != 0 || rootType != 0)
    {
        TransformAABB(m_AABB, full, t.worldAABB);
        // The full matrix takes the box out of the root's scaled space and the unscaled inverse
        // brings it back without the scale: at root scale 2, a half-size of 1 in m_AABB becomes 2
        // here.
        TransformAABB(m_AABB, rootTRInverse * full, t.localAABB);
    }
    else
    {
        t.localAABB = m_AABB;
        TransformAABB(m_AABB, rootTR, t.worldAABB);
    }
}

AABB SkinnedMeshRenderer::GetSkinnedMeshLocalAABB()
{
    // A renderer on no game object has no placement to refresh.
    if (GetGameObjectPtr() != nullptr && (IsTransformDirty() || IsBoundsDirty()))
        BaseRenderer::GetTransformInfo();
    // With offscreen updates on this is the box in the unscaled local space; otherwise it is the
    // stored one, in the root's scaled space.
    return m_UpdateWhenOffscreen ? GetTransformInfoDoNotUpdate().localAABB : m_AABB;
}
