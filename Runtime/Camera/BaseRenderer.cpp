/*
 * Holds the state that culling and drawing read from a renderer and brings it up to date on
 * demand. Transform info lives either in the renderer, guarded by two dirty flags, or in the scene
 * while m_TransformInfoInScene is set, and the getters and the copy code choose between the two.
 * Custom properties are a plain pointer that may aim at a block owned elsewhere or at the
 * renderer's held copy, and only that copy is ever freed here.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

BaseRenderer::BaseRenderer(RendererType type)
    : m_CustomProperties(nullptr)
    , m_LightmapIndex()
    , m_RendererType(type)
    , m_CastShadows(kShadowCastingOn)
    , m_ReceiveShadows(true)
    , m_IsVisibleInScene(false)
    , m_ReflectionProbeUsage(0)
    , m_TransformDirty(true)
    , m_BoundsDirty(true)
    , m_GlobalLayeringData(kDefaultGlobalLayeringData)
    , m_LightProbeUsage(kLightProbeUsageOff)
    , m_LastLightProbeTetIndex(-1)
{
    // Scale 1 and offset 0 leave lightmap coordinates unchanged.
    m_LightmapST[kStaticLightmap] = Vector4f(1, 1, 0, 0);
    m_LightmapST[kDynamicLightmap] = Vector4f(1, 1, 0, 0);
}

// The assignment reads m_TransformInfoInScene and m_SharedPropertiesCopy, whose in-class defaults
// (false and null) make it valid on a new object.
BaseRenderer::BaseRenderer(const BaseRenderer& other) : m_CustomProperties(nullptr), m_RendererType(other.m_RendererType) { *this = other; }

BaseRenderer& BaseRenderer::operator=(const BaseRenderer& other)
{
    if (this == &other)
        return *this;
    m_LightmapST[0] = other.m_LightmapST[0];
    m_LightmapST[1] = other.m_LightmapST[1];
    m_LightmapIndex = other.m_LightmapIndex;
    m_RendererType = other.m_RendererType;
    m_CastShadows = other.m_CastShadows;
    m_ReceiveShadows = other.m_ReceiveShadows;
    m_IsVisibleInScene = other.m_IsVisibleInScene;
    m_ReflectionProbeUsage = other.m_ReflectionProbeUsage;
    // The copy holds its own info, as current as the other's.
    if (m_TransformInfoInScene)
        ReturnTransformInfoFromScene();
    // While the scene holds the other's info, its own dirty flags are false, so a pending move is
    // known only to the scene. Without this the copy would take an old matrix as current.
    const bool otherMoved = other.m_TransformInfoInScene && other.IsSceneTransformInfoMoved();
    m_TransformDirty = other.m_TransformDirty || otherMoved;
    m_BoundsDirty = other.m_BoundsDirty;
    m_TransformInfo = other.GetTransformInfoDoNotUpdate();
    m_GlobalLayeringData = other.m_GlobalLayeringData;
    m_LightProbeUsage = other.m_LightProbeUsage;
    m_LastLightProbeTetIndex = other.m_LastLightProbeTetIndex;
    m_ProbeAnchor = other.m_ProbeAnchor;
    // A held copy is copied again, so each renderer owns its own.
    if (other.m_CustomProperties != nullptr && other.m_CustomProperties == other.m_SharedPropertiesCopy)
        SetCustomPropertiesShared(other.m_SharedPropertiesCopy);
    else
    {
        // Frees this renderer's held copy before the pointer moves to a block that the other
        // renderer does not hold as a copy.
        SetCustomPropertiesShared(nullptr);
        SetCustomPropertiesBlock(other.m_CustomProperties);
    }
    return *this;
}

BaseRenderer::~BaseRenderer()
{
    if (m_SharedPropertiesCopy != nullptr)
        VELKA_DELETE(m_SharedPropertiesCopy, kMemRenderer);
}

const TransformInfo& BaseRenderer::GetTransformInfo()
{
    if (m_TransformInfoInScene)
        return RefreshSceneTransformInfo();
    if (m_TransformDirty || m_BoundsDirty)
    {
        // The flags are cleared after the update, so a dirty mark that UpdateTransformInfo sets on
        // itself does not last.
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
    return m_TransformInfo;
}

void BaseRenderer::GetWorldAABB(AABB& out) { out = GetTransformInfo().worldAABB; }

void BaseRenderer::GetLocalAABB(AABB& out) { out = GetTransformInfo().localAABB; }

bool BaseRenderer::SetLightmapIndexInternal(int index, LightmapType type)
{
    uint16_t stored;
    // Negative values other than -1 become huge when cast to unsigned, so one comparison rejects
    // both ends. For example 70000 is logged and stored as 0xFFFF, which GetLightmapIndexInt gives
    // back as -1.
    if (index == -1)
        stored = kLightmapIndexNone;
    else if (uint32_t(index) > 0xFFFFu)
    {
        ErrorString(Format("Lightmap index must be less than %d", 65535).c_str());
        stored = kLightmapIndexNone;
    }
    else
        stored = uint16_t(index);
    // Only one half of the pair is replaced below, so comparing whole pairs tells whether that
    // half changed.
    const LightmapIndices before = m_LightmapIndex;
    if (type == kStaticLightmap)
        m_LightmapIndex.Set(stored, m_LightmapIndex.GetDynamic());
    else
        m_LightmapIndex.Set(m_LightmapIndex.GetStatic(), stored);
    return !(before == m_LightmapIndex);
}

void BaseRenderer::SetLightmapIndexIntNoDirty(int index, LightmapType type) { SetLightmapIndexInternal(index, type); }

void BaseRenderer::RefreshCustomPropertiesHash() const
{
    // The generation first: a write in between leaves the cache stale, never wrong.
    m_CustomPropertiesHashGeneration = MaterialPropertyBlock::GetHashGeneration();
    m_CustomPropertiesHash = m_CustomProperties->GetHash();
}

void BaseRenderer::SetCustomPropertiesShared(const MaterialPropertyBlock* block)
{
    if (block == nullptr)
    {
        // A block that a subclass pointed to itself stays in use; only a pointer at the held copy
        // is cleared, before that copy is deleted.
        if (m_CustomProperties == m_SharedPropertiesCopy)
            SetCustomPropertiesBlock(nullptr);
        if (m_SharedPropertiesCopy != nullptr)
            VELKA_DELETE(m_SharedPropertiesCopy, kMemRenderer);
        m_SharedPropertiesCopy = nullptr;
        return;
    }
    // Passing the held copy back in selects it again without assigning the block to itself.
    if (block == m_SharedPropertiesCopy)
    {
        SetCustomPropertiesBlock(m_SharedPropertiesCopy);
        return;
    }
    if (m_SharedPropertiesCopy == nullptr)
        m_SharedPropertiesCopy = VELKA_NEW(MaterialPropertyBlock, kMemRenderer)(*block);
    else
        *m_SharedPropertiesCopy = *block;
    SetCustomPropertiesBlock(m_SharedPropertiesCopy);
}
