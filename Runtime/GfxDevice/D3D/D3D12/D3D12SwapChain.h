#pragma once
// The flip-model swap chain of the game window: three back buffers and the
// per-eye surfaces the engine draws into (colour, depth and, with
// anti-aliasing, the resolve surface that holds the back buffer).
//
// Threading: the thread that owns the real device. Ownership: one per
// device; the textures it makes are released through the deferred queue.
#include <cstdint>

#include "External/D3D12/D3D12Api.h"
#include "External/DXGI/DXGIApi.h"

class GfxDeviceD3D12;
class D3D12CommandList;

struct D3D12EyeSurface
{
    ID3D12Resource* resource = nullptr; // a back buffer, or a texture of our own
    bool ownsResource = false;
    DXGI_FORMAT srgbFormat = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT linearFormat = DXGI_FORMAT_UNKNOWN;
    bool srgb = false;
    int dimension = 0; // a D3D12_RTV_DIMENSION or D3D12_DSV_DIMENSION
    UINT width = 0;
    UINT height = 0;
    UINT samples = 1;
    bool backBuffer = false;
};

struct D3D12SwapChainSettings
{
    UINT modeWidth = 0;
    UINT modeHeight = 0;
    UINT renderWidth = 0;
    UINT renderHeight = 0;
    UINT refreshRate = 0;
    bool fullScreen = false;
    bool stereo = false;
    int vSyncCount = 0;
    int antiAliasing = 1; // -1: the quality level's
    bool linear = false;  // the active colour space is linear
};

class D3D12SwapChain
{
public:
    static constexpr UINT kBufferCount = 3;

    D3D12SwapChain(GfxDeviceD3D12& device, uint32_t creationFlags) : m_Device(device), m_CreationFlags(creationFlags) {}
    ~D3D12SwapChain() { Shutdown(); }
    D3D12SwapChain(const D3D12SwapChain&) = delete;
    D3D12SwapChain& operator=(const D3D12SwapChain&) = delete;

    bool Create(HWND window, UINT width, UINT height, bool fullScreen, IDXGIOutput* output);
    bool Setup(const D3D12SwapChainSettings& settings, bool firstTime);
    void ResizeBuffers(UINT width, UINT height, DXGI_FORMAT format, UINT flags);
    void OnWindowResize(UINT width, UINT height);
    void PrepareForPresent(D3D12CommandList& list);
    void Present();
    void Shutdown();

    bool HasSwapChain() const { return m_SwapChain != nullptr; }
    IDXGISwapChain3* GetSwapChain() const { return m_SwapChain; }
    UINT GetCurrentIndex() const { return m_CurrentIndex; }
    ID3D12Resource* GetBackBuffer(UINT index) const { return m_BackBuffers[index]; }
    UINT GetSampleCount() const { return m_SampleCount; }
    int GetEyeCount() const { return m_EyeCount; }
    const D3D12EyeSurface& GetColorSurface(int eye) const { return m_Color[eye]; }
    const D3D12EyeSurface& GetDepthSurface(int eye) const { return m_Depth[eye]; }
    const D3D12EyeSurface& GetResolveSurface(int eye) const { return m_Resolve[eye]; }
    // How many times the eye surfaces were made (tests see what a resize did).
    int GetSurfaceGeneration() const { return m_SurfaceGeneration; }

private:
    void WaitForIdle();
    void GetBackBuffers();
    void ReleaseBackBuffers();
    void ReleaseEyeSurfaces(bool antiAliasedBefore);
    void CreateEyeSurfaces(UINT width, UINT height, bool linear, bool antiAliasedBefore);
    void SetColorSpaceFormats(bool linear);
    ID3D12Resource* CreateTexture(UINT width, UINT height, DXGI_FORMAT format, UINT samples, D3D12_RESOURCE_FLAGS flags,
                                  const D3D12_CLEAR_VALUE& clear);

    GfxDeviceD3D12& m_Device;
    uint32_t m_CreationFlags;
    bool m_Created = false;
    IDXGISwapChain3* m_SwapChain = nullptr;
    IDXGIOutput* m_Output = nullptr;
    UINT m_SyncInterval = 0;
    UINT m_SampleCount = 1;
    int m_EyeCount = 1;
    bool m_Linear = false;
    UINT m_CurrentIndex = 0;
    ID3D12Resource* m_BackBuffers[kBufferCount] = {};
    D3D12EyeSurface m_Color[2];
    D3D12EyeSurface m_Depth[2];
    D3D12EyeSurface m_Resolve[2];
    int m_SurfaceGeneration = 0;
};

// The screen manager's calls on the running Direct3D 12 device. Outputs are
// set to 4, 4, 4 and 0; false when the device is not the Direct3D 12 one or
// the swap chain cannot be made.
bool SetupD3D12SwapChain(HWND window, const D3D12SwapChainSettings& settings, int outputs[4]);
void ResizeD3D12SwapChain(UINT width, UINT height);
