#pragma once
// The process-wide event queue: any thread (and any native plug-in) sends
// events; the owner thread (the one that created the queue, the main
// thread) dispatches them once per frame to the listeners of each event's
// type, newest first, then to the type's final listener.
//
// Threading: SendEvent from any thread, lock-free. AddListener,
// RemoveListener, SetFinalListener and DispatchEvents on the owner thread
// only; other threads send AddHandlerEvent / RemoveHandlerEvent.
// Listeners may add or remove listeners (themselves included) while they
// run. A sender on another thread that finds the ring full waits for the
// owner's next dispatch; the owner dispatches to make room.
// Ownership: listeners are not owned (the three built-in ones are).
// Errors: a payload above 2,048 bytes, and a text event's payload without a
// zero byte, are refused at send time with an error in the log; adding a
// listener that is already linked is ignored.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Events/PluginEventQueue.h"
#include "Runtime/Core/Threads/EventQueueRing.h"

class EventQueue : public IEventQueue
{
public:
    static constexpr size_t kDefaultRingSize = 4194304;
    // The buffer each event is read into for dispatch: type + payload.
    static constexpr size_t kDispatchBufferSize = 2064;
    static constexpr size_t kMaxPayloadSize = kDispatchBufferSize - sizeof(EventId);

    // ringSize: a power of two; the player passes the default.
    explicit EventQueue(size_t ringSize = kDefaultRingSize);
    ~EventQueue() override;
    EventQueue(const EventQueue&) = delete;
    EventQueue& operator=(const EventQueue&) = delete;

    void AddListener(EventListener* listener) override;
    void RemoveListener(EventListener* listener) override;
    bool SendEvent(const EventId& id, const void* payload, size_t payloadSize) override;
    void SetFinalListener(EventListener* listener) override;
    using IEventQueue::SendEvent;

    // Owner thread: hands every event sent so far to its listeners.
    void DispatchEvents();

private:
    struct ListenerTable;
    struct DispatchCursor;
    class BuiltInListener;

    EventQueueRing m_Ring;
    ListenerTable* m_Listeners;
    BuiltInListener* m_BuiltIns[3];
    // The next listener of every dispatch in progress (dispatches nest when
    // the owner sends into a full ring from a listener).
    DispatchCursor* m_Cursors = nullptr;
    uint32_t m_OwnerThread;
    size_t m_MaxPayloadSize;
};

// The player's queue: created at start-up (kMemManager, default ring size),
// destroyed at shutdown; null outside that span.
EventQueue* CreateGlobalEventQueue();
void DestroyGlobalEventQueue();
IEventQueue* GetGlobalEventQueue();
// The player loop's per-frame dispatch; nothing without a queue.
void DispatchGlobalEventQueue();

// Calls the library's "VelkaSetEventQueue" export, if it has one, with the
// global queue. libraryHandle: a dlopen handle. True when the plug-in
// exported the entry and was handed the queue.
bool HandEventQueueToPlugin(void* libraryHandle);
