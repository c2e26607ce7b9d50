#pragma once
// The Direct3D 9 runtime as the back end holds it: "d3d9.dll", the
// IDirect3D9 object, the adapter, the device type and the enumeration of the
// adapter's formats. Loaded once by device creation, unloaded by the
// device's destruction.
// Threading: the thread that owns the device; not locked.
#include "External/D3D9/D3D9Api.h"

class D3D9Enumeration;

struct D3D9RuntimeState
{
    IDirect3D9* direct3D = nullptr;
    HMODULE module = nullptr;
    UINT adapterIndex = 0;
    D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
    D3D9Enumeration* enumeration = nullptr;
};
D3D9RuntimeState& GetD3D9RuntimeState();

// Each failure prints its console line and leaves nothing loaded, except
// an enumeration that finds nothing, which leaves the runtime loaded.
bool LoadD3D9(D3DDEVTYPE type);
void UnloadD3D9();

IDirect3D9* GetD3DObject();
// The display format every format query is made against.
D3DFORMAT GetD3D9AdapterFormat();
