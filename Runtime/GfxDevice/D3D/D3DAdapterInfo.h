#pragma once
// What the Direct3D devices read from a DXGI adapter description: the
// vendor's name from its PCI id and the description as UTF-8; and the caps
// both devices have at every level they run at.
// Threading: any thread; the table is constant.
#include <cstddef>
#include <string>

#include "External/DXGI/DXGIApi.h"

struct GraphicsCaps;

// The table's name for the id, else null.
const char* GetD3DAdapterVendorName(UINT vendorID);
// The name, or "Unknown (ID=%x)" with the id.
std::string GetD3DAdapterVendorText(UINT vendorID);
// UTF-16 text of at most `capacity` units to UTF-8, cut at 1,024 bytes.
std::string D3DAdapterTextToUTF8(const WCHAR* text, size_t capacity);
// The renderer and vendor names and ids from the description; the driver
// strings are left empty.
void FillD3DAdapterIdentityCaps(GraphicsCaps& caps, const DXGI_ADAPTER_DESC& desc);
// "<api> [level M.m]".
std::string D3DFeatureLevelVersionText(const char* api, D3D_FEATURE_LEVEL level);
// The version, renderer, vendor and memory lines of the start-up log.
void LogD3DAdapterCaps(const GraphicsCaps& caps, const DXGI_ADAPTER_DESC& desc);
// The caps every level of both devices has: the blend, stencil, texture and
// render-to-texture basics, four vsync intervals and multisampled targets.
void FillD3DCommonCaps(GraphicsCaps& caps);
