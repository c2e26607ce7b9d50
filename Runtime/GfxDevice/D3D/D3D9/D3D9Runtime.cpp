/*
 * Loads the Direct3D 9 library, creates the IDirect3D9 object and enumerates the adapter's
 * formats, keeping the results in one process-wide state. LoadD3D9 fills that state step by step
 * and UnloadD3D9 empties it in reverse. The getters read the same state, so they give null or a
 * default format before loading and after unloading.
 */
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Runtime.h"

#include "External/D3D9/D3D9.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Enumeration.h"

D3D9RuntimeState& GetD3D9RuntimeState()
{
    static D3D9RuntimeState s_State;
    return s_State;
}

bool LoadD3D9(D3DDEVTYPE type)
{
    D3D9RuntimeState& state = GetD3D9RuntimeState();
    state.deviceType = type;
    state.module = LoadLibraryA("d3d9.dll");
    if (state.module == nullptr)
    {
        printf_console("d3d: no D3D9 installed\n");
        return false;
    }
    auto create = reinterpret_cast<Direct3DCreate9Function>(GetProcAddress(state.module, "Direct3DCreate9"));
    if (create == nullptr)
    {
        printf_console("d3d: Direct3DCreate9 not found\n");
        FreeLibrary(state.module);
        state.module = nullptr;
        return false;
    }
    state.direct3D = create(D3D_SDK_VERSION);
    if (state.direct3D == nullptr)
    {
        printf_console("d3d: no 9.0c available\n");
        FreeLibrary(state.module);
        state.module = nullptr;
        return false;
    }
    // An index beyond the adapters present, say 2 on a machine with one, falls back to the first
    // adapter.
    if (state.adapterIndex >= state.direct3D->GetAdapterCount())
        state.adapterIndex = 0;
    // The object must be released before its library is freed, because its code lives in that
    // library.
    auto fail = [&state] {
        state.direct3D->Release();
        state.direct3D = nullptr;
        FreeLibrary(state.module);
        state.module = nullptr;
        return false;
    };
    D3DDISPLAYMODE mode{};
    const HRESULT hr = state.direct3D->GetAdapterDisplayMode(state.adapterIndex, &mode);
    if (FAILED(hr))
    {
        printf_console("d3d: failed to get adapter mode (adapter %d error 0x%08x)\n", int(state.adapterIndex), unsigned(hr));
        return fail();
    }
    // Asks for windowed use with the desktop's format as both display and back-buffer format.
    if (FAILED(state.direct3D->CheckDeviceType(state.adapterIndex, type, mode.Format, mode.Format, TRUE)))
    {
        printf_console("d3d: no support for this device type (accelerated/ref)\n");
        return fail();
    }
    state.enumeration = new D3D9Enumeration();
    if (!state.enumeration->Enumerate(state.direct3D, state.adapterIndex, type))
    {
        printf_console("d3d: no video modes available\n");
        return false;
    }
    return true;
}

// Each member is tested and then cleared, so this also works after a partly failed load, and a
// second call does nothing.
void UnloadD3D9()
{
    D3D9RuntimeState& state = GetD3D9RuntimeState();
    delete state.enumeration;
    state.enumeration = nullptr;
    if (state.direct3D != nullptr)
        state.direct3D->Release();
    state.direct3D = nullptr;
    if (state.module != nullptr)
        FreeLibrary(state.module);
    state.module = nullptr;
}

IDirect3D9* GetD3DObject() { return GetD3D9RuntimeState().direct3D; }

D3DFORMAT GetD3D9AdapterFormat()
{
    const D3D9Enumeration* enumeration = GetD3D9RuntimeState().enumeration;
    // The default matches the enumeration's own initial format.
    return enumeration != nullptr ? enumeration->AdapterFormat() : D3DFMT_X8R8G8B8;
}
