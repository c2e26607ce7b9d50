// The Direct3D 11 device's pixel moves: resolves between colour surfaces,
// grabs of the current target into a render texture (copied, or drawn with
// the blit programs when the formats differ), and reads of the current
// target for screenshots and images through staging textures. Engine
// rectangles start at the bottom left; the boxes given to the context are
// flipped within the source's height.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3D12/D3D12Buffers.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Returns null for a resource that is not a 2D texture, leaving desc untouched. On success the
// query has added a reference that the caller must release.
ID3D11Texture2D* AsTexture2D(ID3D11Resource* resource, D3D11_TEXTURE2D_DESC& desc)
{
    ID3D11Texture2D* texture = nullptr;
    if (resource == nullptr || FAILED(resource->QueryInterface(IID_ID3D11Texture2D, reinterpret_cast<void**>(&texture))) ||
        texture == nullptr)
        return nullptr;
    texture->GetDesc(&desc);
    return texture;
}

bool IsSRGBDXGIFormat(DXGI_FORMAT format) { return format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || format == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB; }
} // namespace

// Turns a bottom-left rectangle into a top-left box for the context. Rectangles that are empty or
// reach past an edge are refused rather than clipped, and box is then left as it was.
bool GetD3D11ReadbackBox(int x, int y, int width, int height, int sourceWidth, int sourceHeight, D3D11_BOX& box)
{
    // Compared in 64 bits so that no sum wraps.
    const int64_t right = int64_t(x) + width, top = int64_t(y) + height;
    if (width <= 0 || height <= 0 || x < 0 || y < 0 || right > sourceWidth || top > sourceHeight)
        return false;
    box.left = UINT(x);
    box.right = UINT(right);
    // The upper edge of the rectangle becomes the box's top: y = 10 and height 20 in a source 100
    // high give top 70 and bottom 90.
    box.top = UINT(sourceHeight - top);
    box.bottom = UINT(sourceHeight - y);
    // A 2D texture has a depth of one. With front equal to back the box would be empty and the
    // copy would do nothing.
    box.front = 0;
    box.back = 1;
    return true;
}

// Copies or resolves one colour surface into another of the same dimension, format and size.
// Mismatches log a warning and change nothing, while null surfaces or resources return silently.
void GfxDeviceD3D11::ResolveColorSurface(RenderSurfaceHandle sourceHandle, RenderSurfaceHandle destinationHandle)
{
    RenderSurfaceBase* sourceBase = sourceHandle.object;
    RenderSurfaceBase* destinationBase = destinationHandle.object;
    if (sourceBase == nullptr || destinationBase == nullptr)
        return;
    // This has to come before the casts below, which are valid only for colour surfaces.
    if (!sourceBase->colorSurface || !destinationBase->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    D3D11ColorSurface& source = *static_cast<D3D11ColorSurface*>(sourceBase);
    D3D11ColorSurface& destination = *static_cast<D3D11ColorSurface*>(destinationBase);
    if (source.dimension != destination.dimension)
    {
        WarningString("RenderTexture: Resolving surfaces of different types.");
        return;
    }
    if (source.format != destination.format)
    {
        WarningString("RenderTexture: Resolving surfaces of different formats.");
        return;
    }
    if (source.width != destination.width || source.height != destination.height)
    {
        WarningString("RenderTexture: Resolving surfaces of different sizes.");
        return;
    }
    ID3D11DeviceContext* context = GetD3D11Context();
    if (context == nullptr || source.resource == nullptr || destination.resource == nullptr)
        return;
    // Resolving needs a multisampled source, so two single-sampled surfaces take a plain copy of
    // the whole resource. A sample count of 0 or 1 both mean single-sampled here.
    if (source.samples < 2 && destination.samples < 2)
    {
        context->CopyResource(destination.resource, source.resource);
        return;
    }
    context->ResolveSubresource(destination.resource, 0, source.resource, 0, GetD3D11RenderTextureFormat(destination.format, false));
    const uint32_t both = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    // The resolve fills only the top level, so the lower ones are rebuilt from it. Both flags must
    // be set; comparing with the whole mask rejects a surface with just one of them.
    if ((destination.createFlags & both) == both && destination.mipSRV != nullptr)
        context->GenerateMips(destination.mipSRV);
}

// The texture belongs to the m_ResolveTextures cache, so callers use it without releasing it. They
// have to handle a null result.
const D3D11ResolveTexture* GfxDeviceD3D11::GetResolveTexture(int width, int height, int format, bool srgb)
{
    return m_ResolveTextures.Get(GetD3D11Device(), GetD3D11FeatureLevel(), width, height, format, srgb);
}

// Shared path of CaptureScreenshot and ReadbackImage: the rectangle is copied into a staging
// texture, which is mapped and handed to writeRow one row at a time, top row first. On the early
// failures writeRow is not called, so the output stays untouched.
bool GfxDeviceD3D11::ReadActiveTarget(bool screenshot, int x, int y, int width, int height,
                                      const std::function<void(int, const uint8_t*, D3DReadbackSource)>& writeRow)
{
    ID3D11Device* device = GetD3D11Device();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (device == nullptr || context == nullptr)
        return false;
    // A pending change of the sRGB write setting is applied first, so that the target looked up
    // next is the one that belongs to it.
    if (m_SRGBWrite != m_ActiveSRGB)
        ReapplyRenderTargets();
    RenderSurfaceBase* targetBase = GetActiveColorSurfaceResolved();
    if (targetBase == nullptr || !targetBase->colorSurface)
        return false;
    const D3D11ColorSurface& target = *static_cast<D3D11ColorSurface*>(targetBase);
    D3D11_TEXTURE2D_DESC desc = {};
    ID3D11Texture2D* texture = AsTexture2D(target.resource, desc);
    if (texture == nullptr)
        return false;
    // Only the description was needed. The surface still holds its own reference to the resource,
    // so the resource outlives this release.
    texture->Release();

    DXGI_FORMAT stagingFormat = DXGI_FORMAT_UNKNOWN;
    D3DReadbackSource kind = D3DReadbackSource::kRGBA8;
    // Screenshots here also take the typeless BGRA form that BGRA32 render
    // textures have.
    const bool known =
        screenshot ? GetD3DScreenshotReadFormat(desc.Format, stagingFormat, kind) ||
                         (desc.Format == DXGI_FORMAT_B8G8R8A8_TYPELESS && GetD3DReadbackReadFormat(desc.Format, stagingFormat, kind))
                   : GetD3DReadbackReadFormat(desc.Format, stagingFormat, kind);
    if (!known)
        return false;
    // A rectangle outside the source would address rows it does not have.
    const int sourceHeight = screenshot ? GetCurrentTargetHeight() : int(desc.Height);
    D3D11_BOX box = {};
    // The flip uses the target's height, which must not exceed the texture's, or the box could
    // name rows past the texture's end.
    if (sourceHeight > int(desc.Height) || !GetD3D11ReadbackBox(x, y, width, height, int(desc.Width), sourceHeight, box))
        return false;

    ID3D11Resource* source = target.resource;
    // Subresources are numbered level by level within each face, so a face starts at its number
    // times the level count: face 3 with 5 levels starts at 15. Screenshots and resolved sources
    // stay at 0.
    UINT subresource = 0;
    // A multisampled texture can't be copied into the single-sampled staging one, so it goes
    // through a cached resolve texture first.
    if (desc.SampleDesc.Count > 1)
    {
        const bool srgb = !screenshot && IsSRGBDXGIFormat(desc.Format);
        const D3D11ResolveTexture* resolved = GetResolveTexture(int(desc.Width), int(desc.Height), target.format, m_SRGBWrite);
        if (resolved == nullptr)
            return false;
        context->ResolveSubresource(resolved->texture, 0, target.resource, 0, GetD3D11RenderTextureFormat(target.format, srgb));
        source = resolved->texture;
    }
    else if (!screenshot)
        subresource = UINT(std::clamp(m_ActiveFace, 0, 5)) * desc.MipLevels;

    // The staging texture is only as large as the rectangle. Staging usage with read access is
    // what lets the CPU map it; such a texture can't be bound to the pipeline, so no bind flags
    // are set.
    D3D11_TEXTURE2D_DESC stagingDesc = {};
    stagingDesc.Width = UINT(width);
    stagingDesc.Height = UINT(height);
    stagingDesc.MipLevels = 1;
    stagingDesc.ArraySize = 1;
    stagingDesc.Format = stagingFormat;
    stagingDesc.SampleDesc.Count = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ID3D11Texture2D* staging = nullptr;
    if (FAILED(device->CreateTexture2D(&stagingDesc, nullptr, &staging)) || staging == nullptr)
        return false;
    SetD3D11DebugNameF(staging, screenshot ? "CaptureScreenshot-Texture2D-%dx%d" : "Readback-Texture2D-%dx%d", width, height);
    context->CopySubresourceRegion(staging, 0, 0, 0, 0, source, subresource, &box);
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Mapping for reading waits until the GPU has finished the copy queued just above, so this
    // call can stall the frame.
    const bool ok = SUCCEEDED(context->Map(staging, 0, D3D11_MAP_READ, 0, &mapped)) && mapped.pData != nullptr;
    if (ok)
    {
        // Rows are RowPitch bytes apart, which may be more than the pixels take up. The pointers
        // are valid only until Unmap, so writeRow must use the data at once and not keep it.
        for (int row = 0; row < height; ++row)
            writeRow(row, static_cast<const uint8_t*>(mapped.pData) + size_t(row) * mapped.RowPitch, kind);
        context->Unmap(staging, 0);
    }
    // Reached whether or not the mapping worked, so a failed map does not leak the texture.
    staging->Release();
    return ok;
}

// Writes tightly packed RGBA rows, so rgba32 must have room for width * height * 4 bytes. With
// height 3, mapped rows 0, 1 and 2 go to output rows 2, 1 and 0.
bool GfxDeviceD3D11::CaptureScreenshot(int x, int y, int width, int height, uint8_t* rgba32)
{
    if (rgba32 == nullptr)
        return false;
    return ReadActiveTarget(true, x, y, width, height, [&](int row, const uint8_t* pixels, D3DReadbackSource kind) {
        // The first mapped row is the top one; the output runs bottom-up.
        uint8_t* out = rgba32 + size_t(height - 1 - row) * size_t(width) * 4;
        // The target may store blue first; the source format given here makes the conversion swap
        // the channels when needed.
        ConvertPixelRow(pixels, kind == D3DReadbackSource::kBGRA8 ? kTexFormatBGRA32 : kTexFormatRGBA32, out, kTexFormatRGBA32, width);
    });
}

// Reads a rectangle of the current target into the image at destX, destY, converting to the
// image's own format. Returns false, with the image unchanged, if the rectangle does not fit in
// the image or the target can't be read.
bool GfxDeviceD3D11::ReadbackImage(ImageReference& image, int x, int y, int width, int height, int destX, int destY)
{
    // The rows must land inside the image as well.
    if (image.GetImageData() == nullptr || destX < 0 || destY < 0 || int64_t(destX) + width > image.GetWidth() ||
        int64_t(destY) + height > image.GetHeight())
        return false;
    const TextureFormat format = image.GetFormat();
    // The byte distance of column destX from the start of a row, the same for each row and so
    // worked out once.
    const size_t offset = size_t(GetRowBytesFromWidthAndFormat(destX, format));
    return ReadActiveTarget(false, x, y, width, height, [&](int row, const uint8_t* pixels, D3DReadbackSource kind) {
        // Rows are flipped within the destination rectangle: with destY 4 and height 3, mapped
        // rows 0, 1 and 2 land on image rows 6, 5 and 4.
        ConvertD3DReadbackRow(pixels, kind, image.GetRowPtr(destY + height - 1 - row) + offset, format, width);
    });
}

// Grabs a rectangle of the current colour target into a render texture. It tries a direct copy
// first and falls back to drawing, which borrows the device's targets, viewport and scissor and
// puts them back. Any failed check returns without a message.
void GfxDeviceD3D11::GrabIntoRenderTexture(RenderSurfaceHandle colorHandle, RenderSurfaceHandle depthHandle, int x, int y, int width,
                                           int height)
{
    RenderSurfaceBase* destinationBase = colorHandle.object;
    RenderSurfaceBase* sourceBase = GetActiveColorSurfaceResolved();
    ID3D11DeviceContext* context = GetD3D11Context();
    if (destinationBase == nullptr || !destinationBase->colorSurface || sourceBase == nullptr || !sourceBase->colorSurface ||
        context == nullptr)
        return;
    D3D11ColorSurface& destination = *static_cast<D3D11ColorSurface*>(destinationBase);
    const D3D11ColorSurface& sourceSurface = *static_cast<D3D11ColorSurface*>(sourceBase);
    if (destination.resource == nullptr || sourceSurface.resource == nullptr)
        return;
    if (m_SRGBWrite != m_ActiveSRGB)
        ReapplyRenderTargets();
    // The same flag picks the cached texture and the resolve format below, so that the two agree.
    const bool srgb = GetD3D11FeatureLevel() >= D3D_FEATURE_LEVEL_10_0 && (sourceSurface.createFlags & kSurfaceCreateSRGB) != 0;

    D3D11_TEXTURE2D_DESC sourceDesc = {}, destinationDesc = {};
    ID3D11Texture2D* sourceTexture = AsTexture2D(sourceSurface.resource, sourceDesc);
    if (sourceTexture == nullptr)
        return;
    sourceTexture->Release();
    ID3D11Texture2D* destinationTexture = AsTexture2D(destination.resource, destinationDesc);
    if (destinationTexture == nullptr)
        return;
    destinationTexture->Release();
    // A rectangle outside the source, or larger than the destination, would
    // copy or sample what is not there.
    const int targetHeight = GetCurrentTargetHeight();
    D3D11_BOX box = {};
    if (targetHeight > int(sourceDesc.Height) || !GetD3D11ReadbackBox(x, y, width, height, int(sourceDesc.Width), targetHeight, box) ||
        UINT(width) > destinationDesc.Width || UINT(height) > destinationDesc.Height)
        return;

    ID3D11Resource* source = sourceSurface.resource;
    const D3D11ResolveTexture* resolved = nullptr;
    if (sourceDesc.SampleDesc.Count > 1)
    {
        resolved = GetResolveTexture(int(sourceDesc.Width), int(sourceDesc.Height), sourceSurface.format, srgb);
        if (resolved == nullptr)
            return;
        // Both ways onward, the copy and the sampling, work on a single-sampled texture.
        context->ResolveSubresource(resolved->texture, 0, sourceSurface.resource, 0,
                                    GetD3D11RenderTextureFormat(sourceSurface.format, srgb));
        source = resolved->texture;
    }
    // The test is on bits per pixel, not on equal formats, so two different 32-bit formats still
    // take the copy. The pixels land at the destination's top-left corner.
    if (GetDXGIFormatBitsPerPixel(sourceDesc.Format) == GetDXGIFormatBitsPerPixel(destinationDesc.Format))
    {
        context->CopySubresourceRegion(destination.resource, 0, 0, 0, 0, source, 0, &box);
        return;
    }

    ID3D11ShaderResourceView* view = resolved != nullptr ? resolved->view : sourceSurface.srv;
    if (view == nullptr)
    {
        // Surfaces without a texture (the back buffers) have no view to
        // sample: their top level goes through a cached texture first.
        resolved = GetResolveTexture(int(sourceDesc.Width), int(sourceDesc.Height), sourceSurface.format, srgb);
        if (resolved == nullptr)
            return;
        // The whole level is copied, not just the box, because the texture coordinates below are
        // fractions of the full source size.
        context->CopySubresourceRegion(resolved->texture, 0, 0, 0, 0, sourceSurface.resource, 0, nullptr);
        view = resolved->view;
    }
    // Setting targets, viewport and scissor overwrites these members, so they are saved by value,
    // including the array of colour surfaces.
    const RectT<int> viewport = m_Viewport;
    const RectT<int> scissor = m_Scissor;
    const bool scissorOn = m_ScissorEnabled;
    RenderSurfaceBase* colors[kMaxSupportedRenderTargets];
    std::copy(std::begin(m_ActiveColors), std::end(m_ActiveColors), colors);
    const int colorCount = m_ActiveColorCount;
    RenderSurfaceBase* depth = m_ActiveDepth;
    const int mip = m_ActiveMip, face = m_ActiveFace;

    RenderSurfaceBase* destinationColors[1] = {&destination};
    // Besides selecting the destination, this takes the source off the output, as a texture can't
    // be sampled while it is bound as a render target.
    D3D11SetRenderTargets(1, destinationColors, depthHandle.object, 0, 0, false);
    // Comes after the target change because SetViewport flips according to the active target. The
    // drawn rectangle is stretched over the full destination.
    SetViewport(RectT<int>(0, 0, int(destinationDesc.Width), int(destinationDesc.Height)));
    DisableScissor();
    const float sourceWidth = float(sourceDesc.Width), sourceHeight = float(sourceDesc.Height);
    // Texture rows count from the top, so v is flipped: y = 50 and height 100 in a source 200 high
    // give 0.75 for the lower edge and 0.25 for the upper one.
    BlitTexture(float(x) / sourceWidth, (sourceHeight - float(y)) / sourceHeight, float(x + width) / sourceWidth,
                (sourceHeight - float(y + height)) / sourceHeight, view);
    // Targets go back before the viewport and scissor, since both are flipped for the target
    // active when they are set.
    D3D11SetRenderTargets(colorCount, colors, depth, mip, face, false);
    SetViewport(viewport);
    // SetScissorRect also turns scissoring on, so it is called only if it was on before.
    if (scissorOn)
        SetScissorRect(scissor);
}
