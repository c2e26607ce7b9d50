/*
 * Gives plug-ins a registry of interfaces looked up by GUID, and fills it with the graphics
 * tables. Start-up callbacks create the map, fill each static function table and add its address
 * under its GUID. A plug-in then reaches the tables through FindInterface. The Direct3D entries
 * forward to the back ends found in the serialize hooks, while the renderer type and the device
 * event list are kept here and shared with the rest of the program through the functions at the
 * end.
 */
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

#include <map>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Serialize/SerializeHooks.h"

namespace
{
using InterfaceMap = std::map<VelkaInterfaceGUID, IVelkaInterface*, std::less<VelkaInterfaceGUID>,
                              stl_allocator<std::pair<const VelkaInterfaceGUID, IVelkaInterface*>, MemLabelIdentifier::kMemPermanent, 16>>;

// Null before the first use and again after cleanup, which FindInterface answers as "not found".
InterfaceMap* s_Interfaces = nullptr;
VelkaInterfaces s_VelkaInterfaces = {nullptr, nullptr};

int32_t s_RendererType = kPluginNullRendererType;
PluginCallbackArray1<VelkaGfxDeviceEventType> s_DeviceEventCallbacks;
// The hook is read again on every call, so a table handed out early still follows a back end that
// is installed or removed later.
const IVelkaGraphicsD3D9* D3D9() { return GetSerializeHooks().direct3D9; }
const IVelkaGraphicsD3D11* D3D11() { return GetSerializeHooks().direct3D11; }
const IVelkaGraphicsD3D12* D3D12() { return GetSerializeHooks().direct3D12; }

IVelkaInterface* VELKA_INTERFACE_API FindInterface(VelkaInterfaceGUID guid)
{
    if (s_Interfaces == nullptr)
        return nullptr;
    InterfaceMap::const_iterator it = s_Interfaces->find(guid);
    return it == s_Interfaces->end() ? nullptr : it->second;
}

void VELKA_INTERFACE_API AddInterface(VelkaInterfaceGUID guid, IVelkaInterface* ptr)
{
    if (s_Interfaces == nullptr)
        s_Interfaces = VELKA_NEW(InterfaceMap, kMemPermanent)();
    // insert keeps an existing entry, so the first pointer registered for a GUID stays and a
    // second one is ignored. The map stores only the pointer; the table behind it must outlive the
    // map.
    s_Interfaces->insert(std::make_pair(guid, ptr));
}

// Graphics.
int32_t VELKA_INTERFACE_API QueryRendererType() { return s_RendererType; }
void VELKA_INTERFACE_API AddDeviceEventListener(IVelkaGraphicsDeviceEventCallback callback) { s_DeviceEventCallbacks.Register(callback); }
void VELKA_INTERFACE_API RemoveDeviceEventListener(IVelkaGraphicsDeviceEventCallback callback)
{
    s_DeviceEventCallbacks.Unregister(callback);
}
IVelkaGraphics s_Graphics;

// Direct3D: forward to the back end while it has a device.
IDirect3D9* VELKA_INTERFACE_API QueryDirect3D9() { return D3D9() ? D3D9()->QueryDirect3D9() : nullptr; }
IDirect3DDevice9* VELKA_INTERFACE_API QueryDirect3D9Device() { return D3D9() ? D3D9()->QueryDirect3D9Device() : nullptr; }
IVelkaGraphicsD3D9 s_GraphicsD3D9;

ID3D11Device* VELKA_INTERFACE_API QueryDirect3D11Device() { return D3D11() ? D3D11()->QueryDirect3D11Device() : nullptr; }
IVelkaGraphicsD3D11 s_GraphicsD3D11;

ID3D12Device* VELKA_INTERFACE_API QueryDirect3D12Device() { return D3D12() ? D3D12()->QueryDirect3D12Device() : nullptr; }
ID3D12CommandQueue* VELKA_INTERFACE_API QueryCommandQueue() { return D3D12() ? D3D12()->QueryCommandQueue() : nullptr; }
ID3D12Fence* VELKA_INTERFACE_API QueryFrameFence() { return D3D12() ? D3D12()->QueryFrameFence() : nullptr; }
// Without a back end the answer is 0.
uint64_t VELKA_INTERFACE_API QueryNextFrameFenceValue() { return D3D12() ? D3D12()->QueryNextFrameFenceValue() : 0; }
// Without a back end this returns false and leaves outState unwritten, so callers must check the
// result before reading it.
bool VELKA_INTERFACE_API QueryResourceState(ID3D12Resource* resource, VelkaD3D12ResourceState* outState)
{
    return D3D12() ? D3D12()->QueryResourceState(resource, outState) : false;
}
void VELKA_INTERFACE_API StoreResourceState(ID3D12Resource* resource, VelkaD3D12ResourceState state)
{
    if (D3D12())
        D3D12()->StoreResourceState(resource, state);
}
IVelkaGraphicsD3D12 s_GraphicsD3D12;

// Passing through void* keeps the address unchanged, so the receiver can cast the result back to
// the table type that belongs to the GUID.
IVelkaInterface* AsInterface(void* table) { return static_cast<IVelkaInterface*>(table); }

void InitializeInterfaceRegistry(void*)
{
    // AddInterface may have created the map already; keeping it preserves the entries added so
    // far.
    if (s_Interfaces == nullptr)
        s_Interfaces = VELKA_NEW(InterfaceMap, kMemPermanent)();
    s_VelkaInterfaces.FindInterface = &FindInterface;
    s_VelkaInterfaces.AddInterface = &AddInterface;
}

void CleanupInterfaceRegistry(void*)
{
    // Frees only the map. The tables registered in this file are statics and are not deleted with
    // it.
    VELKA_DELETE(s_Interfaces, kMemPermanent);
    s_Interfaces = nullptr;
}

void RegisterGraphicsInterface(void*)
{
    // The table is filled before it is registered, so a lookup that finds it sees all its
    // functions.
    s_Graphics = IVelkaGraphics{&QueryRendererType, &AddDeviceEventListener, &RemoveDeviceEventListener};
    AddInterface(kVelkaGraphicsInterfaceGUID, AsInterface(&s_Graphics));
}

void RegisterD3D9Interface(void*)
{
    s_GraphicsD3D9 = IVelkaGraphicsD3D9{&QueryDirect3D9, &QueryDirect3D9Device};
    AddInterface(kVelkaGraphicsD3D9InterfaceGUID, AsInterface(&s_GraphicsD3D9));
}

void RegisterD3D11Interface(void*)
{
    s_GraphicsD3D11 = IVelkaGraphicsD3D11{&QueryDirect3D11Device};
    AddInterface(kVelkaGraphicsD3D11InterfaceGUID, AsInterface(&s_GraphicsD3D11));
}

void RegisterD3D12Interface(void*)
{
    // The initialisers are matched to the table's members by position, so their order must follow
    // the struct's declaration.
    s_GraphicsD3D12 = IVelkaGraphicsD3D12{&QueryDirect3D12Device,    &QueryCommandQueue,  &QueryFrameFence,
                                          &QueryNextFrameFenceValue, &QueryResourceState, &StoreResourceState};
    AddInterface(kVelkaGraphicsD3D12InterfaceGUID, AsInterface(&s_GraphicsD3D12));
}

// The registry is complete before any plug-in loads.
InitAndCleanupRegistration s_InterfaceRegistryRegistration(ProcessStatic::CallbackInterfaceRegistry, InitializeInterfaceRegistry,
                                                           CleanupInterfaceRegistry);
// The graphics registrations need no cleanup of their own: their entries disappear when the
// registry's cleanup deletes the map.
InitAndCleanupRegistration s_GraphicsRegistration(ProcessStatic::GraphicsInterface, RegisterGraphicsInterface, nullptr);
InitAndCleanupRegistration s_D3D9Registration(ProcessStatic::D3D9Interface, RegisterD3D9Interface, nullptr);
InitAndCleanupRegistration s_D3D11Registration(ProcessStatic::D3D11Interface, RegisterD3D11Interface, nullptr);
InitAndCleanupRegistration s_D3D12Registration(ProcessStatic::D3D12Interface, RegisterD3D12Interface, nullptr);
}

VelkaInterfaces* GetVelkaInterfaces() { return &s_VelkaInterfaces; }
// Only stores the value that QueryRendererType reports; it does not call the device event
// listeners.
void SetPluginRendererType(int32_t rendererType) { s_RendererType = rendererType; }
// Returned by reference, so the caller works on the same list that plug-ins register with and
// unregister from.
PluginCallbackArray1<VelkaGfxDeviceEventType>& GetPluginDeviceEventCallbacks() { return s_DeviceEventCallbacks; }
