/*
 * Registers one object's detail levels with the LOD group manager and marks the scene nodes of the
 * renderers it claims. Register keeps the manager's index in m_ManagerIndex, writes it to the
 * nodes and lists the claimed renderers; Unregister undoes this from that list. The index is -1
 * while unregistered, 0 while registered but disabled, and positive when it names a manager
 * record. New levels, point or size go through an unregister and register cycle, while movement
 * updates the existing record.
 */
#include "Runtime/Camera/LODGroup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(LODGroup, &LODGroup::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(LODGroup)

namespace
{
constexpr int kBillboardRendererClassID = 227;

// Null means no scene, a renderer outside it, or a handle past the node count. A claim can exist
// without a node, so callers test the result.
SceneNode* NodeOf(Renderer& renderer)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr || !renderer.IsInScene() || renderer.GetSceneHandle() >= scene->GetRendererNodeCount())
        return nullptr;
    return &scene->GetRendererNode(renderer.GetSceneHandle());
}

// NaN needs its own test because std::clamp returns it unchanged, both comparisons being false.
// Infinity needs none and becomes 1.
float ClampUnit(float value) { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }
} // namespace

LODGroup::LODGroup(MemLabelId label, ObjectCreationMode mode) : Component(label, mode), m_RegisteredRenderers(kMemDynamicArray) {}

LODGroup::~LODGroup() { Unregister(); }

void LODGroup::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(LODGroup), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
}

void LODGroup::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<LODGroup*>(receiver)->TransformChanged(data.GetInt());
}

void LODGroup::ClampLoadedValues()
{
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize(size_t(kMaximumLODLevels));
    if (!std::isfinite(m_Size) || m_Size < 0)
        m_Size = 1;
    float previous = 1.0f;
    // Heights 0.5, 0.7, 0.2 load as 0.5, 0.5, 0.2. Level 1 then ends at the same distance as level
    // 0, so the manager's search steps over both.
    for (LOD& level : m_LODs)
    {
        // Heights must fall from level to level; one that does not takes
        // its predecessor's, so the level is simply never chosen.
        level.screenRelativeHeight = std::min(ClampUnit(level.screenRelativeHeight), previous);
        level.fadeTransitionWidth = ClampUnit(level.fadeTransitionWidth);
        previous = level.screenRelativeHeight;
    }
    if (!std::isfinite(m_LocalReferencePoint.x) || !std::isfinite(m_LocalReferencePoint.y) || !std::isfinite(m_LocalReferencePoint.z))
        m_LocalReferencePoint = Vector3f(0, 0, 0);
}

void LODGroup::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_LODs.size() > size_t(kMaximumLODLevels))
        m_LODs.resize(size_t(kMaximumLODLevels));
}

void LODGroup::Reset()
{
    Super::Reset();
    m_LocalReferencePoint = Vector3f(0, 0, 0);
    m_Size = 1;
    m_LODs.clear();
}

void LODGroup::SmartReset()
{
    Super::SmartReset();
    for (float height : {0.6f, 0.3f, 0.1f})
        m_LODs.push_back(LOD{height, 0.0f, {}});
}

void LODGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Register does nothing while an index is held, so a repeated awake must let go first to pick
    // up new data. An inactive object's group stays unregistered.
    Unregister();
    const Velka::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
        Register();
}

void LODGroup::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Unregister();
}

Vector3f LODGroup::WorldReferencePoint() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

// The largest absolute axis scale counts, so mirroring cannot turn the size negative: size 2 under
// scale (1, -3, 2) gives 6.
float LODGroup::WorldSize() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return m_Size;
    const Vector3f scale = transform->GetWorldScaleLossy();
    return m_Size * std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}

LODGroupDescription LODGroup::Describe() const
{
    LODGroupDescription d;
    d.fadeMode = m_FadeMode;
    d.animateCrossFading = m_AnimateCrossFading;
    d.lodCount = std::min(int(m_LODs.size()), kMaximumLODLevels);
    for (int i = 0; i < d.lodCount; ++i)
    {
        d.heights[i] = m_LODs[size_t(i)].screenRelativeHeight;
        d.fadeWidths[i] = m_LODs[size_t(i)].fadeTransitionWidth;
    }
    // The flag needs a last level with exactly one renderer. In fade mode 2 it makes the manager
    // start cross-fading one level earlier, at the level before the billboard.
    if (d.lodCount > 0 && m_LODs[size_t(d.lodCount - 1)].renderers.size() == 1)
    {
        const Renderer* last = m_LODs[size_t(d.lodCount - 1)].renderers[0].renderer;
        d.lastLevelIsBillboard = last != nullptr && last->IsDerivedFrom(kBillboardRendererClassID);
    }
    return d;
}

void LODGroup::Register()
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (manager == nullptr || m_ManagerIndex != -1)
        return;
    // The loop below copies the index to the nodes, so it must be known first. A disabled group
    // gets no record but still claims its renderers, which keeps other groups from taking them.
    m_ManagerIndex = m_Enabled ? manager->AddLODGroup(this, Describe(), WorldReferencePoint(), WorldSize()) : 0;
    const int levels = std::min(int(m_LODs.size()), kMaximumLODLevels);
    for (int i = 0; i < levels; ++i)
    {
        for (const LODRenderer& entry : m_LODs[size_t(i)].renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr)
                continue;
            LODGroup* owner = renderer->GetLODGroup();
            if (owner == nullptr)
            {
                renderer->SetLODGroup(this);
                m_RegisteredRenderers.push_back(renderer);
                if (SceneNode* node = NodeOf(*renderer))
                {
                    node->lodDataIndex = 0;
                    node->lodGroupIndex = uint16_t(m_ManagerIndex);
                    node->lodIndexMask = 1u << i;
                }
            }
            else if (owner == this)
            {
                // An earlier entry already claimed this renderer, so the level bits add up: listed
                // in levels 0 and 2, it ends with 1 | 4 = 5.
                if (SceneNode* node = NodeOf(*renderer))
                    node->lodIndexMask |= 1u << i;
            }
            else
            {
                const VelkaStr message = Format("Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').",
                                                renderer->GetName(), GetName(), owner->GetName());
                WarningStringObject(message.c_str(), renderer->GetInstanceID());
            }
        }
    }
}

// Walks the claimed list and not m_LODs, because SetLODs has already replaced the levels by the
// time this runs. Renderers dropped from the levels are thus released too.
void LODGroup::Unregister()
{
    for (Renderer* renderer : m_RegisteredRenderers)
    {
        renderer->SetLODGroup(nullptr);
        if (SceneNode* node = NodeOf(*renderer))
        {
            node->lodDataIndex = 0;
            node->lodGroupIndex = 0;
            node->lodIndexMask = 0;
        }
    }
    m_RegisteredRenderers.clear();
    if (m_ManagerIndex > 0)
        if (LODGroupManager* manager = GetLODGroupManagerPtr())
            manager->RemoveLODGroup(m_ManagerIndex);
    m_ManagerIndex = -1;
}

// A disabled group, at index 0, passes the test and claims afresh. An enabled one gets a new
// record at the end of the manager's list, so its index may change and a forced level is dropped.
void LODGroup::ReRegister()
{
    if (m_ManagerIndex == -1)
        return;
    Unregister();
    Register();
}

// RemoveLODGroup calls this when the group's record fills a gap. The level bits stay, since they
// depend on m_LODs and not on the record's place.
void LODGroup::NotifyManagerIndexChanged(int index)
{
    m_ManagerIndex = index;
    for (Renderer* renderer : m_RegisteredRenderers)
        if (SceneNode* node = NodeOf(*renderer))
        {
            node->lodDataIndex = 0;
            node->lodGroupIndex = uint16_t(index);
        }
}

void LODGroup::TransformChanged(int changeMask)
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (m_ManagerIndex <= 0 || manager == nullptr)
        return;
    // Switch distances derive from the world size, so a scale change rebuilds the record, keeping
    // its index and any forced level. Other changes affect just the reference point.
    if ((changeMask & kScaleChanged) != 0)
        manager->UpdateLODGroupParameters(m_ManagerIndex, this, Describe(), WorldReferencePoint(), WorldSize());
    else
        manager->UpdateLODGroupReferencePoint(m_ManagerIndex, WorldReferencePoint());
}

void LODGroup::SetLODs(const std::vector<LOD>& lods)
{
    m_LODs = lods;
    ReRegister();
}

void LODGroup::SetLocalReferencePoint(const Vector3f& point)
{
    m_LocalReferencePoint = point;
    ReRegister();
}

void LODGroup::SetSize(float size)
{
    m_Size = size;
    ReRegister();
}

void LODGroup::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    // Register reads this flag to choose between a record and index 0, so it has to change before
    // the cycle below.
    m_Enabled = enabled;
    Unregister();
    const Velka::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive())
        Register();
}

void LODGroup::ForceLOD(int index)
{
    LODGroupManager* manager = GetLODGroupManagerPtr();
    if (index < int(m_LODs.size()) && m_ManagerIndex > 0 && manager != nullptr)
    {
        // Index 2 forces mask 4. A negative index stores 0, which the manager reads as automatic
        // selection.
        manager->SetForcedMask(m_ManagerIndex, index < 0 ? 0u : 1u << index);
        return;
    }
    WarningStringObject("SetLODs: Attempting to force a LOD outside the number available LODs", GetInstanceID());
}

bool LODGroup::SetLODsFromScript(std::vector<LOD> lods)
{
    if (lods.size() > size_t(kMaximumLODLevels))
    {
        WarningStringObject(
            Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping", kMaximumLODLevels).c_str(),
            GetInstanceID());
        lods.resize(size_t(kMaximumLODLevels));
    }
    const auto unit = [](float value) { return std::isnan(value) ? 0.0f : std::min(std::max(value, 0.0f), 1.0f); };
    // This works on the function's own copy, so a refusal midway leaves the group's levels alone.
    // Order is tested after clamping: 1.5 followed by 1.2 becomes 1 and 1, and is refused.
    for (size_t i = 0; i < lods.size(); ++i)
    {
        lods[i].screenRelativeHeight = unit(lods[i].screenRelativeHeight);
        lods[i].fadeTransitionWidth = unit(lods[i].fadeTransitionWidth);
        if (i > 0 && lods[i].screenRelativeHeight >= lods[i - 1].screenRelativeHeight)
        {
            VELKA_ERROR_OBJECT_RETURN("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to "
                                      "a higher detail LOD level.",
                                      GetInstanceID(), false);
        }
    }
    SetLODs(lods);
    RecalculateBounds();
    return true;
}

void LODGroup::RecalculateBounds()
{
    const Velka::GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    const Matrix4x4f worldToLocal = transform != nullptr ? transform->GetWorldToLocalMatrix() : Matrix4x4f::CreateIdentity();
    MinMaxAABB box;
    for (const LOD& lod : m_LODs)
        for (const LODRenderer& entry : lod.renderers)
        {
            Renderer* renderer = entry.renderer;
            if (renderer == nullptr || renderer->GetGameObjectPtr() == nullptr)
                continue;
            SceneObjectBounds bounds(renderer->GetGameObject());
            AABB local;
            if (!CalculateLocalAABB(bounds, local))
                continue;
            // Bounds go from the renderer's space through world space into the group's. The result
            // is axis-aligned there, so its two extreme corners suffice to grow the union.
            const Matrix4x4f toGroup = worldToLocal * renderer->GetLocalToWorldMatrix();
            AABB inGroup;
            TransformAABB(local, toGroup, inGroup);
            box.Encapsulate(inGroup.CalculateMin());
            box.Encapsulate(inGroup.CalculateMax());
        }
    // Relies on a fresh box having its minimum above its maximum, so x alone tells whether a
    // renderer was added.
    const bool valid = box.GetMin().x <= box.GetMax().x;
    const Vector3f size = valid ? box.GetMax() - box.GetMin() : Vector3f(1, 1, 1);
    SetLocalReferencePoint(valid ? box.GetCenter() : Vector3f(0, 0, 0));
    // The longest side becomes the size: a box of 2 by 5 by 1 gives 5.
    SetSize(std::max(size.x, std::max(size.y, size.z)));
}

// Compares instance ids in m_LODs and does not read the scene node, so it also answers for a
// renderer without one. The index is filled in even when the mask stays 0.
void LODGroup::GetLODGroupIndexAndMask(const Renderer& renderer, int& index, uint32_t& mask) const
{
    index = m_ManagerIndex;
    mask = 0;
    const int levels = std::min(int(m_LODs.size()), kMaximumLODLevels);
    for (int i = 0; i < levels; ++i)
        for (const LODRenderer& entry : m_LODs[size_t(i)].renderers)
            if (entry.renderer.GetInstanceID() == renderer.GetInstanceID())
                mask |= 1u << i;
}

void LODGroup::RemoveRenderer(Renderer& renderer)
{
    for (size_t i = 0; i < m_RegisteredRenderers.size(); ++i)
    {
        if (m_RegisteredRenderers[i] != &renderer)
            continue;
        // The list's order carries no meaning, so the last entry fills the gap. A pointer left
        // behind would be used by the next Unregister.
        m_RegisteredRenderers[i] = m_RegisteredRenderers.back();
        m_RegisteredRenderers.pop_back();
        return;
    }
}
