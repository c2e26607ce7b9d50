#pragma once
// The Direct3D 11 device's state objects: every distinct blend, depth,
// stencil and raster description interned once, blend states made with
// their native object at once; native depth-stencil and rasterizer objects
// looked up by keys holding everything else they depend on (the winding
// flip, the global depth bias, wireframe, scissor). Nothing is evicted
// before the device goes.
//
// Threading: the thread that owns the device. Ownership: the cache owns the
// records and native objects. Errors: a failed native creation caches a
// null object, which sets the pipeline stage's default state; only an
// unknown cull mode is logged ("Unsupported cull mode!").
#include <cstdint>
#include <map>

#include "External/D3D11/D3D11.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

struct ID3D11Device1;

struct DeviceBlendStateD3D11 : DeviceBlendState
{
    ID3D11BlendState* native = nullptr;
};

// What the native rasterizer key takes besides the description.
struct D3D11RasterInputs
{
    CullMode forcedCull = kCullUnknown;
    float globalDepthBias = 0.0f;
    float globalSlopeDepthBias = 0.0f;
    bool negativeScale = false;
    bool userBackface = false;
    bool invertProjection = false;
    bool wireframe = false;
    bool scissor = false;
};

struct D3D11RasterizerKey
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeDepthBias;
    uint8_t flip, frontCounterClockwise, wireframe, scissor;
};
static_assert(sizeof(D3D11RasterizerKey) == 16);

struct D3D11DepthStencilKey
{
    GfxDepthState depth;
    uint8_t pad0[2];
    GfxStencilState stencil;
    uint8_t flip;
    uint8_t pad1[3];
};
static_assert(sizeof(D3D11DepthStencilKey) == 20);

// Keys compare as bytes.
template<class T>
struct D3D11BytewiseLess
{
    bool operator()(const T& a, const T& b) const;
};

class D3D11StateCache
{
public:
    D3D11StateCache() = default;
    D3D11StateCache(const D3D11StateCache&) = delete;
    D3D11StateCache& operator=(const D3D11StateCache&) = delete;
    ~D3D11StateCache() { ReleaseAll(); }

    // device1 may be null (no logic operations then); level10 allows
    // alpha to coverage.
    void SetDevice(ID3D11Device* device, ID3D11Device1* device1, bool level10, bool logicOps)
    {
        m_Device = device;
        m_Device1 = device1;
        m_Level10 = level10;
        m_LogicOps = logicOps;
    }

    const DeviceBlendStateD3D11* CreateBlendState(const GfxBlendState& state);
    const DeviceDepthState* CreateDepthState(const GfxDepthState& state);
    const DeviceStencilState* CreateStencilState(const GfxStencilState& state);
    const DeviceRasterState* CreateRasterState(const GfxRasterState& state);

    // The native objects for the current descriptions (null ones allowed).
    ID3D11DepthStencilState* GetDepthStencilState(const DeviceDepthState* depth, const DeviceStencilState* stencil, bool negativeScale,
                                                  bool userBackface);
    ID3D11RasterizerState* GetRasterizerState(const DeviceRasterState& raster, const D3D11RasterInputs& inputs);

    static D3D11RasterizerKey MakeRasterizerKey(const GfxRasterState& raster, const D3D11RasterInputs& inputs);

    int GetNativeDepthStencilCount() const { return int(m_NativeDepthStencil.size()); }
    int GetNativeRasterizerCount() const { return int(m_NativeRasterizer.size()); }
    void ReleaseAll();

private:
    ID3D11Device* m_Device = nullptr;
    ID3D11Device1* m_Device1 = nullptr;
    bool m_Level10 = true;
    bool m_LogicOps = false;
    std::map<GfxBlendState, DeviceBlendStateD3D11, D3D11BytewiseLess<GfxBlendState>> m_Blend;
    std::map<GfxDepthState, DeviceDepthState, D3D11BytewiseLess<GfxDepthState>> m_Depth;
    std::map<GfxStencilState, DeviceStencilState, D3D11BytewiseLess<GfxStencilState>> m_Stencil;
    std::map<GfxRasterState, DeviceRasterState, D3D11BytewiseLess<GfxRasterState>> m_Raster;
    std::map<D3D11RasterizerKey, ID3D11RasterizerState*, D3D11BytewiseLess<D3D11RasterizerKey>> m_NativeRasterizer;
    std::map<D3D11DepthStencilKey, ID3D11DepthStencilState*, D3D11BytewiseLess<D3D11DepthStencilKey>> m_NativeDepthStencil;
};
