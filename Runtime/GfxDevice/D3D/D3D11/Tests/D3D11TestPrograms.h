#pragma once
// Programs and targets for the Direct3D 11 device's pixel tests: texts of
// assembled programs as the device decodes them, a full-screen triangle,
// a render target bound with its viewport, and packed parameter values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/D3D/D3D11/D3D11Shaders.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D11/Tests/D3D11ReadBack.h"
#include "Runtime/GfxDevice/D3D/Fixtures/D3DShaderTextEncoder.h"
#include "Runtime/GfxDevice/D3D/Fixtures/DXBCAssembler.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "TestSupport/TestImage.h"

// A triangle covering the target from the vertex id alone, counter-clockwise
// on the screen: ids 0, 1, 2 at (-1, -1), (3, -1), (-1, 3), depth 0.5.
inline constexpr char kD3D11FullScreenVertex[] = "vs_4_0\n"
                                                 "input SV_VertexID 0 VERTEX_ID uint v0 x\n"
                                                 "output SV_Position 0 POSITION float o0 xyzw\n"
                                                 "dcl_input_sgv v0.x, vertex_id\n"
                                                 "dcl_output_siv o0.xyzw, position\n"
                                                 "dcl_temps 1\n"
                                                 "and r0.x, v0.x, l(1)\n"
                                                 "ushr r0.y, v0.x, l(1)\n"
                                                 "utof r0.xy, r0.xyxx\n"
                                                 "mad o0.xy, r0.xyxx, l(4.0, 4.0, 0.0, 0.0), l(-1.0, -1.0, 0.0, 0.0)\n"
                                                 "mov o0.zw, l(0.0, 0.0, 0.5, 1.0)\n"
                                                 "ret\n";
// The colour of cb0[0].
inline constexpr char kD3D11FlatColourPixel[] = "ps_4_0\n"
                                                "output SV_Target 0 TARGET float o0 xyzw\n"
                                                "dcl_constantbuffer cb0[1], immediateIndexed\n"
                                                "dcl_output o0.xyzw\n"
                                                "mov o0.xyzw, cb0[0].xyzw\n"
                                                "ret\n";

// The sub-program text of the assembled source.
inline std::string EncodedD3D11Program(const std::string& source)
{
    AssembledD3DShader shader;
    std::string error;
    EXPECT_TRUE(AssembleD3DShader(source, shader, error)) << error << "\n" << source;
    return EncodeD3DShaderText(shader);
}

// The debug name the device gave an object; "" without one.
inline std::string D3D11DebugName(ID3D11DeviceChild* child)
{
    char name[64] = {};
    UINT size = sizeof(name) - 1;
    if (child == nullptr || FAILED(child->GetPrivateData(WKPDID_D3DDebugObjectName, &size, name)))
        return "";
    return std::string(name, size);
}

struct D3D11ProgramDeleter
{
    void operator()(GpuProgram* p) const { VELKA_DELETE(p, kMemGfxDevice); }
};
using D3D11ProgramPtr = std::unique_ptr<GpuProgram, D3D11ProgramDeleter>;

inline D3D11Shader* AsD3D11Shader(const D3D11ProgramPtr& p) { return static_cast<D3D11Shader*>(p.get()); }

inline D3D11ProgramPtr MakeD3D11Program(ShaderType stage, const std::string& source)
{
    return D3D11ProgramPtr(CreateD3D11Shader(stage, EncodedD3D11Program(source).c_str()));
}

// A square RGBA8 colour target (and a depth-stencil one of format 2 when
// asked) bound on the device with a viewport over all of it.
inline void BindD3D11TestTarget(GfxDevice& device, int size, RenderSurfaceHandle& color, RenderSurfaceHandle* depth = nullptr)
{
    device.CreateRenderColorSurface(&color, 0, size, size, 1, 1, kTexDim2D, static_cast<RenderTextureFormat>(0), 0);
    GfxRenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    if (depth != nullptr)
    {
        device.CreateRenderDepthSurface(depth, 0, size, size, 1, kTexDim2D, static_cast<DepthBufferFormat>(2), 0);
        setup.depth = *depth;
    }
    device.SetRenderTargets(setup);
    const D3D11_VIEWPORT viewport = {0.0f, 0.0f, float(size), float(size), 0.0f, 1.0f};
    GetD3D11Context()->RSSetViewports(1, &viewport);
}

// Culling off through the device's raster state, for the full-screen
// triangle's winding.
inline void SetD3D11CullOff(GfxDevice& device)
{
    GfxRasterState raster = {};
    raster.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(raster));
}

inline void PutD3D11Floats(std::vector<uint8_t>& out, std::initializer_list<float> values)
{
    for (float f : values)
    {
        uint8_t bytes[4];
        std::memcpy(bytes, &f, 4);
        out.insert(out.end(), bytes, bytes + 4);
    }
}

// The device's vertex and pixel programs set, the pixel one with `colour` in
// a 16-byte buffer (name 950) at slot 0.
struct D3D11FlatColourPrograms
{
    D3D11ProgramPtr vertex = MakeD3D11Program(kShaderVertex, kD3D11FullScreenVertex);
    D3D11ProgramPtr pixel = MakeD3D11Program(kShaderFragment, kD3D11FlatColourPixel);
    GpuProgramParameters noParams;
    GpuProgramParameters colourParams;

    explicit D3D11FlatColourPrograms(GfxDevice& device)
    {
        device.RegisterConstantBuffer(950, 16);
        const int block = colourParams.AddConstantBuffer(950, 0, 16);
        colourParams.AddVectorParam(951, 0, 0, 4, block, nullptr);
    }
    void Set(GfxDeviceD3D11& device, std::initializer_list<float> colour)
    {
        std::vector<uint8_t> packed;
        PutD3D11Floats(packed, colour);
        GpuProgram* programs[kShaderTypeCount] = {nullptr, vertex.get(), pixel.get()};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &noParams, &colourParams};
        const uint8_t* buffers[kShaderTypeCount] = {nullptr, packed.data(), packed.data()};
        device.SetShadersThreadable(programs, params, buffers);
    }
    // The programs set and the full-screen triangle drawn through the
    // device's per-draw state.
    void Draw(GfxDeviceD3D11& device, std::initializer_list<float> colour)
    {
        Set(device, colour);
        device.BeforeDrawCall();
        GetD3D11Context()->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        GetD3D11Context()->Draw(3, 0);
    }
};

// Channels of two RGBA8 texels within one step of each other.
inline ::testing::AssertionResult D3D11TexelNear(uint32_t actual, uint32_t expected)
{
    for (int c = 0; c < 4; ++c)
    {
        const int a = int((actual >> (8 * c)) & 0xFF);
        const int e = int((expected >> (8 * c)) & 0xFF);
        if (a - e > 1 || e - a > 1)
        {
            char text[64];
            std::snprintf(text, sizeof(text), "texel 0x%08x, expected 0x%08x", unsigned(actual), unsigned(expected));
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

inline uint32_t D3D11Rgba(int r, int g, int b, int a) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }

// The RGBA8 pixels of subresource 0 of a 2D texture, rows top first.
inline std::vector<uint8_t> ReadD3D11Pixels(ID3D11Resource* resource, int& width, int& height)
{
    std::vector<uint8_t> pixels;
    ID3D11Texture2D* texture = nullptr;
    if (resource == nullptr || FAILED(resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture))))
        return pixels;
    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    texture->Release();
    width = int(desc.Width);
    height = int(desc.Height);
    desc.MipLevels = desc.ArraySize = 1;
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    desc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(GetD3D11Device()->CreateTexture2D(&desc, nullptr, &staging)))
        return pixels;
    GetD3D11Context()->CopySubresourceRegion(staging, 0, 0, 0, 0, resource, 0, nullptr);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    if (SUCCEEDED(GetD3D11Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)))
    {
        pixels.resize(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * width * 4], static_cast<const uint8_t*>(mapped.pData) + size_t(y) * mapped.RowPitch,
                        size_t(width) * 4);
        GetD3D11Context()->Unmap(staging, 0);
    }
    staging->Release();
    return pixels;
}

struct D3D11PixelProbe
{
    int x, y;
    uint32_t rgba; // D3D11Rgba
};

// Every probe of the surface's pixels within one step per channel; a miss
// names the probe and writes the picture as PNG under name.
inline void ExpectD3D11Pixels(const RenderSurfaceHandle& surface, const std::vector<D3D11PixelProbe>& probes, const std::string& name)
{
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = ReadD3D11Pixels(static_cast<D3D11ColorSurface*>(surface.object)->resource, width, height);
    ASSERT_EQ(pixels.size(), size_t(width) * height * 4) << name << ": no read-back";
    bool failed = false;
    for (const D3D11PixelProbe& probe : probes)
    {
        uint32_t texel = 0;
        std::memcpy(&texel, &pixels[(size_t(probe.y) * width + probe.x) * 4], 4);
        const ::testing::AssertionResult near = D3D11TexelNear(texel, probe.rgba);
        if (!near)
        {
            ADD_FAILURE() << name << ": pixel (" << probe.x << ", " << probe.y << "): " << near.message();
            failed = true;
        }
    }
    if (failed)
        std::printf("wrote %s\n", WriteTestImagePng(name, width, height, pixels.data()).c_str());
}
