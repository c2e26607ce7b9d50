#include "Runtime/Core/Events/EventQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Threads/Thread.h"

#include <cstring>
#include <map>
#include <vector>

namespace
{
using HandlerList = std::vector<IEventHandler*, stl_allocator<IEventHandler*, MemLabelIdentifier::kMemManager>>;

struct HandlerEntry
{
    HandlerList handlers;
    IEventHandler* defaultHandler = nullptr;
};

EventQueue* s_GlobalEventQueue = nullptr;
}

struct EventQueue::HandlerTable
{
    std::map<EventId, HandlerEntry, std::less<EventId>,
             stl_allocator<std::pair<const EventId, HandlerEntry>, MemLabelIdentifier::kMemManager>> entries;
};

class EventQueue::BuiltInHandler : public IEventHandler
{
public:
    enum Kind { kAdd, kRemove, kLogString };
    BuiltInHandler(EventQueue& queue, Kind kind) : m_Queue(queue), m_Kind(kind) {}

    void HandleEvent(const EventHeader&, void* payload, size_t payloadSize) override
    {
        // Each built-in payload is one pointer; anything shorter is not ours to read.
        if (payloadSize < sizeof(void*))
            return;
        void* pointer;
        std::memcpy(&pointer, payload, sizeof(pointer));
        switch (m_Kind)
        {
            case kAdd:
                if (pointer != nullptr)
                    m_Queue.AddHandler(static_cast<IEventHandler*>(pointer));
                break;
            case kRemove:
                if (pointer != nullptr)
                    m_Queue.RemoveHandler(static_cast<IEventHandler*>(pointer));
                break;
            case kLogString:
                printf_console("%s\n", pointer != nullptr ? static_cast<const char*>(pointer) : "");
                break;
        }
    }

    void GetEventId(EventId& id) const override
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

EventQueue::EventQueue(size_t ringSize)
    : m_Ring(ringSize)
    , m_OwnerThread(Thread::GetCurrentThreadID())
{
    // A record must also fit a (small) ring short of filling it, or its
    // sender would wait forever.
    const size_t ringLimit = ringSize - 8 - sizeof(EventHeader);
    m_MaxPayloadSize = ringLimit < kMaxPayloadSize ? ringLimit : kMaxPayloadSize;
    m_Handlers = VELKA_NEW(HandlerTable, kMemManager)();
    m_BuiltIns[0] = VELKA_NEW(BuiltInHandler, kMemManager)(*this, BuiltInHandler::kAdd);
    m_BuiltIns[1] = VELKA_NEW(BuiltInHandler, kMemManager)(*this, BuiltInHandler::kRemove);
    m_BuiltIns[2] = VELKA_NEW(BuiltInHandler, kMemManager)(*this, BuiltInHandler::kLogString);
    for (BuiltInHandler* handler : m_BuiltIns)
        AddHandler(handler);
}

EventQueue::~EventQueue()
{
    VELKA_DELETE(m_Handlers, kMemManager);
    for (BuiltInHandler* handler : m_BuiltIns)
        VELKA_DELETE(handler, kMemManager);
}

void EventQueue::AddHandler(IEventHandler* handler)
{
    EventId id;
    handler->GetEventId(id);
    m_Handlers->entries[id].handlers.push_back(handler);
}

void EventQueue::RemoveHandler(IEventHandler* handler)
{
    EventId id;
    handler->GetEventId(id);
    auto it = m_Handlers->entries.find(id);
    if (it == m_Handlers->entries.end())
        return;
    HandlerList& list = it->second.handlers;
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i] != handler)
            continue;
        // A dispatch may be walking this list: leave a hole, close it later.
        if (m_DispatchDepth > 0)
        {
            list[i] = nullptr;
            m_NeedsCompaction = true;
        }
        else
            list.erase(list.begin() + static_cast<ptrdiff_t>(i));
        return;
    }
}

void EventQueue::SetDefaultHandler(const EventId& id, IEventHandler* handler)
{
    m_Handlers->entries[id].defaultHandler = handler;
}

bool EventQueue::SendEvent(const EventId& id, const void* payload, size_t payloadSize)
{
    // Dispatch reads each event into a fixed buffer: refuse here what would
    // not fit there.
    if (payloadSize > m_MaxPayloadSize)
    {
        char message[256];
        snprintf(message, sizeof(message),
                 "Event payload of %zu bytes is larger than the event queue limit of %zu bytes; the event was not sent",
                 payloadSize, m_MaxPayloadSize);
        VELKA_ERROR_RETURN(message, false);
    }
    const EventHeader header{id};
    const uint32_t recordPayload = static_cast<uint32_t>(sizeof(header) + payloadSize);
    const bool onOwner = Thread::EqualsCurrentThreadID(m_OwnerThread);
    for (;;)
    {
        if (void* record = m_Ring.Reserve(recordPayload))
        {
            m_Ring.CopyIn(record, &header, 0, sizeof(header));
            m_Ring.Commit(record, payload, sizeof(header), payloadSize);
            return true;
        }
        // Full: the owner makes room itself; other threads wait for its dispatch.
        if (onOwner)
            Dispatch();
        else
            Thread::Sleep(0.001);
    }
}

void EventQueue::Dispatch()
{
    alignas(16) uint8_t buffer[kDispatchBufferSize];
    uint32_t size = 0;
    ++m_DispatchDepth;
    while (m_Ring.Read(buffer, &size))
    {
        EventHeader header;
        std::memcpy(&header, buffer, sizeof(header));
        void* payload = buffer + sizeof(header);
        const size_t payloadSize = size - sizeof(header);

        auto it = m_Handlers->entries.find(header.id);
        if (it == m_Handlers->entries.end())
            continue;
        // Map nodes stay put while handlers add entries; handlers added
        // during this event wait for the next one.
        HandlerEntry& entry = it->second;
        const size_t count = entry.handlers.size();
        for (size_t i = 0; i < count; ++i)
        {
            if (IEventHandler* handler = entry.handlers[i])
                handler->HandleEvent(header, payload, payloadSize);
        }
        if (entry.defaultHandler != nullptr)
            entry.defaultHandler->HandleEvent(header, payload, payloadSize);
    }
    if (--m_DispatchDepth == 0 && m_NeedsCompaction)
        Compact();
}

void EventQueue::Compact()
{
    for (auto& [id, entry] : m_Handlers->entries)
        std::erase(entry.handlers, nullptr);
    m_NeedsCompaction = false;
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

IEventQueue* GetGlobalEventQueue()
{
    return s_GlobalEventQueue;
}
