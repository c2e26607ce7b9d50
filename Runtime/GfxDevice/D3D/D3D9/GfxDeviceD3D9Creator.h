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
// The plug-in interface of the back end (SerializeHooks' direct3D9).
const IVelkaGraphicsD3D9* GetD3D9PluginInterface();
// The two program creators of GfxDeviceHooks::gpuProgramCreators: shader
// assembly text made into programs of the running device.
GpuProgram* CreateD3D9VertexProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
GpuProgram* CreateD3D9PixelProgram(GpuProgramSource source, const VelkaStr& text, int stage, CreateGpuProgramOutput& output);
