#pragma once
// The creator of the Direct3D 12 device (renderer 18) for the player's
// wiring, without the Direct3D declarations. Main thread; answers a
// kMemGfxDevice device, or null after the loader printed why.
#include "External/Win32/WinTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"

class GfxDevice;
struct IVelkaGraphicsD3D12;

GfxDevice* CreateD3D12GfxDevice();
// GfxDeviceHooks' Direct3D 12 program creator (D3D12Shaders.cpp), with the
// loaded device's binding tier.
GpuProgram* CreateGpuProgramD3D12FromSource(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
// Registers "d3d12.dll" and "dxgi.dll" with the Win32 layer's modules.
void InstallD3D12DeviceModules();
// The plug-in interface of the back end (SerializeHooks' direct3D12): its
// answers come from the running device, or say there is none.
const IVelkaGraphicsD3D12* GetD3D12PluginInterface();

// The screen manager's renderer switch pass and window resizes, for the
// running Direct3D 12 device (false, or nothing, without one).
struct D3D12ScreenSetup
{
    int modeWidth = 0;
    int modeHeight = 0;
    int renderWidth = 0;
    int renderHeight = 0;
    int refreshRate = 0;
    bool fullScreen = false;
    bool stereo = false;
    int vSyncCount = 0;
    int antiAliasing = 1; // the quality level's
};
bool SetupD3D12SwapChainForScreen(HWND window, const D3D12ScreenSetup& setup);
void ResizeD3D12SwapChainForScreen(int width, int height);
