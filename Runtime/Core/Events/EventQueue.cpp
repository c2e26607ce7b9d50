#include "Runtime/Core/Events/EventQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>
#include <dlfcn.h>
#include <map>

namespace
{
struct ListenerEntry
{
    EventListener* first = nullptr; // newest first, through m_NextListener
    EventListener* finalListener = nullptr;
};

EventQueue* s_GlobalEventQueue = nullptr;

bool IsListenerEvent(const EventId& id) { return id == AddHandlerEvent::kEventId || id == RemoveHandlerEvent::kEventId; }

EventId ListenerType(EventListener* listener)
{
    EventId id{};
    listener->GetEventId(id);
    return id;
}
}

struct EventQueue::ListenerTable
{
    std::map<EventId, ListenerEntry, std::less<EventId>,
             stl_allocator<std::pair<const EventId, ListenerEntry>, MemLabelIdentifier::kMemManager>>
        entries;
};

struct EventQueue::DispatchCursor
{
    EventListener* next;
    DispatchCursor* outer;
    size_t payloadSize; // of the event being handed out
};

class EventQueue::BuiltInListener : public EventListener
{
public:
    enum Kind
    {
        kAdd,
        kRemove,
        kLogString
    };
    BuiltInListener(EventQueue& queue, Kind kind) : m_Queue(queue), m_Kind(kind) {}

    void HandleEvent(const EventId&, void* payload) override
    {
        if (m_Kind == kLogString)
        {
            // The text itself, never a pointer: what a sender points at may
            // be gone by now. Sends make sure its zero byte is inside.
            const char* text = static_cast<const char*>(payload);
            const size_t length = strnlen(text, m_Queue.m_Cursors->payloadSize);
            printf_console("%.*s\n", static_cast<int>(length), text);
            return;
        }
        // The listener events carry one pointer.
        void* pointer;
        std::memcpy(&pointer, payload, sizeof(pointer));
        if (pointer == nullptr)
            return;
        if (m_Kind == kAdd)
            m_Queue.AddListener(static_cast<EventListener*>(pointer));
        else
            m_Queue.RemoveListener(static_cast<EventListener*>(pointer));
    }

    void GetEventId(EventId& id) override
    {
        switch (m_Kind)
        {
        case kAdd: id = AddHandlerEvent::kEventId; break;
        case kRemove: id = RemoveHandlerEvent::kEventId; break;
        case kLogString: id = LogStringEvent::kEventId; break;
        }
    }

private:
    EventQueue& m_Queue;
    Kind m_Kind;
};

EventQueue::EventQueue(size_t ringSize) : m_Ring(ringSize), m_OwnerThread(Thread::GetCurrentThreadID())
{
    // A record must also fit a (small) ring short of filling it, or its
    // sender would wait forever.
    const size_t ringLimit = ringSize - 8 - sizeof(EventId);
    m_MaxPayloadSize = ringLimit < kMaxPayloadSize ? ringLimit : kMaxPayloadSize;
    m_Listeners = VELKA_NEW(ListenerTable, kMemManager)();
    m_BuiltIns[0] = VELKA_NEW(BuiltInListener, kMemManager)(*this, BuiltInListener::kAdd);
    m_BuiltIns[1] = VELKA_NEW(BuiltInListener, kMemManager)(*this, BuiltInListener::kRemove);
    m_BuiltIns[2] = VELKA_NEW(BuiltInListener, kMemManager)(*this, BuiltInListener::kLogString);
    for (BuiltInListener* listener : m_BuiltIns)
        AddListener(listener);
}

EventQueue::~EventQueue()
{
    VELKA_DELETE(m_Listeners, kMemManager);
    for (BuiltInListener* listener : m_BuiltIns)
        VELKA_DELETE(listener, kMemManager);
}

void EventQueue::AddListener(EventListener* listener)
{
    ListenerEntry& entry = m_Listeners->entries[ListenerType(listener)];
    // Linking a listener a second time would point it at itself (or cut
    // the list short): an add of a listener already in the list is ignored.
    for (EventListener* it = entry.first; it != nullptr; it = it->m_NextListener)
        if (it == listener)
            return;
    listener->m_NextListener = entry.first;
    entry.first = listener;
    if (EventListener* finalListener = listener->GetFinalListener())
        SetFinalListener(finalListener);
}

void EventQueue::RemoveListener(EventListener* listener)
{
    auto found = m_Listeners->entries.find(ListenerType(listener));
    if (found == m_Listeners->entries.end())
        return;
    EventListener** link = &found->second.first;
    while (*link != nullptr && *link != listener)
        link = &(*link)->m_NextListener;
    if (*link == nullptr)
        return;
    // A dispatch about to call this listener moves on to the one after it.
    for (DispatchCursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
        if (cursor->next == listener)
            cursor->next = listener->m_NextListener;
    *link = listener->m_NextListener;
    listener->m_NextListener = nullptr;
}

void EventQueue::SetFinalListener(EventListener* listener) { m_Listeners->entries[ListenerType(listener)].finalListener = listener; }

bool EventQueue::SendEvent(const EventId& id, const void* payload, size_t payloadSize)
{
    // Dispatch reads each event into a fixed buffer: refuse here what would
    // not fit there.
    if (payloadSize > m_MaxPayloadSize)
    {
        char message[256];
        snprintf(message, sizeof(message),
                 "Event payload of %zu bytes is larger than the event queue limit of %zu bytes; the event was not sent", payloadSize,
                 m_MaxPayloadSize);
        VELKA_ERROR_RETURN(message, false);
    }
    // Text travels as its bytes; without its zero byte a listener would read
    // past the payload.
    if (id == LogStringEvent::kEventId && (payload == nullptr || std::memchr(payload, 0, payloadSize) == nullptr))
        VELKA_ERROR_FORMAT_RETURN(false, "Text event of %zu bytes has no terminating zero byte; the event was not sent", payloadSize);
    const uint32_t recordPayload = static_cast<uint32_t>(sizeof(id) + payloadSize);
    const bool onOwner = Thread::EqualsCurrentThreadID(m_OwnerThread);
    for (;;)
    {
        if (void* record = m_Ring.Reserve(recordPayload))
        {
            m_Ring.CopyIn(record, &id, 0, sizeof(id));
            m_Ring.Commit(record, payload, sizeof(id), payloadSize);
            return true;
        }
        // Full: the owner makes room itself; other threads wait for its dispatch.
        if (onOwner)
            DispatchEvents();
        else
            Thread::Sleep(0.001);
    }
}

void EventQueue::DispatchEvents()
{
    alignas(16) uint8_t buffer[kDispatchBufferSize];
    DispatchCursor cursor{nullptr, m_Cursors, 0};
    m_Cursors = &cursor;
    uint32_t size = 0;
    while (m_Ring.Read(buffer, &size))
    {
        EventId id;
        std::memcpy(&id, buffer, sizeof(id));
        void* payload = buffer + sizeof(id);
        // Listeners are not told the size: the listener events carry one
        // pointer, and one too short for it would read an earlier event's
        // bytes as a listener.
        cursor.payloadSize = size - sizeof(id);
        if (cursor.payloadSize < sizeof(void*) && IsListenerEvent(id))
            continue;
        auto found = m_Listeners->entries.find(id);
        if (found == m_Listeners->entries.end())
            continue;
        // Map nodes stay put while listeners add entries. Listeners added
        // during this event go to the front and wait for the next one; the
        // cursor skips those removed before their turn.
        ListenerEntry& entry = found->second;
        cursor.next = entry.first;
        while (EventListener* listener = cursor.next)
        {
            cursor.next = listener->m_NextListener;
            listener->HandleEvent(id, payload);
        }
        if (entry.finalListener != nullptr)
            entry.finalListener->HandleEvent(id, payload);
    }
    m_Cursors = cursor.outer;
}

EventQueue* CreateGlobalEventQueue()
{
    if (s_GlobalEventQueue == nullptr)
        s_GlobalEventQueue = VELKA_NEW(EventQueue, kMemManager)();
    return s_GlobalEventQueue;
}

void DestroyGlobalEventQueue()
{
    VELKA_DELETE(s_GlobalEventQueue, kMemManager);
    s_GlobalEventQueue = nullptr;
}

IEventQueue* GetGlobalEventQueue() { return s_GlobalEventQueue; }

void DispatchGlobalEventQueue()
{
    if (s_GlobalEventQueue != nullptr)
        s_GlobalEventQueue->DispatchEvents();
}

bool HandEventQueueToPlugin(void* libraryHandle)
{
    if (libraryHandle == nullptr || s_GlobalEventQueue == nullptr)
        return false;
    void* entry = dlsym(libraryHandle, VELKA_SET_EVENT_QUEUE_ENTRY);
    if (entry == nullptr)
        return false;
    reinterpret_cast<VelkaSetEventQueueFunc>(entry)(s_GlobalEventQueue);
    return true;
}
