#pragma once
// The process-wide event queue: any thread (and any native plug-in) sends
// events; the owning thread (the one that created the queue, the main
// thread) dispatches them once per frame to the handlers registered for
// each event's id, then to the event's default handler.
//
// Threading: SendEvent from any thread. AddHandler, RemoveHandler,
// SetDefaultHandler and Dispatch on the owning thread only; other threads
// add or remove handlers by sending AddHandlerEvent / RemoveHandlerEvent.
// Handlers may add or remove handlers (themselves included) while they run.
// Ownership: handlers are not owned; a handler stays alive while registered.
// Errors: an event whose payload cannot fit the dispatch buffer is refused
// at send time with an error in the log.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/EventQueueRing.h"

// 128-bit event identifier, four 32-bit words.
struct EventId
{
    uint32_t w0, w1, w2, w3;

    uint64_t Low() const { return (static_cast<uint64_t>(w1) << 32) | w0; }
    uint64_t High() const { return (static_cast<uint64_t>(w3) << 32) | w2; }

    // Handler-map order: (w1:w0) unsigned, then (w3:w2).
    friend bool operator<(const EventId& a, const EventId& b)
    {
        return a.Low() != b.Low() ? a.Low() < b.Low() : a.High() < b.High();
    }
    friend bool operator==(const EventId& a, const EventId& b)
    {
        return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3;
    }
};

// Written into the ring before each payload.
struct EventHeader
{
    EventId id;
};
static_assert(sizeof(EventHeader) == 16);

class IEventHandler
{
public:
    virtual ~IEventHandler() {}
    // payload holds payloadSize bytes, 16-byte aligned; valid during the call.
    virtual void HandleEvent(const EventHeader& header, void* payload, size_t payloadSize) = 0;
    virtual void GetEventId(EventId& id) const = 0;
};

class IEventQueue
{
public:
    virtual ~IEventQueue() {}
    // Appends the handler to the list of the id its GetEventId gives.
    virtual void AddHandler(IEventHandler* handler) = 0;
    virtual void RemoveHandler(IEventHandler* handler) = 0;
    // False (and logged) when the payload is larger than the dispatch limit.
    virtual bool SendEvent(const EventId& id, const void* payload, size_t payloadSize) = 0;
    // The one handler called after the registered ones; null clears it.
    virtual void SetDefaultHandler(const EventId& id, IEventHandler* handler) = 0;

    template<class T>
    bool SendEvent(const T& event) { return SendEvent(T::kEventId, &event, sizeof(T)); }
};

// Built-in events; the queue handles them itself.
struct AddHandlerEvent
{
    static constexpr EventId kEventId{0x0584B24B, 0x19D73640, 0x26D3F3C9, 0x98B9EFBE};
    IEventHandler* handler;
};
struct RemoveHandlerEvent
{
    static constexpr EventId kEventId{0x4F577F4A, 0x8D4A317C, 0x7566A905, 0x851D6E45};
    IEventHandler* handler;
};
// The text must stay valid until the event is dispatched.
struct LogStringEvent
{
    static constexpr EventId kEventId{0x51731644, 0x8F0D8982, 0x04BAB17C, 0x904C3F1D};
    const char* text;
};

class EventQueue : public IEventQueue
{
public:
    static constexpr size_t kDefaultRingSize = 4194304;
    // The buffer each event is read into for dispatch: header + payload.
    static constexpr size_t kDispatchBufferSize = 2064;
    static constexpr size_t kMaxPayloadSize = kDispatchBufferSize - sizeof(EventHeader);

    // ringSize: a power of two; the default in the player.
    explicit EventQueue(size_t ringSize = kDefaultRingSize);
    ~EventQueue() override;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void AddHandler(IEventHandler* handler) override;
    void RemoveHandler(IEventHandler* handler) override;
    bool SendEvent(const EventId& id, const void* payload, size_t payloadSize) override;
    void SetDefaultHandler(const EventId& id, IEventHandler* handler) override;
    using IEventQueue::SendEvent;

    // Owning thread: hands every event sent so far to its handlers.
    void Dispatch();

private:
    struct HandlerTable;
    class BuiltInHandler;

    void Compact();

    EventQueueRing m_Ring;
    HandlerTable* m_Handlers;
    BuiltInHandler* m_BuiltIns[3];
    uint32_t m_OwnerThread;
    size_t m_MaxPayloadSize;
    int m_DispatchDepth = 0;
    bool m_NeedsCompaction = false;
};

// The player's queue: created at start-up (kMemManager, default ring size),
// destroyed at shutdown; null outside that span.
EventQueue* CreateGlobalEventQueue();
void DestroyGlobalEventQueue();
IEventQueue* GetGlobalEventQueue();
