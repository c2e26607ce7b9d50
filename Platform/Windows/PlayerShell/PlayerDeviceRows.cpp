// The shell's device creators: in batch mode the engine's offscreen
// framebuffer becomes the GL devices' back buffer, and a swap chain that
// presents offscreen the Direct3D 12 device's.
#include "Platform/Windows/PlayerShell/PlayerWiring.h"

#include <vector>

#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Platform/Windows/PlayerShell/PlayerWiringInternal.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11Creator.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12Creator.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GL/GfxDeviceGL.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/OffscreenFramebuffer.h"
#include "Runtime/Serialize/SerializeHooks.h"

namespace
{
OffscreenFramebuffer s_BatchFramebuffer;

// Batch mode has no window to draw into: the engine's offscreen framebuffer
// of the screen's size becomes the GL device's back buffer.
GfxDevice* CreatePlayerGfxDeviceGLES(GfxDeviceLevelGL level)
{
    GfxDevice* device = CreateGfxDeviceGLES(level);
    GraphicsContext* master = GetMasterGraphicsContext();
    int width = 0, height = 0;
    if (device == nullptr || master == nullptr || !GetPlayerState().batchMode || !playerwiring::ScreenSize(width, height) || width <= 0 ||
        height <= 0)
        return device;
    if (CreateOffscreenFramebuffer(s_BatchFramebuffer, width, height, 0, false))
        device->SetActiveContext(GraphicsContextKey(master->hglrc));
    else
        printf_console("Player: no offscreen framebuffer of %dx%d for batch mode\n", width, height);
    return device;
}

// The same for the legacy OpenGL device.
GfxDevice* CreatePlayerGfxDeviceGL()
{
    GfxDevice* device = CreateGfxDeviceGL();
    int width = 0, height = 0;
    if (device == nullptr || !GetPlayerState().batchMode || !playerwiring::ScreenSize(width, height) || width <= 0 || height <= 0)
        return device;
    if (!CreateOffscreenFramebuffer(s_BatchFramebuffer, width, height, 0, false))
        printf_console("Player: no offscreen framebuffer of %dx%d for batch mode\n", width, height);
    device->InvalidateState();
    return device;
}

// Batch mode makes no screen switch, which would give the Direct3D 12
// device its swap chain: one of the screen's size is made on the hidden
// window, where it presents offscreen.
GfxDevice* CreatePlayerGfxDeviceD3D12()
{
    GfxDevice* device = CreateD3D12GfxDevice();
    int width = 0, height = 0;
    if (device == nullptr || !GetPlayerState().batchMode || !playerwiring::ScreenSize(width, height) || width <= 0 || height <= 0)
        return device;
    ScreenManager* screen = GetScreenManager();
    HWND window = screen != nullptr ? screen->GetWindow() : nullptr;
    D3D12ScreenSetup setup;
    setup.modeWidth = setup.renderWidth = width;
    setup.modeHeight = setup.renderHeight = height;
    if (window == nullptr || !SetupD3D12SwapChainForScreen(window, setup))
        printf_console("Player: no swap chain of %dx%d for batch mode\n", width, height);
    return device;
}

// The same for the Direct3D 11 device.
GfxDevice* CreatePlayerGfxDeviceD3D11()
{
    GfxDevice* device = CreateD3D11GfxDevice();
    int width = 0, height = 0;
    if (device == nullptr || !GetPlayerState().batchMode || !playerwiring::ScreenSize(width, height) || width <= 0 || height <= 0)
        return device;
    ScreenManager* screen = GetScreenManager();
    HWND window = screen != nullptr ? screen->GetWindow() : nullptr;
    D3D11ScreenSetup setup;
    setup.windowWidth = setup.renderWidth = width;
    setup.windowHeight = setup.renderHeight = height;
    setup.antiAliasing = 1;
    if (window == nullptr || !SetupD3D11SwapChainForScreen(window, setup))
        printf_console("Player: no swap chain of %dx%d for batch mode\n", width, height);
    return device;
}

// The Direct3D 9 device is made on the screen's window at its size; a
// mode change resets it.
GfxDevice* CreatePlayerGfxDeviceD3D9(bool referenceRasterizer)
{
    ScreenManager* screen = GetScreenManager();
    HWND window = screen != nullptr ? screen->GetWindow() : nullptr;
    int width = 0, height = 0;
    if (window == nullptr || !playerwiring::ScreenSize(width, height))
    {
        printf_console("d3d: no window for the device\n");
        return nullptr;
    }
    // The adapter's modes are the display's, as the screen manager sees them.
    if (ScreenManagerWin* windows = GetScreenManagerWin())
    {
        IDisplayModeSource& source = windows->GetModeSource();
        std::vector<D3D9AdapterMode> modes;
        for (const DisplayModeRecord& mode : source.EnumerateModes())
            modes.push_back({mode.width, mode.height, mode.refreshRate, mode.bitsPerPixel});
        const DisplayModeRecord desktop = source.GetDesktopMode();
        SetD3D9AdapterModes(modes.data(), int(modes.size()), {desktop.width, desktop.height, desktop.refreshRate, desktop.bitsPerPixel});
    }
    return CreateD3D9GfxDeviceForWindow(referenceRasterizer, window, width, height);
}

// The monitors a device may open its own windows on: found by the
// enumeration and not the main display.
bool PlayerDisplayMonitor(int index, GfxDisplayMonitor* out)
{
    const DisplayRecord* display = GetDisplayInfo(index);
    if (display == nullptr || !display->present || display->mainDisplay || out == nullptr)
        return false;
    *out = {display->monitorLeft, display->monitorTop, display->renderingWidth, display->renderingHeight};
    return true;
}

void PlayerSetDisplayWindow(int index, void* window)
{
    if (DisplayRecord* display = const_cast<DisplayRecord*>(GetDisplayInfo(index)))
        display->window = static_cast<HWND>(window);
}

// The OpenGL devices live in libraries above the device's: the player's
// creators add the batch-mode back buffer. The Direct3D 12 device and its
// program creator live above it too.
constexpr HookRow kPlayerDeviceHookRows[] = {
    VELKA_HOOK_ROW(GfxDeviceHooks, createDeviceGLES, &CreatePlayerGfxDeviceGLES),
    VELKA_HOOK_ROW(GfxDeviceHooks, createDeviceGL, &CreatePlayerGfxDeviceGL),
    VELKA_HOOK_ROW(GfxDeviceHooks, createDeviceD3D12, &CreatePlayerGfxDeviceD3D12),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D12], &CreateGpuProgramD3D12FromSource),
    VELKA_HOOK_ROW(SerializeHooks, direct3D12, GetD3D12PluginInterface()),
    VELKA_HOOK_ROW(GfxDeviceHooks, createDeviceD3D11, &CreatePlayerGfxDeviceD3D11),
    VELKA_HOOK_ROW(GfxDeviceHooks, displayMonitor, &PlayerDisplayMonitor),
    VELKA_HOOK_ROW(GfxDeviceHooks, setDisplayWindow, &PlayerSetDisplayWindow),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Vertex], &CreateD3D11VertexProgram),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Pixel], &CreateD3D11PixelProgram),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Geometry], &CreateD3D11GeometryProgram),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Hull], &CreateD3D11HullProgram),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D11Domain], &CreateD3D11DomainProgram),
    VELKA_HOOK_ROW(SerializeHooks, direct3D11, GetD3D11PluginInterface()),
    VELKA_HOOK_ROW(GfxDeviceHooks, createDeviceD3D9, &CreatePlayerGfxDeviceD3D9),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D9Vertex], &CreateD3D9VertexProgram),
    VELKA_HOOK_ROW(GfxDeviceHooks, gpuProgramCreators[kGpuProgramCreatorD3D9Pixel], &CreateD3D9PixelProgram),
    VELKA_HOOK_ROW(SerializeHooks, direct3D9, GetD3D9PluginInterface()),
};
} // namespace

std::span<const HookRow> PlayerDeviceHookRows() { return HookRows(kPlayerDeviceHookRows); }

void ReleaseBatchModeFramebuffer()
{
    if (s_BatchFramebuffer.framebuffer != 0 && GetMasterGraphicsContext() != nullptr)
        DestroyOffscreenFramebuffer(s_BatchFramebuffer);
    s_BatchFramebuffer = OffscreenFramebuffer{};
}
