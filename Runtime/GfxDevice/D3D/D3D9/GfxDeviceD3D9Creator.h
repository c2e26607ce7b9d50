#pragma once
// The creator of the Direct3D 9 device (renderer 1) for the player's
// wiring, without the Direct3D declarations. Main thread; answers a
// kMemGfxDevice device, or null after the creation printed why.
#include "External/Win32/WinTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GfxDevice;
struct IVelkaGraphicsD3D9;

// Registers "d3d9.dll" and makes the device on the window of that client
// size.
GfxDevice* CreateD3D9GfxDeviceForWindow(bool forceReference, HWND window, int width, int height);
// The adapter's display modes as the platform's display-mode source gives
// them (sizes in pixels, refresh in Hz, bits per pixel). Without modes the
// desktop's own is the one mode. Modes of other depths than 15, 16, 24 and
// 32 bits are left out.
struct D3D9AdapterMode
{
    int width = 0, height = 0, refreshRate = 0, bitsPerPixel = 0;
};
void SetD3D9AdapterModes(const D3D9AdapterMode* modes, int count, const D3D9AdapterMode& desktop);

// The screen manager's mode change on the running device: a window of
// windowWidth x windowHeight (exclusive: the display's own mode) showing a
// picture of width x height, stretched into the present rectangle (x, y,
// width, height in the window) when the sizes differ. values receives the
// colour, desktop and depth bytes and the samples. False without a running
// device or when the reset fails.
struct D3D9ScreenSwitch
{
    HWND window = nullptr;
    int windowWidth = 0, windowHeight = 0;
    int width = 0, height = 0;
    int refreshRate = 0;
    bool exclusive = false;
    int vsyncCount = 0;
    int samples = 0;
    int presentRect[4] = {};
};
bool SwitchD3D9Resolution(const D3D9ScreenSwitch& mode, int values[4]);
// The plug-in interface of the back end (SerializeHooks' direct3D9).
const IVelkaGraphicsD3D9* GetD3D9PluginInterface();
// The two program creators of GfxDeviceHooks::gpuProgramCreators: shader
// assembly text made into programs of the running device.
GpuProgram* CreateD3D9VertexProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
GpuProgram* CreateD3D9PixelProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
