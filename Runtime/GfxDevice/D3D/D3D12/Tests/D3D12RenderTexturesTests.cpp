// Render textures of the Direct3D 12 device without reading pixels: view
// descriptions per dimension and sample count, depth formats, names, the
// flipped read-back boxes with the rectangles refused, the render-texture
// formats the caps offer against the driver's answers, the surfaces the
// device makes (resources, records, per-mip views), resolve mismatches,
// automatic mips on a target switch, and release after the frame fence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/D3D/D3D12/D3D12Fence.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Loader.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12RenderTextures.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Textures.h"
#include "Runtime/GfxDevice/D3D/D3D12/Tests/D3D12DeviceOnLavapipe.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The two description builders are called without a device, so this test checks pure mapping from
// format, dimension, sample count and sRGB flag to a view. The table drives both builders, and the
// per-mip builder is checked separately at the end.
TEST(D3D12RenderTextureViews, DescriptionsPerDimensionAndSampleCount)
{
    struct Case
    {
        TextureDimension dimension;
        int samples;
        bool srgb;
        D3D12_RTV_DIMENSION rtv;
        // One format serves both checks: the loop expects the target view and the shader view of a
        // row to have the same format, including the sRGB one.
        DXGI_FORMAT rtvFormat;
        D3D12_SRV_DIMENSION srv;
    };
    const Case cases[] = {
        {kTexDim2D, 1, false, D3D12_RTV_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2D},
        {kTexDim2D, 1, true, D3D12_RTV_DIMENSION_TEXTURE2D, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, D3D12_SRV_DIMENSION_TEXTURE2D},
        {kTexDim2D, 4, false, D3D12_RTV_DIMENSION_TEXTURE2DMS, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2DMS},
        {kTexDimCube, 1, false, D3D12_RTV_DIMENSION_TEXTURE2DARRAY, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURECUBE},
        {kTexDimCube, 4, false, D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY},
        {kTexDim3D, 1, false, D3D12_RTV_DIMENSION_TEXTURE3D, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE3D},
        // 3D surfaces have one sample whatever is asked.
        {kTexDim3D, 4, false, D3D12_RTV_DIMENSION_TEXTURE3D, DXGI_FORMAT_R8G8B8A8_UNORM, D3D12_SRV_DIMENSION_TEXTURE3D},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dimension << " x" << c.samples << (c.srgb ? " sRGB" : ""));
        const D3D12_RENDER_TARGET_VIEW_DESC rtv = BuildD3D12SurfaceRTVDesc(kRTFmtARGB32, c.dimension, c.samples, c.srgb);
        EXPECT_EQ(rtv.ViewDimension, c.rtv);
        EXPECT_EQ(rtv.Format, c.rtvFormat);
        if (c.rtv == D3D12_RTV_DIMENSION_TEXTURE2DARRAY)
        {
            // A cube is rendered one face at a time, so the view covers a single array slice even
            // though the resource behind it has six.
            EXPECT_EQ(rtv.Texture2DArray.ArraySize, 1u);
        }
        if (c.rtv == D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY)
        {
            EXPECT_EQ(rtv.Texture2DMSArray.ArraySize, 1u);
        }
        if (c.rtv == D3D12_RTV_DIMENSION_TEXTURE3D)
        {
            EXPECT_EQ(rtv.Texture3D.FirstWSlice, 0u);
            // In D3D12 a WSize of -1 means every slice from FirstWSlice to the end, so the builder
            // needs no depth argument for a volume.
            EXPECT_EQ(rtv.Texture3D.WSize, UINT(-1));
        }
        // The last argument is the mip count. It must arrive as MipLevels in the 2D, cube and 3D
        // views below; the multisampled view structures have no mip field, so those rows check
        // only dimension, format and swizzle.
        const D3D12_SHADER_RESOURCE_VIEW_DESC srv = BuildD3D12SurfaceSRVDesc(kRTFmtARGB32, c.dimension, c.samples, c.srgb, 5);
        EXPECT_EQ(srv.ViewDimension, c.srv);
        EXPECT_EQ(srv.Format, c.rtvFormat);
        // The swizzle has to be set explicitly. A description left at zero does not hold the
        // default mapping, and the shader would not read the channels in their own places.
        EXPECT_EQ(srv.Shader4ComponentMapping, UINT(D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING));
        if (c.srv == D3D12_SRV_DIMENSION_TEXTURE2D)
        {
            EXPECT_EQ(srv.Texture2D.MipLevels, 5u);
        }
        if (c.srv == D3D12_SRV_DIMENSION_TEXTURECUBE)
        {
            EXPECT_EQ(srv.TextureCube.MipLevels, 5u);
        }
        if (c.srv == D3D12_SRV_DIMENSION_TEXTURE3D)
        {
            EXPECT_EQ(srv.Texture3D.MipLevels, 5u);
        }
    }
    // The shader reads depth formats through their colour forms.
    EXPECT_EQ(BuildD3D12SurfaceSRVDesc(kRTFmtDepth, kTexDim2D, 1, false, 1).Format, DXGI_FORMAT_R24_UNORM_X8_TYPELESS);
    // A shadow map is 16-bit depth, so its shader view is R16_UNORM, while the ordinary depth
    // format keeps 24 bits and is read through R24_UNORM_X8_TYPELESS.
    EXPECT_EQ(BuildD3D12SurfaceSRVDesc(kRTFmtShadowMap, kTexDim2D, 1, false, 1).Format, DXGI_FORMAT_R16_UNORM);

    // Per-mip views: one mip, linear, one face of a cube.
    const D3D12_SHADER_RESOURCE_VIEW_DESC flat = BuildD3D12SurfaceMipSRVDesc(kRTFmtARGB32, kTexDim2D, 0, 3);
    // The arguments are face 0 and mip 3. The view starts at level 3 and spans one level, so a
    // draw can read that level while another level of the same texture is written.
    EXPECT_EQ(flat.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2D);
    EXPECT_EQ(flat.Format, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(flat.Texture2D.MostDetailedMip, 3u);
    EXPECT_EQ(flat.Texture2D.MipLevels, 1u);
    // Face 4, mip 2. A cube view cannot select one face, so the builder describes the cube as a 2D
    // array and picks the face through FirstArraySlice = 4 with ArraySize = 1.
    const D3D12_SHADER_RESOURCE_VIEW_DESC face = BuildD3D12SurfaceMipSRVDesc(kRTFmtARGBHalf, kTexDimCube, 4, 2);
    EXPECT_EQ(face.ViewDimension, D3D12_SRV_DIMENSION_TEXTURE2DARRAY);
    EXPECT_EQ(face.Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
    EXPECT_EQ(face.Texture2DArray.MostDetailedMip, 2u);
    EXPECT_EQ(face.Texture2DArray.MipLevels, 1u);
    EXPECT_EQ(face.Texture2DArray.FirstArraySlice, 4u);
    EXPECT_EQ(face.Texture2DArray.ArraySize, 1u);
}

TEST(D3D12RenderTextureViews, DepthFormatsAndNames)
{
    struct Case
    {
        DepthBufferFormat depth;
        // The shadow-map flag overrides the requested depth format: the third row asks for depth
        // with stencil and still expects the 16-bit set.
        bool shadowMap;
        // Three formats for one piece of memory: the resource is made typeless so that a depth
        // view and a colour-like shader view can both be created on it. A typed depth resource
        // could not take the shader view.
        DXGI_FORMAT typeless, view, shaderView;
    };
    const Case cases[] = {
        {kDepthFormat16, false, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM},
        {kDepthFormatWithStencil, false, DXGI_FORMAT_R24G8_TYPELESS, DXGI_FORMAT_D24_UNORM_S8_UINT, DXGI_FORMAT_R24_UNORM_X8_TYPELESS},
        {kDepthFormatWithStencil, true, DXGI_FORMAT_R16_TYPELESS, DXGI_FORMAT_D16_UNORM, DXGI_FORMAT_R16_UNORM},
    };
    for (const Case& c : cases)
    {
        const D3D12DepthSurfaceFormats formats = GetD3D12DepthSurfaceFormats(c.depth, c.shadowMap);
        EXPECT_EQ(formats.typeless, c.typeless) << c.depth << c.shadowMap;
        EXPECT_EQ(formats.view, c.view) << c.depth << c.shadowMap;
        EXPECT_EQ(formats.shaderView, c.shaderView) << c.depth << c.shadowMap;
    }
    char name[64];
    FormatD3D12RenderTextureName(kTexDim2D, 256, 128, 1, name, sizeof(name));
    EXPECT_STREQ(name, "RenderTexture-2D-256x128");
    // A cube is named as 2D, and the depth appears in the name only for volumes, as the 8x4x2 case
    // shows.
    FormatD3D12RenderTextureName(kTexDimCube, 64, 64, 1, name, sizeof(name));
    EXPECT_STREQ(name, "RenderTexture-2D-64x64");
    FormatD3D12RenderTextureName(kTexDim3D, 8, 4, 2, name, sizeof(name));
    EXPECT_STREQ(name, "RenderTexture-3D-8x4x2");
    FormatD3D12ResolveTextureName(640, 480, name, sizeof(name));
    EXPECT_STREQ(name, "ResolveTexture-640x480");
}

// Engine rectangles count rows from the bottom, D3D12 boxes from the top. The box therefore has
// top = target height - bottom - height and bottom = target height - bottom. For {3, 5, 2, 3} in a
// target 8 high that is 8 - 5 - 3 = 0 and 8 - 5 = 3.
TEST(D3D12RenderTextureReadback, BoxesFlipEngineRectangles)
{
    struct Case
    {
        int left, bottom, width, height;
        UINT top, bottomRow; // the box's top and bottom rows in a 16 x 8 target
    };
    const Case cases[] = {
        {0, 0, 16, 8, 0, 8},
        {0, 0, 4, 2, 6, 8}, // the bottom rows of the target are the last rows of the box
        {3, 5, 2, 3, 0, 3},
        {15, 7, 1, 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        D3D12_BOX box = {};
        ASSERT_TRUE(GetD3D12ReadbackBox(c.left, c.bottom, c.width, c.height, 16, 8, box)) << c.left << "," << c.bottom;
        EXPECT_EQ(box.left, UINT(c.left));
        EXPECT_EQ(box.right, UINT(c.left + c.width));
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.bottom, c.bottomRow);
        // Box ends are exclusive, so a 2D copy needs front 0 and back 1. With back equal to front
        // the box would be empty and nothing would be copied.
        EXPECT_EQ(box.front, 0u);
        EXPECT_EQ(box.back, 1u);
    }
}

// Rectangles that reach outside a 16 x 8 target, or have no pixels.
struct OutOfRange
{
    int left, bottom, width, height;
};
// The first row crosses each edge by one pixel, or by one in size: 13 + 4 = 17 is past 16, 5 + 4 =
// 9 is past 8. The second starts exactly at the edge or has zero or negative sizes. The last uses
// the largest int, where a plain signed left + width would overflow, so the bounds check must not
// depend on that sum.
const OutOfRange kOutOfRange[] = {
    {-1, 0, 4, 4},         {0, -1, 4, 4},         {13, 0, 4, 4},         {0, 5, 4, 4},          {0, 0, 17, 1}, {0, 0, 1, 9},
    {16, 0, 1, 1},         {0, 8, 1, 1},          {0, 0, 0, 4},          {0, 0, 4, 0},          {0, 0, -4, 4}, {0, 0, 4, -4},
    {2147483647, 0, 2, 2}, {0, 2147483647, 2, 2}, {4, 4, 2147483647, 1}, {4, 4, 1, 2147483647},
};

TEST(D3D12RenderTextureReadback, RectanglesOutsideTheTargetAreRefused)
{
    for (const OutOfRange& c : kOutOfRange)
    {
        D3D12_BOX box = {};
        EXPECT_FALSE(GetD3D12ReadbackBox(c.left, c.bottom, c.width, c.height, 16, 8, box))
            << c.left << "," << c.bottom << " " << c.width << "x" << c.height;
    }
}

// Shared helpers for the tests that need a live device. They hand back raw handles and release
// nothing, so each test destroys what it makes.
class D3D12RenderTextureDeviceTest : public D3D12DeviceOnLavapipeTest
{
protected:
    // The result is not checked here, because some tests ask for surfaces that must be refused.
    // Note that the device call takes samples, depth and dimension in a different order from this
    // helper.
    RenderSurfaceHandle Color(TextureID id, int width, int height, RenderTextureFormat format, uint32_t flags = 0, int samples = 1,
                              TextureDimension dimension = kTexDim2D, int depth = 1)
    {
        RenderSurfaceHandle handle;
        m_Device->CreateRenderColorSurface(&handle, id, width, height, samples, depth, dimension, format, flags);
        return handle;
    }
    RenderSurfaceHandle Depth(TextureID id, int width, int height, DepthBufferFormat format, uint32_t flags = 0, int samples = 1)
    {
        RenderSurfaceHandle handle;
        m_Device->CreateRenderDepthSurface(&handle, id, width, height, samples, kTexDim2D, format, flags);
        return handle;
    }
    void SetTarget(RenderSurfaceHandle color, RenderSurfaceHandle depth = {})
    {
        GfxRenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        // Minus one selects no cube face. The zero left by the initialiser would be a face index.
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
    }
    // Reads the resource without a null check, so call it only for a surface known to have one. A
    // valid handle is not enough: some surfaces here have a handle and no resource.
    static D3D12_RESOURCE_DESC Desc(RenderSurfaceHandle handle)
    {
        D3D12_RESOURCE_DESC desc = {};
        static_cast<D3D12RenderSurface*>(handle.object)->resource->GetDesc(&desc);
        return desc;
    }
};

TEST_F(D3D12RenderTextureDeviceTest, CapsOfferOnlyFormatsTheDriverDraws)
{
    ID3D12Device* device = GetD3D12Device();
    // The driver's refusals that keep 16-bit colour and shared-exponent
    // surfaces away.
    for (DXGI_FORMAT refused :
         {DXGI_FORMAT_B5G6R5_UNORM, DXGI_FORMAT_B5G5R5A1_UNORM, DXGI_FORMAT_B4G4R4A4_UNORM, DXGI_FORMAT_R9G9B9E5_SHAREDEXP})
    {
        // The structure is both input and output: the format goes in, the support flags come back.
        D3D12_FEATURE_DATA_FORMAT_SUPPORT support = {};
        support.Format = refused;
        // The driver fails the call for these formats instead of succeeding with no flags, so the
        // support helper must treat a failed query as unsupported.
        EXPECT_EQ(device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support, sizeof(support)), E_INVALIDARG) << refused;
        EXPECT_FALSE(IsD3D12RenderTargetFormatSupported(device, refused)) << refused;
    }
    // Indexed by render texture format. Because the array size is explicit, a format added to the
    // enumeration gets false here until the table is extended, and the test fails if the caps
    // offer it.
    const bool expected[kRTFormatCount] = {true, true, true, true, false, false, false, false, true, false, true,
                                           true, true, true, true, true,  true,  true,  true,  true, true,  false};
    for (int format = 0; format < kRTFormatCount; ++format)
    {
        SCOPED_TRACE(format);
        const DXGI_FORMAT linear = GetD3DRenderTextureFormatRow(format).linear;
        EXPECT_EQ(gGraphicsCaps.supportsRenderTextureFormat[format], expected[format]);
        // Nothing is offered that the driver cannot make.
        if (gGraphicsCaps.supportsRenderTextureFormat[format])
        {
            EXPECT_TRUE(IsD3D12RenderTargetFormatSupported(device, linear));
        }
        // Creation must agree with the caps: a format that is not offered gives an invalid handle,
        // not a surface without a resource.
        RenderSurfaceHandle handle = Color(0, 8, 8, static_cast<RenderTextureFormat>(format));
        EXPECT_EQ(handle.IsValid(), expected[format]);
        // Depth formats are left out of the resource check. They yield a valid handle from the
        // colour call, but this test makes no demand on what is behind it.
        if (handle.IsValid() && !IsDepthRTFormat(static_cast<RenderTextureFormat>(format)))
        {
            EXPECT_NE(static_cast<D3D12RenderSurface*>(handle.object)->resource, nullptr);
        }
        // This also runs for refused formats, so destroying an invalid handle has to be accepted.
        m_Device->DestroyRenderSurface(handle);
    }
    // Multisampling only at 4 on this driver.
    EXPECT_EQ(gGraphicsCaps.msaaMaskLinear[kRTFmtARGB32], 1u << 4);
    // The masks hold one bit per sample count, with the count as the bit index: 4 samples is 1 <<
    // 4 = 16. Comparing the whole mask also proves that no other count is offered.
    EXPECT_EQ(gGraphicsCaps.msaaMaskDepth[kDepthFormatWithStencil], 1u << 4);
}

TEST_F(D3D12RenderTextureDeviceTest, ColourSurfacesPerDimension)
{
    struct Case
    {
        TextureDimension dimension;
        int samples;
        int depth;
        uint32_t flags;
        D3D12_RESOURCE_DIMENSION resourceDimension;
        // D3D12 keeps both meanings in one field, DepthOrArraySize: 6 for the faces of a cube, 4
        // for the slices of the volume.
        UINT arrayOrDepth;
        UINT mips;
        // One view for each step from a level to the next, per face. A 32 x 32 surface has levels
        // 32, 16, 8, 4, 2 and 1, so 6 levels give 5 views, and a cube gives 6 x 5 = 30.
        size_t mipViews;
        D3D12_RTV_DIMENSION rtv;
    };
    const uint32_t mipmapped = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    const Case cases[] = {
        {kTexDim2D, 1, 1, 0, D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, 1, 0, D3D12_RTV_DIMENSION_TEXTURE2D},
        {kTexDim2D, 1, 1, mipmapped, D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, 6, 5, D3D12_RTV_DIMENSION_TEXTURE2D},
        {kTexDim2D, 4, 1, 0, D3D12_RESOURCE_DIMENSION_TEXTURE2D, 1, 1, 0, D3D12_RTV_DIMENSION_TEXTURE2DMS},
        {kTexDimCube, 1, 1, mipmapped, D3D12_RESOURCE_DIMENSION_TEXTURE2D, 6, 6, 30, D3D12_RTV_DIMENSION_TEXTURE2DARRAY},
        {kTexDim3D, 1, 4, 0, D3D12_RESOURCE_DIMENSION_TEXTURE3D, 4, 1, 0, D3D12_RTV_DIMENSION_TEXTURE3D},
    };
    TextureID id = 7100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.dimension << " x" << c.samples << " flags " << c.flags);
        // The id is raised before use, so each case has its own texture record and cannot find one
        // left by the case before.
        RenderSurfaceHandle handle = Color(++id, 32, 32, kRTFmtARGB32, c.flags, c.samples, c.dimension, c.depth);
        ASSERT_TRUE(handle.IsValid());
        const RenderColorSurfaceD3D12& surface = *static_cast<RenderColorSurfaceD3D12*>(handle.object);
        ASSERT_NE(surface.resource, nullptr);
        const D3D12_RESOURCE_DESC desc = Desc(handle);
        EXPECT_EQ(desc.Dimension, c.resourceDimension);
        EXPECT_EQ(desc.DepthOrArraySize, c.arrayOrDepth);
        EXPECT_EQ(desc.MipLevels, c.mips);
        EXPECT_EQ(desc.SampleDesc.Count, UINT(c.samples));
        // The resource is typeless so that linear and sRGB views can share it; the typed formats
        // are kept on the surface.
        EXPECT_EQ(desc.Format, DXGI_FORMAT_R8G8B8A8_TYPELESS);
        EXPECT_EQ(desc.Flags, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        EXPECT_EQ(surface.dimension, int(c.rtv));
        EXPECT_EQ(surface.linearFormat, DXGI_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(surface.mipViews.size(), c.mipViews);
        D3D12_RESOURCE_STATES state = {};
        // The device must know the state of a new resource, since later transitions need the state
        // to start from.
        EXPECT_TRUE(m_Device->FindResourceState(surface.resource, state));
        EXPECT_EQ(state, D3D12_RESOURCE_STATE_COMMON);
        const D3D12TextureRecord* record = FindD3D12TextureRecord(id);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->resource, surface.resource);
        EXPECT_NE(record->srv.block, nullptr);
        // The record points back at the surface, so it has to disappear together with it. The
        // lookup after the destroy checks that no such pointer remains reachable.
        EXPECT_EQ(record->renderSurface, &surface);
        m_Device->DestroyRenderSurface(handle);
        // Destroying clears the caller's handle as well as the surface. Copies of the handle made
        // earlier are not cleared.
        EXPECT_FALSE(handle.IsValid());
        EXPECT_EQ(FindD3D12TextureRecord(id), nullptr);
    }

    // sRGB and random write.
    RenderSurfaceHandle srgb = Color(++id, 16, 16, kRTFmtARGB32, kSurfaceCreateSRGB | kSurfaceCreateRandomWrite);
    ASSERT_TRUE(srgb.IsValid());
    // The sRGB flag adds a second format and does not replace the linear one; both stay available
    // for views on the typeless resource.
    EXPECT_EQ(static_cast<D3D12RenderSurface*>(srgb.object)->srgbFormat, DXGI_FORMAT_R8G8B8A8_UNORM_SRGB);
    EXPECT_EQ(static_cast<D3D12RenderSurface*>(srgb.object)->linearFormat, DXGI_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(Desc(srgb).Flags, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET | D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    ASSERT_NE(FindD3D12TextureRecord(id), nullptr);
    // Random write needs two things that must go together: the unordered-access flag on the
    // resource and a UAV in the texture record.
    EXPECT_NE(FindD3D12TextureRecord(id)->uav.block, nullptr);
    m_Device->DestroyRenderSurface(srgb);
}

TEST_F(D3D12RenderTextureDeviceTest, DepthSurfaces)
{
    struct Case
    {
        TextureID id;
        DepthBufferFormat format;
        uint32_t flags;
        int samples;
        // Whether a resource is expected at all. Creation succeeds either way, so the handle alone
        // does not tell.
        bool resource;
        DXGI_FORMAT typeless;
        D3D12_RESOURCE_FLAGS resourceFlags;
        int dsvDimension;
        // Only the shadow-map row expects a comparison sampler; the other depth textures are
        // sampled as plain values.
        bool comparison;
    };
    const Case cases[] = {
        {7201, kDepthFormatWithStencil, 0, 1, true, DXGI_FORMAT_R24G8_TYPELESS, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
         D3D12_DSV_DIMENSION_TEXTURE2D, false},
        {0, kDepthFormatWithStencil, 0, 1, true, DXGI_FORMAT_R24G8_TYPELESS,
         D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL | D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE, D3D12_DSV_DIMENSION_TEXTURE2D, false},
        {7202, kDepthFormat16, 0, 4, true, DXGI_FORMAT_R16_TYPELESS, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
         D3D12_DSV_DIMENSION_TEXTURE2DMS, false},
        {7203, kDepthFormatWithStencil, kSurfaceCreateShadowmap, 1, true, DXGI_FORMAT_R16_TYPELESS, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
         D3D12_DSV_DIMENSION_TEXTURE2D, true},
        // No depth buffer, but a texture id: a record with nothing behind it.
        {7204, kDepthFormatNone, 0, 1, false, DXGI_FORMAT_UNKNOWN, D3D12_RESOURCE_FLAG_NONE, D3D12_DSV_DIMENSION_TEXTURE2D, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " format " << c.format);
        RenderSurfaceHandle handle = Depth(c.id, 16, 16, c.format, c.flags, c.samples);
        ASSERT_TRUE(handle.IsValid());
        const RenderDepthSurfaceD3D12& surface = *static_cast<RenderDepthSurfaceD3D12*>(handle.object);
        EXPECT_FALSE(surface.colorSurface);
        EXPECT_EQ(surface.resource != nullptr, c.resource);
        EXPECT_EQ(surface.dimension, c.dsvDimension);
        // Desc dereferences the resource, so the row without a depth buffer must skip this block.
        if (c.resource)
        {
            const D3D12_RESOURCE_DESC desc = Desc(handle);
            EXPECT_EQ(desc.Format, c.typeless);
            EXPECT_EQ(desc.Flags, c.resourceFlags);
            EXPECT_EQ(desc.SampleDesc.Count, UINT(c.samples));
        }
        const D3D12TextureRecord* record = FindD3D12TextureRecord(c.id);
        // Id 0 stands for a surface that is not a texture. Its row expects DENY_SHADER_RESOURCE on
        // the resource, and no record is required of it here.
        if (c.id != 0)
        {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->resource, surface.resource);
            // The shader view exists exactly when the resource does, so a record may be found and
            // still have nothing to bind.
            EXPECT_EQ(record->srv.block != nullptr, c.resource);
            EXPECT_EQ((record->sampler.GetKey().flags & kD3D12SamplerComparison) != 0, c.comparison);
        }
        m_Device->DestroyRenderSurface(handle);
        EXPECT_EQ(FindD3D12TextureRecord(c.id), nullptr);
    }
}

TEST_F(D3D12RenderTextureDeviceTest, ResolveTextures)
{
    struct Case
    {
        RenderTextureFormat format;
        DXGI_FORMAT expected;
    };
    for (const Case& c : {Case{kRTFmtARGB32, DXGI_FORMAT_R8G8B8A8_TYPELESS}, Case{kRTFmtARGBHalf, DXGI_FORMAT_R16G16B16A16_TYPELESS},
                          Case{kRTFmtBGRA32, DXGI_FORMAT_B8G8R8A8_TYPELESS}})
    {
        // The caller owns the returned reference and has to release it; no surface or texture
        // record is involved.
        ID3D12Resource* resource = CreateResolveTextureD3D12(*m_Device, 24, 12, c.format);
        ASSERT_NE(resource, nullptr) << c.format;
        D3D12_RESOURCE_DESC desc = {};
        resource->GetDesc(&desc);
        EXPECT_EQ(desc.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
        EXPECT_EQ(desc.Format, c.expected);
        EXPECT_EQ(desc.Width, 24u);
        EXPECT_EQ(desc.Height, 12u);
        EXPECT_EQ(desc.MipLevels, 1u);
        EXPECT_EQ(desc.SampleDesc.Count, 1u);
        // The texture only receives a resolve and is then copied or sampled, so it asks for no
        // render-target or unordered-access use.
        EXPECT_EQ(desc.Flags, D3D12_RESOURCE_FLAG_NONE);
        D3D12_RESOURCE_STATES state = {};
        EXPECT_TRUE(m_Device->FindResourceState(resource, state));
        EXPECT_EQ(state, D3D12_RESOURCE_STATE_COMMON);
        // States are looked up by resource pointer. The entry goes before the release, since a
        // later resource could be given the same address and would otherwise inherit a stale
        // state.
        m_Device->ForgetResourceState(resource);
        resource->Release();
    }
    // Formats without a surface make none.
    EXPECT_EQ(CreateResolveTextureD3D12(*m_Device, 24, 12, kRTFmtRGB565), nullptr);
}

TEST_F(D3D12RenderTextureDeviceTest, SurfaceThatCannotBeMadeLeavesAnEmptyRecord)
{
    // No pixels: the runtime refuses the resource.
    RenderSurfaceHandle handle = Color(7300, 0, 16, kRTFmtARGB32);
    // The handle is valid although the resource is null. Code that receives a surface must
    // therefore test the resource as well as the handle.
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(static_cast<D3D12RenderSurface*>(handle.object)->resource, nullptr);
    const D3D12TextureRecord* record = FindD3D12TextureRecord(7300);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resource, nullptr);
    // No view: the binding state samples the null one instead.
    D3D12ResourceView view;
    D3D12SamplerState* sampler = nullptr;
    D3D12DeviceBindingResources resources(*m_Device);
    EXPECT_FALSE(resources.FindTexture(7300, view, sampler));
    // Setting it as the target, clearing and destroying it is harmless.
    SetTarget(handle);
    const float red[4] = {1, 0, 0, 1};
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    m_Device->DestroyRenderSurface(handle);
    EXPECT_EQ(FindD3D12TextureRecord(7300), nullptr);
}

TEST_F(D3D12RenderTextureDeviceTest, LeavingAnAutoMipTargetDrawsEachLevel)
{
    // The levels run from 256 x 128 down to 1 x 1: 9 in all, of which level 0 is drawn by the user
    // and 8 are generated. That is the 8 in the view count and in the draw count below.
    RenderSurfaceHandle mipped = Color(7400, 256, 128, kRTFmtARGB32, kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips);
    RenderSurfaceHandle plain = Color(7401, 16, 16, kRTFmtARGB32, kSurfaceCreateMipmap);
    RenderSurfaceHandle other = Color(7402, 16, 16, kRTFmtARGB32);
    ASSERT_TRUE(mipped.IsValid() && plain.IsValid() && other.IsValid());
    EXPECT_EQ(static_cast<RenderColorSurfaceD3D12*>(mipped.object)->mipViews.size(), 8u);

    SetTarget(mipped);
    // The counter keeps running across target switches, so the test compares differences. It is
    // read after the first switch, so nothing that switch might draw is counted.
    uint32_t before = GetD3D12RenderTextureBlitCount();
    SetTarget(mipped); // the same target again: nothing left behind
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), before);
    // Generation is triggered by leaving the target, not by drawing to it or by destroying it.
    SetTarget(other);
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), before + 8); // levels 1 to 8
    // Mip-mapped but not generated automatically, or plain: no draws.
    SetTarget(plain);
    // Read again with the plain surface active. The three switches that follow leave the plain
    // surface, leave the unmipped one and set the same target twice, so the auto-mip surface is
    // never left.
    before = GetD3D12RenderTextureBlitCount();
    SetTarget(other);
    SetTarget(mipped);
    SetTarget(mipped);
    EXPECT_EQ(GetD3D12RenderTextureBlitCount(), before);
    // The recorded draws use these surfaces, so the list is run to its end before they are
    // destroyed.
    m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
    // Iterating over pointers lets the destroy call clear the original handles.
    for (RenderSurfaceHandle* handle : {&mipped, &plain, &other})
        m_Device->DestroyRenderSurface(*handle);
}

TEST_F(D3D12RenderTextureDeviceTest, ResolveMismatchesWarnAndDoNothing)
{
    // The only multisampled surface. Each of the others breaks a rule against it: kind, dimension,
    // format, width or height. Width and height have separate cases so that a check of just one of
    // them would fail.
    RenderSurfaceHandle source = Color(0, 16, 16, kRTFmtARGB32, 0, 4);
    RenderSurfaceHandle depth = Depth(0, 16, 16, kDepthFormatWithStencil);
    RenderSurfaceHandle cube = Color(0, 16, 16, kRTFmtARGB32, 0, 1, kTexDimCube);
    RenderSurfaceHandle half = Color(0, 16, 16, kRTFmtARGBHalf);
    RenderSurfaceHandle small = Color(0, 8, 16, kRTFmtARGB32);
    RenderSurfaceHandle wide = Color(0, 16, 8, kRTFmtARGB32);
    struct Case
    {
        RenderSurfaceHandle from, to;
        const char* warning;
    };
    const Case cases[] = {
        {source, depth, "RenderTexture: Resolving non-color surfaces."},
        {depth, source, "RenderTexture: Resolving non-color surfaces."},
        {source, cube, "RenderTexture: Resolving surfaces of different types."},
        {source, half, "RenderTexture: Resolving surfaces of different formats."},
        {source, small, "RenderTexture: Resolving surfaces of different sizes."},
        {source, wide, "RenderTexture: Resolving surfaces of different sizes."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.warning);
        ASSERT_TRUE(c.from.IsValid() && c.to.IsValid());
        // A transition would add an entry to the list's state map, so an unchanged size shows that
        // the refusal came before any recording.
        const size_t statesBefore = m_Device->GetCurrentCommandList()->GetResourceStates().size();
        // Declared inside the loop so that each case sees only its own messages. The comparison is
        // with a whole list: a second warning for the same mismatch would fail too.
        LogCapture log;
        m_Device->ResolveColorSurface(c.from, c.to);
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{c.warning});
        // Nothing recorded: no transition of either surface.
        EXPECT_EQ(m_Device->GetCurrentCommandList()->GetResourceStates().size(), statesBefore);
    }
    for (RenderSurfaceHandle handle : {source, depth, cube, half, small, wide})
        m_Device->DestroyRenderSurface(handle);
}

TEST_F(D3D12RenderTextureDeviceTest, ActiveDepthIsCopiedIntoADepthTexture)
{
    RenderSurfaceHandle color = Color(0, 16, 16, kRTFmtARGB32);
    RenderSurfaceHandle active = Depth(0, 16, 16, kDepthFormatWithStencil);
    RenderSurfaceHandle texture = Depth(7600, 16, 16, kDepthFormatWithStencil);
    RenderSurfaceHandle empty = Depth(7601, 16, 16, kDepthFormatNone);
    ID3D12Resource* from = static_cast<D3D12RenderSurface*>(active.object)->resource;
    ID3D12Resource* to = static_cast<D3D12RenderSurface*>(texture.object)->resource;
    // Gives the state the current list has recorded for a resource, or -1 when the list has no
    // entry. Zero would not do for that, because it is D3D12_RESOURCE_STATE_COMMON.
    auto listState = [&](ID3D12Resource* resource) {
        const D3D12ListResourceStateMap& states = m_Device->GetCurrentCommandList()->GetResourceStates();
        auto found = states.find(resource);
        return found == states.end() ? -1 : int(found->second.current);
    };
    // The copy takes its source from the active depth target, so the depth surface must be bound
    // before ResolveDepthIntoTexture is called.
    SetTarget(color, active);
    // A surface without a resource takes nothing.
    m_Device->ResolveDepthIntoTexture(color, empty);
    // Still no entry: neither binding the target nor the call with the empty surface recorded a
    // transition. The copy-source state seen next therefore comes from the real copy.
    EXPECT_EQ(listState(from), -1);
    m_Device->ResolveDepthIntoTexture(color, texture);
    EXPECT_EQ(listState(from), int(D3D12_RESOURCE_STATE_COPY_SOURCE));
    EXPECT_EQ(listState(to), int(D3D12_RESOURCE_STATE_COPY_DEST));
    // The copy is only recorded so far. It has to finish on the GPU before its source and
    // destination are destroyed.
    m_Device->ExecuteCommandListAndWait(m_Device->GetCurrentCommandList());
    for (RenderSurfaceHandle handle : {color, active, texture, empty})
        m_Device->DestroyRenderSurface(handle);
}

TEST_F(D3D12RenderTextureDeviceTest, DestroyedActiveTargetIsReleasedAfterTheFrameFence)
{
    RenderSurfaceHandle color = Color(7500, 16, 16, kRTFmtARGB32);
    RenderSurfaceHandle depth = Depth(7501, 16, 16, kDepthFormatWithStencil);
    SetTarget(color, depth);
    const float blue[4] = {0, 0, 1, 1};
    // Clearing makes the current list use both surfaces, so their resources must outlive the
    // destroy calls below.
    m_Device->Clear(kGfxClearColor | kGfxClearDepth, blue, 1.0f, 0);
    ID3D12Resource* resource = static_cast<D3D12RenderSurface*>(color.object)->resource;
    // An extra reference keeps the pointer usable after the surface is gone, and lets the counts
    // below show who else still holds it.
    resource->AddRef();
    const size_t pending = D3D12ReleaseQueue::GetPendingCount();
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
    // One entry per destroyed surface: the colour resource and the depth resource.
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending + 2);
    // The targets fall back to the back buffer.
    RenderSurfaceHandle active;
    m_Device->GetActiveRenderColorSurface(&active, 0);
    RenderSurfaceHandle backBuffer;
    m_Device->GetBackBufferColorSurface(&backBuffer);
    EXPECT_EQ(active, backBuffer);
    m_Device->GetActiveRenderDepthSurface(&active);
    m_Device->GetBackBufferDepthSurface(&backBuffer);
    EXPECT_EQ(active, backBuffer);
    // Our reference and the queue's: the queue lets go only once the frame
    // that used it is done.
    EXPECT_EQ(resource->AddRef(), 3u);
    // Drops the reference that was added just to read the count. The 3 was the test's, the queue's
    // and that temporary one, so 2 remain.
    resource->Release();
    // The list that used the targets must be submitted, or the frame fence would have no work of
    // it to wait for.
    m_Device->ExecuteCommandList(m_Device->GetCurrentCommandList(), GfxDeviceD3D12::kExecuteRecycle | GfxDeviceD3D12::kExecuteNewCurrent);
    // The limit of four frames turns a queue that never empties into a failed check instead of an
    // endless loop.
    for (int frame = 0; frame < 4 && D3D12ReleaseQueue::GetPendingCount() > pending; ++frame)
        m_Device->AdvanceFrame();
    EXPECT_EQ(D3D12ReleaseQueue::GetPendingCount(), pending);
    // Zero means the test held the last reference: the queue released its own, and the surface
    // left none behind.
    EXPECT_EQ(resource->Release(), 0u);
}

TEST_F(D3D12RenderTextureDeviceTest, RenderTextureChurnOverManyFrames)
{
    const size_t records = GetD3D12TextureRecordCount();
    RenderSurfaceHandle previous;
    for (int frame = 0; frame < 200; ++frame)
    {
        // Even ids for colour and odd for depth, repeating every 7 frames: frame 8 gives 8002 and
        // 8003. Each id is freed by the next frame at the latest, long before it comes round
        // again.
        const TextureID id = 8000 + TextureID(frame % 7) * 2;
        // Ids repeat every 7 frames, widths every 5 (8 to 12), mip flags every 3 and depth formats
        // every 2. These periods share no factor, so a combination returns only after 210 frames
        // and none repeats within the 200.
        RenderSurfaceHandle color =
            Color(id, 8 + frame % 5, 8, kRTFmtARGB32, frame % 3 == 0 ? kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips : 0);
        // Odd frames bind a depth surface with no resource behind it, so setting and clearing
        // targets is exercised with and without real depth.
        RenderSurfaceHandle depth = Depth(id + 1, 8 + frame % 5, 8, frame % 2 == 0 ? kDepthFormatWithStencil : kDepthFormatNone);
        SetTarget(color, depth);
        const float colour[4] = {float(frame % 4) / 3.0f, 0.5f, 0.0f, 1.0f};
        m_Device->Clear(kGfxClearColor | kGfxClearDepth, colour, 1.0f, 0);
        // Destroyed while active, or the frame after.
        if (previous.IsValid())
            m_Device->DestroyRenderSurface(previous);
        // Even frames destroy the colour surface while it is the active target; odd frames hand it
        // to the next frame. Destroying clears the handle in previous, so on the following odd
        // frame the validity test skips it.
        if (frame % 2 == 0)
            m_Device->DestroyRenderSurface(color);
        else
            previous = color;
        m_Device->DestroyRenderSurface(depth);
        m_Device->ExecuteCommandList(m_Device->GetCurrentCommandList(),
                                     GfxDeviceD3D12::kExecuteRecycle | GfxDeviceD3D12::kExecuteNewCurrent);
        // Advancing each frame lets the deferred releases proceed while new surfaces are being
        // made under the same ids.
        m_Device->AdvanceFrame();
    }
    // The last frame, 199, is odd, so its colour surface is still held here and would otherwise
    // leave a record behind.
    if (previous.IsValid())
        m_Device->DestroyRenderSurface(previous);
    // Back to the starting count: each record made in the loop was removed with its surface,
    // including those without a resource.
    EXPECT_EQ(GetD3D12TextureRecordCount(), records);
}
} // namespace
