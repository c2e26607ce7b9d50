#pragma once
// The process-wide Direct3D 11 and DXGI objects of the Direct3D 11 device:
// the modules, the device and its immediate context (with their 11.1 and
// 11.2 interfaces where the runtime has them), the factories, the chosen
// adapter's LUID and output; their creation from the command-line options
// and their release.
//
// Threading: created on the main thread before the device object exists,
// then used only by the thread that owns the device; no locks.
// Errors: creation prints its "d3d11: " line and leaves nothing held.
#include <cstdint>
#include <vector>

#include "External/D3D11/D3D11.h"
#include "External/DXGI/DXGI.h"

// The runtime may not offer these interfaces: the pointers stay null then.
struct ID3D11Device1;
struct ID3D11Device2;
struct ID3D11DeviceContext2;

// The requested levels: the forced ones in option order, then 11_0, 10_1
// and 10_0; no 9.x level without its option.
std::vector<D3D_FEATURE_LEVEL> BuildD3D11FeatureLevels();
// D3D11_CREATE_DEVICE_SINGLETHREADED unless "force-d3d11-no-singlethreaded",
// plus the no-internal-threading flag with "force-d3d11-nothreads".
UINT GetD3D11CreationFlags();
// 1, or the value of "force-multigpu" held to 1..4.
int GetD3D11GPUCountFromCommandLine();

// Loads the runtime and creates the device and context on the adapter the
// VR device or the "gpu" option names (WARP when forced, or after a failed
// attempt in batch mode). A second call while a device exists reuses it.
bool CreateD3D11DeviceAndContext();
// Releases every object (the swap chain's surfaces first) and the modules.
void ReleaseD3D11Objects();

ID3D11Device* GetD3D11Device();
ID3D11DeviceContext* GetD3D11Context();
ID3D11Device1* GetD3D11Device1();
ID3D11Device2* GetD3D11Device2();
ID3D11DeviceContext2* GetD3D11Context2();
IDXGIFactory* GetDXGIFactory();
IDXGIFactory2* GetDXGIFactory2();
IDXGIOutput* GetD3D11FullscreenOutput();
uint64_t GetD3D11AdapterLuid();
// The device's level; 11_0 while there is none.
D3D_FEATURE_LEVEL GetD3D11FeatureLevel();

// Names an object for debuggers; a null object is ignored.
void SetD3D11DebugName(ID3D11DeviceChild* object, const char* name);
// The same with a printf form.
void SetD3D11DebugNameF(ID3D11DeviceChild* object, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Releases an interface (a forward-declared one too) and clears the pointer.
template<class T>
void ReleaseD3D11Object(T*& object)
{
    if (object != nullptr)
        reinterpret_cast<IUnknown*>(object)->Release();
    object = nullptr;
}

// Registers "d3d11.dll" and "dxgi.dll" with the Win32 layer's modules.
void InstallD3D11DeviceModules();

// Called by ReleaseD3D11Objects before the swap chain goes: the swap-chain
// code releases its per-eye surfaces.
void ReleaseD3D11SwapChainObjects();
