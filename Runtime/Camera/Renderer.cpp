/*
 * Keeps a renderer component's node in the renderer scene in step with its game object, and
 * carries the settings that drawing reads. Awakening or showing a renderer links it into a pending
 * list, and a later walk over that list adds it to the scene and writes its box, layer and LOD
 * data there. Once it is in the scene, move, layer and bounds changes go straight to the node
 * through the scene handle, where -1 means no node. Changes to subset indices or batch root also
 * make the scene drop the transform it keeps. The functions at the end turn animation attribute
 * names into packed words, then read and write materials through them.
 */
#include "Runtime/Camera/Renderer.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Renderer, &Renderer::InitializeClass, &Renderer::PostInitializeClass, &Renderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Renderer)

namespace
{
// The renderers waiting for their next update, and those that re-linked
// during the last walk.
ListHead s_PendingRenderers;
ListHead s_DeferredRenderers;
// By instance ID: an object-model reset between runs leaves no dangling pointer.
int s_IdentityTransformID = 0;

constexpr uint32_t kSupportsWillRenderObject = 0x10;
// Awake modes: loaded from disk, created from code, activated.
constexpr int kAwakeLoadedFromDisk = 1;
// AwakeFromLoad looks the sorting layer up again only when the mode holds one of these bits; other
// modes keep the cached value.
constexpr int kAwakeSortingModes = 1 | 4 | 8;

void AssertListThread() { AssertMsg(Thread::CurrentThreadIsMainThread(), "The renderer update lists are main-thread only"); }

// Walks the whole list, so the cost grows with the number of linked renderers.
int CountMembers(const ListHead& list)
{
    int count = 0;
    for (const ListElement* e = list.begin(); e != list.end(); e = e->GetNext())
        ++count;
    return count;
}
} // namespace

// The ID is looked up on every call, so a destroyed transform answers null. The cast needs no type
// check because only PostInitializeClass stores a nonzero ID, and it takes that ID from a
// transform.
Transform* GetRendererIdentityTransform()
{
    Object* object = s_IdentityTransformID != 0 ? Object::IDToPointer(s_IdentityTransformID) : nullptr;
    return object != nullptr ? static_cast<Transform*>(object) : nullptr;
}

// A new renderer starts outside the scene and in no update list. It counts as enabled and visible,
// so an active game object is all ShouldBeInScene still asks for.
Renderer::Renderer(RendererType type, MemLabelId label, ObjectCreationMode mode)
    : Component(label, mode)
    , BaseRenderer(type)
    , m_SceneHandle(-1)
    , m_Materials(label)
    , m_SubsetIndices(label)
    , m_LODGroup(nullptr)
    , m_RendererListNode(this)
    , m_Enabled(true)
    , m_Visible(true)
    , m_SortingLayerID(0)
    , m_SortingOrder(0)
    , m_SortingLayer(0)
{
    m_ReflectionProbeUsage = 1;
    m_LightProbeUsage = kLightProbeUsageBlendProbes;
}

// Does nothing if ThreadedCleanup has already released the block, since ClearPropertyBlock nulls
// the pointer.
Renderer::~Renderer() { ClearPropertyBlock(); }

// The cast relies on InitializeClass registering this handler under the Renderer class ID.
void Renderer::TransformChangedMessage(Object* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->TransformChanged(0); }

void Renderer::LayerChangedMessage(Object* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->LayerChanged(); }

// An added or removed component may change which transform the game object
// answers (a second one merged away, a transform replaced).
void Renderer::ComponentsChangedMessage(Object* receiver, int, MessageData&) { static_cast<Renderer*>(receiver)->ForgetScenePlace(); }

void Renderer::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Renderer), kTransformChanged, &TransformChangedMessage,
                                              kTransformChanged.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Renderer), kLayerChanged, &LayerChangedMessage, kLayerChanged.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Renderer), kDidAddComponent, &ComponentsChangedMessage, kDidAddComponent.m_DataType);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(Renderer), kDidRemoveComponent, &ComponentsChangedMessage,
                                              kDidRemoveComponent.m_DataType);
}

void Renderer::PostInitializeClass()
{
    // A transform that is still alive is kept, so running this twice does not create a second one.
    if (GetRendererIdentityTransform() != nullptr)
        return;
    Velka::GameObject* go = CreateGameObjectWithHideFlags("", true, 61, "Transform", nullptr);
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    transform->SetHideFlags(61);
    s_IdentityTransformID = transform->GetInstanceID();
}

// Only the ID is forgotten; the transform itself is not destroyed here. The next
// PostInitializeClass then makes a new one.
void Renderer::CleanupClass() { s_IdentityTransformID = 0; }

// ---------------------------------------------------------------- life cycle

void Renderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded fields may name another batch state or another game object.
    ForgetScenePlace();
    if ((int(mode) & kAwakeLoadedFromDisk) == 0)
        SetVisible(m_Visible);
    if ((int(mode) & kAwakeSortingModes) != 0)
    {
        const TagManager* tags = GetTagManagerPtr();
        m_SortingLayer = tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(m_SortingLayerID))) : 0;
    }
    // An active renderer is queued even when SetVisible above did nothing, so one already in the
    // scene also gets its node rewritten from the loaded fields. If SetVisible has linked it
    // already, this call changes nothing.
    UpdateManagerState(IsActive());
    // Has to follow the sorting layer lookup, because the packed layering data is built from the
    // cached m_SortingLayer and not from the ID.
    RecomputeLayeringData();
}

void Renderer::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Leaving the scene can send invisible messages. Unlinking comes after it, so a renderer
    // queued again by a handler is still dropped from the list.
    RemoveFromScene();
    m_RendererListNode.RemoveFromList();
}

void Renderer::MainThreadCleanup()
{
    // The list node is a member of this object, so it must be unlinked before the memory goes or
    // the next walk would step into a dead renderer.
    m_RendererListNode.RemoveFromList();
    if (m_LODGroup != nullptr)
        m_LODGroup->RemoveRenderer(*this);
    m_LODGroup = nullptr;
    // Destroyed while still in the scene (no deactivation came first): the
    // node goes without messages, so the scene never names a dead renderer.
    if (IsInScene())
    {
        if (RendererScene* scene = GetRendererScenePtr())
            scene->RemoveRenderer(m_SceneHandle);
        m_SceneHandle = -1;
    }
    Super::MainThreadCleanup();
}

void Renderer::CheckConsistency()
{
    Super::CheckConsistency();
    HealSubsetIndices();
}

void Renderer::SmartReset()
{
    Super::SmartReset();
    // A reset keeps only the first material slot, or adds one null slot if there was none.
    SetMaterialCount(1);
}

void Renderer::SupportedMessagesDidChange(int mask)
{
    Super::SupportedMessagesDidChange(mask);
    // Outside the scene there is nothing to store: UpdateSceneHandle reads the supported messages
    // afresh when the node is made.
    if (IsInScene())
        GetRendererScene().GetRendererNode(m_SceneHandle).needsCullCallback = (uint32_t(mask) & kSupportsWillRenderObject) != 0;
}

bool Renderer::ShouldBeInScene() const { return m_Enabled && m_Visible && GetGameObjectPtr() != nullptr && GetGameObject().IsActive(); }

void Renderer::SetEnabled(bool enabled)
{
    // Passing the unchanged visible flag on makes SetVisible compare ShouldBeInScene with the
    // present membership again.
    m_Enabled = enabled;
    SetVisible(m_Visible);
}

void Renderer::SetVisible(bool visible)
{
    m_Visible = visible;
    const bool shouldBeInScene = ShouldBeInScene();
    // A renderer hidden while it still waits for its first update returns here and stays linked.
    // That is harmless to membership, because UpdateRenderer asks ShouldBeInScene again before
    // adding it.
    if (shouldBeInScene == IsInScene())
        return;
    if (shouldBeInScene)
    {
        AssertListThread();
        // Entering the scene is left to the next walk, while leaving it below happens at once. The
        // check keeps a node that is already linked from being linked a second time.
        if (!m_RendererListNode.IsInList())
            s_PendingRenderers.push_front(m_RendererListNode);
        return;
    }
    RemoveFromScene();
    m_RendererListNode.RemoveFromList();
    InvokeEvent(kRendererBecameInvisibleEvent);
}

// ---------------------------------------------------------------- update lists

void Renderer::UpdateManagerState(bool needsUpdate)
{
    AssertListThread();
    // Asking for the state the node is already in does nothing. A node in the deferred list counts
    // as linked too, so it is not moved to the pending list.
    if (m_RendererListNode.IsInList() == needsUpdate)
        return;
    if (needsUpdate)
        s_PendingRenderers.push_front(m_RendererListNode);
    else
        m_RendererListNode.RemoveFromList();
}

// Each renderer taken over is updated at most once per call, so one that re-links itself every
// time cannot make the walk endless. With A, B and C pending and B linking itself again, all three
// are updated and B ends in the deferred list. It stays there until a call with mergeDeferred set.
void Renderer::UpdateAllRenderersInternal(bool mergeDeferred)
{
    AssertListThread();
    if (mergeDeferred)
        s_PendingRenderers.AppendAll(s_DeferredRenderers);
    // The walk takes the list over, so renderers linked again by an update
    // land in the emptied pending list and wait for the next walk, and one
    // unlinked by another's update simply drops out.
    ListHead walk;
    s_PendingRenderers.MoveAllTo(walk);
    while (!walk.empty())
    {
        RendererListNode* node = static_cast<RendererListNode*>(walk.begin());
        // Unlinked before the update, so that UpdateRenderer may link the same renderer again and
        // the loop still moves towards an empty list.
        node->RemoveFromList();
        node->GetData()->UpdateRenderer();
    }
    s_DeferredRenderers.AppendAll(s_PendingRenderers);
}

int Renderer::GetPendingUpdateCount() { return CountMembers(s_PendingRenderers); }
int Renderer::GetDeferredUpdateCount() { return CountMembers(s_DeferredRenderers); }

void Renderer::UpdateRenderer()
{
    // The state is tested now and not when the renderer was queued, since it may have been
    // disabled or hidden in between. AddToScene does nothing for a renderer already inside, so the
    // same path serves entry and refresh.
    if (ShouldBeInScene())
    {
        AddToScene();
        UpdateSceneHandle();
    }
    else
        RemoveFromScene();
}

void Renderer::AddToScene()
{
    // Without a renderer scene the handle stays -1, and UpdateSceneHandle then returns early.
    if (m_SceneHandle == -1)
        if (RendererScene* scene = GetRendererScenePtr())
            m_SceneHandle = scene->AddRenderer(this);
}

void Renderer::RemoveFromScene()
{
    if (m_SceneHandle == -1)
        return;
    // Read before the removal, as it decides whether the messages are sent. They go out only after
    // the handle is -1, so handlers see a renderer that has left the scene.
    const bool wasVisible = IsVisibleInSceneFlag();
    if (RendererScene* scene = GetRendererScenePtr())
        scene->RemoveRenderer(m_SceneHandle);
    m_SceneHandle = -1;
    if (wasVisible)
        RendererBecameInvisible();
}

void Renderer::UpdateSceneHandle()
{
    if (!IsInScene())
        return;
    RendererScene& scene = GetRendererScene();
    // The world box is written directly into the scene's own record, which is why the node's dirty
    // flag can be cleared just below.
    BaseRenderer::GetWorldAABB(scene.GetRendererAABB(m_SceneHandle));
    scene.SetRendererPlace(m_SceneHandle, GetScenePlace());
    SceneNode& node = scene.GetRendererNode(m_SceneHandle);
    node.dirtyAABB = false;
    node.needsCullCallback = (GetGameObject().GetSupportedMessages() & kSupportsWillRenderObject) != 0;
    node.layer = uint32_t(GetLayer());
    UpdateLODGroup();
}

void Renderer::UpdateLODGroup()
{
    if (!IsInScene())
        return;
    SceneNode& node = GetRendererScene().GetRendererNode(m_SceneHandle);
    int index = 0;
    uint32_t mask = 0;
    if (m_LODGroup != nullptr)
        m_LODGroup->GetLODGroupIndexAndMask(*this, index, mask);
    node.lodDataIndex = 0;
    // The node's field is unsigned and 16 bits wide, so a negative index has to become 0: a plain
    // cast would turn -1 into 65535. A renderer without a LOD group gets index 0 and mask 0.
    node.lodGroupIndex = uint16_t(index > 0 ? index : 0);
    node.lodIndexMask = mask;
}

// ---------------------------------------------------------------- dirty marking

void Renderer::QueueBoundsUpdate()
{
    // Outside the scene there is no node to mark. The box is computed in full when
    // UpdateSceneHandle runs on entry.
    if (IsInScene())
        GetRendererScene().SetRendererAABBDirty(m_SceneHandle);
}

void Renderer::ForgetScenePlace()
{
    if (IsInScene())
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetRendererPlace(m_SceneHandle, nullptr);
}

void Renderer::SetLocalAABBKeptOnMove(bool kept)
{
    // The flag feeds both GetScenePlace and TransformChanged, so a place given out under the old
    // value must be forgotten.
    m_LocalAABBKeptOnMove = kept;
    ForgetScenePlace();
}

const Transform* Renderer::GetScenePlace() const
{
    if (!m_LocalAABBKeptOnMove || IsPartOfStaticBatch() || GetGameObjectPtr() == nullptr)
        return nullptr;
    return GetGameObject().QueryComponentTransform();
}

void Renderer::TransformChanged(int)
{
    // The world matrix is out of date after any move. The local box is marked only when it may
    // depend on where the renderer is, which spares UpdateLocalAABB for the others. The world box
    // changes either way, so the node is always queued.
    SetTransformDirty();
    if (!m_LocalAABBKeptOnMove)
        SetBoundsDirty();
    QueueBoundsUpdate();
}

void Renderer::BoundsChanged()
{
    SetBoundsDirty();
    QueueBoundsUpdate();
}

void Renderer::LayerChanged()
{
    if (IsInScene())
        GetRendererScene().GetRendererNode(m_SceneHandle).layer = uint32_t(GetLayer());
}

// ---------------------------------------------------------------- placement

Transform& Renderer::GetTransform() const
{
    if (IsPartOfStaticBatch())
    {
        // Resolves the reference to a pointer, which is null when no root is set or the root is
        // gone.
        Transform* root = m_StaticBatchRoot;
        if (root != nullptr)
            return *root;
        Transform* identity = GetRendererIdentityTransform();
        AssertMsg(identity != nullptr, "Renderer class set-up has not made the identity transform");
        return *identity;
    }
    return *GetGameObject().QueryComponentTransform();
}

Matrix4x4f Renderer::GetLocalToWorldMatrix() const { return GetTransform().GetLocalToWorldMatrix(); }
Matrix4x4f Renderer::GetWorldToLocalMatrix() const { return GetTransform().GetWorldToLocalMatrix(); }

void Renderer::UpdateTransformInfo()
{
    // The order matters: the matrix is brought up to date first, so a subclass may use it in
    // UpdateLocalAABB, and the world box is derived last from both. The world box is computed
    // without a test of its own, as either input may have changed.
    const Transform& transform = GetTransform();
    if (IsTransformDirty())
        m_TransformInfo.transformType = transform.CalculateTransformMatrix(m_TransformInfo.worldMatrix);
    if (IsBoundsDirty())
        UpdateLocalAABB();
    TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
}

const RendererBoundsInfo& Renderer::GetBoundsInfo()
{
    // The base part refreshes its record if needed, then the matrix and local box are copied into
    // m_BoundsInfo. The returned reference points at that member, so the next call overwrites what
    // it shows.
    const TransformInfo& info = BaseRenderer::GetTransformInfo();
    m_BoundsInfo.worldMatrix = info.worldMatrix;
    m_BoundsInfo.localAABB = info.localAABB;
    return m_BoundsInfo;
}

int Renderer::GetLayer() const { return GetGameObjectPtr() != nullptr ? GetGameObject().GetLayer() : 0; }

Vector3f Renderer::GetLightProbeInterpolationPosition()
{
    // An anchor, when set, wins over the bounds.
    if (Transform* anchor = m_ProbeAnchor)
        return anchor->GetPosition();
    AABB bounds;
    BaseRenderer::GetWorldAABB(bounds);
    const float values[6] = {bounds.m_Center.x, bounds.m_Center.y, bounds.m_Center.z,
                             bounds.m_Extent.x, bounds.m_Extent.y, bounds.m_Extent.z};
    // One infinite or NaN value in the centre or the extent rejects the whole box: a centre of (1,
    // 2, 3) with an infinite extent answers the origin, so no such value reaches the probe lookup.
    for (float v : values)
        if (!std::isfinite(v))
            return Vector3f(0, 0, 0);
    return bounds.m_Center;
}

// ---------------------------------------------------------------- visibility

void Renderer::RendererBecameVisible()
{
    BaseRenderer::RendererBecameVisible();
    InvokeEvent(kRendererBecameVisibleEvent);
    MessageData data;
    GetGameObject().SendMessageAny(kBecameVisible, data);
}

void Renderer::RendererBecameInvisible()
{
    // The order mirrors RendererBecameVisible: there listeners hear the event before the message,
    // here the message comes first and the event last.
    BaseRenderer::RendererBecameInvisible();
    MessageData data;
    GetGameObject().SendMessageAny(kBecameInvisible, data);
    InvokeEvent(kRendererBecameInvisibleEvent);
}

// ---------------------------------------------------------------- materials

PPtr<Velka::Material> Renderer::GetMaterial(int index) const
{
    if (index < 0 || index >= GetMaterialCount())
        return PPtr<Velka::Material>();
    return m_Materials[size_t(index)];
}

void Renderer::SetMaterial(PPtr<Velka::Material> material, int index)
{
    if (index < 0 || index >= GetMaterialCount())
    {
        // The macro returns from the method, so the write below sees only valid slots.
        VELKA_ERROR_OBJECT_RETURN(
            Format("Material index %d is out of range: the renderer has %d materials.", index, GetMaterialCount()).c_str(),
            GetInstanceID(), );
    }
    m_Materials[size_t(index)] = material;
}

void Renderer::SetMaterialCount(int count)
{
    // Returning on an equal count also avoids marking the bounds dirty for nothing. Slots added
    // below start as null references.
    if (count < 0 || count == GetMaterialCount())
        return;
    m_Materials.resize_initialized(size_t(count), PPtr<Velka::Material>());
    HealSubsetIndices();
    BoundsChanged();
}

Velka::Material* Renderer::GetAndAssignInstantiatedMaterial(int index, bool allowInEditMode)
{
    Velka::Material* material =
        index >= 0 && index < GetMaterialCount() ? static_cast<Velka::Material*>(m_Materials[size_t(index)]) : nullptr;
    Velka::Material* instance = Velka::Material::GetInstantiatedMaterial(material, *this, allowInEditMode);
    // Stored only when a different material came back. With one slot and index 3, the count grows
    // to 4, slots 1 and 2 stay null and slot 3 gets the instance. A negative index still returns
    // an instance, but no slot holds it.
    if (instance != material && index >= 0)
    {
        if (index >= GetMaterialCount())
            SetMaterialCount(index + 1);
        m_Materials[size_t(index)] = instance;
    }
    return instance;
}

void Renderer::SetMaterialArray(const dynamic_array<PPtr<Velka::Material>>& materials, const dynamic_array<uint32_t>& subsetIndices)
{
    // GetMaterialArray and GetSubsetIndices hand out the members themselves, so a caller may pass
    // them back in; assigning an array from its own range is avoided.
    if (&materials != &m_Materials)
        m_Materials.assign(materials.begin(), materials.end());
    if (&subsetIndices != &m_SubsetIndices)
        m_SubsetIndices.assign(subsetIndices.begin(), subsetIndices.end());
    // The subsets decide whether the batch root places the renderer.
    ForgetScenePlace();
}

int Renderer::GetSubsetIndex(int materialIndex) const
{
    // Without subset indices, material i draws subset i. Otherwise the caller must pass an index
    // inside the array, as it is not checked here.
    if (m_SubsetIndices.empty())
        return materialIndex;
    return int(m_SubsetIndices[size_t(materialIndex)]);
}

void Renderer::SetSubsetIndex(int materialIndex, int subsetIndex)
{
    // The first call fills in the one-to-one mapping before changing an entry: with three
    // materials, setting index 1 to 5 gives {0, 5, 2}. A non-empty array also makes
    // IsPartOfStaticBatch true, so GetTransform changes its answer from here on.
    if (m_SubsetIndices.empty())
    {
        m_SubsetIndices.resize_uninitialized(m_Materials.size());
        for (size_t i = 0; i < m_SubsetIndices.size(); ++i)
            m_SubsetIndices[i] = uint32_t(i);
    }
    if (materialIndex >= 0 && materialIndex < int(m_SubsetIndices.size()))
        m_SubsetIndices[size_t(materialIndex)] = uint32_t(subsetIndex);
    ForgetScenePlace();
    BoundsChanged();
}

void Renderer::HealSubsetIndices()
{
    // An empty array means "not batched" and must stay empty, so it is never filled to match the
    // materials.
    if (m_SubsetIndices.empty() || m_SubsetIndices.size() == m_Materials.size())
        return;
    const size_t old = m_SubsetIndices.size();
    // The old entries are kept and only the added tail is filled. {4, 7} grown to four materials
    // becomes {4, 7, 2, 3}, and cut to one it becomes {4}. With no materials left the array is
    // empty and the batch state ends.
    m_SubsetIndices.resize_uninitialized(m_Materials.size());
    for (size_t i = old; i < m_SubsetIndices.size(); ++i)
        m_SubsetIndices[i] = uint32_t(i);
    ForgetScenePlace();
    BoundsChanged();
}

void Renderer::ClearSubsetIndices()
{
    // The swap hands the old buffer to a temporary that dies at the end of the statement, and the
    // member keeps its memory label.
    dynamic_array<uint32_t>(m_SubsetIndices.get_memory_label()).swap(m_SubsetIndices);
    ForgetScenePlace();
    BoundsChanged();
}

void Renderer::SetLightmapST(const Vector4f& st, LightmapType type)
{
    const Vector4f& current = m_LightmapST[type];
    if (current.x != st.x || current.y != st.y || current.z != st.z || current.w != st.w)
        m_LightmapST[type] = st;
}

// ---------------------------------------------------------------- property block

MaterialPropertyBlock& Renderer::GetPropertyBlockRememberToUpdateHash()
{
    // Made on first use, so renderers without overrides carry no block. The hash is valid for the
    // empty block only: whoever changes properties through the returned reference must call
    // ComputeHash afterwards, as SetPropertyBlock and WriteMaterialProperty do.
    if (m_OwnedPropertyBlock == nullptr)
    {
        m_OwnedPropertyBlock = VELKA_NEW(MaterialPropertyBlock, GetMemoryLabel())(GetMemoryLabel());
        m_OwnedPropertyBlock->ComputeZeroHash();
    }
    SetCustomPropertiesBlock(m_OwnedPropertyBlock);
    return *m_OwnedPropertyBlock;
}

void Renderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    MaterialPropertyBlock& owned = GetPropertyBlockRememberToUpdateHash();
    // The argument may be this renderer's own block, which then needs no copy but still gets a new
    // hash.
    if (&owned != &block)
        owned = block;
    owned.ComputeHash();
}

void Renderer::GetPropertyBlock(MaterialPropertyBlock& out) const
{
    if (m_OwnedPropertyBlock != nullptr)
        out = *m_OwnedPropertyBlock;
    else
    {
        out.Clear();
        out.ComputeZeroHash();
    }
}

void Renderer::ClearPropertyBlock()
{
    if (m_OwnedPropertyBlock == nullptr)
        return;
    // The base part's pointer is cleared before the delete, so it never names freed memory.
    if (GetCustomProperties() == m_OwnedPropertyBlock)
        SetCustomPropertiesBlock(nullptr);
    VELKA_DELETE(m_OwnedPropertyBlock, GetMemoryLabel());
    m_OwnedPropertyBlock = nullptr;
}

// ---------------------------------------------------------------- sorting

void Renderer::SetSortingLayerID(int id)
{
    if (id == m_SortingLayerID)
        return;
    const TagManager* tags = GetTagManagerPtr();
    // Without a tag manager no ID can be looked up, so only 0 is accepted.
    const bool valid = tags != nullptr ? tags->IsSortingLayerUniqueIDValid(uint32_t(id)) : id == 0;
    if (!valid)
    {
        VELKA_ERROR_RETURN_VOID(
            "Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list).");
    }
    m_SortingLayerID = id;
    // The cached value is refreshed before RecomputeLayeringData, which reads it.
    m_SortingLayer = tags != nullptr ? int16_t(tags->GetSortingLayerValueFromUniqueID(uint32_t(id))) : 0;
    RecomputeLayeringData();
}

void Renderer::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    RecomputeLayeringData();
}

VelkaStr Renderer::GetSortingLayerName() const
{
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->GetSortingLayerNameFromUniqueID(uint32_t(m_SortingLayerID)) : VelkaStr();
}

void Renderer::SetSortingLayerName(const VelkaStr& name)
{
    const TagManager* tags = GetTagManagerPtr();
    // The ID found goes through the same validation as one set directly. Without a tag manager the
    // name is ignored and the layer returns to 0.
    SetSortingLayerID(tags != nullptr ? int(tags->GetSortingLayerUniqueIDFromName(name)) : 0);
}

void Renderer::SetupSortingOverride() { RecomputeLayeringData(); }

// ---------------------------------------------------------------- animation bindings

bool ParseMaterialReferenceAttribute(const char* attribute, int& outSlot)
{
    static constexpr char kPrefix[] = "m_Materials.Array.data[";
    const size_t prefixLength = sizeof(kPrefix) - 1;
    if (std::strncmp(attribute, kPrefix, prefixLength) != 0)
        return false;
    const char* digits = attribute + prefixLength;
    const char* close = std::strchr(digits, ']');
    if (close == nullptr || close == digits)
        return false;
    int slot = 0;
    for (const char* c = digits; c != close; ++c)
    {
        // The limit is tested before the multiplication, so the result cannot overflow an int: the
        // largest slot that passes is 100000000, and one more digit gives at most 1000000009. For
        // "12" the slot goes 0, 1, 12.
        if (*c < '0' || *c > '9' || slot > 100000000)
            return false;
        slot = slot * 10 + (*c - '0');
    }
    // Written only on success; a failed parse leaves the caller's value alone.
    outSlot = slot;
    return true;
}

bool ParseMaterialPropertyAttribute(const char* attribute, uint32_t& outAttribute, VelkaStr* outName)
{
    static constexpr char kPrefix[] = "material.";
    const size_t prefixLength = sizeof(kPrefix) - 1;
    if (std::strncmp(attribute, kPrefix, prefixLength) != 0)
        return false;
    const char* name = attribute + prefixLength;
    // The first dot ends the name, so a property name containing a dot does not bind.
    const char* dot = std::strchr(name, '.');
    uint32_t kind = kBindFloat;
    uint32_t component = 0;
    size_t nameLength = std::strlen(name);
    if (dot != nullptr)
    {
        // Exactly one letter must follow the dot. Testing dot[1] first keeps dot[2] inside the
        // string, and it keeps the terminator away from strchr, which would find it at position 4
        // of "xyzw".
        if (dot[1] == '\0' || dot[2] != '\0')
            return false;
        static constexpr char kVector[] = "xyzw";
        static constexpr char kColor[] = "rgba";
        if (const char* at = std::strchr(kVector, dot[1]))
        {
            kind = kBindVectorComponent;
            component = uint32_t(at - kVector);
        }
        else if (const char* at2 = std::strchr(kColor, dot[1]))
        {
            kind = kBindColorComponent;
            component = uint32_t(at2 - kColor);
        }
        else
            return false;
        nameLength = size_t(dot - name);
    }
    if (nameLength == 0)
        return false;
    const VelkaStr propertyName(name, nameLength);
    const uint32_t crc = CRC32(propertyName.c_str(), propertyName.size()) & 0x0FFFFFFFu;
    // The top four bits hold kind and component. "_Color.g" has kind 1 and component 1, so they
    // are 0101 and the word starts with hex 5; a plain float has kind 2 and component 0 and starts
    // with hex 8.
    outAttribute = crc | (component << 28) | (kind << 30);
    if (outName != nullptr)
        *outName = propertyName;
    return true;
}

namespace
{
uint32_t BoundKind(uint32_t bound) { return bound >> 30; }
int BoundComponent(uint32_t bound) { return int((bound >> 28) & 3u); }
Corvex::FastPropertyName BoundName(uint32_t bound)
{
    Corvex::FastPropertyName name;
    // Expects a word from BindMaterialProperty, whose low 28 bits are a property index; in a word
    // straight from the parser they are still CRC bits.
    name.index = int32_t(bound & 0x0FFFFFFFu);
    return name;
}
} // namespace

bool BindMaterialProperty(const char* attribute, uint32_t& outBound)
{
    uint32_t generated = 0;
    VelkaStr name;
    if (!ParseMaterialPropertyAttribute(attribute, generated, &name))
        return false;
    // Called for its effect: the name has to be registered before the lookup by hash below can
    // find it.
    Corvex::PropertyNameToIndex(name.c_str());
    const int index = Corvex::FindPropertyByNameHash(int(generated & 0x0FFFFFFFu));
    if (index < 0)
        return false;
    // Kind and component keep their place in the top four bits; only the low 28 are exchanged.
    outBound = (generated & 0xF0000000u) | (uint32_t(index) & 0x0FFFFFFFu);
    return true;
}

float ReadMaterialProperty(Renderer& renderer, uint32_t bound)
{
    const Corvex::FastPropertyName name = BoundName(bound);
    const uint32_t kind = BoundKind(bound);
    const int component = BoundComponent(bound);
    // The block wins only if it holds the property in the bound kind; otherwise the search goes on
    // to the materials.
    if (const MaterialPropertyBlock* block = renderer.GetCustomProperties())
    {
        if (kind == kBindFloat)
        {
            if (const float* value = block->FindFloat(name))
                return *value;
        }
        else if (kind == kBindVectorComponent)
        {
            // Steps from x to the component, relying on the four floats lying in a row; the
            // colours here are read the same way from r.
            if (const Vector4f* value = block->FindVector(name))
                return (&value->x)[component];
        }
        else
        {
            ColorRGBAf color;
            if (block->GetColor(name, color))
                return (&color.r)[component];
        }
    }
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        Velka::Material* material = renderer.GetMaterial(i);
        if (material == nullptr || !material->HasProperty(name))
            continue;
        if (kind == kBindFloat)
            return material->GetFloat(name);
        // Materials answer vector components through the colour getter as well, so x, y, z and w
        // are read as r, g, b and a.
        const ColorRGBAf color = material->GetColor(name);
        return (&color.r)[component];
    }
    return 0.0f;
}

void WriteMaterialProperty(Renderer& renderer, uint32_t bound, float value)
{
    // The value goes into the renderer's own block and not into a material, so other renderers
    // sharing that material keep their look.
    MaterialPropertyBlock& block = renderer.GetPropertyBlockRememberToUpdateHash();
    const Corvex::FastPropertyName name = BoundName(bound);
    const uint32_t kind = BoundKind(bound);
    if (kind == kBindFloat)
        block.ReplacePropertyFloat(name, value);
    else if (kind == kBindVectorComponent)
        block.ReplacePartialFloatProperty(name, value, 4, BoundComponent(bound));
    else
        block.ReplacePartialFloatColorProperty(name, value, 4, BoundComponent(bound));
    // The accessor leaves the hash to its caller, so it must be brought up to date after the
    // write.
    block.ComputeHash();
    // The emissive hand-over of "_EmissionColor" goes to the realtime GI
    // runtime, which no built subsystem installs.
}

PPtr<Velka::Material> ReadMaterialReference(const Renderer& renderer, int slot) { return renderer.GetMaterial(slot); }

void WriteMaterialReference(Renderer& renderer, int slot, PPtr<Velka::Material> material)
{
    // Checked here so that a slot out of range is skipped silently, where SetMaterial would log an
    // error on each call.
    if (slot >= 0 && slot < renderer.GetMaterialCount())
        renderer.SetMaterial(material, slot);
}
