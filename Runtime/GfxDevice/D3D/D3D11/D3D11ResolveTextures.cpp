/*
 * Hands out single-sample textures with a shader view, matched by size, format and sRGB. A hit
 * renews the entry's use stamp; a miss fills an empty entry or evicts the one unused for longest.
 * The cache owns both objects, so a returned pointer is good only until a later Get reuses its
 * entry or ReleaseAll runs.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11ResolveTextures.h"

#include "Runtime/GfxDevice/D3D/D3D11/D3D11Globals.h"
#include "Runtime/GfxDevice/D3D/D3DRenderTextureFormats.h"

namespace
{
void Empty(D3D11ResolveTexture& entry)
{
    ReleaseD3D11Object(entry.view);
    ReleaseD3D11Object(entry.texture);
    entry = D3D11ResolveTexture();
}
} // namespace

const D3D11ResolveTexture* D3D11ResolveTextureCache::Get(ID3D11Device* device, D3D_FEATURE_LEVEL level, int width, int height, int format,
                                                         bool srgb)
{
    ++m_UseCounter;
    D3D11ResolveTexture* free = nullptr;
    D3D11ResolveTexture* oldest = nullptr;
    for (D3D11ResolveTexture& entry : m_Entries)
    {
        // Width 0 marks an empty entry, which must stay out of the match and the age test.
        if (entry.width == 0)
        {
            if (free == nullptr)
                free = &entry;
            continue;
        }
        if (entry.width == width && entry.height == height && entry.format == format && entry.srgb == srgb)
        {
            entry.lastUse = m_UseCounter;
            return &entry;
        }
        // Compares ages: with the counter at 10, a stamp of 4 (age 6) beats one of 7 (age 3).
        if (oldest == nullptr || m_UseCounter - entry.lastUse > m_UseCounter - oldest->lastUse)
            oldest = &entry;
    }
    // Checked after the search, so a hit needs no device.
    if (device == nullptr || width <= 0 || height <= 0)
        return nullptr;
    if (free == nullptr)
    {
        Empty(*oldest);
        free = oldest;
    }

    const bool level10 = level >= D3D_FEATURE_LEVEL_10_0;
    D3D11_TEXTURE2D_DESC desc = {};
    desc.Width = UINT(width);
    desc.Height = UINT(height);
    desc.MipLevels = 1;
    desc.ArraySize = 1;
    desc.Format = level10 ? GetD3DRenderTextureFormatRow(format).texture : GetD3D11RenderTextureFormat(format, false);
    desc.SampleDesc.Count = 1;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (level10 ? 0u : UINT(D3D11_BIND_RENDER_TARGET));
    ID3D11Texture2D* texture = nullptr;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &texture)) || texture == nullptr)
        return nullptr;
    SetD3D11DebugNameF(texture, "ResolveTexture2D-%dx%d", width, height);
    D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
    // Below 10_0 the view is linear even when sRGB was asked for, though the flag still counts in
    // the match.
    viewDesc.Format = GetD3D11RenderTextureSRVFormat(format, srgb && level10);
    viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
    viewDesc.Texture2D.MipLevels = 1;
    ID3D11ShaderResourceView* view = nullptr;
    if (FAILED(device->CreateShaderResourceView(texture, &viewDesc, &view)) || view == nullptr)
    {
        // No entry holds the texture yet, so ReleaseAll could not reach it.
        texture->Release();
        return nullptr;
    }
    SetD3D11DebugNameF(view, "ResolveTexture2D-SRV-%dx%d", width, height);
    // Filled in only once both objects exist, so a search cannot match a half-made entry.
    free->width = width;
    free->height = height;
    free->format = format;
    free->srgb = srgb;
    free->texture = texture;
    free->view = view;
    free->lastUse = m_UseCounter;
    return free;
}

void D3D11ResolveTextureCache::ReleaseAll()
{
    for (D3D11ResolveTexture& entry : m_Entries)
        Empty(entry);
}
