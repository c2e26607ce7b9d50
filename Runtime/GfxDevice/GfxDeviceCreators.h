#pragma once
// The creation functions of the back ends behind CreateGfxDevice's table.
// Each answers a new device (kMemGfxDevice) or null after printing its
// reason; a back end that this player has no layer for answers null with
// its missing-runtime line (GfxDeviceUnavailable.cpp). Threading: the thread that runs InitializeGfxDevice.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

GfxDevice* CreateGfxDeviceD3D9(bool referenceRasterizer);
GfxDevice* CreateGfxDeviceD3D11();
GfxDevice* CreateGfxDeviceD3D12();
// Type 0: the legacy OpenGL device also lives in a library above this one;
// the player installs its creator. With none installed the type answers
// null with a "no ... device" line.
GfxDevice* CreateGfxDeviceGLLegacy();
using GfxDeviceCreatorGL = GfxDevice* (*)();
void SetGfxDeviceCreatorGL(GfxDeviceCreatorGL creator);
GfxDeviceCreatorGL GetGfxDeviceCreatorGL();
// Types 8, 11 and 17 with their context level: the OpenGL ES / core device
// lives in a library above this one, so the player installs its creator.
// With none installed the types answer null with a "no ... device" line.
using GfxDeviceCreatorGLES = GfxDevice* (*)(GfxDeviceLevelGL level);
void SetGfxDeviceCreatorGLES(GfxDeviceCreatorGLES creator);
GfxDeviceCreatorGLES GetGfxDeviceCreatorGLES();
