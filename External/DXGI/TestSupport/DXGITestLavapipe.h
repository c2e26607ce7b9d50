#pragma once
// The index of lavapipe, Vulkan's software driver, among the DXGI layer's
// adapters, found by its description. DXGI lists hardware adapters first,
// so the default adapter 0 is lavapipe only on a machine without a hardware
// Vulkan driver; tests that let the engine pick an adapter pass this index.
//
// Threading: any thread. -1 when lavapipe is not listed.
int FindLavapipeTestAdapterIndex();
