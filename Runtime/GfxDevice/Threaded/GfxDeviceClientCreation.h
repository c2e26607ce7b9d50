#pragma once
// Creation of the threaded client and its real device.
// Threading: main thread, during graphics start-up.
// Errors: null when the real device cannot be made; the threading mode is
// then back at direct and nothing is left behind.
#include <cstdint>

class GfxDevice;

// Flags: kGfxCreateThreaded, kGfxCreateReferenceRasterizer, kGfxCreateDirect.
GfxDevice* CreateClientGfxDevice(int renderer, uint32_t flags);

// How the worker makes the real device: CreateGfxDevice unless a test
// installed its own maker (null restores the default).
using RealGfxDeviceMaker = GfxDevice* (*)(int renderer, bool referenceRasterizer);
void SetRealGfxDeviceMakerForTests(RealGfxDeviceMaker maker);
GfxDevice* CreateRealDeviceForClient(int renderer, bool referenceRasterizer);
