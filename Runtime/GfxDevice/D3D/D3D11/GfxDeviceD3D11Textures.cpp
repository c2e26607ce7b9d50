// The Direct3D 11 device's textures: creation and upload, sampling settings,
// binding to the stages and the properties that name them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/D3D/D3D11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/D3D/D3DTextureFormats.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/TextureUploadHelpers.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"

namespace
{
// Upload flag 4: the texture can be drawn to through GDI, in B8G8R8A8.
constexpr uint32_t kUploadFlagGDICompatible = 4;

// The decisions for one upload: which format row to use, the format the texture is created in, and
// whether compressed data is unpacked on the way.
struct UploadChoice
{
    const D3DUploadFormat* row;
    DXGI_FORMAT format; // of the texture
    bool decompress;
    int usageMode;
};

// Picks the format row and texture format for the data. ChooseTextureUploadPath gets the copy of
// the usage mode in the result, so callers must go on with choice.usageMode and not with the value
// they passed in.
UploadChoice ChooseUpload(TextureFormat format, int usageMode, int colorSpace, bool allowDecompress = true)
{
    UploadChoice choice = {};
    bool uploadCompressed = false;
    choice.usageMode = usageMode;
    ChooseTextureUploadPath(format, choice.usageMode, colorSpace, uploadCompressed, choice.decompress);
    // Unpacking is accepted only for formats from DXT1 to DXT5 in enum order. The row looked up
    // next is then that of RGBA32, so the texture is created uncompressed.
    choice.decompress = allowDecompress && choice.decompress && format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
    choice.row = &GetD3D11UploadFormat(choice.decompress ? kTexFormatRGBA32 : format, GetD3D11FeatureLevel());
    choice.format = colorSpace == 1 || colorSpace == 2 ? choice.row->srgb : choice.row->linear;
    return choice;
}

// GDI can only draw to the B8G8R8A8 formats, so the two R8G8B8A8 formats change to their
// counterparts, sRGB staying sRGB. Other formats pass through unchanged.
DXGI_FORMAT GDIFormat(DXGI_FORMAT format)
{
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM)
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB)
        return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    return format;
}

// The bytes a level takes in the caller's data.
int LevelBytes(int width, int height, TextureFormat format) { return CalculateImageSize(width, height, format); }
} // namespace

// Takes a texture out of every stage and slot where it is recorded. The upload, settings and
// delete methods call it first, so that the next SetTextures binds the texture afresh and does not
// trust an old record.
void GfxDeviceD3D11::UnbindTexture(TextureID texture)
{
    // Zero marks an empty slot in the tables, so searching for it would match every free slot.
    if (texture == 0)
        return;
    ID3D11DeviceContext* context = GetD3D11Context();
    ID3D11ShaderResourceView* none = nullptr;
    for (int stage = kShaderVertex; stage <= kShaderDomain; ++stage)
        for (int slot = 0; slot < 32; ++slot)
        {
            if (m_BoundTextures[stage][slot] == texture)
            {
                if (context != nullptr)
                    switch (stage)
                    {
                    case kShaderVertex: context->VSSetShaderResources(UINT(slot), 1, &none); break;
                    case kShaderFragment: context->PSSetShaderResources(UINT(slot), 1, &none); break;
                    case kShaderGeometry: context->GSSetShaderResources(UINT(slot), 1, &none); break;
                    case kShaderHull: context->HSSetShaderResources(UINT(slot), 1, &none); break;
                    default: context->DSSetShaderResources(UINT(slot), 1, &none); break;
                    }
                // The record is cleared even without a context, so the tables never keep naming a
                // texture that was asked to go.
                m_BoundTextures[stage][slot] = 0;
            }
            // Only the record is cleared and the native sampler stays bound. That is enough to
            // make SetTextures set the sampler again the next time the texture uses this slot.
            if (m_BoundSamplerTextures[stage][slot] == texture)
                m_BoundSamplerTextures[stage][slot] = 0;
        }
}

// Binds a list of textures to one stage and skips those the tables show as already bound. The
// resource of the active color surface goes along to BindTexture with each one.
void GfxDeviceD3D11::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    if (stage <= kShaderNone || stage >= kShaderTypeCount)
        return;
    const RenderSurfaceBase* active = GetActiveColorSurfaceResolved();
    ID3D11Resource* activeColor =
        active != nullptr && active->colorSurface ? static_cast<const D3D11ColorSurface*>(active)->resource : nullptr;
    for (int i = 0; i < count; ++i)
    {
        const GfxTextureParam& t = textures[i];
        // The tables have 32 entries per stage, so anything outside is dropped here. A negative
        // sampler index is allowed and means that no sampler is recorded.
        if (t.textureUnit < 0 || t.textureUnit >= 32 || t.samplerIndex >= 32)
            continue;
        // The sampler slot is recorded by the texture whose settings it holds, so the same texture
        // moved to another sampler slot still counts as a change.
        const bool samplerCached = t.samplerIndex < 0 || m_BoundSamplerTextures[stage][t.samplerIndex] == t.texture;
        // Texture 0 is never skipped, because a 0 in the table can also mean that the slot was
        // reset and its content is unknown.
        if (t.texture != 0 && m_BoundTextures[stage][t.textureUnit] == t.texture && samplerCached)
            continue;
        // If the binding fails the tables stay as they were, so the next call tries again.
        if (!m_Textures.BindTexture(stage, t.textureUnit, t.samplerIndex, t.texture, activeColor))
            continue;
        m_BoundTextures[stage][t.textureUnit] = t.texture;
        if (t.samplerIndex >= 0)
            m_BoundSamplerTextures[stage][t.samplerIndex] = t.texture;
    }
}

// Stores the sampling settings in the texture's record, where they wait for the next bind. A
// texture without a record is ignored, so the settings must follow the creation.
void GfxDeviceD3D11::SetTextureParams(TextureID texture, TextureDimension, TextureFilterMode filter, TextureWrapMode wrap, int anisoLevel,
                                      float mipBias, bool hasMipMap, TextureColorSpace)
{
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    if (record == nullptr)
        return;
    // Without this a bound texture would pass the check in SetTextures and keep its old sampler.
    UnbindTexture(texture);
    D3D11SamplerKey& key = record->sampler;
    key.filter = uint8_t(std::clamp(int(filter), 0, 2));
    key.wrap = uint8_t(int(wrap) == 0 ? 0 : 1);
    key.anisotropy = uint8_t(std::clamp(anisoLevel, 0, 255));
    // A mip bias of exactly 1337 is stored as 0; other values are kept.
    key.bias = mipBias == 1337.0f ? 0.0f : mipBias;
    // The comparison flag is kept from before, the mip flag follows the argument, and other bits
    // are dropped.
    key.flags = uint8_t((key.flags & kD3D11SamplerComparison) | (hasMipMap ? kD3D11SamplerHasMips : 0));
}

// Sends each property of the block to every stage that has a program using its name. Textures are
// bound directly, while numbers are written into the constant buffer that declares them.
void GfxDeviceD3D11::SetShaderProperties(const MaterialPropertyBlock& properties)
{
    const float* values = properties.GetBufferBegin();
    const size_t valueCount = size_t(properties.GetBufferEnd() - values);
    for (const MaterialPropertyBlock::Property* e = properties.GetPropertiesBegin(); e != properties.GetPropertiesEnd(); ++e)
    {
        const size_t floats = size_t(e->rows) * e->cols;
        // Skips a property that would read past the end of the values. The test subtracts instead
        // of adding, so it cannot wrap: with 20 values, offset 16 leaves room for 4 floats and a
        // matrix of 16 is refused.
        if (e->offset > valueCount || floats > valueCount - e->offset)
            continue;
        const float* value = values + e->offset;
        const bool matrix = e->rows == 4 && e->cols == 4;
        const bool vector = e->rows == 1;
        for (int s = kShaderVertex; s <= kShaderDomain; ++s)
        {
            // The parameters count only while the stage has a program, so leftovers of an earlier
            // one are not used.
            const GpuProgramParameters* params = m_StagePrograms[s] != nullptr ? m_StageParams[s] : nullptr;
            if (params == nullptr)
                continue;
            const ShaderType stage = static_cast<ShaderType>(s);
            if (e->texDim != 0)
            {
                // Name and dimension must both match, and only the first match in the stage is
                // bound.
                for (const TextureParameter& t : params->GetTextures())
                    if (t.name == e->name.index && t.dimension == static_cast<TextureDimension>(e->texDim))
                    {
                        TextureID id;
                        static_assert(sizeof(id) == sizeof(float), "a texture takes one value slot");
                        // The block stores the texture id as raw bits in a float slot. Copying the
                        // bytes keeps the id intact, where converting the float would change it.
                        std::memcpy(&id, value, sizeof(id));
                        const GfxTextureParam param = {t.unit, t.sampler, id};
                        SetTextures(stage, 1, &param);
                        break;
                    }
                continue;
            }
            // Only 4x4 matrices and single rows can be written; other shapes are left out.
            if (!vector && !matrix)
                continue;
            for (const ConstantBuffer& cb : params->GetConstantBuffers())
            {
                const ValueParameter* found = nullptr;
                for (const ValueParameter& v : cb.values)
                    if (v.name == e->name.index)
                    {
                        found = &v;
                        break;
                    }
                if (found == nullptr)
                    continue;
                // A matrix property is not written over a vector parameter or the other way round.
                // The search still ends at this buffer, because the name was found.
                if (found->isMatrix == matrix)
                {
                    const int index = m_ConstantBuffers.FindAndSetSlot(cb.name, stage, cb.bindIndex, cb.size);
                    if (matrix)
                        m_ConstantBuffers.WriteByIndex(index, found->index, value, 64);
                    else
                    {
                        // Only a row of four columns fills all components. A narrower row gives
                        // its first value to x and zeros to the rest.
                        const float v[4] = {value[0], e->cols == 4 ? value[1] : 0.0f, e->cols == 4 ? value[2] : 0.0f,
                                            e->cols == 4 ? value[3] : 0.0f};
                        const size_t components = std::min<size_t>(found->colCount, 4);
                        // For these two parameter types the shader reads integers, so the numbers
                        // are converted, not copied as bits. The cast cuts the fraction: 2.7
                        // becomes 2 and -2.7 becomes -2.
                        if (found->type == 1 || found->type == 2)
                        {
                            int32_t ints[4];
                            for (size_t c = 0; c < components; ++c)
                                ints[c] = int32_t(v[c]);
                            m_ConstantBuffers.WriteByIndex(index, found->index, ints, components * 4);
                        }
                        else
                            m_ConstantBuffers.WriteByIndex(index, found->index, v, components * 4);
                    }
                }
                break;
            }
        }
    }
}

// Creates the texture on its first upload, then copies the mip levels from data, where they lie
// one after another from the largest down. With null data the texture is only created.
void GfxDeviceD3D11::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int, int width, int height,
                                     TextureFormat format, int mipCount, uint32_t uploadFlags, TextureUsageMode usageMode,
                                     TextureColorSpace colorSpace)
{
    if (dimension != kTexDim2D)
    {
        ErrorString("Incorrect texture dimension!");
        return;
    }
    if (width <= 0 || height <= 0)
        return;
    UnbindTexture(texture);
    mipCount = std::max(mipCount, 1);
    const UploadChoice choice = ChooseUpload(format, int(usageMode), int(colorSpace));
    const bool gdi = (uploadFlags & kUploadFlagGDICompatible) != 0;
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    // An existing record is reused without comparing sizes, so a repeated upload must match the
    // width, height, format and mip count of the first.
    if (record == nullptr)
    {
        ID3D11Device* device = GetD3D11Device();
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.MipLevels = UINT(mipCount);
        desc.ArraySize = 1;
        desc.Format = gdi ? GDIFormat(choice.format) : choice.format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        // Direct3D requires a GDI-compatible texture to be a render target as well, so the two
        // flags are set together.
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE | (gdi ? UINT(D3D11_BIND_RENDER_TARGET) : 0u);
        desc.MiscFlags = gdi ? UINT(D3D11_RESOURCE_MISC_GDI_COMPATIBLE) : 0u;
        ID3D11Texture2D* created = nullptr;
        HRESULT hr = device != nullptr ? device->CreateTexture2D(&desc, nullptr, &created) : E_FAIL;
        ID3D11ShaderResourceView* view = nullptr;
        if (FAILED(hr))
        {
            printf_console("d3d11: failed to create 2D texture id=%i w=%i h=%i mips=%i d3dfmt=%i [%x]\n", int(texture), width, height,
                           mipCount, int(desc.Format), unsigned(hr));
            created = nullptr;
        }
        else
        {
            SetD3D11DebugNameF(created, "Texture2D-%d-%dx%d", int(texture), width, height);
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
            viewDesc.Format = desc.Format;
            viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            viewDesc.Texture2D.MipLevels = UINT(mipCount);
            hr = device->CreateShaderResourceView(created, &viewDesc, &view);
            if (FAILED(hr))
            {
                printf_console("d3d11: failed to create 2D texture view id=%i [%x]\n", int(texture), unsigned(hr));
                view = nullptr;
            }
            else
                SetD3D11DebugNameF(view, "Texture2D-SRV-%d-%dx%d", int(texture), width, height);
        }
        // Registered even if the creation failed. The record then has no resource, so later
        // uploads return early and do not try to create the texture again.
        record = RegisterD3D11TextureRecord(texture, created, view, nullptr, false);
    }
    if (record->resource == nullptr || data == nullptr)
        return;
    D3D11LevelUpload level;
    level.format = format;
    level.decompress = choice.decompress;
    level.destination = record->resource;
    // The staging format is the linear one of the row, even when the texture itself was created as
    // sRGB.
    level.stagingFormat = choice.row->linear;
    level.usageMode = choice.usageMode;
    level.colorSpace = int(colorSpace);
    level.gdiCompatible = gdi;
    const uint8_t* p = data;
    for (int i = 0; i < mipCount; ++i)
    {
        level.data = p;
        level.width = width;
        level.height = height;
        level.mipLevel = i;
        level.subresource = UINT(i);
        UploadD3D11LevelViaStaging(m_Textures, level);
        // The step uses the caller's format, not the unpacked one, because data still holds the
        // original blocks. Sizes halve down to 1 on each axis: 256x64 goes through 8x2, 4x1 and
        // 2x1 to 1x1.
        p += LevelBytes(width, height, format);
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
}

// Replaces a rectangle of one mip level in an existing texture. Unlike the full uploads it writes
// straight to the resource without staging, and it neither creates a texture nor clears bindings.
void GfxDeviceD3D11::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int, int mipLevel, int x, int y, int width, int height,
                                            TextureFormat format, TextureColorSpace)
{
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (record == nullptr || record->resource == nullptr || data == nullptr || context == nullptr || width <= 0 || height <= 0)
        return;
    const D3DUploadFormat& row = GetD3D11UploadFormat(format, GetD3D11FeatureLevel());
    // The right and bottom edges are exclusive. A 64x8 piece at 16, 32 covers x from 16 up to 80
    // and y from 32 up to 40; depth 0 to 1 is the single slice of a 2D texture.
    const D3D11_BOX box = {UINT(x), UINT(y), 0, UINT(x + width), UINT(y + height), 1};
    if (row.linear == DXGI_FORMAT_R8G8B8A8_UNORM)
    {
        std::vector<uint8_t> expanded(size_t(width) * height * 4);
        ExpandR16ToRGBA32(data, expanded.data(), width, height, width * 4, format);
        // The data is copied before the call returns, so the temporary pixels may go out of scope
        // right after it.
        context->UpdateSubresource(record->resource, UINT(mipLevel), &box, expanded.data(), UINT(width * 4), 0);
    }
    else
        context->UpdateSubresource(record->resource, UINT(mipLevel), &box, data, UINT(GetRowBytesFromWidthAndFormat(width, format)), 0);
}

// Uploads six faces, each with its own chain of mip levels, and drops the top levels of a cubemap
// that is larger than the hardware allows.
void GfxDeviceD3D11::UploadTextureCube(TextureID texture, const uint8_t* data, int, int faceDataSize, int size, TextureFormat format,
                                       int mipCount, uint32_t, TextureColorSpace colorSpace)
{
    if (size <= 0)
        return;
    UnbindTexture(texture);
    mipCount = std::max(mipCount, 1);
    if (gGraphicsCaps.cubemapsCannotHaveMips)
        mipCount = 1;
    int skipped = 0;
    // Kept because size may shrink below, while the caller's data still starts at the full size.
    const int requested = size;
    // Each round gives up the largest level. With a limit of 1024, a cubemap of 4096 with 3 levels
    // ends at 1024 with 1 level and 2 skipped; with only 2 levels nothing would be left, and the
    // upload stops with an error.
    while (size > gGraphicsCaps.maxCubeMapSize)
    {
        size /= 2;
        --mipCount;
        ++skipped;
        if (mipCount <= 0)
        {
            ErrorString(Format("Failed to create cubemap because it is too large for the GPU.\n\tMax cubemap size supported by hardware: "
                               "%d\n\tCubemap size: %d\nPossible solutions include enabling mip mapping on the cubemap or reducing "
                               "cubemap resolution.",
                               gGraphicsCaps.maxCubeMapSize, requested)
                            .c_str());
            return;
        }
    }
    const UploadChoice choice = ChooseUpload(format, 0, int(colorSpace));
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    if (record == nullptr)
    {
        ID3D11Device* device = GetD3D11Device();
        D3D11_TEXTURE2D_DESC desc = {};
        desc.Width = desc.Height = UINT(size);
        desc.MipLevels = UINT(mipCount);
        // A cube texture is an array of six 2D slices, and the cube flag below lets the view
        // present them as one cubemap.
        desc.ArraySize = 6;
        desc.Format = choice.format;
        desc.SampleDesc.Count = 1;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        desc.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
        ID3D11Texture2D* created = nullptr;
        HRESULT hr = device != nullptr ? device->CreateTexture2D(&desc, nullptr, &created) : E_FAIL;
        ID3D11ShaderResourceView* view = nullptr;
        if (FAILED(hr))
        {
            printf_console("d3d11: failed to create Cube texture id=%i s=%i mips=%i d3dfmt=%i [%x]\n", int(texture), size, mipCount,
                           int(desc.Format), unsigned(hr));
            created = nullptr;
        }
        else
        {
            SetD3D11DebugNameF(created, "TextureCube-%d-%dx%d", int(texture), size, size);
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
            viewDesc.Format = desc.Format;
            viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
            viewDesc.TextureCube.MipLevels = UINT(mipCount);
            hr = device->CreateShaderResourceView(created, &viewDesc, &view);
            if (FAILED(hr))
            {
                printf_console("d3d11: failed to create Cube texture view id=%i [%x]\n", int(texture), unsigned(hr));
                view = nullptr;
            }
            else
                SetD3D11DebugNameF(view, "TextureCube-SRV-%d-%d", int(texture), size);
        }
        record = RegisterD3D11TextureRecord(texture, created, view, nullptr, false);
    }
    if (record->resource == nullptr || data == nullptr)
        return;
    D3D11LevelUpload level;
    level.format = format;
    level.decompress = choice.decompress;
    level.destination = record->resource;
    level.stagingFormat = choice.row->linear;
    level.usageMode = choice.usageMode;
    level.colorSpace = int(colorSpace);
    for (int face = 0; face < 6; ++face)
    {
        // faceDataSize is the distance between faces in the caller's data, so it has to include
        // all levels, also those skipped or not uploaded.
        const uint8_t* p = data + size_t(face) * size_t(faceDataSize);
        int levelSize = requested;
        // Steps over the dropped levels at their original sizes, so that p and levelSize both
        // arrive at the first level the texture really has.
        for (int i = 0; i < skipped; ++i)
        {
            p += LevelBytes(levelSize, levelSize, format);
            levelSize = std::max(levelSize / 2, 1);
        }
        for (int i = 0; i < mipCount; ++i)
        {
            level.data = p;
            level.width = level.height = levelSize;
            level.mipLevel = i;
            // Direct3D numbers the levels of one slice first, then those of the next. With 4
            // levels, level 1 of face 2 is 2 * 4 + 1 = 9, so mipCount must be that of the created
            // texture.
            level.subresource = UINT(face * mipCount + i);
            UploadD3D11LevelViaStaging(m_Textures, level);
            p += LevelBytes(levelSize, levelSize, format);
            levelSize = std::max(levelSize / 2, 1);
        }
    }
}

// Creates a volume texture on first use and writes its levels straight to the resource. In data
// each level holds all its depth slices in a row, followed by the next smaller level.
void GfxDeviceD3D11::UploadTexture3D(TextureID texture, const uint8_t* data, int, int width, int height, int depth, TextureFormat format,
                                     int mipCount, uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    UnbindTexture(texture);
    mipCount = std::max(mipCount, 1);
    if (gGraphicsCaps.volumeTexturesCannotHaveMips)
        mipCount = 1;
    const D3DUploadFormat& row = GetD3D11UploadFormat(format, GetD3D11FeatureLevel());
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    ID3D11DeviceContext* context = GetD3D11Context();
    if (record == nullptr)
    {
        ID3D11Device* device = GetD3D11Device();
        D3D11_TEXTURE3D_DESC desc = {};
        desc.Width = UINT(width);
        desc.Height = UINT(height);
        desc.Depth = UINT(depth);
        desc.MipLevels = UINT(mipCount);
        desc.Format = row.linear;
        desc.Usage = D3D11_USAGE_DEFAULT;
        desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
        ID3D11Texture3D* created = nullptr;
        HRESULT hr = device != nullptr ? device->CreateTexture3D(&desc, nullptr, &created) : E_FAIL;
        ID3D11ShaderResourceView* view = nullptr;
        if (FAILED(hr))
        {
            printf_console("d3d11: failed to create 3D texture id=%i s=%ix%ix%i mips=%i d3dfmt=%i [%x]\n", int(texture), width, height,
                           depth, mipCount, int(desc.Format), unsigned(hr));
            created = nullptr;
        }
        else
        {
            SetD3D11DebugNameF(created, "Texture3D-%d-%dx%dx%d", int(texture), width, height, depth);
            D3D11_SHADER_RESOURCE_VIEW_DESC viewDesc = {};
            viewDesc.Format = desc.Format;
            viewDesc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            viewDesc.Texture3D.MipLevels = UINT(mipCount);
            hr = device->CreateShaderResourceView(created, &viewDesc, &view);
            if (FAILED(hr))
            {
                printf_console("d3d11: failed to create 3D texture view id=%i [%x]\n", int(texture), unsigned(hr));
                view = nullptr;
            }
            else
                SetD3D11DebugNameF(view, "Texture3D-SRV-%d-%dx%dx%d", int(texture), width, height, depth);
        }
        record = RegisterD3D11TextureRecord(texture, created, view, nullptr, false);
    }
    if (record->resource == nullptr || data == nullptr || context == nullptr)
        return;
    // This row format means the pixels are widened to four bytes each before the upload; otherwise
    // the caller's data is passed on as it is.
    const bool expand = row.linear == DXGI_FORMAT_R8G8B8A8_UNORM;
    std::vector<uint8_t> expanded;
    const uint8_t* p = data;
    for (int i = 0; i < mipCount; ++i)
    {
        const int sliceBytes = LevelBytes(width, height, format);
        const uint8_t* pixels = p;
        UINT rowPitch = UINT(GetRowBytesFromWidthAndFormat(width, format));
        if (expand)
        {
            expanded.resize(size_t(width) * height * depth * 4);
            // Each slice is expanded on its own, because the source advances by sliceBytes while
            // the output advances by width * height * 4.
            for (int z = 0; z < depth; ++z)
                ExpandR16ToRGBA32(p + size_t(z) * sliceBytes, expanded.data() + size_t(z) * width * height * 4, width, height, width * 4,
                                  format);
            pixels = expanded.data();
            rowPitch = UINT(width * 4);
        }
        context->UpdateSubresource(record->resource, UINT(i), nullptr, pixels, rowPitch, rowPitch * UINT(height));
        // Moves past all slices of this level, counted in the caller's format, so it must happen
        // before depth is halved.
        p += size_t(sliceBytes) * depth;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        // Depth shrinks along with width and height and also stops at 1: a 16x16x4 volume goes on
        // with 8x8x2, 4x4x1 and 2x2x1.
        depth = std::max(depth / 2, 1);
    }
}

// Removes a texture in a fixed order: first its bindings, then its tiles, then the record. The
// tile pools are given the resource from the record, so the record has to go last.
void GfxDeviceD3D11::DeleteTexture(TextureID texture)
{
    UnbindTexture(texture);
    const D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    m_TilePools.Release(texture, record != nullptr ? record->resource : nullptr);
    DeleteD3D11TextureRecord(texture);
}

// Fills the caller's structure with the tile layout and returns the same pointer, so out must not
// be null. Old bindings of the id are cleared before the new texture takes it over.
SparseTextureInfo* GfxDeviceD3D11::CreateSparseTexture(SparseTextureInfo* out, TextureID texture, TextureFormat format, int width,
                                                       int height, int mipCount, TextureColorSpace colorSpace)
{
    UnbindTexture(texture);
    *out = m_TilePools.Create(texture, format, width, height, mipCount, colorSpace);
    return out;
}

void GfxDeviceD3D11::UploadSparseTextureTile(TextureID texture, int tileX, int tileY, int mip, const uint8_t* data, int dataSize,
                                             int rowPitch)
{
    m_TilePools.UploadTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
}

void GfxDeviceD3D11::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    // No separate path is needed for a new id, since UpdateNativeTexture adds a record when it
    // finds none it can change.
    UpdateNativeTexture(texture, nativeTexture);
}

// Points a texture id at a view owned by a plug-in. The handle must be an
// ID3D11ShaderResourceView, from which the resource is taken; a null handle leaves the id with
// neither.
void GfxDeviceD3D11::UpdateNativeTexture(TextureID texture, intptr_t nativeTexture)
{
    ID3D11ShaderResourceView* view = reinterpret_cast<ID3D11ShaderResourceView*>(nativeTexture);
    ID3D11Resource* resource = nullptr;
    if (view != nullptr)
    {
        // GetResource adds a reference, which is given back at once. The pointer stays valid
        // because the view holds its resource, so the plug-in must keep the view alive while the
        // id uses it.
        view->GetResource(&resource);
        // The plug-in keeps its references; the record borrows them.
        if (resource != nullptr)
            resource->Release();
    }
    // Done before the record changes, so no slot stays recorded as holding this id while it still
    // has the old view.
    UnbindTexture(texture);
    // Only a borrowed record is overwritten in place. One that owns its objects goes through the
    // registration below, since plain assignment would lose its references.
    if (D3D11TextureRecord* record = FindD3D11TextureRecord(texture); record != nullptr && !record->owned)
    {
        record->resource = resource;
        record->srv = view;
        return;
    }
    RegisterD3D11TextureRecord(texture, resource, view, nullptr, false, false);
}

intptr_t GfxDeviceD3D11::GetNativeTexturePointer(TextureID texture)
{
    D3D11TextureRecord* record = FindD3D11TextureRecord(texture);
    // The value is the address of the record's resource field, so reaching the resource takes one
    // more dereference and the address is good only while the record exists. An unknown id gives
    // 0.
    return record != nullptr ? reinterpret_cast<intptr_t>(&record->resource) : 0;
}
