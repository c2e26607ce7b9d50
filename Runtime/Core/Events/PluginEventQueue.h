#pragma once
// The event queue as native plug-ins see it: the classes whose virtual
// tables and fields a plug-in built outside the engine calls and fills
// (Itanium C++ layout, 64-bit), the three built-in event types, and the
// entry point "VelkaSetEventQueue" through which a plug-in receives the
// queue. Nothing here may change shape: plug-ins compiled against it keep
// working only while every virtual stays in its slot.
//
// Threading: SendEvent from any thread; AddListener, RemoveListener and
// SetFinalListener on the queue's owner thread (the main thread) only.
// Other threads, plug-in threads included, add or remove listeners by
// sending AddHandlerEvent / RemoveHandlerEvent.
// Ownership: the queue never owns a listener that others add; a listener
// stays alive while it is registered.
// Self-contained on purpose: plug-ins include no other engine header.
#include <cstddef>
#include <cstdint>

// 16-byte event type, four little-endian 32-bit words in memory order.
struct EventId
{
    uint32_t w0, w1, w2, w3;

    uint64_t Low() const { return (static_cast<uint64_t>(w1) << 32) | w0; }
    uint64_t High() const { return (static_cast<uint64_t>(w3) << 32) | w2; }

    // Listener-map order: (w1:w0) unsigned, then (w3:w2).
    friend bool operator<(const EventId& a, const EventId& b) { return a.Low() != b.Low() ? a.Low() < b.Low() : a.High() < b.High(); }
    friend bool operator==(const EventId& a, const EventId& b) { return a.w0 == b.w0 && a.w1 == b.w1 && a.w2 == b.w2 && a.w3 == b.w3; }
};
static_assert(sizeof(EventId) == 16);

class EventListener
{
public:
    EventListener() = default;
    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Virtual slots, in order; never reorder.
    virtual ~EventListener() {}
    // The payload is 16-byte aligned and valid during the call only.
    virtual void HandleEvent(const EventId& id, void* payload) = 0;
    virtual void GetEventId(EventId& id) = 0;
    // A listener installed as its type's final listener when this one is
    // added; null for none.
    virtual EventListener* GetFinalListener() { return nullptr; }

    // The next listener of the same type; written by the queue only.
    EventListener* m_NextListener = nullptr;
};
static_assert(sizeof(EventListener) == 2 * sizeof(void*));

class IEventQueue
{
public:
    // Virtual slots, in order; never reorder.
    virtual ~IEventQueue() {}
    virtual void AddListener(EventListener* listener) = 0;
    virtual void RemoveListener(EventListener* listener) = 0;
    // False when the payload is larger than the queue's limit (2,048 bytes),
    // or is a text event's without its zero byte.
    virtual bool SendEvent(const EventId& id, const void* payload, size_t payloadSize) = 0;
    virtual void SetFinalListener(EventListener* listener) = 0;

    template<class T>
    bool SendEvent(const T& event)
    {
        return SendEvent(T::kEventId, &event, sizeof(T));
    }
};

// Built-in events; the queue listens to them itself.
struct AddHandlerEvent
{
    static constexpr EventId kEventId{0x0584B24B, 0x19D73640, 0x26D3F3C9, 0x98B9EFBE};
    EventListener* listener;
};
struct RemoveHandlerEvent
{
    static constexpr EventId kEventId{0x4F577F4A, 0x8D4A317C, 0x7566A905, 0x851D6E45};
    EventListener* listener;
};
// Printed with a line break. The payload is the text itself with its zero
// byte, copied at the send (at most 2,048 bytes in all):
//     queue->SendEvent(LogStringEvent::kEventId, text, strlen(text) + 1);
// A payload without a zero byte is refused (the send answers false); a
// listener of this type is handed a payload that holds one.
struct LogStringEvent
{
    static constexpr EventId kEventId{0x51731644, 0x8F0D8982, 0x04BAB17C, 0x904C3F1D};
};

// The optional export of a native plug-in, called once with the queue.
#define VELKA_SET_EVENT_QUEUE_ENTRY "VelkaSetEventQueue"
extern "C"
{
    typedef void (*VelkaSetEventQueueFunc)(IEventQueue* queue);
}
