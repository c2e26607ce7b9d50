/*
 * Keeps a game object's ordered component list and each component's back pointer in step, and
 * delivers messages through one table shared by all game objects. Adding or removing a component
 * edits the list, fixes m_GameObject, sends a message to the listed components and then rebuilds
 * the mask of supported messages. Sending walks the list in component order and picks a callback
 * by class ID. The active lists and the derivation numbering exist between InitializeClass and
 * CleanupClass. The message table has its own set-up order: identifiers first, then handler
 * registration, then InitializeMessageHandlers.
 */
#include "Runtime/Scene/GameObject.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace Velka
{
IMPLEMENT_REGISTER_CLASS(Component)
IMPLEMENT_OBJECT_SERIALIZE(Component)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(GameObject, &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass)

MessageHandler* GameObject::s_MessageHandler = nullptr;
std::atomic<uint64_t> GameObject::s_ComponentListsVersion{0};

namespace
{
// Null before InitializeClass and again after CleanupClass, so GetActiveGameObjectLists can return
// null outside that span.
ActiveGameObjectLists* s_ActiveLists = nullptr;
} // namespace

ActiveGameObjectLists* GetActiveGameObjectLists() { return s_ActiveLists; }

// ---------------------------------------------------------------------------
// Component

Component::Component(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode), m_GameObject(nullptr) {}

Component::~Component()
{
    // A component deleted while still attached takes itself out of its owner's list, which would
    // otherwise keep a dangling pointer. RemoveComponentAtIndex and ~GameObject clear m_GameObject
    // first, so this step is then skipped.
    if (m_GameObject)
        GameObject::RemoveComponentFromGameObjectInternal(*this);
}

// An attached component has no name of its own: it reports the game object's, and SetName renames
// the whole object. Detached, it falls back to its class name.
const char* Component::GetName() const { return m_GameObject ? m_GameObject->GetName() : GetClassName(); }

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

int Component::GetGameObjectInstanceID() const { return m_GameObject ? m_GameObject->GetInstanceID() : 0; }

bool Component::IsActive() const { return m_GameObject && m_GameObject->IsActive(); }

void Component::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessageAny(message, data);
}

void Component::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessageAny(message, data);
}

// ---------------------------------------------------------------------------
// Game object: class set-up

void GameObject::InitializeClass()
{
    // Existing lists are kept if this runs again, since objects may already be linked into them.
    if (s_ActiveLists == nullptr)
        s_ActiveLists = VELKA_NEW(ActiveGameObjectLists, kMemBaseObject)();
    // The registry is complete by now; number it for derived-class queries.
    DerivationOrder::Build();
}

void GameObject::CleanupClass()
{
    if (s_ActiveLists)
    {
        // Objects still alive must not keep links into the freed heads.
        s_ActiveLists->tagged.UnlinkAll();
        s_ActiveLists->untagged.UnlinkAll();
        VELKA_DELETE(s_ActiveLists, kMemBaseObject);
        // Cleared so that a later InitializeClass allocates new lists instead of keeping the freed
        // pointer.
        s_ActiveLists = nullptr;
    }
    VELKA_DELETE(s_MessageHandler, kMemNewDelete);
    s_MessageHandler = nullptr;
    DerivationOrder::Clear();
}

GameObject::GameObject(MemLabelId label, ObjectCreationMode mode)
    : EditorExtension(label, mode)
    , m_Component(label)
    , m_Layer(0)
    , m_Tag(0)
    , m_IsActive(false)
    , m_ActiveCached(0xFF)
    , m_IsDestroying(false)
    , m_IsActivating(false)
    , m_SupportedMessages(0)
    , m_ActiveGONode(this)
{
}

GameObject::~GameObject()
{
    // The components are not deleted here, only detached. Without that, a component destroyed
    // later would reach back into this freed object from its own destructor. The test for this
    // leaves alone a listed component whose back pointer names another owner.
    NoteComponentListChanged();
    m_ActiveGONode.RemoveFromList();
    for (ComponentPair& pair : m_Component)
        if (pair.component && pair.component->m_GameObject == this)
            pair.component->m_GameObject = nullptr;
}

void GameObject::MainThreadCleanup()
{
    // Leaving the object model: tag and name searches must not find it.
    m_ActiveGONode.RemoveFromList();
}

void GameObject::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The mask is derived from the components, so it is rebuilt after loading rather than taken
    // from the data.
    SetSupportedMessagesDirty();
    UpdateActiveGONode();
    InvokeSetNameCallback();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = 0;
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    m_Name.Assign(name, GetMemoryLabel());
    InvokeSetNameCallback();
}

void GameObject::SetHideFlags(int flags)
{
    // Sets this object's own flags first, then passes them to its components. AddComponentInternal
    // gives a later component the same flags, so the two stay equal.
    SetHideFlagsObjectOnly(flags);
    for (ComponentPair& pair : m_Component)
        if (pair.component)
            pair.component->SetHideFlags(flags);
}

void GameObject::InvokeSetNameCallback()
{
    // The hook is optional; with none installed, renaming just stores the name.
    if (auto renamed = GetSceneHooks().gameObjectRenamed)
        renamed(this);
}


void GameObject::InvokeDestroyedCallback(GameObject* gameObject)
{
    if (auto destroyed = GetSceneHooks().gameObjectDestroyed)
        destroyed(gameObject);
}


// ---------------------------------------------------------------------------
// Queries

int GameObject::CountDerivedComponents(int classID) const
{
    // The classes derived from one class form a single range of derivation numbers, so each pair
    // needs only a range test instead of a walk up its base classes. Every hit adds 1. The numbers
    // come from DerivationOrder::Build in InitializeClass, which must have run before.
    const DerivedRange derived = DerivationOrder::RangeOf(classID);
    int count = 0;
    for (const ComponentPair& pair : m_Component)
        count += derived.Contains(pair.derivationOrder);
    return count;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (m_Component[i].component == component)
            return int(i);
    return -1;
}

Component* GameObject::FindConflictingComponentPtr(int classID) const
{
    const ComponentClassIDList& conflicts = GetConflictingComponents(classID);
    if (conflicts.empty())
        return nullptr;
    // Components form the outer loop, so with several conflicts the earliest component is
    // returned, whatever the order of the conflict list.
    for (const ComponentPair& pair : m_Component)
        for (int conflicting : conflicts)
            if (Object::IsDerivedFromClassID(pair.classID, conflicting))
                return pair.component;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Changes of the component list

void GameObject::AddComponentInternal(Component* component)
{
    // The order matters: the pair and the back pointer are in place before AwakeFromLoad, so the
    // component can reach its owner while waking. As it is already listed, it also receives its
    // own kDidAddComponent.
    m_Component.push_back(ComponentPair::FromComponent(component));
    NoteComponentListChanged();
    component->SetHideFlags(GetHideFlags());
    component->m_GameObject = this;
    component->AwakeFromLoad(IsActive() ? kActivateAwakeFromLoad : kDefaultAwakeFromLoad);

    MessageData data;
    data.SetPointer(component, CLASS_ID(Component));
    SendMessageAny(kDidAddComponent, data);
    SetSupportedMessagesDirty();
}

void GameObject::AddComponentInternal(GameObject& gameObject, Component& component)
{
    // Links the two sides only: no waking, hide flags, message or mask update. The mask stays as
    // it was until SetSupportedMessagesDirty next runs, for instance from AwakeFromLoad.
    gameObject.m_Component.push_back(ComponentPair::FromComponent(&component));
    NoteComponentListChanged();
    component.m_GameObject = &gameObject;
}

void GameObject::RemoveComponentAtIndex(int index)
{
    // The index is not checked and must be valid. The pointer is read before the erase because the
    // message still needs it; only the remaining components receive that message. The component is
    // detached, not deleted.
    Component* component = m_Component[index].component;
    m_Component.erase(m_Component.begin() + index);
    NoteComponentListChanged();
    if (component)
        component->m_GameObject = nullptr;

    MessageData data;
    data.SetPointer(component, CLASS_ID(Component));
    SendMessageAny(kDidRemoveComponent, data);
    SetSupportedMessagesDirty();
}

void GameObject::RemoveComponentFromGameObjectInternal(Component& component)
{
    GameObject* owner = component.m_GameObject;
    if (owner == nullptr)
        return;
    // The index is -1 if the owner does not list the component; the back pointer is cleared all
    // the same. No message is sent, as this also runs from the component's destructor.
    const int index = owner->GetComponentIndex(&component);
    if (index >= 0)
        owner->m_Component.erase(owner->m_Component.begin() + index);
    NoteComponentListChanged();
    component.m_GameObject = nullptr;
}

void GameObject::SwapComponents(int a, int b)
{
    std::swap(m_Component[a], m_Component[b]);
    NoteComponentListChanged();
    // Re-enabling moves a behaviour to the end of its update list, so the
    // update order follows the new component order.
    for (int index : {a, b})
    {
        const ComponentPair& pair = m_Component[index];
        if (pair.component && Object::IsDerivedFromClassID(pair.classID, CLASS_ID(Behaviour)))
        {
            Behaviour* behaviour = static_cast<Behaviour*>(pair.component);
            // Disabled behaviours are skipped, because the toggle would leave them enabled.
            if (behaviour->GetEnabled())
            {
                behaviour->SetEnabled(false);
                behaviour->SetEnabled(true);
            }
        }
    }
}

void GameObject::SetComponentAtIndexInternal(PPtr<Component> component, int index)
{
    Component* target = component;
    // A reference that resolves to null keeps its slot under the undefined class ID, so later
    // indices do not shift. Back pointers are not touched here.
    m_Component[index] = ComponentPair::FromClassID(target ? int(target->GetClassID()) : int(kUndefinedClassID), target);
    NoteComponentListChanged();
}

// ---------------------------------------------------------------------------
// Layer, tag, supported messages

void GameObject::SetLayer(int layer)
{
    // The unsigned cast checks both ends at once: -1 becomes 4294967295 and is refused just like
    // 32.
    if (uint32_t(layer) > 31)
    {
        VELKA_ERROR_OBJECT_RETURN("A game object can only be in one layer. The layer needs to be in the range [0...31]", GetInstanceID(), );
    }
    m_Layer = uint32_t(layer);
    MessageData data;
    SendMessageAny(kLayerChanged, data);
}

void GameObject::SetTag(uint32_t tag)
{
    // Only the low 16 bits are stored, so tags must stay below 65536. The list node is updated
    // before the message goes out, and tag changes share kLayerChanged with layer changes.
    m_Tag = uint16_t(tag);
    UpdateActiveGONode();
    MessageData data;
    SendMessageAny(kLayerChanged, data);
}

uint32_t GameObject::GetSupportedMessagesRecalculate()
{
    uint32_t mask = 0;
    for (const ComponentPair& pair : m_Component)
        if (pair.component)
            mask |= pair.component->CalculateSupportedMessages();
    return mask;
}

void GameObject::SetSupportedMessagesDirty()
{
    // The old mask is kept so that components are told only of a real change. During destruction
    // the mask stays 0 and nobody is notified.
    const uint32_t old = m_SupportedMessages;
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    m_SupportedMessages = GetSupportedMessagesRecalculate();
    if (m_SupportedMessages == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            component->SupportedMessagesDidChange(int(m_SupportedMessages));
}

void GameObject::AddSupportedMessages(Component& component, uint32_t messages)
{
    const MessageHandler* handler = s_MessageHandler;
    // The shortcut below can only add bits. While the object is being destroyed, or when the
    // component handles kTransformChanged, the mask is rebuilt from all components instead.
    if (m_IsDestroying ||
        (handler != nullptr && handler->WillHandleMessage(&component, component.GetClassID(), kTransformChanged.m_MessageNumber)))
    {
        SetSupportedMessagesDirty();
        return;
    }
    // With a mask of 5, adding 4 changes nothing and returns early; adding 2 gives 7 and notifies
    // every component.
    const uint32_t mask = m_SupportedMessages | messages;
    if (mask == m_SupportedMessages)
        return;
    m_SupportedMessages = mask;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* other = m_Component[i].component)
            other->SupportedMessagesDidChange(int(mask));
}

void GameObject::WillDestroyGameObject()
{
    // Set before the components are told, so any mask update they trigger ends at 0 without
    // further notifications.
    m_IsDestroying = true;
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (Component* component = m_Component[i].component)
            component->WillDestroyComponent();
}

void GameObject::CopyProperties(GameObject& target) const
{
    // Writes the fields directly, without rename callback, layer message or list update, and
    // copies no components. The cached active state is reset because m_IsActive may have changed.
    target.m_Layer = m_Layer;
    target.m_Tag = m_Tag;
    target.m_IsActive = m_IsActive;
    target.m_Name = m_Name;
    target.m_ActiveCached = 0xFF;
}

// ---------------------------------------------------------------------------
// Messages

void GameObject::InitializeMessageIdentifiers()
{
    // Replaces the whole table, so callbacks registered earlier are lost. Registrations made while
    // no table exists are silently ignored, hence this call must come first.
    VELKA_DELETE(s_MessageHandler, kMemNewDelete);
    s_MessageHandler = VELKA_NEW(MessageHandler, kMemNewDelete)();
    if (GetMessageIdentifierRegistry() == nullptr)
        InitializeMessageIdentifierRegistry();
    s_MessageHandler->InitializeMessageIdentifiers(*GetMessageIdentifierRegistry());
}

void GameObject::RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageCallback callback, int dataType)
{
    if (s_MessageHandler)
        s_MessageHandler->RegisterMessageCallback(classID, message.m_MessageNumber, callback, dataType);
}

void GameObject::RegisterAllMessagesHandler(int classID, MessageCallback callback, CanHandleMessageCallback canHandle)
{
    if (s_MessageHandler)
        s_MessageHandler->RegisterAllMessagesCallback(classID, callback, canHandle);
}

void GameObject::InitializeMessageHandlers()
{
    if (s_MessageHandler)
        s_MessageHandler->Initialize();
}

void GameObject::SendMessageAny(const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler* handler = s_MessageHandler;
    if (handler == nullptr)
        return;
    const int messageID = message.m_MessageNumber;
    // One row of callbacks for the message, read once; the class ID picks
    // the entry.
    const MessageCallback* receivers = handler->GetMessageReceivers(messageID);
    if (receivers == nullptr)
        return;
    const uint32_t classCount = uint32_t(handler->GetClassCount());
    // The count is read again every step: a component added by a handler
    // receives the message too.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Copied by value, because a callback may add a component and make the list reallocate.
        // The unsigned comparison that follows keeps negative or too large class IDs from indexing
        // the row.
        const ComponentPair pair = m_Component[i];
        if (uint32_t(pair.classID) < classCount)
            if (MessageCallback callback = receivers[pair.classID])
                callback(pair.component, messageID, data);
    }
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    const MessageHandler* handler = s_MessageHandler;
    if (handler == nullptr)
        return false;
    // Asks the handler table about each component and stops at the first that accepts; the cached
    // mask is not consulted.
    for (size_t i = 0; i < m_Component.size(); ++i)
        if (handler->WillHandleMessage(m_Component[i].component, m_Component[i].classID, message.m_MessageNumber))
            return true;
    return false;
}
} // namespace Velka

// A fixed answer, defined outside the Velka namespace.
bool IsWorldPlaying() { return true; }
