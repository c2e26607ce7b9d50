// A test plug-in with every entry point. Each call appends a line to the
// file named by VELKA_TEST_PLUGIN_LOG (when set), and the load entry fills
// slot 18 of the executable's player-loop table to count frames; the
// reference to the table resolves against the executable that loads it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

#include "Runtime/Serialize/Interfaces/PluginInterface.h"

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

struct PlayerLookCallbacks
{
    void (*slots[44])();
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

// Logs the first frames only, so a long run keeps the log short.
void CountFrame()
{
    ++s_Frames;
    if (s_Frames <= 3)
        Log("frame %ld", s_Frames);
}

VelkaAudioEffectDefinition* s_Effects[2] = {};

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
    gPlayerLoopCallbacks.slots[18] = &CountFrame;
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

PLUGIN_EXPORT void VELKA_INTERFACE_API VelkaSetEventQueue(IEventQueue* queue) { Log("queue %ld", queue != nullptr); }

PLUGIN_EXPORT int TestPluginFrameCount() { return s_Frames; }
