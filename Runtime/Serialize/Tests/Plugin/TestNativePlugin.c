/* A native plug-in as one built outside the engine would be: it knows only
   the table layouts and GUIDs, declared here on its own. */
#include <stdint.h>

/* The GUID is passed by value through the function tables, so the size and the order of the two
   words must match what the engine passes. */
typedef struct
{
    uint64_t high;
    uint64_t low;
} PluginGUID;
typedef struct PluginInterface PluginInterface;
typedef struct
{
    PluginInterface* (*FindInterface)(PluginGUID guid);
    void (*AddInterface)(PluginGUID guid, PluginInterface* ptr);
} PluginInterfaces;

typedef void (*DeviceEventCallback)(int32_t eventType);
typedef struct
{
    int32_t (*QueryRendererType)(void);
    void (*AddDeviceEventListener)(DeviceEventCallback callback);
    void (*RemoveDeviceEventListener)(DeviceEventCallback callback);
} GraphicsInterface;

/* The plug-in's own interface, found by the engine side of the test. */
typedef struct
{
    int32_t (*RendererTypeAtLoad)(void);
    int32_t (*LastDeviceEvent)(void);
    int32_t (*DeviceEventCount)(void);
} TestPluginInterface;

static int32_t s_RendererTypeAtLoad = -1;
static int32_t s_LastDeviceEvent = -1;
static int32_t s_DeviceEventCount = 0;
/* Null until VelkaPluginLoad finds the graphics table; VelkaPluginUnload tests it to know whether
   a listener was added. */
static GraphicsInterface* s_Graphics = 0;

static int32_t RendererTypeAtLoad(void) { return s_RendererTypeAtLoad; }
static int32_t LastDeviceEvent(void) { return s_LastDeviceEvent; }
static int32_t DeviceEventCount(void) { return s_DeviceEventCount; }
/* The engine side calls through this address long after VelkaPluginLoad has returned, so the table
   needs static storage. */
static TestPluginInterface s_Interface = {RendererTypeAtLoad, LastDeviceEvent, DeviceEventCount};

static void OnDeviceEvent(int32_t eventType)
{
    /* The count tells a repeated event from no event, which the stored type alone could not show. */
    s_LastDeviceEvent = eventType;
    ++s_DeviceEventCount;
}

__attribute__((visibility("default"))) void VelkaPluginLoad(PluginInterfaces* interfaces)
{
    const PluginGUID graphics = {0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL};
    const PluginGUID own = {0x0123456789ABCDEFULL, 0x0FEDCBA987654321ULL};
    s_Graphics = (GraphicsInterface*)interfaces->FindInterface(graphics);
    if (s_Graphics)
    {
        /* Taken once, at load: a renderer type set afterwards does not change what
           RendererTypeAtLoad returns. */
        s_RendererTypeAtLoad = s_Graphics->QueryRendererType();
        s_Graphics->AddDeviceEventListener(OnDeviceEvent);
    }
    interfaces->AddInterface(own, (PluginInterface*)&s_Interface);
}

__attribute__((visibility("default"))) void VelkaPluginUnload(void)
{
    /* Removal passes the same function pointer that was added at load. */
    if (s_Graphics)
        s_Graphics->RemoveDeviceEventListener(OnDeviceEvent);
}
