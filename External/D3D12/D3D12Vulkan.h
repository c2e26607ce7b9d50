#pragma once
// vkd3d's own interface (instances, devices on a Vulkan physical device) and
// Vulkan's, after the Direct3D 12 declarations they build on; for the
// layers' sources, which meet Vulkan, and not for the engine.
#include "External/D3D12/D3D12Api.h"

// After D3D12Api.h, so that vkd3d's Windows types are already in place.
#include <vkd3d.h>
