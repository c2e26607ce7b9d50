// A test plug-in with every entry point. Each call appends a line to the
// file named by VELKA_TEST_PLUGIN_LOG (when set), and the load entry fills
// the first frame-start slot of the executable's player-loop table to count
// frames; the reference to the table resolves against the executable that
// loads it.
// It keeps the event queue it is handed, and on request listens for text
// events (a line "text <text>" each) and sends text events of its own; with
// VELKA_TEST_PLUGIN_TEXT set it does both as soon as it has the queue,
// sending that text.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "Runtime/Core/Events/PluginEventQueue.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

struct PlayerLookCallbacks
{
    void (*slots[kPlayerLoopSlotCount])();
};
extern "C" PlayerLookCallbacks gPlayerLoopCallbacks;

namespace
{
int s_Frames = 0;

void Log(const char* format, long a = 0, long b = 0, long c = 0)
{
    const char* path = getenv("VELKA_TEST_PLUGIN_LOG");
    if (path == nullptr)
        return;
    if (FILE* file = fopen(path, "a"))
    {
        fprintf(file, format, a, b, c);
        fputc('\n', file);
        fclose(file);
    }
}

void LogText(const char* text)
{
    const char* path = getenv("VELKA_TEST_PLUGIN_LOG");
    if (path == nullptr)
        return;
    if (FILE* file = fopen(path, "a"))
    {
        fprintf(file, "text %s\n", text);
        fclose(file);
    }
}

// Logs the first frames only, so a long run keeps the log short.
void CountFrame()
{
    ++s_Frames;
    if (s_Frames <= 3)
        Log("frame %ld", s_Frames);
}

VelkaAudioEffectDefinition* s_Effects[2] = {};

IEventQueue* s_Queue = nullptr;

// The engine's text events and this plug-in's own: the payload is the text.
class TextListener : public EventListener
{
public:
    void HandleEvent(const EventId&, void* payload) override { LogText(static_cast<const char*>(payload)); }
    void GetEventId(EventId& id) override { id = LogStringEvent::kEventId; }
};
TextListener s_TextListener;

// Added through the queue, as a plug-in thread would.
void ListenForText()
{
    if (s_Queue != nullptr)
        s_Queue->SendEvent(AddHandlerEvent{&s_TextListener});
}

// Sent from a buffer that is scribbled over right after the send: what
// arrives must be the queue's copy.
bool SendText(const char* bytes, size_t size)
{
    char buffer[4096];
    if (s_Queue == nullptr || size > sizeof(buffer))
        return false;
    memcpy(buffer, bytes, size);
    const bool sent = s_Queue->SendEvent(LogStringEvent::kEventId, buffer, size);
    memset(buffer, '?', size);
    return sent;
}

// The file name of the object that defines the table this library's
// reference resolved to.
const char* TableOwner()
{
    Dl_info info;
    if (dladdr(&gPlayerLoopCallbacks, &info) == 0 || info.dli_fname == nullptr || info.dli_sname == nullptr ||
        strcmp(info.dli_sname, "gPlayerLoopCallbacks") != 0)
        return "?";
    const char* slash = strrchr(info.dli_fname, '/');
    return slash != nullptr ? slash + 1 : info.dli_fname;
}
} // namespace

PLUGIN_EXPORT void VELKA_INTERFACE_API VelkaPluginLoad(VelkaInterfaces* interfaces)
{
    const bool graphics = interfaces != nullptr && interfaces->FindInterface(kVelkaGraphicsInterfaceGUID) != nullptr;
    Log("load interfaces %ld graphics %ld", interfaces != nullptr, graphics);
    if (const char* path = getenv("VELKA_TEST_PLUGIN_LOG"))
        if (FILE* file = fopen(path, "a"))
        {
            fprintf(file, "table in %s\n", TableOwner());
            fclose(file);
        }
    gPlayerLoopCallbacks.slots[size_t(PlayerLoopSlot::FrameStartFirst)] = &CountFrame;
}

PLUGIN_EXPORT void VELKA_INTERFACE_API VelkaPluginUnload() { Log("unload"); }

PLUGIN_EXPORT void VELKA_INTERFACE_API VelkaSetGraphicsDevice(void* device, int32_t rendererType, int32_t eventType)
{
    Log("device %ld renderer %ld event %ld", device != nullptr, rendererType, eventType);
}

PLUGIN_EXPORT void VELKA_INTERFACE_API VelkaRenderEvent(int32_t eventId) { Log("render %ld", eventId); }

PLUGIN_EXPORT int32_t VELKA_INTERFACE_API VelkaGetAudioEffectDefinitions(VelkaAudioEffectDefinition*** definitions)
{
    Log("audio");
    if (definitions != nullptr)
        *definitions = s_Effects;
    return 2;
}

PLUGIN_EXPORT void VELKA_INTERFACE_API VelkaSetEventQueue(IEventQueue* queue)
{
    Log("queue %ld", queue != nullptr);
    s_Queue = queue;
    if (const char* text = getenv("VELKA_TEST_PLUGIN_TEXT"))
    {
        ListenForText();
        SendText(text, strlen(text) + 1);
    }
}

PLUGIN_EXPORT void TestPluginListenForText() { ListenForText(); }

PLUGIN_EXPORT int TestPluginSendText(const char* bytes, size_t size) { return SendText(bytes, size) ? 1 : 0; }

PLUGIN_EXPORT int TestPluginFrameCount() { return s_Frames; }
