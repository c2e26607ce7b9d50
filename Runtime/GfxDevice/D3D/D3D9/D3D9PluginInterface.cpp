// What native plug-ins reach of the running Direct3D 9 device through the
// interface registry, and the player's entry point into the device.
#include <vector>

#include "External/D3D9/D3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Runtime.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/Serialize/Interfaces/PluginInterface.h"

namespace
{
// Answers null until a device runs, although LoadD3D9 creates the object before that. No reference
// is added, so the caller must not release the pointer or keep it past UnloadD3D9.
IDirect3D9* VELKA_INTERFACE_API QueryDirect3D9() { return GfxDeviceD3D9::GetRunning() != nullptr ? GetD3DObject() : nullptr; }
IDirect3DDevice9* VELKA_INTERFACE_API QueryDirect3D9Device() { return GfxDeviceD3D9::GetRunning() != nullptr ? GetD3DDevice() : nullptr; }

const IVelkaGraphicsD3D9 kPluginInterface = {&QueryDirect3D9, &QueryDirect3D9Device};

// 24 and 32 bits share one format. Any other depth gives D3DFMT_UNKNOWN, which SetD3D9AdapterModes
// takes as the mark of a mode to drop.
D3DFORMAT DisplayFormatOf(int bitsPerPixel)
{
    switch (bitsPerPixel)
    {
    case 15: return D3DFMT_X1R5G5B5;
    case 16: return D3DFMT_R5G6B5;
    case 24:
    case 32: return D3DFMT_X8R8G8B8;
    default: return D3DFMT_UNKNOWN;
    }
}
} // namespace

void SetD3D9AdapterModes(const D3D9AdapterMode* modes, int count, const D3D9AdapterMode& desktop)
{
    auto convert = [](const D3D9AdapterMode& mode) {
        return D3DDISPLAYMODE{UINT(mode.width), UINT(mode.height), UINT(mode.refreshRate), DisplayFormatOf(mode.bitsPerPixel)};
    };
    D3DDISPLAYMODE desktopMode = convert(desktop);
    // The desktop mode cannot be dropped like a list entry, so a depth without a format, such as 8
    // bits, becomes X8R8G8B8.
    if (desktopMode.Format == D3DFMT_UNKNOWN)
        desktopMode.Format = D3DFMT_X8R8G8B8;
    std::vector<D3DDISPLAYMODE> list;
    for (int i = 0; i < count; ++i)
    {
        const D3DDISPLAYMODE mode = convert(modes[i]);
        if (mode.Format != D3DFMT_UNKNOWN && mode.Width > 0 && mode.Height > 0)
            list.push_back(mode);
    }
    // With a count of 0, or with every mode filtered out, the desktop mode stands in so that the
    // layer gets at least one mode.
    if (list.empty())
        list.push_back(desktopMode);
    D3D9LayerSetDisplayModes(list, desktopMode);
}

const IVelkaGraphicsD3D9* GetD3D9PluginInterface() { return &kPluginInterface; }

GfxDevice* CreateD3D9GfxDeviceForWindow(bool forceReference, HWND window, int width, int height)
{
    InstallD3D9Modules();
    return CreateD3D9GfxDevice(forceReference, {window, width, height});
}

// Returns false and leaves values untouched when there is no running or no native device.
bool SwitchD3D9Resolution(const D3D9ScreenSwitch& mode, int values[4])
{
    GfxDeviceD3D9* device = GfxDeviceD3D9::GetRunning();
    if (device == nullptr || GetD3DDevice() == nullptr)
        return false;
    // The rectangle is x, y, width, height. A width or height of zero or less selects the whole
    // window: {0, 0, 0, 0} in an 800 by 600 window presents to 0, 0, 800, 600.
    const int* rect = mode.presentRect;
    if (rect[2] > 0 && rect[3] > 0)
        SetD3D9PresentRect(rect[0], rect[1], rect[2], rect[3]);
    else
        SetD3D9PresentRect(0, 0, mode.windowWidth, mode.windowHeight);
    D3D9SurfaceBytes bytes;
    const bool result = InitializeD3D9Device(*device, mode.window, mode.windowWidth, mode.windowHeight, mode.width, mode.height,
                                             mode.refreshRate, mode.exclusive, mode.vsyncCount, mode.samples, bytes);
    // Written on failure too; only the return value tells whether the switch succeeded.
    values[0] = bytes.color;
    values[1] = bytes.desktop;
    values[2] = bytes.depth;
    values[3] = bytes.samples;
    // The new surfaces take no state from the old ones.
    if (result)
        device->InvalidateState();
    return result;
}
