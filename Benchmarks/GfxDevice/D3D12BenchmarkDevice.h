#pragma once
// The Direct3D 12 device of a benchmark: on lavapipe (not on a hardware
// adapter listed before it), with a swap chain of the given size on the
// window. Null where lavapipe or the device cannot start.
#include <string>

#include "External/DXGI/TestSupport/DXGITestLavapipe.h"
#include "External/Win32/Window.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/GfxDeviceD3D12.h"

inline GfxDeviceD3D12* CreateD3D12BenchmarkDevice(HWND window, UINT width, UINT height)
{
    InstallD3D12DeviceModules();
    const int lavapipe = FindLavapipeTestAdapterIndex();
    if (lavapipe < 0)
        return nullptr;
    static std::string s_Index;
    static const char* s_Arguments[3] = {"player", "-gpu", nullptr};
    s_Index = std::to_string(lavapipe);
    s_Arguments[2] = s_Index.c_str();
    SetupCommandLineFlags(3, s_Arguments);
    // The software driver on a busy machine can fall seconds behind: a wait
    // past the player's limit would end the benchmark as a lost device.
    D3D12Fence::SetWaitLimit(10 * 60 * 1000);
    GfxDeviceD3D12* device = static_cast<GfxDeviceD3D12*>(CreateD3D12GfxDevice());
    if (device == nullptr)
        return nullptr;
    D3D12SwapChainSettings settings;
    settings.modeWidth = settings.renderWidth = width;
    settings.modeHeight = settings.renderHeight = height;
    int outputs[4];
    SetupD3D12SwapChain(window, settings, outputs);
    return device;
}
