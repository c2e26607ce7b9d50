#pragma once
// The capability record of the Direct3D 11 device: the adapter's identity,
// the values of its feature level, the render-texture and multisample
// tables, and the "Direct3D:" block printed at creation.
// Threading: the main thread, while the device is created.
#include "External/D3D11/D3D11.h"

struct GraphicsCaps;

// 0 for 9.1 and any level not listed, then 1 to 5 for 9.2 to 11.0.
int D3D11FeatureLevelIndex(D3D_FEATURE_LEVEL level);
// Identity, version text and video memory from the adapter description.
void FillD3D11AdapterCaps(GraphicsCaps& caps, const DXGI_ADAPTER_DESC& desc, D3D_FEATURE_LEVEL level);
// The limits and flags of a level; osVersion is GetOSVersionNumber's.
void ApplyD3D11FeatureLevelCaps(GraphicsCaps& caps, int levelIndex, int osVersion);
// Everything, from the running device; prints the block.
void FillD3D11GraphicsCaps(GraphicsCaps& caps);
