/*
 * Walks the layer's adapters in order and returns the first index whose description starts with
 * lavapipe's device name; a failed factory or the end of the list gives -1.
 */
#include "External/DXGI/TestSupport/DXGITestLavapipe.h"

#include "External/D3D12/ComRef.h"
#include "External/DXGI/DXGI.h"

namespace
{
// lavapipe names its device "llvmpipe (LLVM …)".
bool IsLavapipe(const WCHAR* description)
{
    const char name[] = "llvmpipe";
    // Stops before the literal's terminator, making this a prefix match; a shorter description
    // fails at its own zero.
    for (size_t i = 0; i + 1 < sizeof(name); ++i)
        if (description[i] != WCHAR(name[i]))
            return false;
    return true;
}
} // namespace

int FindLavapipeTestAdapterIndex()
{
    ComRef<IDXGIFactory1> factory;
    if (DXGILayerCreateFactory(0, IID_IDXGIFactory1, factory.Out()) != S_OK)
        return -1;
    for (UINT i = 0;; ++i)
    {
        ComRef<IDXGIAdapter1> adapter;
        if (factory->EnumAdapters1(i, &adapter.p) != S_OK)
            return -1;
        DXGI_ADAPTER_DESC1 desc = {};
        if (adapter->GetDesc1(&desc) == S_OK && IsLavapipe(desc.Description))
            return int(i);
    }
}
