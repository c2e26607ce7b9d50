// What native plug-ins reach of the running Direct3D 9 device through the
// interface registry, and the player's entry point into the device.
#include "External/D3D9/D3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Runtime.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

namespace
{
IDirect3D9* VELKA_INTERFACE_API QueryDirect3D9() { return GfxDeviceD3D9::GetRunning() != nullptr ? GetD3DObject() : nullptr; }
IDirect3DDevice9* VELKA_INTERFACE_API QueryDirect3D9Device() { return GfxDeviceD3D9::GetRunning() != nullptr ? GetD3DDevice() : nullptr; }

const IVelkaGraphicsD3D9 kPluginInterface = {&QueryDirect3D9, &QueryDirect3D9Device};
} // namespace

const IVelkaGraphicsD3D9* GetD3D9PluginInterface() { return &kPluginInterface; }

GfxDevice* CreateD3D9GfxDeviceForWindow(bool forceReference, HWND window, int width, int height)
{
    InstallD3D9Modules();
    return CreateD3D9GfxDevice(forceReference, {window, width, height});
}
