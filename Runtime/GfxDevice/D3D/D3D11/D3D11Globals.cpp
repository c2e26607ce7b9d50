/*
 * Holds the process-wide Direct3D 11 and DXGI objects in one static record and controls their
 * lifetime. CreateD3D11DeviceAndContext loads the DLLs, chooses an adapter, makes the device and
 * then asks for the newer interfaces, which may be absent. A failed attempt is undone by
 * ReleaseCreatedObjects and FreeModules; a working device is taken down by ReleaseD3D11Objects. In
 * both cases objects go before the modules, because their code lives in those DLLs. The command
 * line steers the adapter, feature level, creation flags and software device.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"

namespace
{
using CreateFactoryFunc = HRESULT (*)(REFIID, void**);

// Each interface pointer holds one reference of its own, even where several belong to the same
// device. device1, device2, context2 and factory2 may stay null beside a working device, so users
// must test them.
struct D3D11State
{
    HMODULE d3d11Module = nullptr;
    HMODULE dxgiModule = nullptr;
    ID3D11Device* device = nullptr;
    ID3D11DeviceContext* context = nullptr;
    ID3D11Device1* device1 = nullptr;
    ID3D11Device2* device2 = nullptr;
    ID3D11DeviceContext2* context2 = nullptr;
    IDXGIFactory* factory = nullptr;
    IDXGIFactory2* factory2 = nullptr;
    IDXGIOutput* output = nullptr;
    uint32_t luidLow = 0;
    uint32_t luidHigh = 0;
};
D3D11State g_D3D11;

// A missing option, an empty value and text that is not a number all give 0, which picks the first
// adapter or output.
int OptionIndex(const char* name)
{
    VelkaStr value = GetFirstValueForARGV(name);
    return value.empty() ? 0 : atoi(value.c_str());
}

// Loaded once; false when there is no "dxgi.dll" or it makes no factory.
IDXGIFactory* CreateDXGIFactoryForEnumeration()
{
    D3D11State& s = g_D3D11;
    if (s.dxgiModule == nullptr)
        s.dxgiModule = LoadLibraryA("dxgi.dll");
    if (s.dxgiModule == nullptr)
        return nullptr;
    // CreateDXGIFactory1 is tried first; the older export serves systems that lack it.
    auto create = reinterpret_cast<CreateFactoryFunc>(GetProcAddress(s.dxgiModule, "CreateDXGIFactory1"));
    if (create == nullptr)
        create = reinterpret_cast<CreateFactoryFunc>(GetProcAddress(s.dxgiModule, "CreateDXGIFactory"));
    IDXGIFactory* factory = nullptr;
    if (create == nullptr || FAILED(create(IID_IDXGIFactory, reinterpret_cast<void**>(&factory))))
        return nullptr;
    return factory;
}

// Searches by LUID when byLuid is set, ignoring index, and by position otherwise. The adapter
// returned carries a reference the caller must release. Null, for no factory or no match, is not
// fatal: device creation then falls back to the default hardware adapter.
IDXGIAdapter* FindDXGIAdapter(bool byLuid, uint32_t low, uint32_t high, int index)
{
    D3D11State& s = g_D3D11;
    if (s.factory == nullptr)
        s.factory = CreateDXGIFactoryForEnumeration();
    if (s.factory == nullptr)
        return nullptr;
    for (UINT i = 0;; ++i)
    {
        IDXGIAdapter* adapter = nullptr;
        // Enumeration fails once i passes the last adapter, and that is what ends the loop when
        // nothing matches.
        if (FAILED(s.factory->EnumAdapters(i, &adapter)))
            return nullptr;
        bool match = int(i) == index;
        if (byLuid)
        {
            DXGI_ADAPTER_DESC desc = {};
            // HighPart is signed in the Windows structure, so it is cast before the comparison
            // with the unsigned value.
            match = SUCCEEDED(adapter->GetDesc(&desc)) && desc.AdapterLuid.LowPart == low && uint32_t(desc.AdapterLuid.HighPart) == high;
        }
        if (match)
            return adapter;
        adapter->Release();
    }
}

void QueryOptional(IUnknown* object, const IID* iid, void** out)
{
    *out = nullptr;
    if (iid == nullptr || FAILED(object->QueryInterface(*iid, out)))
        *out = nullptr;
}

// Clean-up for a failed creation. It does no unbinding or flush, unlike ReleaseD3D11Objects, since
// the context may be missing here.
void ReleaseCreatedObjects()
{
    D3D11State& s = g_D3D11;
    ReleaseD3D11Object(s.output);
    ReleaseD3D11Object(s.factory2);
    ReleaseD3D11Object(s.factory);
    ReleaseD3D11Object(s.device2);
    ReleaseD3D11Object(s.device1);
    ReleaseD3D11Object(s.device);
    ReleaseD3D11Object(s.context);
    ReleaseD3D11Object(s.context2);
    s.luidLow = s.luidHigh = 0;
}

// Nothing half-made stays loaded either: the module counts go back to 0.
void FreeModules()
{
    D3D11State& s = g_D3D11;
    if (s.d3d11Module != nullptr)
        FreeLibrary(s.d3d11Module);
    if (s.dxgiModule != nullptr)
        FreeLibrary(s.dxgiModule);
    s.d3d11Module = s.dxgiModule = nullptr;
}
} // namespace

// D3D11CreateDevice takes the first level in the list that the adapter supports, so forced levels
// go in front. With "force-feature-level-9-3" the list is 9.3, 11.0, 10.1, 10.0. Several forced
// options keep the table's order, lowest first, whatever their order on the command line. Without
// an option the 9.x levels are never requested.
std::vector<D3D_FEATURE_LEVEL> BuildD3D11FeatureLevels()
{
    struct Forced
    {
        const char* option;
        D3D_FEATURE_LEVEL level;
    };
    static const Forced kForced[] = {
        {"force-feature-level-9-1", D3D_FEATURE_LEVEL_9_1},   {"force-feature-level-9-2", D3D_FEATURE_LEVEL_9_2},
        {"force-feature-level-9-3", D3D_FEATURE_LEVEL_9_3},   {"force-feature-level-10-0", D3D_FEATURE_LEVEL_10_0},
        {"force-feature-level-10-1", D3D_FEATURE_LEVEL_10_1}, {"force-feature-level-11-0", D3D_FEATURE_LEVEL_11_0},
    };
    std::vector<D3D_FEATURE_LEVEL> levels;
    for (const Forced& forced : kForced)
        if (HasARGV(forced.option))
            levels.push_back(forced.level);
    levels.insert(levels.end(), {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0});
    return levels;
}

// The single-threaded flag is on by default and removes the runtime's own locking, so device calls
// must not overlap between threads unless the option turns it off.
UINT GetD3D11CreationFlags()
{
    UINT flags = HasARGV("force-d3d11-no-singlethreaded") ? 0u : UINT(D3D11_CREATE_DEVICE_SINGLETHREADED);
    if (HasARGV("force-d3d11-nothreads"))
        flags |= D3D11_CREATE_DEVICE_PREVENT_INTERNAL_THREADING_OPTIMIZATIONS;
    return flags;
}

// The result lies between 1 and 4: a value of 7 gives 4, while 0, a negative number, text or no
// value gives 1.
int GetD3D11GPUCountFromCommandLine()
{
    if (!HasARGV("force-multigpu"))
        return 1;
    VelkaStr value = GetFirstValueForARGV("force-multigpu");
    if (value.empty())
        return 1;
    const int count = atoi(value.c_str());
    return count < 1 ? 1 : (count > 4 ? 4 : count);
}

// An existing device is kept, and only the interfaces still missing are filled in. True means that
// both device and context exist; the factory and the newer interfaces may still be null.
bool CreateD3D11DeviceAndContext()
{
    D3D11State& s = g_D3D11;
    const std::vector<D3D_FEATURE_LEVEL> levels = BuildD3D11FeatureLevels();
    if (s.d3d11Module == nullptr)
        s.d3d11Module = LoadLibraryA("d3d11.dll");
    if (s.d3d11Module == nullptr)
    {
        printf_console("d3d11: no D3D11 installed\n");
        FreeModules();
        return false;
    }
    auto createDevice = reinterpret_cast<PFN_D3D11_CREATE_DEVICE>(GetProcAddress(s.d3d11Module, "D3D11CreateDevice"));
    if (createDevice == nullptr)
    {
        printf_console("d3d11: D3D11CreateDevice not found\n");
        FreeModules();
        return false;
    }
    const UINT flags = GetD3D11CreationFlags();

    IDXGIAdapter* adapter = nullptr;
    HRESULT hr = S_OK;
    if (s.device == nullptr)
    {
        IVRDevice* vr = GetIVRDevice();
        const uint32_t* luid = vr != nullptr ? vr->GetAdapterId() : nullptr;
        // An adapter ID from the VR device takes precedence over the "gpu" option, so that
        // rendering happens on the adapter it names. The first word is the low part of the LUID,
        // the second the high part.
        adapter = luid != nullptr ? FindDXGIAdapter(true, luid[0], luid[1], 0) : FindDXGIAdapter(false, 0, 0, OptionIndex("gpu"));
        if (adapter != nullptr)
        {
            DXGI_ADAPTER_DESC desc = {};
            if (SUCCEEDED(adapter->GetDesc(&desc)))
            {
                s.luidLow = desc.AdapterLuid.LowPart;
                s.luidHigh = uint32_t(desc.AdapterLuid.HighPart);
            }
            s.output = FindDXGIOutputByIndex(UINT(OptionIndex("adapter")), adapter);
        }

        const bool warp = HasARGV("force-driver-type-warp");
        // Direct3D requires the unknown driver type when an adapter is passed and rejects the call
        // otherwise; the hardware type goes with a null adapter.
        if (!warp)
            hr = createDevice(adapter, adapter != nullptr ? D3D_DRIVER_TYPE_UNKNOWN : D3D_DRIVER_TYPE_HARDWARE, nullptr, flags,
                              levels.data(), UINT(levels.size()), D3D11_SDK_VERSION, &s.device, nullptr, &s.context);
        // The software device is used when forced, or in batch mode after hardware creation
        // failed. An interactive run gets no such fallback and reports the failure. The adapter
        // and output are dropped first, as WARP does not run on them.
        if (s.device == nullptr && (warp || IsBatchmode()))
        {
            ReleaseD3D11Object(adapter);
            ReleaseD3D11Object(s.output);
            hr = createDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, flags, levels.data(), UINT(levels.size()), D3D11_SDK_VERSION,
                              &s.device, nullptr, &s.context);
        }
    }
    if (s.device == nullptr || s.context == nullptr)
    {
        // hr can hold a success code while an object is missing, so E_FAIL is printed in that
        // case.
        printf_console("d3d11: failed to create D3D11 device (0x%08x)\n", static_cast<unsigned>(FAILED(hr) ? hr : E_FAIL));
        ReleaseD3D11Object(adapter);
        ReleaseCreatedObjects();
        FreeModules();
        return false;
    }
    ReleaseD3D11Object(adapter);
    if (s.device1 == nullptr)
        QueryOptional(s.device, &IID_ID3D11Device1, reinterpret_cast<void**>(&s.device1));
    if (s.device2 == nullptr)
        QueryOptional(s.device, &IID_ID3D11Device2, reinterpret_cast<void**>(&s.device2));
    if (s.context2 == nullptr)
        QueryOptional(s.context, &IID_ID3D11DeviceContext2, reinterpret_cast<void**>(&s.context2));
    // The factory is already set when adapter enumeration worked. Otherwise it is reached from the
    // device: DXGI device, its adapter, then the adapter's parent.
    if (s.factory == nullptr)
    {
        IDXGIDevice* dxgiDevice = nullptr;
        IDXGIAdapter* parent = nullptr;
        if (SUCCEEDED(s.device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgiDevice))) &&
            SUCCEEDED(dxgiDevice->GetAdapter(&parent)))
            parent->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&s.factory));
        ReleaseD3D11Object(parent);
        ReleaseD3D11Object(dxgiDevice);
    }
    if (s.factory != nullptr && s.factory2 == nullptr &&
        FAILED(s.factory->QueryInterface(IID_IDXGIFactory2, reinterpret_cast<void**>(&s.factory2))))
        s.factory2 = nullptr;
    return true;
}

void ReleaseD3D11Objects()
{
    D3D11State& s = g_D3D11;
    // Direct3D 11 puts off destroying objects that are still bound or in use. Swap-chain objects
    // are therefore released, the targets unbound and the context flushed while the context still
    // exists.
    if (s.device != nullptr && s.context != nullptr && s.factory != nullptr)
    {
        ReleaseD3D11SwapChainObjects();
        s.context->OMSetRenderTargets(0, nullptr, nullptr);
        s.context->Flush();
    }
    ReleaseD3D11Object(s.context2);
    ReleaseD3D11Object(s.context);
    ReleaseD3D11Object(s.device1);
    ReleaseD3D11Object(s.device2);
    ReleaseD3D11Object(s.device);
    ReleaseD3D11Object(s.output);
    ReleaseD3D11Object(s.factory2);
    ReleaseD3D11Object(s.factory);
    s.luidLow = s.luidHigh = 0;
    // Last, after the final reference is gone.
    FreeModules();
}

// The getters lend their pointers without adding a reference, so callers must not release them or
// keep them past ReleaseD3D11Objects. Before creation they return null.
ID3D11Device* GetD3D11Device() { return g_D3D11.device; }
ID3D11DeviceContext* GetD3D11Context() { return g_D3D11.context; }
ID3D11Device1* GetD3D11Device1() { return g_D3D11.device1; }
ID3D11Device2* GetD3D11Device2() { return g_D3D11.device2; }
ID3D11DeviceContext2* GetD3D11Context2() { return g_D3D11.context2; }
IDXGIFactory* GetDXGIFactory() { return g_D3D11.factory; }
IDXGIFactory2* GetDXGIFactory2() { return g_D3D11.factory2; }
IDXGIOutput* GetD3D11FullscreenOutput() { return g_D3D11.output; }
// The shift binds tighter than the or: high 1 and low 2 give 0x100000002. Without a known adapter
// the result is 0.
uint64_t GetD3D11AdapterLuid() { return uint64_t(g_D3D11.luidHigh) << 32 | g_D3D11.luidLow; }
// With no device yet it answers 11.0, so the value alone does not show that a device exists.
D3D_FEATURE_LEVEL GetD3D11FeatureLevel() { return g_D3D11.device != nullptr ? g_D3D11.device->GetFeatureLevel() : D3D_FEATURE_LEVEL_11_0; }

void SetD3D11DebugName(ID3D11DeviceChild* object, const char* name)
{
    // The length leaves out the terminating zero, as private data is stored by byte count.
    if (object != nullptr && name != nullptr)
        object->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(strlen(name)), name);
}

void SetD3D11DebugNameF(ID3D11DeviceChild* object, const char* format, ...)
{
    if (object == nullptr)
        return;
    char name[256];
    va_list args;
    va_start(args, format);
    // Names longer than 255 characters are cut to fit, and the result is still terminated.
    vsnprintf(name, sizeof(name), format, args);
    va_end(args);
    SetD3D11DebugName(object, name);
}

void InstallD3D11DeviceModules()
{
    InstallD3D11Modules();
    InstallDXGIModules();
}
