#pragma once
// The table native plug-ins receive at load: FindInterface fetches an engine
// interface by its 128-bit GUID, AddInterface registers one of the plug-in's
// own. An interface is a plain table of function pointers whose layout is
// fixed by its GUID; these layouts are shared with plug-ins built outside the
// engine and never change.
// Threading: filled on the main thread at start-up (before any plug-in loads)
// and by plug-ins as they load; no lock.
// Errors: an unknown GUID finds null; a second AddInterface of a GUID keeps
// the first interface.
#include <cstddef>
#include <cstdint>

#include "Runtime/Serialize/Interfaces/VelkaInterfaceAPI.h"
#include "Runtime/Serialize/Misc/CallbackArray.h"

struct VelkaInterfaceGUID
{
    constexpr VelkaInterfaceGUID() : m_GUIDHigh(0), m_GUIDLow(0) {}
    constexpr VelkaInterfaceGUID(uint64_t high, uint64_t low) : m_GUIDHigh(high), m_GUIDLow(low) {}

    uint64_t m_GUIDHigh;
    uint64_t m_GUIDLow;
};
static_assert(sizeof(VelkaInterfaceGUID) == 16);
static_assert(offsetof(VelkaInterfaceGUID, m_GUIDHigh) == 0 && offsetof(VelkaInterfaceGUID, m_GUIDLow) == 8);

constexpr bool operator==(const VelkaInterfaceGUID& a, const VelkaInterfaceGUID& b)
{
    return a.m_GUIDHigh == b.m_GUIDHigh && a.m_GUIDLow == b.m_GUIDLow;
}
constexpr bool operator<(const VelkaInterfaceGUID& a, const VelkaInterfaceGUID& b)
{
    return a.m_GUIDHigh != b.m_GUIDHigh ? a.m_GUIDHigh < b.m_GUIDHigh : a.m_GUIDLow < b.m_GUIDLow;
}

// Opaque: the caller casts to the table its GUID names.
struct IVelkaInterface;

struct VelkaInterfaces
{
    IVelkaInterface*(VELKA_INTERFACE_API* FindInterface)(VelkaInterfaceGUID guid);
    void(VELKA_INTERFACE_API* AddInterface)(VelkaInterfaceGUID guid, IVelkaInterface* ptr);
};
static_assert(sizeof(VelkaInterfaces) == 2 * sizeof(void*));

VelkaInterfaces* GetVelkaInterfaces();

// Graphics interface.
enum VelkaGfxDeviceEventType : int32_t
{
    kVelkaGfxDeviceEventInitialize = 0,
    kVelkaGfxDeviceEventShutdown = 1,
    kVelkaGfxDeviceEventBeforeReset = 2,
    kVelkaGfxDeviceEventAfterReset = 3,
};

// The renderer type plug-ins are told about; the null device's type until a
// device is created.
inline constexpr int32_t kPluginNullRendererType = 4;

using IVelkaGraphicsDeviceEventCallback = void(VELKA_INTERFACE_API*)(VelkaGfxDeviceEventType eventType);

struct IVelkaGraphics
{
    int32_t(VELKA_INTERFACE_API* QueryRendererType)();
    void(VELKA_INTERFACE_API* AddDeviceEventListener)(IVelkaGraphicsDeviceEventCallback callback);
    void(VELKA_INTERFACE_API* RemoveDeviceEventListener)(IVelkaGraphicsDeviceEventCallback callback);
};
inline constexpr VelkaInterfaceGUID kVelkaGraphicsInterfaceGUID(0x7CBA0A9CA4DDB544ULL, 0x8C5AD4926EB17B11ULL);

// Direct3D interfaces. Device and resource types are the Direct3D layers'.
struct IDirect3D9;
struct IDirect3DDevice9;
struct ID3D11Device;
struct ID3D12Device;
struct ID3D12CommandQueue;
struct ID3D12Fence;
struct ID3D12Resource;
using VelkaD3D12ResourceState = int32_t;

struct IVelkaGraphicsD3D9
{
    IDirect3D9*(VELKA_INTERFACE_API* QueryDirect3D9)();
    IDirect3DDevice9*(VELKA_INTERFACE_API* QueryDirect3D9Device)();
};
inline constexpr VelkaInterfaceGUID kVelkaGraphicsD3D9InterfaceGUID(0xE90746A523D53C4CULL, 0xAC825B19B6F82AC3ULL);

struct IVelkaGraphicsD3D11
{
    ID3D11Device*(VELKA_INTERFACE_API* QueryDirect3D11Device)();
};
inline constexpr VelkaInterfaceGUID kVelkaGraphicsD3D11InterfaceGUID(0xAAB37EF87A87D748ULL, 0xBF76967F07EFB177ULL);

struct IVelkaGraphicsD3D12
{
    ID3D12Device*(VELKA_INTERFACE_API* QueryDirect3D12Device)();
    ID3D12CommandQueue*(VELKA_INTERFACE_API* QueryCommandQueue)();
    ID3D12Fence*(VELKA_INTERFACE_API* QueryFrameFence)();
    uint64_t(VELKA_INTERFACE_API* QueryNextFrameFenceValue)();
    bool(VELKA_INTERFACE_API* QueryResourceState)(ID3D12Resource* resource, VelkaD3D12ResourceState* outState);
    void(VELKA_INTERFACE_API* StoreResourceState)(ID3D12Resource* resource, VelkaD3D12ResourceState state);
};
inline constexpr VelkaInterfaceGUID kVelkaGraphicsD3D12InterfaceGUID(0xEF4CEC88A45F4C4CULL, 0xBD295B6F2A38D9DEULL);

// The entry points a plug-in library may export, all optional, looked up by
// these names (C linkage) once per library when it loads:
//   "VelkaPluginLoad"                 PluginLoadFunc, with the interface registry
//   "VelkaPluginUnload"               PluginUnloadFunc (recorded; the player
//                                     never unloads a plug-in)
//   "VelkaSetGraphicsDevice"          PluginSetGraphicsDeviceFunc: the native
//                                     device (null for the null renderer), the
//                                     renderer type and a VelkaGfxDeviceEventType
//   "VelkaRenderEvent"                PluginRenderEventFunc, with the event id
//   "VelkaGetAudioEffectDefinitions"  PluginGetAudioEffectDefinitionsFunc:
//                                     fills a table pointer, answers its length
//   "VelkaSetEventQueue"              PluginSetEventQueueFunc, called once at
//                                     load with the global event queue
struct VelkaAudioEffectDefinition;
class IEventQueue;
using PluginLoadFunc = void(VELKA_INTERFACE_API*)(VelkaInterfaces* interfaces);
using PluginUnloadFunc = void(VELKA_INTERFACE_API*)();
using PluginSetGraphicsDeviceFunc = void(VELKA_INTERFACE_API*)(void* device, int32_t rendererType, int32_t eventType);
using PluginRenderEventFunc = void(VELKA_INTERFACE_API*)(int32_t eventId);
using PluginGetAudioEffectDefinitionsFunc = int32_t(VELKA_INTERFACE_API*)(VelkaAudioEffectDefinition*** definitions);
using PluginSetEventQueueFunc = void(VELKA_INTERFACE_API*)(IEventQueue* eventQueue);

// Engine side. The graphics device's plug-in notification stores the
// renderer type and invokes the device-event callbacks.
void SetPluginRendererType(int32_t rendererType);
PluginCallbackArray1<VelkaGfxDeviceEventType>& GetPluginDeviceEventCallbacks();

// A Direct3D back end answers its interface's queries through the
// serialize hooks' direct3D entries while its device exists.
