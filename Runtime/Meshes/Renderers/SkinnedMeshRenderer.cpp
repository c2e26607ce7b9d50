#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Skinning.h"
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
} // namespace

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode)
    , m_MeshUserNode(this)
    , m_VisibleQueueNode(this)
{
}

void SkinnedMeshRenderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(SkinnedMeshRenderer), kDidDeleteMesh, &DidDeleteMeshMessage,
                                              kDidDeleteMesh.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(SkinnedMeshRenderer), kDidModifyMesh, &IgnoreMeshMessage,
                                              kDidModifyMesh.m_DataType);
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_LodMesh", "m_Mesh");
    RegisterAllowNameConversion("SkinnedMeshRenderer", "m_Animation", "m_DisableAnimationWhenOffscreen");
}

void SkinnedMeshRenderer::Reset()
{
    Super::Reset();
    m_Quality = 0;
    m_UpdateWhenOffscreen = false;
    m_AABB = AABB::zero;
}

void SkinnedMeshRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    UpdateCachedMesh();
    UpdateVisibleSkinnedMeshQueue(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
}

void SkinnedMeshRenderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    m_VisibleQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    m_SkinVisible = true;
    m_SkinPending = true;
    UpdateVisibleSkinnedMeshQueue(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
}

void SkinnedMeshRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    m_SkinVisible = false;
    m_VisibleQueueNode.RemoveFromList();
}

void SkinnedMeshRenderer::UpdateVisibleSkinnedMeshQueue(bool active)
{
    m_VisibleQueueNode.RemoveFromList();
    if (m_SkinVisible && active && GetEnabled())
        m_VisibleQueueNode.InsertInList(&s_VisibleQueue);
}

int SkinnedMeshRenderer::GetVisibleQueueLength()
{
    int n = 0;
    for (ListElement* e = s_VisibleQueue.begin(); e != s_VisibleQueue.end(); e = e->GetNext())
        ++n;
    return n;
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    m_MeshUserNode.RemoveFromList();
    m_VisibleQueueNode.RemoveFromList();
    EndCurrentSkinningInstance();
    if (m_SkinnedVertexBuffer != nullptr)
        GetGfxDevice().DeleteVertexBuffer(m_SkinnedVertexBuffer);
    m_SkinnedVertexBuffer = nullptr;
    m_CachedMesh = nullptr;
    Super::MainThreadCleanup();
}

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

void SkinnedMeshRenderer::SetUpdateWhenOffscreen(bool update)
{
    m_UpdateWhenOffscreen = update;
    UpdateManagerState(GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive());
    BoundsChanged();
}

int SkinnedMeshRenderer::GetBindposeCount() const
{
    return m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindposeCount()) : 0;
}

bool SkinnedMeshRenderer::IsOptimized() const { return m_Bones.empty() && GetBindposeCount() > 0; }

void SkinnedMeshRenderer::SetMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh != nullptr ? mesh->GetInstanceID() : 0);
    UpdateCachedMesh();
}

void SkinnedMeshRenderer::UpdateCachedMesh()
{
    Mesh* mesh = m_Mesh;
    if (mesh != m_CachedMesh)
    {
        m_CachedMesh = mesh;
        BoundsChanged();
        SetBoundsDirty();
        m_MeshUserNode.RemoveFromList();
        if (mesh != nullptr)
            mesh->AddObjectUser(m_MeshUserNode);
    }
    m_CachedBlendShapeCount = mesh != nullptr ? unsigned(mesh->GetBlendShapeChannelCount()) : 0u;
}

float SkinnedMeshRenderer::GetBlendShapeWeight(unsigned index) const
{
    return index < std::min<size_t>(m_BlendShapeWeights.size(), m_CachedBlendShapeCount) ? m_BlendShapeWeights[index]
                                                                                         : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(unsigned index, float weight)
{
    if (index >= m_CachedBlendShapeCount)
    {
        ErrorString(
            Format("Array index (%d) is out of bounds (size=%d)", int(index), int(m_BlendShapeWeights.size())).c_str());
        return;
    }
    if (index >= m_BlendShapeWeights.size())
        m_BlendShapeWeights.resize_initialized(m_CachedBlendShapeCount, 0.0f);
    m_BlendShapeWeights[index] = weight;
}

unsigned SkinnedMeshRenderer::GetValidBlendShapeWeightCount() const
{
    const size_t n = std::min<size_t>(m_BlendShapeWeights.size(), m_CachedBlendShapeCount);
    for (size_t i = n; i > 0; --i)
        if (double(m_BlendShapeWeights[i - 1]) > 0.0001)
            return unsigned(i);
    return 0;
}

Transform& SkinnedMeshRenderer::GetActualRootBone() const
{
    // Only the instance map: no loading, so jobs may ask too.
    Object* root = Object::IDToPointer(m_RootBone.GetInstanceID());
    return root != nullptr ? *static_cast<Transform*>(root) : *GetGameObject().QueryComponentTransform();
}

bool SkinnedMeshRenderer::CalculateAnimatedPoses(Matrix4x4f* out, int count) const
{
    // The animator skeleton path is not here yet: m_Bones decides.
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

bool SkinnedMeshRenderer::CalculateAnimatedPosesWithRoot(const Matrix4x4f& root, Matrix4x4f* out, int count) const
{
    if (!CalculateAnimatedPoses(out, count))
        return false;
    for (int i = 0; i < count; ++i)
        out[i] = root * out[i];
    return true;
}

bool SkinnedMeshRenderer::CalculateSkinningMatrices(const Matrix4x4f& root, Matrix4x4f* out, int count) const
{
    if (m_CachedMesh == nullptr || int(m_CachedMesh->GetBindposeCount()) < count ||
        !CalculateAnimatedPosesWithRoot(root, out, count))
        return false;
    const Matrix4x4f* bindposes = m_CachedMesh->GetBindposes();
    for (int i = 0; i < count; ++i)
        out[i] = out[i] * bindposes[i];
    return true;
}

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
        if (box.m_Min == Vector3f::infinityVec && box.m_Max == -Vector3f::infinityVec)
            continue;
        AABB moved;
        TransformAABB(AABB(box), matrices[i], moved);
        out.Encapsulate(moved.CalculateMin());
        out.Encapsulate(moved.CalculateMax());
    }
    return true;
}

SkinMeshInfo* SkinnedMeshRenderer::PrepareSkinCommon(const Matrix4x4f& root)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return nullptr;
    const int boneCount = int(mesh->GetBindposeCount());
    if (!mesh->VerifyBoneIndices(boneCount))
    {
        ErrorStringObject("Bone influences do not match bones.", GetInstanceID());
        return nullptr;
    }
    const int bonesPerVertex = GetBonesPerVertexCount();
    const unsigned blendCount = GetValidBlendShapeWeightCount();
    SkinMeshInfo* info = AllocateSkinMeshInfo(boneCount, int(blendCount));
    if (boneCount > 0 && !CalculateSkinningMatrices(root, info->cachedPose, boneCount))
    {
        DeleteSkinMeshInfo(info);
        return nullptr;
    }
    const VertexData& data = mesh->GetVertexData();
    const StreamInfo& stream = data.GetStream(0);
    info->boneCount = boneCount;
    info->bonesPerVertex = bonesPerVertex;
    info->compactSkin = boneCount > 0 ? mesh->GetSkinInfluence(bonesPerVertex) : nullptr;
    info->sharedMeshData = mesh->AcquireSharedMeshData();
    info->inVertices = info->sharedMeshData->m_VertexData.GetDataPtr() + stream.offset;
    info->inStride = info->outStride = int(stream.stride);
    const uint32_t channels = data.GetChannelMask();
    info->skinNormals =
        (channels & (1u << kShaderChannelNormal)) != 0 && data.GetChannel(kShaderChannelNormal).stream == 0;
    info->skinTangents =
        (channels & (1u << kShaderChannelTangent)) != 0 && data.GetChannel(kShaderChannelTangent).stream == 0;
    info->normalOffset = info->skinNormals ? data.GetChannel(kShaderChannelNormal).offset : 0;
    info->tangentOffset = info->skinTangents ? data.GetChannel(kShaderChannelTangent).offset : 0;
    info->vertexCount = int(mesh->GetVertexCount());
    info->blendshapeCount = int(blendCount);
    info->blendshapes = &mesh->GetBlendShapeData();
    for (unsigned i = 0; i < blendCount; ++i)
        info->blendshapeWeights[i] = m_BlendShapeWeights[i];
    m_SourceChannels = channels;
    return info;
}

void SkinnedMeshRenderer::BakeMesh(Mesh& target)
{
    Mesh* source = m_CachedMesh;
    if (source == nullptr)
        return;
    // The bake is in the renderer's own space without scale, whatever the root bone.
    const PPtr<Transform> savedRoot = m_RootBone;
    m_RootBone = PPtr<Transform>();
    const Matrix4x4f root = GetGameObject().QueryComponentTransform()->GetWorldToLocalMatrixNoScale();
    SkinMeshInfo* info = PrepareSkinCommon(root);
    if (info == nullptr)
    {
        m_RootBone = savedRoot;
        return;
    }
    const VertexData& data = source->GetVertexData();
    target.SetBoneWeights(nullptr, 0);
    target.ResizeVertices(data.GetVertexCount(), m_SourceChannels, 0, data.GetChannelsLayout(),
                          data.GetStreamsLayout());
    // Same layout: the other streams come over as they are, stream 0 is then skinned over.
    std::memcpy(target.GetVertexDataPointer(), data.GetDataPtr(),
                std::min(data.GetDataSize(), target.GetVertexData().GetDataSize()));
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
    if (CalculateAnimatedPosesWithRoot(root, poses.data(), boneCount) &&
        CalculateBoneBasedBounds(poses.data(), boneCount, box))
        target.SetLocalAABB(AABB(box));
    m_RootBone = savedRoot;
}

void SkinnedMeshRenderer::EndCurrentSkinningInstance()
{
    if (m_CurrentSkinningFence != 0)
        GetGfxDevice().PutGeometryJobFence(m_CurrentSkinningFence);
    m_CurrentSkinningFence = 0;
}

bool SkinnedMeshRenderer::SkinMesh(SkinMeshInfo* info, GeometryJobInstruction& instruction)
{
    GfxDevice& device = GetGfxDevice();
    // The last frame's job must be done before the buffer is written again.
    EndCurrentSkinningInstance();
    const int bytes = info->vertexCount * info->outStride;
    if (m_SkinnedVertexBuffer == nullptr || m_SkinnedVertexBuffer->IsLost() || m_SkinnedVertexBufferSize != bytes)
    {
        if (m_SkinnedVertexBuffer == nullptr)
            m_SkinnedVertexBuffer = device.CreateVertexBuffer();
        if (m_SkinnedVertexBuffer == nullptr)
            return false;
        device.UpdateVertexBuffer(m_SkinnedVertexBuffer, kGfxBufferModeDynamic, 0, bytes, nullptr, 0);
        m_SkinnedVertexBufferSize = bytes;
    }
    info->outVertices = nullptr;
    instruction = GeometryJobInstruction{};
    instruction.fence = device.CreateGeometryJobFence();
    // The info starts with the mapped range the device fills in.
    instruction.outputData = reinterpret_cast<GeometryJobData*>(info);
    instruction.vertexBuffer = m_SkinnedVertexBuffer;
    instruction.vertexBytes = uint32_t(bytes);
    m_CurrentSkinningFence = instruction.fence;
    m_SkinPending = false;
    return true;
}

void SkinnedMeshRenderer::UpdateAllSkinnedMeshes(UpdateType type, std::vector<SkinnedMeshRenderer*>* out)
{
    if (out != nullptr)
        out->clear();
    // Nothing has a cloth yet, so the cloth pass never takes a renderer.
    if (type != kUpdateNormal || s_VisibleQueue.empty())
        return;
    std::vector<GeometryJobInstruction> instructions;
    for (ListElement* e = s_VisibleQueue.begin(); e != s_VisibleQueue.end(); e = e->GetNext())
    {
        SkinnedMeshRenderer& renderer = *static_cast<ListNode<SkinnedMeshRenderer>*>(e)->GetData();
        SkinMeshInfo* info = renderer.PrepareSkinCommon(renderer.GetActualRootBone().GetWorldToLocalMatrixNoScale());
        if (info == nullptr)
            continue;
        GeometryJobInstruction instruction;
        if (!renderer.SkinMesh(info, instruction))
        {
            DeleteSkinMeshInfo(info);
            continue;
        }
        instructions.push_back(instruction);
        if (out != nullptr)
            out->push_back(&renderer);
    }
    if (!instructions.empty())
        GetGfxDevice().ScheduleGeometryJobs(&DeformSkinnedMeshJob, instructions.data(), int(instructions.size()));
}

bool SkinnedMeshRenderer::SkinMeshImmediate()
{
    SkinMeshInfo* info = PrepareSkinCommon(GetActualRootBone().GetWorldToLocalMatrixNoScale());
    if (info == nullptr)
        return false;
    GeometryJobInstruction instruction;
    if (!SkinMesh(info, instruction))
    {
        DeleteSkinMeshInfo(info);
        return false;
    }
    GetGfxDevice().ScheduleGeometryJobs(&DeformSkinnedMeshJob, &instruction, 1);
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
    buffers.streams[0].buffer = m_SkinnedVertexBuffer;
    DrawUtil::DrawMeshBuffersRaw(buffers, m_CachedMesh->GetDrawInterface(), channels, subsetIndex, GetInstanceID());
}

AABB SkinnedMeshRenderer::GetSkinnedMeshLocalAABB()
{
    if (!m_UpdateWhenOffscreen)
        return m_AABB;
    if (IsBoundsDirty())
        UpdateTransformInfo();
    return GetTransformInfoDoNotUpdate().localAABB;
}
