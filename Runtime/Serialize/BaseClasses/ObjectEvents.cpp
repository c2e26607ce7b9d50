// Object events, the scripting link and single-object destruction.
#include "Runtime/Core/Allocator/MemoryPool.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Serialize/BaseClasses/InstanceIDMap.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Interfaces/IScriptingBridge.h"
#include "Runtime/Serialize/SerializeHooks.h"

// One listener in an object's singly linked list, whose head is m_EventIndex. A null callback
// marks a dead node that is still linked, so the walks here must skip it or unlink it.
struct Object::EventEntry
{
    void* userData;
    EventEntry* next;
    EventCallback callback; // null once removed during an invocation
};

namespace
{

// Every event node of every object comes from this pool (main thread only).
MemoryPool* s_EventPool = nullptr;

// Does nothing when the pool already exists, so the start-up initialiser and an early AddEvent can
// run in either order and share one pool.
void CreateEventPool(void*)
{
    if (s_EventPool == nullptr)
        s_EventPool = VELKA_NEW(MemoryPool, kMemPoolAlloc)(false, "EventManager", int(sizeof(Object::EventEntry)), 4096, kMemPoolAlloc, 16);
}

void DestroyEventPool(void*)
{
    VELKA_DELETE(s_EventPool, kMemPoolAlloc);
    // The null lets a later CreateEventPool build a fresh pool instead of handing out the deleted
    // one.
    s_EventPool = nullptr;
}

InitAndCleanupRegistration s_EventPoolRegistration(ProcessStatic::ObjectEventPool, CreateEventPool, DestroyEventPool);

Object::EventEntry* NewEventEntry()
{
    CreateEventPool(nullptr); // listeners added before start-up ran its initialisers
    return static_cast<Object::EventEntry*>(s_EventPool->Allocate());
}

void FreeEventEntry(Object::EventEntry* entry) { s_EventPool->Deallocate(entry); }
}


// ---------------------------------------------------------------------------
// Events

void Object::AddEvent(EventCallback callback, void* userData)
{
    EventEntry* entry = NewEventEntry();
    // If the pool yields no node, the listener is not added and the caller is not told.
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->callback = callback;
    // Because new nodes go in at the head, a listener added while an event is being raised lies
    // behind that walk and is first called by the next InvokeEvent.
    entry->next = m_EventIndex;
    m_EventIndex = entry;
}

// Takes out the newest entry matching both callback and userData. A pair added twice needs two
// removals. Walking the links rather than the nodes lets the head be unlinked like any other node.
void Object::RemoveEvent(EventCallback callback, void* userData)
{
    // Dead nodes have a null callback and keep their userData, so a null argument could match one
    // of them.
    if (callback == nullptr)
        return;
    for (EventEntry** link = &m_EventIndex; *link; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback != callback || entry->userData != userData)
            continue;
        // A walk in progress may be standing on this node or about to step
        // onto it: leave it linked and let the walk's end free it.
        if (Bits() & (1u << kInvokingEventsShift))
            entry->callback = nullptr;
        else
        {
            *link = entry->next;
            FreeEventEntry(entry);
        }
        return;
    }
}

bool Object::HasEvent(EventCallback callback, void* userData) const
{
    if (callback == nullptr)
        return false;
    for (EventEntry* entry = m_EventIndex; entry; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

// Calls may nest when a listener raises another event on the same object. The outer call finds the
// invoking bit clear and owns it; the inner one finds it set and leaves both the bit and the dead
// nodes alone, since the outer walk still stands on a node of this list.
void Object::InvokeEvent(int eventCode)
{
    const bool outermost = (Bits() & (1u << kInvokingEventsShift)) == 0;
    m_Bits.fetch_or(1u << kInvokingEventsShift, std::memory_order_relaxed);
    for (EventEntry* entry = m_EventIndex; entry; entry = entry->next)
        if (entry->callback)
            entry->callback(entry->userData, this, eventCode);
    if (outermost)
    {
        m_Bits.fetch_and(~(1u << kInvokingEventsShift), std::memory_order_relaxed);
        SweepRemovedEvents();
    }
}

void Object::SweepRemovedEvents()
{
    // The link advances only past a node that is kept. With X and Y dead and B live in X, Y, B,
    // the head becomes Y, then B, and only then does the link move on.
    for (EventEntry** link = &m_EventIndex; *link;)
    {
        EventEntry* entry = *link;
        if (entry->callback == nullptr)
        {
            *link = entry->next;
            FreeEventEntry(entry);
        }
        else
            link = &entry->next;
    }
}

void Object::FreeAllEvents()
{
    EventEntry* entry = m_EventIndex;
    m_EventIndex = nullptr;
    while (entry)
    {
        // Read before the node goes back to the pool, after which its contents can't be relied on.
        EventEntry* next = entry->next;
        FreeEventEntry(entry);
        entry = next;
    }
}

// ---------------------------------------------------------------------------
// Scripting link

void Object::SetCachedScriptingObject(MonoObject* object)
{
    IScriptingBridge* bridge = GetIScriptingBridge();
    if (object)
    {
        // Without a bridge there is no managed runtime to hold a wrapper.
        if (bridge == nullptr)
            return;
        m_MonoReference = bridge->GCHandleNew(object);
        m_CachedScriptingObject = object;
        return;
    }
    // A handle without a cached wrapper, as SetupWeakHandle leaves it, is not touched by this
    // path.
    if (m_CachedScriptingObject == nullptr)
        return;
    if (bridge)
    {
        // The wrapper loses its pointer to this object first, while the handle still holds it.
        bridge->SetCachedPtrOnScriptingWrapper(m_CachedScriptingObject, nullptr);
        bridge->GCHandleFree(m_MonoReference);
    }
    m_MonoReference = 0;
    m_CachedScriptingObject = nullptr;
}

// Swaps the strong handle for a weak one, so this object no longer keeps its wrapper alive.
// Afterwards m_CachedScriptingObject is null and m_MonoReference holds the weak handle.
void Object::SetupWeakHandle()
{
    IScriptingBridge* bridge = GetIScriptingBridge();
    if (m_MonoReference == 0 || bridge == nullptr)
        return;
    MonoObject* target = bridge->GCHandleGetTarget(m_MonoReference);
    const uint32_t weak = bridge->GCHandleWeakNew(target);
    // This frees the strong handle and zeroes m_MonoReference, so the weak handle must be created
    // before it and stored after it.
    SetCachedScriptingObject(nullptr);
    m_MonoReference = weak;
}

// Turns the weak handle back into a strong one. False means there was no handle or bridge, or the
// wrapper has been collected; in that last case the weak handle is freed all the same.
bool Object::RevertWeakHandle()
{
    IScriptingBridge* bridge = GetIScriptingBridge();
    if (m_MonoReference == 0 || bridge == nullptr)
        return false;
    MonoObject* target = bridge->GCHandleGetTarget(m_MonoReference);
    bridge->GCHandleFree(m_MonoReference);
    m_MonoReference = 0;
    if (target == nullptr)
        return false;
    SetCachedScriptingObject(target);
    return true;
}

// ---------------------------------------------------------------------------
// Destruction

void PrepareObjectForDeletion(Object* object)
{
    // Listeners run first, while the object still has its instance ID and its map entry, so they
    // can still look it up.
    if (object->m_EventIndex)
    {
        object->InvokeEvent(kWillDestroyEvent);
        object->FreeAllEvents();
    }
    const int instanceID = object->m_InstanceID;
    if (Object::ms_IDToPointer)
        Object::ms_IDToPointer->erase(instanceID);
    if (auto destroyed = GetSerializeHooks().objectDestroyed)
        destroyed(instanceID);
    object->MainThreadCleanup();
    // Cleared only after MainThreadCleanup, so overrides of it can still read the ID.
    object->m_InstanceID = 0;
    if (object->m_CachedScriptingObject)
    {
        // Must precede the call below, which drops the wrapper pointer.
        if (IScriptingBridge* bridge = GetIScriptingBridge())
            bridge->SetInstanceIDOnScriptingWrapper(object->m_CachedScriptingObject, 0);
        object->SetCachedScriptingObject(nullptr);
    }
}

void DestroyAndFreeObject(Object* object)
{
    // The label sits in the object's own flags word, so it has to be copied out before the
    // destructor ends the object's life.
    const MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    // The 16 matches the alignment ObjectProducer allocates with.
    operator delete(object, label, false, 16, __FILE__, __LINE__);
}

void DeleteObjectUnlocked(Object* object)
{
    if (object == nullptr)
        return;
    PrepareObjectForDeletion(object);
    DestroyAndFreeObject(object);
}

// Destroy listeners and MainThreadCleanup therefore run with the object lock held.
void DeleteObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    LockObjectCreation();
    DeleteObjectUnlocked(object);
    UnlockObjectCreation();
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        if (IPersistentManager* manager = GetIPersistentManager())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    // The lock is taken only now, because the manager call above takes locks that come before it
    // in the lock order.
    DeleteObjectLocked(object);
}

void DestroyObjectByInstanceID(int instanceID)
{
    if (IPersistentManager* manager = GetIPersistentManager())
        manager->MakeObjectUnpersistent(instanceID, kDontDestroyFromFile);
    // The lookup may find nothing, as an ID can be known to the manager without its object being
    // loaded; forgetting the ID is then all that happens.
    if (Object* object = Object::IDToPointer(instanceID))
        DeleteObjectLocked(object);
}
