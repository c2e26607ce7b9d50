#pragma once
// The creator of the Direct3D 11 device (renderer 2) for the player's
// wiring, without the Direct3D declarations. Main thread; answers a
// kMemGfxDevice device, or null after the creation printed why.
#include "External/Win32/WinTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GfxDevice;
struct IVelkaGraphicsD3D11;

GfxDevice* CreateD3D11GfxDevice();
// Registers "d3d11.dll" and "dxgi.dll" with the Win32 layer's modules.
void InstallD3D11DeviceModules();
// The plug-in interface of the back end (SerializeHooks' direct3D11).
const IVelkaGraphicsD3D11* GetD3D11PluginInterface();

// The five program creators of GfxDeviceHooks::gpuProgramCreators: the
// stage's program from its sub-program text, on the process's device.
GpuProgram* CreateD3D11VertexProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
GpuProgram* CreateD3D11PixelProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
GpuProgram* CreateD3D11GeometryProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
GpuProgram* CreateD3D11HullProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
GpuProgram* CreateD3D11DomainProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);

// The screen manager's renderer switch pass and window resizes, for the
// running Direct3D 11 device (false, or nothing, without one).
struct D3D11ScreenSetup
{
    int windowWidth = 0;
    int windowHeight = 0;
    int renderWidth = 0;
    int renderHeight = 0;
    int refreshRate = 0;
    bool fullScreen = false;
    bool stereo = false;
    int vSyncCount = 0;
    int antiAliasing = -1;       // -1: from the quality level within the video memory
    int qualityAntiAliasing = 1; // the quality level's
};
bool SetupD3D11SwapChainForScreen(HWND window, const D3D11ScreenSetup& setup);
void ResizeD3D11SwapChainForScreen(int width, int height);
