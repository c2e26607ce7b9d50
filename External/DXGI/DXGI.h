#pragma once
// DXGI layer: "dxgi.dll" for the Direct3D 12 and Direct3D 11 layers.
// Real: factories (IDXGIFactory to IDXGIFactory4); adapters = the Vulkan
// physical devices of the Direct3D 12 layer's instance (description from
// the device name, vendor and device ids as Vulkan reports them, dedicated
// memory = the largest device-local heap), the WARP adapter = the first
// CPU device as vendor 0x1414, device 0x8C; outputs of the first adapter
// from the output source (XRandR's monitors and modes by default); swap
// chains (IDXGISwapChain3) on a Direct3D 12 command queue whose back buffers
// are committed resources, presented by copying into a read-back buffer and
// putting the pixels into the window's X11 window (MIT-SHM when the server
// has it) while the window is shown. For a device of another layer
// (IVelkaDXGISwapChainDevice: Direct3D 11) the swap chain runs on its queue
// and GetBuffer answers its textures; its blit-model buffers may be
// multisampled, resolved into one sample at present.
// Fake: presenting never waits for a vertical blank and never tears; with
// no X11 window (batch mode) a present copies and stops there. Full-screen
// state is the window manager's; gamma, display surfaces, frame statistics,
// stereo and occlusion status, core windows and composition are refused.
//
// Threading: as DXGI's (factories and adapters from any thread; one swap
// chain from one thread at a time). Errors: HRESULTs.
#include <string>
#include <vector>

#include "External/DXGI/DXGIApi.h"

// What a device of another layer (Direct3D 11) answers so that swap chains
// made for it run on its Direct3D 12 queue and hand out its own textures.
MIDL_INTERFACE("b4a0d9f2-6c1e-4e57-a3d8-2f90c61b7e45")
IVelkaDXGISwapChainDevice : public IUnknown
{
    // The queue the swap chain presents on; the device keeps it alive.
    virtual ID3D12CommandQueue* STDMETHODCALLTYPE GetSwapChainQueue() = 0;
    // The device's texture over a back buffer (one reference), which
    // GetBuffer answers for.
    virtual HRESULT STDMETHODCALLTYPE WrapBackBuffer(ID3D12Resource * buffer, IUnknown * *texture) = 0;
    // Before a present copies the buffer: the device submits the work it
    // recorded, leaving the buffer in the present state.
    virtual HRESULT STDMETHODCALLTYPE PrepareBackBufferForPresent(IUnknown * texture) = 0;
};
extern "C" const IID IID_IVelkaDXGISwapChainDevice;

// Registers "dxgi.dll" (CreateDXGIFactory, CreateDXGIFactory1,
// CreateDXGIFactory2) with the Win32 layer's module table.
void InstallDXGIModules() noexcept;

HRESULT DXGILayerCreateFactory(UINT flags, REFIID iid, void** factory) noexcept;

// One display mode of a monitor; refresh 0 when unknown.
struct DXGIOutputMode
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};

// One monitor: its name, desktop rectangle and modes (none: its own size).
struct DXGIOutputRecord
{
    std::string name;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
    std::vector<DXGIOutputMode> modes;
};

// Where outputs come from. Read when an adapter's outputs are enumerated.
class IDXGIOutputSource
{
public:
    virtual ~IDXGIOutputSource() = default;
    virtual std::vector<DXGIOutputRecord> EnumerateOutputs() = 0;
};

// Installs a source (tests script monitors with it); null restores the
// default, the Win32 layer's XRandR monitors, the primary output's modes
// and nothing when headless. The source must outlive its installation.
void SetDXGIOutputSource(IDXGIOutputSource* source) noexcept;
