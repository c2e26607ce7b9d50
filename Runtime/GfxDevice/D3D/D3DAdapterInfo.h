#pragma once
// What the Direct3D devices read from a DXGI adapter description: the
// vendor's name from its PCI id and the description as UTF-8.
// Threading: any thread; the table is constant.
#include <cstddef>
#include <string>

#include "External/DXGI/DXGIApi.h"

// The table's name for the id, else null.
const char* GetD3DAdapterVendorName(UINT vendorID);
// The name, or "Unknown (ID=%x)" with the id.
std::string GetD3DAdapterVendorText(UINT vendorID);
// UTF-16 text of at most `capacity` units to UTF-8, cut at 1,024 bytes.
std::string D3DAdapterTextToUTF8(const WCHAR* text, size_t capacity);
