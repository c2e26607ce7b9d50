#pragma once
// The creator of the Direct3D 12 device (renderer 18) for the player's
// wiring, without the Direct3D declarations. Main thread; answers a
// kMemGfxDevice device, or null after the loader printed why.
class GfxDevice;
struct IVelkaGraphicsD3D12;

GfxDevice* CreateD3D12GfxDevice();
// Registers "d3d12.dll" and "dxgi.dll" with the Win32 layer's modules.
void InstallD3D12DeviceModules();
// The plug-in interface of the back end (SerializeHooks' direct3D12): its
// answers come from the running device, or say there is none.
const IVelkaGraphicsD3D12* GetD3D12PluginInterface();
