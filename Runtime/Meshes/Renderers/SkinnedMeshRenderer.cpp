#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(SkinnedMeshRenderer, &SkinnedMeshRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedMeshRenderer)

SkinnedMeshRenderer::SkinnedMeshRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererSkinnedMesh, label, mode), m_MeshUserNode(this)
{
}

void SkinnedMeshRenderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(SkinnedMeshRenderer), kDidDeleteMesh, &DidDeleteMeshMessage, kDidDeleteMesh.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(SkinnedMeshRenderer), kDidModifyMesh, &IgnoreMeshMessage, kDidModifyMesh.m_DataType);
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
}

void SkinnedMeshRenderer::MainThreadCleanup()
{
    m_MeshUserNode.RemoveFromList();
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

int SkinnedMeshRenderer::GetBindposeCount() const { return m_CachedMesh != nullptr ? int(m_CachedMesh->GetBindposeCount()) : 0; }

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
    return index < std::min<size_t>(m_BlendShapeWeights.size(), m_CachedBlendShapeCount) ? m_BlendShapeWeights[index] : 0.0f;
}

void SkinnedMeshRenderer::SetBlendShapeWeight(unsigned index, float weight)
{
    if (index >= m_CachedBlendShapeCount)
    {
        ErrorString(Format("Array index (%d) is out of bounds (size=%d)", int(index), int(m_BlendShapeWeights.size())).c_str());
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
