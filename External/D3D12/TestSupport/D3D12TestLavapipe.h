#pragma once
// Tests make their Direct3D 12 devices on lavapipe, Vulkan's software
// driver, found by its device name. With no adapter the layer takes Vulkan's
// first physical device, which on a machine with a hardware driver is not
// the device the tests' expected answers describe.
//
// Threading: any thread. When lavapipe is not installed the adapter is null
// and device creation fails, so that a test asserting on it fails rather
// than skips.
#include "External/D3D12/D3D12Api.h"

// An adapter that D3D12LayerCreateDevice takes (it answers
// IVelkaVulkanAdapter with lavapipe's physical device); null when lavapipe is
// not installed. The caller owns one reference.
IUnknown* AcquireLavapipeTestAdapter();

// D3D12LayerCreateDevice on lavapipe; E_FAIL when lavapipe is not installed.
HRESULT CreateLavapipeTestDevice(D3D_FEATURE_LEVEL minimumLevel, REFIID iid, void** device);
