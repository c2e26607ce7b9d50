#pragma once
// The creation functions of the back ends behind CreateGfxDevice's table.
// Each answers a new device (kMemGfxDevice) or null after printing its
// reason; a back end that this player has no layer for answers null with
// its missing-runtime line (GfxDeviceUnavailable.cpp). Threading: the thread that runs InitializeGfxDevice.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

GfxDevice* CreateGfxDeviceD3D9(bool referenceRasterizer);
GfxDevice* CreateGfxDeviceD3D11();
// Type 18: the player fills GfxDeviceHooks' createDeviceD3D12; with none
// installed it answers null with the loader's missing-runtime line.
GfxDevice* CreateGfxDeviceD3D12();
// Type 0: the legacy OpenGL device lives in a library above this one; the
// player fills GfxDeviceHooks' createDeviceGL. With none installed the type
// answers null with a "no ... device" line. Types 8, 11 and 17 go to
// createDeviceGLES the same way.
GfxDevice* CreateGfxDeviceGLLegacy();
