// A native plug-in as one built outside the engine would be: it sees the
// event queue only through the plug-in header. On receiving the queue it
// adds a listener (with a final listener) for its own event type and says
// hello through the text event; each event it receives is counted and its
// text kept, and the final listener appends to the same record.
#include "Runtime/Core/Events/PluginEventQueue.h"

#include <cstring>

namespace
{
constexpr EventId kPluginEvent{0xAAAA0001u, 0xBBBB0002u, 0xCCCC0003u, 0xDDDD0004u};

char s_Record[256];
int s_Received = 0;

void Append(const char* text) { std::strncat(s_Record, text, sizeof(s_Record) - std::strlen(s_Record) - 1); }

class FinalListener : public EventListener
{
public:
    void HandleEvent(const EventId&, void*) override { Append("|final"); }
    void GetEventId(EventId& id) override { id = kPluginEvent; }
};

class PluginListener : public EventListener
{
public:
    void HandleEvent(const EventId&, void* payload) override
    {
        ++s_Received;
        Append("|");
        Append(static_cast<const char*>(payload));
    }
    void GetEventId(EventId& id) override { id = kPluginEvent; }
    EventListener* GetFinalListener() override { return &m_Final; }

private:
    FinalListener m_Final;
};

PluginListener s_Listener;
IEventQueue* s_Queue = nullptr;
const char kHello[] = "event queue plug-in loaded";
}

extern "C" __attribute__((visibility("default"))) void VelkaSetEventQueue(IEventQueue* queue)
{
    s_Queue = queue;
    queue->AddListener(&s_Listener);
    queue->SendEvent(LogStringEvent::kEventId, kHello, sizeof(kHello));
}

extern "C" __attribute__((visibility("default"))) int TestPluginReceived(const char** record)
{
    *record = s_Record;
    return s_Received;
}

// Leaves the queue the way another thread of the plug-in would.
extern "C" __attribute__((visibility("default"))) void TestPluginLeave()
{
    if (s_Queue != nullptr)
    {
        const RemoveHandlerEvent leave{&s_Listener};
        s_Queue->SendEvent(leave);
    }
}
