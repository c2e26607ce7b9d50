/*
 * Loads the two system DLLs, then builds the factory, adapter, device and queue in a fixed order,
 * keeping everything in the single global g_D3D12 that the accessors read. LoadD3D12 runs
 * LoadSteps, which calls CreateObjects for the COM objects and then reads descriptor sizes and the
 * feature level. A step that reports failure returns through Fail, so UnloadD3D12 clears whatever
 * had been made so far. A small table of scripted answers lets tests replace the device's replies
 * to feature queries for one load.
 */
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"

#include <iterator>

#include "External/D3D12/D3D12.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
// What a missing adapter is reported as (Win32's E_UNEXPECTED).
constexpr unsigned kUnexpected = 0x8000FFFFu;

using CreateDeviceFunc = HRESULT (*)(IUnknown*, D3D_FEATURE_LEVEL, REFIID, void**);
using GetDebugInterfaceFunc = HRESULT (*)(REFIID, void**);
using CreateFactory2Func = HRESULT (*)(UINT, REFIID, void**);

// Owns one reference to each COM object and one load count on each module. A null field means "not
// created", which is how UnloadD3D12 can clean up after a load that stopped at any step.
struct D3D12State
{
    HMODULE d3d12Module = nullptr;
    HMODULE dxgiModule = nullptr;
    bool debug = false;
    IDXGIFactory4* factory = nullptr;
    IDXGIAdapter* adapter = nullptr;
    IDXGIOutput* output = nullptr;
    ID3D12Device* device = nullptr;
    ID3D12CommandQueue* queue = nullptr;
    D3D12SerializeRootSignatureFunc serializeRootSignature = nullptr;
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL_11_0;
    D3D12_RESOURCE_BINDING_TIER bindingTier = D3D12_RESOURCE_BINDING_TIER_1;
    // Indexed by the numeric value of D3D12_DESCRIPTOR_HEAP_TYPE, 0 to 3.
    UINT increments[4] = {};
};
D3D12State g_D3D12;

// Answers scripted by tests for the next load's device, one per feature.
struct FeatureCheckFailure
{
    D3D12_FEATURE feature;
    HRESULT result;
};
// Two slots are enough because a load asks exactly two questions: the options and the feature
// levels.
FeatureCheckFailure g_FeatureCheckFailures[2];
int g_FeatureCheckFailureCount = 0;

// Both feature queries of the load go through here. A scripted answer returns without writing to
// data, so the caller's zeroed structure stays zeroed.
HRESULT CheckFeatureSupport(ID3D12Device* device, D3D12_FEATURE feature, void* data, UINT size)
{
    for (int i = 0; i < g_FeatureCheckFailureCount; ++i)
        if (g_FeatureCheckFailures[i].feature == feature)
            return g_FeatureCheckFailures[i].result;
    return device->CheckFeatureSupport(feature, data, size);
}

// Takes the pointer by reference so that the field itself becomes null; a second unload then finds
// nothing to release.
template<class T>
void ReleaseAndClear(T*& object)
{
    if (object != nullptr)
    {
        object->Release();
        object = nullptr;
    }
}

// An empty value gives 0, and so does text that atoi cannot read. "2" gives 2, while "-1" wraps to
// 4294967295, an index the enumeration loops run out of adapters or outputs before reaching.
UINT OptionIndex(const char* name)
{
    VelkaStr value = GetFirstValueForARGV(name);
    return value.empty() ? 0u : static_cast<UINT>(atoi(value.c_str()));
}

// Returns false so that a failing step can clean up and report in one statement.
bool Fail()
{
    UnloadD3D12();
    return false;
}

// Steps 3 to 9 with the modules loaded; false after printing the step's line.
bool CreateObjects()
{
    // Early returns here leave finished objects in the state; LoadSteps releases them through
    // Fail.
    D3D12State& s = g_D3D12;
    // The debug layer has to be enabled before the device is created, so this comes first. Once
    // the option is given, a missing debug interface fails the whole load.
    if (HasARGV("force-d3d12-debug"))
    {
        auto getDebugInterface = reinterpret_cast<GetDebugInterfaceFunc>(GetProcAddress(s.d3d12Module, "D3D12GetDebugInterface"));
        if (getDebugInterface == nullptr)
        {
            printf_console("d3d12: D3D12GetDebugInterface not found.\n");
            return false;
        }
        ID3D12Debug* debug = nullptr;
        HRESULT hr = getDebugInterface(IID_ID3D12Debug, reinterpret_cast<void**>(&debug));
        if (FAILED(hr))
        {
            printf_console("d3d12: could not get the debug interface (0x%08x).\n", static_cast<unsigned>(hr));
            return false;
        }
        debug->EnableDebugLayer();
        // Only the interface is dropped; the layer stays enabled for the process.
        debug->Release();
        s.debug = true;
    }

    auto createFactory2 = reinterpret_cast<CreateFactory2Func>(GetProcAddress(s.dxgiModule, "CreateDXGIFactory2"));
    if (createFactory2 == nullptr)
    {
        printf_console("d3d12: CreateDXGIFactory not found.\n");
        return false;
    }
    HRESULT hr = createFactory2(s.debug ? DXGI_CREATE_FACTORY_DEBUG : 0u, IID_IDXGIFactory4, reinterpret_cast<void**>(&s.factory));
    if (FAILED(hr))
    {
        // Null the field after a failure so that UnloadD3D12 never calls Release on an unspecified
        // pointer. The adapter and device below follow the same rule.
        s.factory = nullptr;
        printf_console("d3d12: could not create a DXGI factory (0x%08x).\n", static_cast<unsigned>(hr));
        return false;
    }

    // With WARP, the "gpu" and "adapter" options are not read and the output stays null.
    if (HasARGV("force-driver-type-warp"))
    {
        hr = s.factory->EnumWarpAdapter(IID_IDXGIAdapter, reinterpret_cast<void**>(&s.adapter));
        if (FAILED(hr))
        {
            s.adapter = nullptr;
            printf_console("d3d12: could not enum WARP adapter (0x%08x).\n", static_cast<unsigned>(hr));
            return false;
        }
    }
    else
    {
        s.adapter = FindD3D12Adapter(s.factory, OptionIndex("gpu"));
        if (s.adapter == nullptr)
        {
            printf_console("d3d12: could not find an adapter (0x%08x).\n", kUnexpected);
            return false;
        }
        // A null output is a normal result here, not a failed step.
        s.output = FindDXGIOutputByIndex(OptionIndex("adapter"), s.adapter);
    }

    auto createDevice = reinterpret_cast<CreateDeviceFunc>(GetProcAddress(s.d3d12Module, "D3D12CreateDevice"));
    if (createDevice == nullptr)
    {
        printf_console("d3d12: D3D12CreateDevice not found.\n");
        return false;
    }
    s.serializeRootSignature =
        reinterpret_cast<D3D12SerializeRootSignatureFunc>(GetProcAddress(s.d3d12Module, "D3D12SerializeRootSignature"));
    if (s.serializeRootSignature == nullptr)
    {
        printf_console("d3d12: D3D12SerializeRootSignature not found.\n");
        return false;
    }
    // 11.0 is the minimum the device must support; the highest level it really offers is queried
    // later in LoadSteps.
    hr = createDevice(s.adapter, D3D_FEATURE_LEVEL_11_0, IID_ID3D12Device, reinterpret_cast<void**>(&s.device));
    if (FAILED(hr))
    {
        s.device = nullptr;
        printf_console("d3d12: failed to create D3D12 device (0x%08x).\n", static_cast<unsigned>(hr));
        return false;
    }

    D3D12_COMMAND_QUEUE_DESC queueDesc = {};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    queueDesc.Priority = 0;
    queueDesc.Flags = D3D12_COMMAND_QUEUE_FLAG_DISABLE_GPU_TIMEOUT;
    queueDesc.NodeMask = 0;
    if (FAILED(s.device->CreateCommandQueue(&queueDesc, IID_ID3D12CommandQueue, reinterpret_cast<void**>(&s.queue))))
        s.queue = nullptr;

    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    // The runtime is told this size, so a header whose structure differs from 60 bytes must stop
    // the build.
    static_assert(sizeof(options) == 60);
    hr = CheckFeatureSupport(s.device, D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
    if (FAILED(hr))
    {
        printf_console("d3d12: failed to check D3D12 feature support (0x%08x).\n", static_cast<unsigned>(hr));
        return false;
    }
    s.bindingTier = options.ResourceBindingTier;
    return true;
}
} // namespace

// EnumAdapters hands out a reference each time, so skipped adapters are released. Index 2 releases
// adapters 0 and 1 and returns adapter 2 with its reference, which the caller must release.
IDXGIAdapter* FindD3D12Adapter(IDXGIFactory* factory, UINT index)
{
    for (UINT i = 0;; ++i)
    {
        IDXGIAdapter* adapter = nullptr;
        if (FAILED(factory->EnumAdapters(i, &adapter)))
            return nullptr;
        if (i == index)
            return adapter;
        adapter->Release();
    }
}

IDXGIOutput* FindDXGIOutputByIndex(UINT index, IDXGIAdapter* adapter)
{
    // Zero is what OptionIndex gives for an absent option, so it ends here without enumerating.
    // Index 1 releases output 0 and returns output 1.
    if (index == 0)
        return nullptr;
    for (UINT i = 0;; ++i)
    {
        IDXGIOutput* output = nullptr;
        if (FAILED(adapter->EnumOutputs(i, &output)))
            return nullptr;
        if (i == index)
            return output;
        output->Release();
    }
}

void FilterD3D12DebugMessages(ID3D12Device* device)
{
    ID3D12InfoQueue* infoQueue = nullptr;
    // The info queue exists only when the debug layer is active, so an ordinary device leaves here
    // quietly.
    if (FAILED(device->QueryInterface(IID_ID3D12InfoQueue, reinterpret_cast<void**>(&infoQueue))) || infoQueue == nullptr)
        return;
    D3D12_MESSAGE_ID denied[] = {static_cast<D3D12_MESSAGE_ID>(820), static_cast<D3D12_MESSAGE_ID>(821),
                                 static_cast<D3D12_MESSAGE_ID>(679)};
    D3D12_INFO_QUEUE_FILTER filter = {};
    filter.DenyList.NumIDs = 3;
    filter.DenyList.pIDList = denied;
    // A storage filter drops the denied messages before they are stored.
    infoQueue->AddStorageFilterEntries(&filter);
    infoQueue->Release();
}

namespace
{
// Expects an unloaded state: the steps overwrite the fields of g_D3D12 without releasing earlier
// values.
bool LoadSteps()
{
    D3D12State& s = g_D3D12;
    s.d3d12Module = LoadLibraryA("d3d12.dll");
    if (s.d3d12Module == nullptr)
    {
        printf_console("d3d12: no D3D12 installed.\n");
        return Fail();
    }
    printf_console("d3d12: loaded!\n");
    s.dxgiModule = LoadLibraryA("dxgi.dll");
    if (s.dxgiModule == nullptr)
    {
        printf_console("d3d12: could not load dxgi.dll.\n");
        return Fail();
    }
    if (!CreateObjects())
        return Fail();

    // The order must follow the enum values, because GetD3D12DescriptorIncrementSize indexes the
    // results by type.
    const D3D12_DESCRIPTOR_HEAP_TYPE types[] = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER,
                                                D3D12_DESCRIPTOR_HEAP_TYPE_RTV, D3D12_DESCRIPTOR_HEAP_TYPE_DSV};
    for (int i = 0; i < 4; ++i)
        s.increments[i] = s.device->GetDescriptorHandleIncrementSize(types[i]);

    D3D_FEATURE_LEVEL requested[] = {D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0,
                                     D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_12_1};
    D3D12_FEATURE_DATA_FEATURE_LEVELS levels = {};
    // Must equal the number of entries in requested.
    levels.NumFeatureLevels = 7;
    levels.pFeatureLevelsRequested = requested;
    HRESULT hr = CheckFeatureSupport(s.device, D3D12_FEATURE_FEATURE_LEVELS, &levels, sizeof(levels));
    // Unlike the options query, a failure here is survivable, since device creation already proved
    // 11.0. A device that supports 12.0 but not 12.1 answers 12.0.
    if (hr != S_OK)
    {
        printf_console("d3d12: failed to get the feature level (0x%08x). Defaulting to 11.0.\n", static_cast<unsigned>(hr));
        s.featureLevel = D3D_FEATURE_LEVEL_11_0;
    }
    else
        s.featureLevel = levels.MaxSupportedFeatureLevel;

    FilterD3D12DebugMessages(s.device);
    return true;
}
} // namespace

bool LoadD3D12()
{
    bool loaded = LoadSteps();
    // Cleared after LoadSteps whichever way it returned, so a script cannot leak into a later
    // load.
    g_FeatureCheckFailureCount = 0;
    return loaded;
}

// Scripting the same feature again replaces its result; a third distinct feature is ignored
// because the table is full.
void D3D12LoaderTestFailFeatureCheck(D3D12_FEATURE feature, HRESULT result)
{
    for (int i = 0; i < g_FeatureCheckFailureCount; ++i)
        if (g_FeatureCheckFailures[i].feature == feature)
        {
            g_FeatureCheckFailures[i].result = result;
            return;
        }
    if (g_FeatureCheckFailureCount < int(std::size(g_FeatureCheckFailures)))
        g_FeatureCheckFailures[g_FeatureCheckFailureCount++] = {feature, result};
}

// The objects' code lives in the DLLs, so every Release must come before FreeLibrary. Calling it
// again, or after a partial load, is harmless because each field is tested and then nulled.
void UnloadD3D12()
{
    D3D12State& s = g_D3D12;
    ReleaseAndClear(s.queue);
    ReleaseAndClear(s.device);
    ReleaseAndClear(s.output);
    ReleaseAndClear(s.adapter);
    ReleaseAndClear(s.factory);
    if (s.dxgiModule != nullptr)
    {
        FreeLibrary(s.dxgiModule);
        s.dxgiModule = nullptr;
    }
    if (s.d3d12Module != nullptr)
    {
        FreeLibrary(s.d3d12Module);
        s.d3d12Module = nullptr;
    }
    // CreateObjects only ever sets this to true, so without the reset a later load would still ask
    // for a debug factory.
    s.debug = false;
    // Points into d3d12.dll and dangles once that module is freed.
    s.serializeRootSignature = nullptr;
    s.featureLevel = D3D_FEATURE_LEVEL_11_0;
}

// The object accessors lend the stored pointer without adding a reference, so callers must not
// release it or use it after UnloadD3D12.
ID3D12Device* GetD3D12Device() { return g_D3D12.device; }
ID3D12CommandQueue* GetD3D12CommandQueue() { return g_D3D12.queue; }
D3D_FEATURE_LEVEL GetD3D12FeatureLevel() { return g_D3D12.featureLevel; }
D3D12_RESOURCE_BINDING_TIER GetD3D12ResourceBindingTier() { return g_D3D12.bindingTier; }
IDXGIFactory4* GetD3D12DXGIFactory() { return g_D3D12.factory; }
IDXGIAdapter* GetD3D12Adapter() { return g_D3D12.adapter; }
IDXGIOutput* GetD3D12Output() { return g_D3D12.output; }
UINT GetD3D12DescriptorIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE type)
{
    // The unsigned cast turns negative values into large ones, so a single comparison rejects both
    // ends; a type outside 0 to 3 gives 0.
    return static_cast<unsigned>(type) < 4 ? g_D3D12.increments[type] : 0;
}
bool IsD3D12DebugLayerEnabled() { return g_D3D12.debug; }
D3D12SerializeRootSignatureFunc GetD3D12SerializeRootSignature() { return g_D3D12.serializeRootSignature; }
