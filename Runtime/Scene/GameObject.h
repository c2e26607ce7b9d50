#pragma once
// Game objects and components: a game object is a named, layered, tagged
// list of components; a component belongs to at most one game object. Also
// the active-object lists, the engine-message dispatch over a component list
// and the activation passes that wake or deactivate components.
// Threading: main thread only; nothing here takes a lock.
// Ownership: a game object does not own its components (the object model
// destroys both); each side clears its link to the other when it dies.
// Errors: an invalid layer is logged and refused; a pass that reaches an
// object already inside one is logged and leaves that subtree unchanged.
// Queries never dereference a component and never index with an unchecked
// class ID.
#include <algorithm> // dynamic_array::erase needs it
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scene/DerivationOrder.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Scene/MessageHandler.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/BaseClasses/ImmediatePtr.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/PooledString.h"
#include "Runtime/Serialize/Transfer/SerializeTypes.h"

class AwakeFromLoadQueue;
class GarbageCollectorThreadState;
class Transform;

// Passed unchanged to every component's Deactivate.
enum DeactivateOperation : int
{
    kNormalDeactivate = 0,
    kWillDestroySingleComponentDeactivate = 1, // the object model destroys one component alone
    kWillDestroyGameObjectDeactivate = 2,
};

// Awake modes of components woken by code here.
inline constexpr AwakeFromLoadMode kInstantiateOrCreateFromCodeAwakeFromLoad = AwakeFromLoadMode(4);
inline constexpr AwakeFromLoadMode kActivateAwakeFromLoad = AwakeFromLoadMode(8);

// Set by the transform when it wants kTransformChanged.
inline constexpr uint32_t kSupportsTransformChanged = 8;

namespace Velka
{
class GameObject;

class Component : public EditorExtension
{
    REGISTER_DERIVED_CLASS(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelId label, ObjectCreationMode mode);
    ~Component() override;

    const char* GetName() const override;
    void SetName(const char* name) override;
    // After loading: an owner whose list lacks this component takes it.
    void CheckConsistency() override;

    // Added after the object model's virtuals.
    virtual uint32_t CalculateSupportedMessages() { return 0; }
    virtual void SupportedMessagesDidChange(int) {}
    virtual void WillDestroyComponent() {}
    virtual void Deactivate(DeactivateOperation) {}

    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    int GetGameObjectInstanceID() const;
    // Stores the owner only: the list is not touched, nobody is told.
    void SetGameObjectInternal(GameObject* gameObject) { m_GameObject = gameObject; }
    bool IsActive() const;

    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

    // Unused-asset collection: marks the game object and its components.
    void MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const;

private:
    friend class GameObject;
    GameObject* m_GameObject;
};

// Class ID first, so that queries read only the pair. derivationOrder is
// the class's number in DerivationOrder, kept in what would be padding so a
// derived-class query compares it without a table read per entry.
struct ComponentPair
{
    int32_t classID;
    uint32_t derivationOrder;
    Component* component;

    static ComponentPair FromClassID(int classID, Component* component)
    {
        return {int32_t(classID), DerivationOrder::NumberClass(classID), component};
    }
    static ComponentPair FromComponent(Component* component) { return FromClassID(component->GetClassID(), component); }
};

using GameObjectListNode = ListNode<GameObject>;

// The active game objects: tagged ones (tag not 0) first, then untagged.
// Members join at the head's "next" end; searches walk from "previous", so
// the member linked longest ago is found first.
struct ActiveGameObjectLists
{
    ListHead tagged;
    ListHead untagged;
};

class GameObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    using Container = dynamic_array<ComponentPair>;

    GameObject(MemLabelId label, ObjectCreationMode mode);
    ~GameObject() override;

    static void InitializeClass();
    static void CleanupClass();

    // Object virtuals.
    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    void SetName(const char* name) override;
    void SetHideFlags(int flags) override;
    // After loading: duplicate, unloadable and foreign entries go, class IDs
    // follow the components, one transform stays (GameObjectSerialization.cpp).
    void CheckConsistency() override;
    // Its two halves, for a pass over a whole load: every list is cleaned
    // before any transform is merged away, so no list still names one.
    void CheckComponentEntries();
    void CheckUniqueTransform();

    // Queries.
    // The first Transform or RectTransform; defined in Transform.h.
    inline Transform* QueryComponentTransform() const;
    Component* QueryComponentExactTypeImplementation(int classID) const
    {
        for (const ComponentPair& pair : m_Component)
            if (pair.classID == classID)
                return pair.component;
        return nullptr;
    }
    // Same answers as Object::IsDerivedFromClassID per entry.
    Component* QueryComponentImplementation(int classID) const
    {
        const DerivedRange derived = DerivationOrder::RangeOf(classID);
        for (const ComponentPair& pair : m_Component)
            if (derived.Contains(pair.derivationOrder))
                return pair.component;
        return nullptr;
    }
    template<class T>
    T* QueryComponent() const
    {
        return static_cast<T*>(QueryComponentImplementation(T::GetClassIDStatic()));
    }
    int CountDerivedComponents(int classID) const;
    int GetComponentCount() const { return int(m_Component.size()); }
    // Unused-asset collection: marks every component.
    void MarkGameObjectAndComponentDependencies(GarbageCollectorThreadState& state) const;
    Component& GetComponentAtIndex(int index) const { return *m_Component[index].component; }
    Component* GetComponentPtrAtIndex(int index) const { return m_Component[index].component; }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[index].classID; }
    int GetComponentIndex(const Component* component) const;
    Component* FindConflictingComponentPtr(int classID) const;
    bool HasConflictingComponents(int classID) const { return FindConflictingComponentPtr(classID) != nullptr; }
    const Container& GetComponentContainerInternal() const { return m_Component; }
    // Counts the changes of every game object's component list (entries
    // added, removed, moved or re-classed, lists read or destroyed), so that
    // a cache of what lists hold can tell it is stale without reading them.
    static uint64_t GetComponentListsVersion() { return s_ComponentListsVersion.load(std::memory_order_relaxed); }

    // Changes of the component list.
    void AddComponentInternal(Component* component);
    static void AddComponentInternal(GameObject& gameObject, Component& component);
    void RemoveComponentAtIndex(int index);
    static void RemoveComponentFromGameObjectInternal(Component& component);
    void SwapComponents(int a, int b);
    void SetComponentAtIndexInternal(PPtr<Component> component, int index);
    // Keeps one transform, at entry 0, merging the others into it; adds a
    // Transform when there is none. True when exactly one was found.
    bool EnsureUniqueTransform(bool preferLater, bool allowPersistent);

    // Layer, tag, flags.
    void SetLayer(int layer);
    int GetLayer() const { return int(m_Layer); }
    uint32_t GetLayerMask() const { return 1u << (m_Layer & 31); }
    void SetTag(uint32_t tag);
    uint32_t GetTag() const { return m_Tag; }
    bool IsDestroying() const { return m_IsDestroying; }
    bool IsActivating() const { return m_IsActivating; }

    // Supported messages.
    uint32_t GetSupportedMessages() const { return m_SupportedMessages; }
    void SetSupportedMessagesDirty();
    void InvalidateSupportedMessages() { m_SupportedMessages = 0; }
    // For a component whose own messages have only grown since the mask
    // last counted them: ORs them in without counting every component again
    // (a crowd of components waking one by one stays linear). Recounts when
    // the component would take the transform-changed message, which the
    // Transform's share depends on, and clears while destroying.
    void AddSupportedMessages(Component& component, uint32_t messages);

    void WillDestroyGameObject();
    // Destruction of the tree, just before the components go: the list is
    // emptied without a word and the components keep naming this game
    // object, which goes after them, so none searches the list on its way.
    void ReleaseComponentListForDestruction()
    {
        m_Component.clear();
        NoteComponentListChanged();
    }
    void CopyProperties(GameObject& target) const;

    // Messages (main thread, after InitializeMessageHandlers).
    void SendMessageAny(const MessageIdentifier& message, MessageData& data);
    bool WillHandleMessage(const MessageIdentifier& message);

    static void InitializeMessageIdentifiers();
    static void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageCallback callback, int dataType);
    static void RegisterAllMessagesHandler(int classID, MessageCallback callback, CanHandleMessageCallback canHandle);
    static void InitializeMessageHandlers();
    static MessageHandler& GetMessageHandler() { return *s_MessageHandler; }
    static MessageHandler* s_MessageHandler;

    // Activation.
    bool IsActive() const;
    bool IsActiveIgnoreImplicitPrefab() const;
    bool IsSelfActive() const { return m_IsActive; }
    void Activate();
    void Deactivate(DeactivateOperation operation);
    void SetSelfActive(bool active);
    void SetActiveRecursivelyDeprecated(bool active);
    void ActivateAwakeRecursively(DeactivateOperation operation = kNormalDeactivate);
    void ActivateAwakeRecursivelyInternal(DeactivateOperation operation, AwakeFromLoadQueue& queue);
    // True when it ran an activation pass, which covers the whole subtree.
    bool TransformParentHasChanged();
    void UpdateActiveGONode();
    void ActivateInternal() { m_IsActive = true; }
    void SetActiveBitInternal(bool value) { m_IsActive = value; }
    GameObjectListNode& GetActiveGONode() { return m_ActiveGONode; }

    static void InvokeDestroyedCallback(GameObject* gameObject);

private:
    // Loading threads build game objects too: the count is atomic, and a
    // count alone orders nothing, so relaxed is enough.
    static void NoteComponentListChanged() { s_ComponentListsVersion.fetch_add(1, std::memory_order_relaxed); }
    static std::atomic<uint64_t> s_ComponentListsVersion;
    void MarkActiveRecursively(bool active);
    uint32_t GetSupportedMessagesRecalculate();
    void InvokeSetNameCallback();

    Container m_Component;
    uint32_t m_Layer;
    uint16_t m_Tag;
    bool m_IsActive;
    mutable uint8_t m_ActiveCached;
    bool m_IsDestroying;
    bool m_IsActivating;
    uint32_t m_SupportedMessages;
    PooledString m_Name;
    GameObjectListNode m_ActiveGONode;
};

// Null before GameObject::InitializeClass and after CleanupClass.
ActiveGameObjectLists* GetActiveGameObjectLists();

void RegisterClass_Component();
void RegisterClass_GameObject();
} // namespace Velka

// The player's world-playing flag: always true.
bool IsWorldPlaying();

// The owner is written before any field of a derived class; cloning (0x4000)
// leaves it out. A read links the owner directly, also when the load that
// produced it has not integrated it yet.
template<class TransferFunction>
void Velka::Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.GetFlags() & kSerializeForInMemoryCopy)
        return;
    ImmediatePtr<GameObject> owner(m_GameObject);
    transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
    if (transfer.IsReadingPPtr())
        m_GameObject = owner.Get();
}
