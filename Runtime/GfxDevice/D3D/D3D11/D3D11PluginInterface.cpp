// What native plug-ins reach of the running Direct3D 11 device through the
// interface registry, and the player's entry points into the device.
#include "Runtime/GfxDevice/D3D/D3D11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

namespace
{
// Looks for the running device on each call, so a plug-in that keeps the interface gets null when
// none runs, not a device pointer saved earlier.
ID3D11Device* VELKA_INTERFACE_API QueryDevice() { return GfxDeviceD3D11::GetRunning() != nullptr ? GetD3D11Device() : nullptr; }

// Static storage: the interface's address stays good with no device running, and only the query's
// answer changes.
const IVelkaGraphicsD3D11 kPluginInterface = {&QueryDevice};
} // namespace

const IVelkaGraphicsD3D11* GetD3D11PluginInterface() { return &kPluginInterface; }

GfxDevice* CreateD3D11GfxDevice() { return CreateGfxDeviceD3D11Object(); }

bool SetupD3D11SwapChainForScreen(HWND window, const D3D11ScreenSetup& setup)
{
    GfxDeviceD3D11* device = GfxDeviceD3D11::GetRunning();
    if (device == nullptr)
        return false;
    // The call needs this argument, but nothing here reads it afterwards.
    D3D11SwapChainBytes bytes;
    return ConfigureD3D11SwapChain(*device, window, setup.windowWidth, setup.windowHeight, setup.renderWidth, setup.renderHeight,
                                   setup.refreshRate, setup.fullScreen, setup.stereo, setup.vSyncCount, setup.antiAliasing,
                                   setup.qualityAntiAliasing, bytes);
}

void ResizeD3D11SwapChainForScreen(int width, int height)
{
    // With no running device the resize is dropped, and the size is not kept for later.
    if (GfxDeviceD3D11* device = GfxDeviceD3D11::GetRunning())
        ResizeD3D11SwapChainBuffers(*device, width, height);
}
