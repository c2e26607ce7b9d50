#pragma once
// Direct3D 12 layer, private side: what its sources share.
#include "External/D3D12/D3D12Api.h"

namespace d3d12layer
{
// The instance's signal callback: sets one of the layer's events.
HRESULT SignalEvent(HANDLE event);
} // namespace d3d12layer
