// The Direct3D 9 device's textures: uploads of 2D, cube and 3D textures and
// of 2D sub-rectangles with the format fallbacks, sampler settings per
// texture, and binding with a cache of the ID at each sampler.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Caps.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Textures.h"
#include "Runtime/GfxDevice/D3D/D3D9/D3D9Utils.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"

namespace
{
// How one upload is carried out: the Direct3D format to write, whether DXT data is unpacked first,
// and the usage mode passed on to the level writer. The defaults mean a plain copy or conversion,
// which UploadTexture3D relies on.
struct Choice
{
    D3D9UploadFormat target;
    bool decompress = false;
    int usageMode = 0;
};

// The record, with the 16-bit single-channel fallbacks of 2D textures.
Choice ChooseUpload(TextureFormat format, int usageMode, int colorSpace)
{
    Choice choice;
    choice.usageMode = usageMode;
    bool compressed = false;
    ChooseTextureUploadPath(format, choice.usageMode, colorSpace, compressed, choice.decompress);
    // The unpack flag is kept only for the DXT range; for other formats it is dropped.
    choice.decompress = choice.decompress && format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
    // Hardware without DXT support needs unpacked data whatever the path chosen above. DXT5 then
    // gets the target format of RGBA32, and the texture is created with that format too.
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5 && !gGraphicsCaps.supportsDXTFormats)
        choice.decompress = true;
    choice.target = GetD3D9TextureFormat(choice.decompress ? kTexFormatRGBA32 : format, choice.usageMode != 0);
    // Without 16-bit luminance the data falls back to 8-bit luminance, and without that to 32-bit
    // colour. Only the Direct3D format is replaced; the rest of the target stays that of R16.
    if (format == kTexFormatR16 && !gD3D9Caps.hasL16)
        choice.target.format = gD3D9Caps.hasL8 ? D3DFMT_L8 : D3DFMT_A8R8G8B8;
    return choice;
}

bool IsBlockFormat(D3DFORMAT format) { return format == D3DFMT_DXT1 || format == D3DFMT_DXT3 || format == D3DFMT_DXT5; }

// Bytes a row (of blocks) of the Direct3D format takes, and its rows.
size_t RowBytesOf(D3DFORMAT format, int width)
{
    // DXT rows count in blocks of 4 pixels, rounded up. A width of 10 gives 3 blocks, so 24 bytes
    // for DXT1 and 48 for DXT3 or DXT5.
    if (IsBlockFormat(format))
        return size_t(std::max((width + 3) / 4, 1)) * (format == D3DFMT_DXT1 ? 8u : 16u);
    // Other formats count whole bytes per pixel, at least one: 32 bits at width 10 make 40 bytes.
    return size_t(width) * size_t(std::max(GetD3DFormatBits(format) / 8, 1));
}
// Number of rows to copy, where a DXT row covers 4 pixel lines: height 10 gives 3 rows, and the
// small levels of height 1 or 2 still have one.
int RowsOf(D3DFORMAT format, int height) { return IsBlockFormat(format) ? std::max((height + 3) / 4, 1) : height; }

// One level written into a locked level of `levelWidth` x `levelHeight`:
// when the data is of another size (an ID uploaded again at another size
// keeps its texture) it is written in full into a scratch level and only
// the part both share is copied, so that no write leaves the level.
void WriteLevel(const uint8_t* source, int width, int height, int levelWidth, int levelHeight, TextureFormat format, const Choice& choice,
                int colorSpace, int mipLevel, uint8_t* destination, int pitch)
{
    // Sizes match in the usual case, and the data is converted straight into the locked memory.
    if (width == levelWidth && height == levelHeight)
    {
        WriteD3D9TextureLevel(source, width, height, format, choice.target, choice.target.format, choice.decompress, choice.usageMode,
                              colorSpace, mipLevel, destination, pitch);
        return;
    }
    const D3DFORMAT target = choice.target.format;
    const size_t rowBytes = RowBytesOf(target, width);
    // The scratch level is sized in the target format and packed without gaps, so its pitch is
    // rowBytes.
    std::vector<uint8_t> scratch(rowBytes * size_t(RowsOf(target, height)));
    WriteD3D9TextureLevel(source, width, height, format, choice.target, target, choice.decompress, choice.usageMode, colorSpace, mipLevel,
                          scratch.data(), int(rowBytes));
    // The copy keeps the top left part. For 64x64 data in a 32x32 level at 4 bytes per pixel, a
    // scratch row has 256 bytes, of which 128 are copied, for 32 rows.
    const size_t copyBytes = std::min(rowBytes, RowBytesOf(target, levelWidth));
    const int rows = std::min(RowsOf(target, height), RowsOf(target, levelHeight));
    // Copied row by row because the locked level has its own pitch, which can be larger than the
    // bytes in a row.
    for (int y = 0; y < rows; ++y)
        std::memcpy(destination + size_t(y) * size_t(pitch), scratch.data() + size_t(y) * rowBytes, copyBytes);
}

// Gives one level when the device lacks the capability. The minimum of 1 matters too, since
// Direct3D 9 reads a level count of 0 as a request for the full chain.
int MipsOf(int mipCount, DWORD capability) { return (gD3D9Caps.caps.TextureCaps & capability) ? std::max(mipCount, 1) : 1; }
} // namespace

// Clears only the remembered IDs and leaves the device's samplers alone. The next SetTextures with
// this ID then sends the texture and its states again.
void GfxDeviceD3D9::ForgetSamplerTexture(TextureID texture)
{
    for (auto& stage : m_SamplerTextures)
        for (int64_t& cached : stage)
            if (cached == int64_t(texture))
                cached = -1;
}

// Takes the texture off each sampler where it is remembered. Direct3D holds a reference to a bound
// texture, so it would otherwise outlive its deletion.
void GfxDeviceD3D9::UnbindD3D9Texture(TextureID texture)
{
    IDirect3DDevice9* device = GetD3DDevice();
    for (int stage = 0; stage < 2; ++stage)
    {
        // Row 0 of the cache holds the 32 pixel samplers and row 1 the 4 vertex samplers, which
        // Direct3D numbers from D3DVERTEXTEXTURESAMPLER0. This is the reverse of m_BuiltinTables,
        // where the vertex stage is 0.
        const int count = stage == 0 ? 32 : 4;
        for (int i = 0; i < count; ++i)
        {
            if (m_SamplerTextures[stage][i] != int64_t(texture))
                continue;
            if (device != nullptr)
                device->SetTexture(stage == 0 ? DWORD(i) : D3DVERTEXTEXTURESAMPLER0 + DWORD(i), nullptr);
            // Forgotten even without a device, so that a later texture with the same ID is not
            // taken as already bound.
            m_SamplerTextures[stage][i] = -1;
        }
    }
}

// Creates the texture on the first upload of an ID and fills its levels from data that holds the
// mip chain packed from the largest level down. Null data creates the texture and leaves it
// unfilled.
void GfxDeviceD3D9::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int, int width, int height,
                                    TextureFormat format, int mipCount, uint32_t, TextureUsageMode usageMode, TextureColorSpace colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    const Choice choice = ChooseUpload(format, int(usageMode), int(colorSpace));
    const int mips = MipsOf(mipCount, D3DPTEXTURECAPS_MIPMAP);
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    IDirect3DDevice9* device = GetD3DDevice();
    if (record == nullptr)
    {
        IDirect3DTexture9* created = nullptr;
        // Managed textures can be locked directly, and Direct3D restores them after a device
        // reset. A missing device is treated as a failed creation.
        const HRESULT hr = device != nullptr ? device->CreateTexture(UINT(width), UINT(height), UINT(mips), 0, choice.target.format,
                                                                     D3DPOOL_MANAGED, &created, nullptr)
                                             : D3DERR_INVALIDCALL;
        if (FAILED(hr))
        {
            printf_console("d3d: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%s]\n", int(texture), width, height, mips,
                           int(choice.target.format), GetD3D9ErrorString(hr));
            created = nullptr;
        }
        // Registered even after a failure, with a null texture. Later uploads find that record, do
        // not try to create again, and leave at the null test below.
        record = RegisterD3D9Texture(texture, created);
    }
    // An ID uploaded again keeps its texture, whatever its size.
    auto* native = static_cast<IDirect3DTexture9*>(record->texture);
    if (native == nullptr || data == nullptr)
        return;
    const uint8_t* p = data;
    // Limited by the levels asked for and by those the texture really has, which differ when an ID
    // is uploaded again with another mip count.
    for (int level = 0; level < mips && level < int(native->GetLevelCount()); ++level)
    {
        D3DLOCKED_RECT locked{};
        const HRESULT hr = native->LockRect(UINT(level), &locked, nullptr, 0);
        if (FAILED(hr))
        {
            printf_console("d3d: failed to lock level %i of texture %i [%s]\n", level, int(texture), GetD3D9ErrorString(hr));
            // Leaves the remaining levels unwritten; the ones before this are already unlocked.
            return;
        }
        // The real size of the level is asked for because the kept texture may differ from the
        // incoming data, and WriteLevel needs both sizes.
        D3DSURFACE_DESC desc{};
        native->GetLevelDesc(UINT(level), &desc);
        WriteLevel(p, width, height, int(desc.Width), int(desc.Height), format, choice, int(colorSpace), level,
                   static_cast<uint8_t*>(locked.pBits), locked.Pitch);
        native->UnlockRect(UINT(level));
        // The step is the size in the source format, not the Direct3D one, and uses the data's own
        // width and height, so it must come before they are halved.
        p += CalculateImageSize(width, height, format);
        // Each edge halves down to 1 on its own: 8x2 goes to 4x1, 2x1 and 1x1.
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

// Writes a rectangle into one level of a texture that already exists; an unknown ID or a record
// without a texture is ignored.
void GfxDeviceD3D9::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int, int mipLevel, int x, int y, int width, int height,
                                           TextureFormat format, TextureColorSpace colorSpace)
{
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    // Without mipmap support MipsOf created a single level, so updates for other levels are
    // dropped.
    if (GetD3DDevice() == nullptr || record == nullptr || record->texture == nullptr || data == nullptr ||
        (mipLevel != 0 && !(gD3D9Caps.caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)))
        return;
    auto* native = static_cast<IDirect3DTexture9*>(record->texture);
    // The right and bottom edges are exclusive: x 8 with width 4 covers columns 8 to 11.
    const RECT rect = {x, y, x + width, y + height};
    D3DLOCKED_RECT locked{};
    // Locking with a rectangle makes pBits point at its top left corner, so the data is written
    // from there without adding x and y.
    const HRESULT hr = native->LockRect(UINT(mipLevel), &locked, &rect, 0);
    if (FAILED(hr))
    {
        printf_console("d3d: failed to lock sub level %i of texture %i [%s]\n", mipLevel, int(texture), GetD3D9ErrorString(hr));
        return;
    }
    const D3D9UploadFormat& target = GetD3D9TextureFormat(format, false);
    WriteD3D9TextureLevel(data, width, height, format, target, target.format, false, 0, int(colorSpace), mipLevel,
                          static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    native->UnlockRect(UINT(mipLevel));
}

// Works as UploadTexture2D does, for six square faces, with a record registered even when creation
// fails. The usage mode is always 0 here.
void GfxDeviceD3D9::UploadTextureCube(TextureID texture, const uint8_t* data, int, int faceDataSize, int size, TextureFormat format,
                                      int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    if (size <= 0)
        return;
    const Choice choice = ChooseUpload(format, 0, int(colorSpace));
    // Mipmaps on cubemaps have their own capability bit, so a device can support them for 2D
    // textures and not here.
    const int mips = MipsOf(mipCount, D3DPTEXTURECAPS_MIPCUBEMAP);
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    IDirect3DDevice9* device = GetD3DDevice();
    if (record == nullptr)
    {
        IDirect3DCubeTexture9* created = nullptr;
        const HRESULT hr = device != nullptr ? device->CreateCubeTexture(UINT(size), UINT(mips), 0, choice.target.format, D3DPOOL_MANAGED,
                                                                         &created, nullptr)
                                             : D3DERR_INVALIDCALL;
        if (FAILED(hr))
        {
            printf_console("d3d: failed to create cubemap id=%i size=%i mips=%i d3dfmt=%i [%s]\n", int(texture), size, mips,
                           int(choice.target.format), GetD3D9ErrorString(hr));
            created = nullptr;
        }
        record = RegisterD3D9Texture(texture, created);
    }
    auto* native = static_cast<IDirect3DCubeTexture9*>(record->texture);
    if (native == nullptr || data == nullptr)
        return;
    for (int face = 0; face < 6; ++face)
    {
        // Each face carries its own mip chain and starts faceDataSize bytes after the one before.
        // With 1000 bytes a face, face 2 starts at 2000, so the pointer and edge are reset for
        // each face.
        const uint8_t* p = data + size_t(face) * size_t(faceDataSize);
        int edge = size;
        for (int level = 0; level < mips && level < int(native->GetLevelCount()); ++level)
        {
            D3DLOCKED_RECT locked{};
            const HRESULT hr = native->LockRect(D3DCUBEMAP_FACES(face), UINT(level), &locked, nullptr, 0);
            if (FAILED(hr))
            {
                printf_console("d3d: failed to lock level %i of face %i of cubemap %i [%s]\n", level, face, int(texture),
                               GetD3D9ErrorString(hr));
                // A failed lock ends the whole upload, including the faces still to come.
                return;
            }
            D3DSURFACE_DESC desc{};
            native->GetLevelDesc(UINT(level), &desc);
            WriteLevel(p, edge, edge, int(desc.Width), int(desc.Height), format, choice, int(colorSpace), level,
                       static_cast<uint8_t*>(locked.pBits), locked.Pitch);
            native->UnlockRect(D3DCUBEMAP_FACES(face), UINT(level));
            p += CalculateImageSize(edge, edge, format);
            edge = std::max(edge / 2, 1);
        }
    }
}

void GfxDeviceD3D9::UploadTexture3D(TextureID texture, const uint8_t* data, int, int width, int height, int depth, TextureFormat format,
                                    int mipCount, uint32_t)
{
    IDirect3DDevice9* device = GetD3DDevice();
    // Without a device or 3D texture support it leaves before registering a record, unlike the 2D
    // and cube uploads, so a later upload can still create the texture.
    if (device == nullptr || !gGraphicsCaps.has3DTexture || width <= 0 || height <= 0 || depth <= 0)
        return;
    const int mips = MipsOf(mipCount, D3DPTEXTURECAPS_VOLUMEMAP);
    D3D9UploadFormat target = GetD3D9TextureFormat(format, false);
    if (format == kTexFormatR16)
        target.format = gD3D9Caps.hasL16 ? D3DFMT_A8R8G8B8 : gD3D9Caps.hasL8 ? D3DFMT_L8 : D3DFMT_A8R8G8B8;
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    if (record == nullptr)
    {
        IDirect3DVolumeTexture9* created = nullptr;
        const HRESULT hr = device->CreateVolumeTexture(UINT(width), UINT(height), UINT(depth), UINT(mips), 0, target.format,
                                                       D3DPOOL_MANAGED, &created, nullptr);
        if (FAILED(hr))
        {
            printf_console("d3d: failed to create 3D texture id=%i w=%i h=%i d=%i mips=%i d3dfmt=%i [%s]\n", int(texture), width, height,
                           depth, mips, int(target.format), GetD3D9ErrorString(hr));
            created = nullptr;
        }
        record = RegisterD3D9Texture(texture, created);
    }
    auto* native = static_cast<IDirect3DVolumeTexture9*>(record->texture);
    if (native == nullptr || data == nullptr)
        return;
    const uint8_t* p = data;
    for (int level = 0; level < mips && level < int(native->GetLevelCount()); ++level)
    {
        D3DLOCKED_BOX locked{};
        const HRESULT hr = native->LockBox(UINT(level), &locked, nullptr, 0);
        if (FAILED(hr))
        {
            printf_console("d3d: failed to lock level %i of 3D texture %i [%s]\n", level, int(texture), GetD3D9ErrorString(hr));
            return;
        }
        // Bytes of one slice in the source format. The slices of a level follow each other without
        // gaps.
        const int slice = CalculateImageSize(width, height, format);
        D3DVOLUME_DESC desc{};
        native->GetLevelDesc(UINT(level), &desc);
        // The defaults stay for decompress and usageMode, so slices are written without the DXT
        // unpacking.
        Choice choice;
        choice.target = target;
        // Slices past the level's depth are not written.
        const int slices = std::min(depth, int(desc.Depth));
        // Each slice is handled as a 2D level. The source moves by the packed slice size and the
        // destination by SlicePitch, which Direct3D chooses.
        for (int z = 0; z < slices; ++z)
            WriteLevel(p + size_t(z) * size_t(slice), width, height, int(desc.Width), int(desc.Height), format, choice, 0, level,
                       static_cast<uint8_t*>(locked.pBits) + size_t(z) * size_t(locked.SlicePitch), locked.RowPitch);
        native->UnlockBox(UINT(level));
        // Moves past all slices of the data, also those not written. With 16 slices for a level 8
        // deep, 8 are written but 16 are skipped, or the next level would start in the middle of
        // this one.
        p += size_t(slice) * size_t(depth);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        depth = std::max(depth / 2, 1);
    }
}

// The samplers are cleared before the record goes, while the texture still exists, and no cache
// entry is left for an ID that may be used again.
void GfxDeviceD3D9::DeleteTexture(TextureID texture)
{
    UnbindD3D9Texture(texture);
    ForgetSamplerTexture(texture);
    DeleteD3D9TextureRecord(texture);
}

// Turns the engine's settings into Direct3D sampler values and stores them in the texture's
// record. SetTextures sends them when the texture is next bound; an ID without a record is
// ignored.
void GfxDeviceD3D9::SetTextureParams(TextureID texture, TextureDimension dimension, TextureFilterMode filter, TextureWrapMode wrap,
                                     int anisoLevel, float mipBias, bool hasMipMap, TextureColorSpace colorSpace)
{
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    if (record == nullptr)
        return;
    // Kept between 1 and the device's maximum: with a maximum of 16, a request for 32 gives 16 and
    // one for 0 gives 1. 3D textures always get 1, which means no anisotropy.
    const DWORD anisotropy =
        gGraphicsCaps.hasAnisoFilter && dimension != kTexDim3D ? DWORD(std::max(std::min(gGraphicsCaps.maxAnisoLevel, anisoLevel), 1)) : 1;
    record->maxAnisotropy = anisotropy;
    record->address = int(wrap) == 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    // 0 is point filtering, 1 is linear within a level, and 2 also blends between levels. Without
    // mipmaps there is nothing to blend, so 2 becomes 1.
    int index = int(filter);
    if (index == 2 && !hasMipMap)
        index = 1;
    record->minFilter = record->magFilter = index == 0 ? D3DTEXF_POINT : D3DTEXF_LINEAR;
    if (anisotropy > 1)
    {
        record->minFilter = D3DTEXF_ANISOTROPIC;
        // Anisotropic magnification is a separate capability; without it the magnification filter
        // chosen above stays.
        if (gD3D9Caps.caps.TextureFilterCaps & D3DPTFILTERCAPS_MAGFANISOTROPIC)
            record->magFilter = D3DTEXF_ANISOTROPIC;
    }
    record->mipFilter = index == 2 ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    // Sampler states are passed as DWORD, and Direct3D expects the bits of the float for this one.
    // A numeric cast would turn a bias of 0.5 into 0.
    std::memcpy(&record->mipBias, &mipBias, sizeof(mipBias));
    record->srgb = int(colorSpace) == 1 || int(colorSpace) == 2 ? 1 : 0;
    // SetTextures skips an ID it believes bound, so without this a bound texture would keep its
    // old filter and wrap states.
    ForgetSamplerTexture(texture);
}

// Binds textures with their sampler states and skips those already in place. Stages other than
// vertex and fragment are ignored.
void GfxDeviceD3D9::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (stage != kShaderVertex && stage != kShaderFragment)
        return;
    IDirect3DDevice9* device = GetD3DDevice();
    const bool vertex = stage == kShaderVertex;
    for (int i = 0; i < count; ++i)
    {
        const int unit = textures[i].textureUnit;
        // Also keeps the index inside the cache row: 4 units for the vertex stage and 32 for the
        // fragment stage.
        if (unit < 0 || unit >= (vertex ? 4 : 32))
            continue;
        int64_t& cached = m_SamplerTextures[vertex ? 1 : 0][unit];
        // A match skips the sampler states as well as the texture, so code that changes a record's
        // settings must call ForgetSamplerTexture.
        if (cached == int64_t(textures[i].texture))
            continue;
        const D3D9TextureRecord* record = FindD3D9TextureRecord(textures[i].texture);
        // The cache entry is left unchanged here, so the same request is tried again next time,
        // and the sampler keeps what it had.
        if (record == nullptr || device == nullptr)
            continue;
        const DWORD sampler = vertex ? D3DVERTEXTEXTURESAMPLER0 + DWORD(unit) : DWORD(unit);
        device->SetTexture(sampler, record->texture);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSU, record->address);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSV, record->address);
        device->SetSamplerState(sampler, D3DSAMP_ADDRESSW, record->address);
        device->SetSamplerState(sampler, D3DSAMP_MINFILTER, record->minFilter);
        device->SetSamplerState(sampler, D3DSAMP_MAGFILTER, record->magFilter);
        device->SetSamplerState(sampler, D3DSAMP_MIPFILTER, record->mipFilter);
        device->SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, record->maxAnisotropy);
        device->SetSamplerState(sampler, D3DSAMP_SRGBTEXTURE, record->srgb);
        // The bias is sent only to pixel samplers, and only where the device supports it.
        if (!vertex && gGraphicsCaps.hasMipLevelBias)
            device->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, record->mipBias);
        // Remembered only after the texture and its states have been sent.
        cached = int64_t(textures[i].texture);
    }
}

// Puts a texture made elsewhere under an ID. An ID that already has a record keeps its filter and
// wrap settings and only gets the new pointer. The base type fits 2D, cube and volume textures
// alike.
void GfxDeviceD3D9::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    if (record != nullptr)
        record->texture = reinterpret_cast<IDirect3DBaseTexture9*>(nativeTexture);
    else
        RegisterD3D9Texture(texture, reinterpret_cast<IDirect3DBaseTexture9*>(nativeTexture));
}

void GfxDeviceD3D9::UnregisterNativeTexture(TextureID texture)
{
    D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    if (record == nullptr)
        return;
    // The caller owns a native texture it registered.
    record->texture = nullptr;
    // With the pointer cleared, only the record is removed and the caller's texture is left alone.
    DeleteD3D9TextureRecord(texture);
}

// Gives 0 both for an unknown ID and for a record whose texture could not be created. No reference
// is added for the caller.
intptr_t GfxDeviceD3D9::GetNativeTexturePointer(TextureID texture)
{
    const D3D9TextureRecord* record = FindD3D9TextureRecord(texture);
    return record != nullptr ? reinterpret_cast<intptr_t>(record->texture) : 0;
}
