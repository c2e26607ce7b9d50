#pragma once
// The Direct3D 11 swap chain: its configuration by the screen manager, the
// per-eye back-buffer, swap-chain, resolve and depth surfaces, resizes and
// the back-buffer views.
// Threading: the thread that owns the device. Errors: false to the screen
// manager, which tries other sizes.
#include <cstdint>

#include "External/D3D11/D3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11RenderSurfaces.h"

class GfxDeviceD3D11;

// The requested count stepped down by one until the mask (bit 1 << n) has
// it; held to 32 first so that the mask's bits are never shifted past.
int StepD3D11SwapChainSampleCount(int requested, uint32_t mask);

struct D3D11SwapChainLayout
{
    bool scaled;
    bool intermediate;
    int swapChainSamples;
};
D3D11SwapChainLayout ChooseD3D11SwapChainLayout(int windowWidth, int windowHeight, int renderWidth, int renderHeight, bool stereo,
                                                int samples);

DXGI_SWAP_CHAIN_DESC BuildD3D11SwapChainDesc(int width, int height, DXGI_FORMAT format, int refreshRate, UINT flags, HWND window,
                                             int samples, D3D_FEATURE_LEVEL level);
void BuildD3D11SwapChainDesc1(int width, int height, DXGI_FORMAT format, int refreshRate, UINT flags, int samples, bool stereo,
                              D3D_FEATURE_LEVEL level, DXGI_SWAP_CHAIN_DESC1& desc, DXGI_SWAP_CHAIN_FULLSCREEN_DESC& fullscreen);

// The back buffer's views: a slice of the array per eye in stereo, else
// multisampled or plain 2D; the shader view takes the slice only when the
// eyes are the swap chain's own buffers (no intermediate surfaces).
D3D11_RENDER_TARGET_VIEW_DESC BuildD3D11BackBufferRTVDesc(int eye, int eyeCount, int samples, bool srgb);
D3D11_SHADER_RESOURCE_VIEW_DESC BuildD3D11BackBufferSRVDesc(int eye, int eyeCount, bool intermediate, int samples, DXGI_FORMAT format);

struct D3D11SwapChainBytes
{
    int colorBytes = 0;
    int singleSampleBytes = 0;
    int depthBytes = 0;
    int fourth = 0;
};
// antiAliasing -1 takes the count from the quality level's qualityAntiAliasing
// within the video memory.
bool ConfigureD3D11SwapChain(GfxDeviceD3D11& device, HWND window, int windowWidth, int windowHeight, int renderWidth, int renderHeight,
                             int refreshRate, bool fullScreen, bool stereo, int vSyncCount, int antiAliasing, int qualityAntiAliasing,
                             D3D11SwapChainBytes& bytes);
void ResizeD3D11SwapChainBuffers(GfxDeviceD3D11& device, int width, int height);
void CreateD3D11BackBufferViews(GfxDeviceD3D11& device);
void ReleaseD3D11BackBufferViews();

IDXGISwapChain* GetD3D11SwapChain();
int GetD3D11SyncInterval();
int GetD3D11EyeCount();
int GetD3D11SwapChainSampleCount();
bool IsD3D11SwapChainIntermediate();
bool IsD3D11SwapChainScaled();
D3D11ColorSurface* GetD3D11BackBufferSurface(int eye);
D3D11ColorSurface* GetD3D11SwapChainSurface(int eye);
D3D11ColorSurface* GetD3D11ResolveSurface(int eye);
D3D11DepthSurface* GetD3D11BackBufferDepthSurface(int eye);
