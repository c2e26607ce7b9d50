/*
 * Builds a set of small textures in code and binds them as the device's default shader textures.
 * Create runs a texel generator over each 2D texture, uploads the result and records its instance
 * ID in s_Textures; cubes and volumes are filled by their own helpers. It then copies some IDs
 * into s_DefaultTextures, indexed by dimension, and binds the named shader parameters. The getters
 * look the ID up again on each call, so they return null or 0 before Create or once a texture is
 * gone. ForgetDefaultTextures zeroes both tables, after which Create builds a new set.
 */
#include "Runtime/Textures/BuiltinTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Hidden in hierarchy and inspector, never saved, not editable.
constexpr int kBuiltinTextureHideFlags = 61;

// Indexes s_Textures, so the values must stay contiguous from zero and kSlotCount must stay last,
// because it sizes the table.
enum BuiltinSlot
{
    kSlotNormalMap,
    kSlotWhite,
    kSlotBlack,
    kSlotRandomRotation,
    kSlotRed,
    kSlotGrey,
    kSlotGrayscaleRamp,
    kSlotHalo,
    kSlotAttenuation,
    kSlotBlackCube,
    kSlotDefault2D,
    kSlotDefault3D,
    kSlotDefaultCube,
    kSlotDitherMask2D,
    kSlotDitherMask3D,
    kSlotNHxRoughness,
    kSlotCount
};

// Instance IDs of the generated textures, and of the defaults by TextureDimension.
int s_Textures[kSlotCount] = {};
// Zero means no default for that dimension; GetDefaultTextureID then returns texture ID 0.
int s_DefaultTextures[kTexDimCount] = {};

// A 4 x 4 tile stored row by row. Thresholds 0 to 7 occur once each, so raising the pattern number
// by one adds exactly one texel in the lower half of the patterns.
constexpr uint8_t kDitherThresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128. The clamp matters
// because rounding error in a sine or cosine term could push a value slightly out of range.
uint8_t GeneratedByte(float v)
{
    const float clamped = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return uint8_t(clamped * 255.0f + 0.5f);
}

// The generated values are never negative, so these need no clamp.
void WriteUnitValue(uint8_t* texel, TextureFormat format, float v)
{
    // The caller's texel stride must match the format: R16 writes two bytes here and any other
    // format writes one. Values must not exceed 1, since 1.0 already gives the largest word,
    // 65535.
    if (format == kTexFormatR16)
    {
        const uint16_t word = uint16_t(std::floor(v * 65535.0f + 0.5f));
        std::memcpy(texel, &word, 2);
    }
    else
        *texel = uint8_t(std::floor(v * 255.0f + 0.5f));
}

void WriteBytes(uint8_t* texel, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    texel[0] = r;
    texel[1] = g;
    texel[2] = b;
    texel[3] = a;
}

template<class T>
T* ProduceBuiltinTexture()
{
    Object* object = Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationLocked);
    T* texture = dynamic_cast<T*>(object);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kBuiltinTextureHideFlags);
    return texture;
}

// Resolves the slot's ID afresh instead of caching a pointer, so a destroyed texture yields null
// and not a dangling pointer. A texture of another type also yields null.
template<class T>
T* Live(BuiltinSlot slot)
{
    return dynamic_cast<T*>(Object::IDToPointer(s_Textures[slot]));
}

// Writes texel (x, y) of a w x h texture.
using TexelGenerator = void (*)(uint8_t* texel, TextureFormat format, int x, int y, int w, int h);

// Made and filled, not uploaded yet.
Texture2D* Make2D(BuiltinSlot slot, const char* name, int width, int height, TextureFormat format, TextureColorSpace space, bool mips,
                  TexelGenerator generate)
{
    // Returns null on failure and leaves the slot's ID as it was. Upload is left to the caller,
    // which lets CreateDitherMasks read the texels first.
    Texture2D* t = ProduceBuiltinTexture<Texture2D>();
    if (t == nullptr || !t->InitTexture(width, height, format, mips ? kTextureCreateMipChain : 0, 1, -1))
        return nullptr;
    t->SetStoredColorSpaceNoDirtyNoApply(space);
    t->SetName(name);
    t->SetAnisoLevel(0);
    uint8_t* texels = t->GetWritableImageData();
    const int w = t->GetGLWidth(), h = t->GetGLHeight();
    const int bytes = GetBytesFromTextureFormat(format);
    // Rows run outermost and x innermost, and RandomRotationTexel depends on that order because it
    // draws one random number per call. Only the top level is written. In a 16-wide RGBA32
    // texture, texel (3, 2) starts at byte (2 x 16 + 3) x 4 = 140.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            generate(texels + (size_t(y) * w + x) * bytes, format, x, y, w, h);
    s_Textures[slot] = t->GetInstanceID();
    return t;
}

// The mips argument must match the one given to Make2D, because it selects whether the upload also
// deals with the lower mip levels, which the generator did not fill.
void Upload2D(Texture2D* t, bool mips)
{
    if (mips)
        t->UpdateImageData();
    else
        t->UpdateImageDataDontTouchMipmap();
}

void ClampAndApply(Texture& t)
{
    t.SetWrapMode(kTexWrapClamp);
    t.ApplySettings();
}

void Create2D(BuiltinSlot slot, const char* name, int width, int height, TextureFormat format, TextureColorSpace space, bool mips,
              TexelGenerator generate, bool clamp = false)
{
    Texture2D* t = Make2D(slot, name, width, height, format, space, mips, generate);
    if (t == nullptr)
        return;
    Upload2D(t, mips);
    if (clamp)
        ClampAndApply(*t);
}

// The colour is a template argument because a TexelGenerator is a plain function pointer and has
// nowhere to carry per-texture values.
template<uint8_t R, uint8_t G, uint8_t B, uint8_t A>
void PlainTexel(uint8_t* texel, TextureFormat, int, int, int, int)
{
    WriteBytes(texel, R, G, B, A);
}

// The value goes into alpha as well, so the black cube has alpha 0 and the default cube 128. The
// ID is recorded last, after all six faces are filled and uploaded.
void CreateCube(BuiltinSlot slot, const char* name, uint8_t value)
{
    Cubemap* t = ProduceBuiltinTexture<Cubemap>();
    if (t == nullptr || !t->InitTexture(1, 1, kTexFormatRGBA32, 0, 6, -1))
        return;
    t->SetStoredColorSpaceNoDirtyNoApply(kTexColorSpaceSRGB);
    t->SetName(name);
    t->SetAnisoLevel(0);
    // Both cubes are uniform: the texel's direction plays no part.
    for (int face = 0; face < 6; ++face)
    {
        uint8_t* texels = t->GetWritableImageData(face);
        for (int i = 0; i < t->GetGLWidth() * t->GetGLHeight(); ++i)
            WriteBytes(texels + i * 4, value, value, value, value);
    }
    t->UpdateImageDataDontTouchMipmap();
    ClampAndApply(*t);
    s_Textures[slot] = t->GetInstanceID();
}

// Unlike Make2D this fills nothing: the caller must write the texels and then call Apply. The slot
// already holds the ID by then.
Texture3D* Make3D(BuiltinSlot slot, const char* name, int width, int height, int depth, TextureFormat format, TextureColorSpace space)
{
    Texture3D* t = ProduceBuiltinTexture<Texture3D>();
    if (t == nullptr || !t->InitTexture(width, height, depth, format, false))
        return nullptr;
    t->SetStoredColorSpaceNoDirtyNoApply(space);
    t->SetName(name);
    s_Textures[slot] = t->GetInstanceID();
    return t;
}

// Shared by successive RandomRotationTexel calls; Create reseeds it before the texture is
// generated.
Rand s_RotationRand(0);

// Packs the 2 x 2 rotation matrix of a random angle as (cos, -sin, sin, cos), each mapped from
// -1..1 to 0..1, so a reader decodes with value x 2 - 1. Angle 0 gives bytes 255, 128, 128, 255.
void RandomRotationTexel(uint8_t* texel, TextureFormat, int, int, int, int)
{
    const float a = Rand::GetFloatFromInt(s_RotationRand.Get()) * 6.2831854820251465f;
    const float c = std::cos(a), s = std::sin(a);
    WriteBytes(texel, GeneratedByte(c * 0.5f + 0.5f), GeneratedByte(0.5f - s * 0.5f), GeneratedByte(s * 0.5f + 0.5f),
               GeneratedByte(c * 0.5f + 0.5f));
}

// Needs a width of at most 256, as a larger x would wrap in the byte. At exactly 256 the ramp
// covers each value once.
void GrayscaleRampTexel(uint8_t* texel, TextureFormat, int x, int, int, int)
{
    const uint8_t v = uint8_t(x);
    WriteBytes(texel, v, v, v, v);
}

void HaloTexel(uint8_t* texel, TextureFormat, int x, int y, int w, int h)
{
    // Coordinates are taken at texel centres relative to the middle, so the halo is symmetric: at
    // width 64, x = 0 gives -31.5 / 32 and x = 63 gives 31.5 / 32.
    const int halfW = w / 2, halfH = h / 2;
    const float u = (float(x - halfW) + 0.5f) / float(halfW);
    const float v = (float(y - halfH) + 0.5f) / float(halfH);
    // This is the squared distance from the centre. Capping it at 1 makes the corners zero; there
    // the sum is about 1.94, which would otherwise turn negative before the byte conversion.
    const float d = std::min(u * u + v * v, 1.0f);
    *texel = uint8_t((1.0f - d) * 255.0f + 0.5f);
}

void AttenuationTexel(uint8_t* texel, TextureFormat format, int x, int, int w, int)
{
    // Dividing by w and not w - 1 makes the first texel exactly t = 0, while the last one stops
    // just short of 1, at 1023 / 1024.
    WriteUnitValue(texel, format, BuiltinTextures::LightAttenuateNormalized(float(x) / float(w)));
}

void NHxRoughnessTexel(uint8_t* texel, TextureFormat format, int x, int y, int w, int h)
{
    // Rows run from r = 0 to just below 1 (63 / 63.5 in the last of 64 rows). This keeps s between
    // about 0.038 and 0.998, so the logarithm is never zero and the division below is defined.
    const float r = float(y) / (float(h) - 0.5f);
    const float s = (1.0f - r) * 0.968f + 0.03f;
    const float n = 10.0f / std::log2(s);
    const float p = n * n * 0.25f;
    // The x axis holds the fourth power of the base, which is why the root is taken before raising
    // it to p. This spends more texels near 1, where high exponents change fastest.
    const float t = float(x) / float(w - 1);
    float value = std::pow(std::pow(t, 0.25f), p) * ((p + 2.0f) / 6.2831854820251465f);
    // The divisor is about 446, which brings the large peaks of the high exponents down before the
    // clamp. Whatever still exceeds 1 saturates.
    value = value / std::pow(16.0f, 2.2f);
    value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    value = LinearToGammaSpace(value);
    // In the last column t is 1, so the power stays 1 however large p gets. This fades that column
    // linearly to zero towards row 0: with 64 rows it touches rows 0 to 3, and row 3 keeps about
    // 94 percent.
    if (r <= 0.05f && x >= w - 1)
        value = value * r / 0.05f;
    WriteUnitValue(texel, format, value);
}

// Pattern p (rows 4p .. 4p + 3): for p below 8 the texels whose threshold is
// below p; pattern 15 - p the complement. Threshold 9 appears eight times,
// so pattern 8 sets nine texels where a ramp would set eight.
void DitherTexel(uint8_t* texel, TextureFormat, int x, int y, int, int)
{
    // The tile lookup assumes a width of 4. Pattern 0 sets no texel and pattern 15 sets all
    // sixteen, because its limit is 15 - 15 = 0.
    const int pattern = y / 4;
    const int threshold = kDitherThresholds[(y % 4) * 4 + x];
    const bool set = pattern < 8 ? threshold < pattern : threshold >= 15 - pattern;
    *texel = set ? 255 : 0;
}

// The generators used with this format write through WriteUnitValue, which handles both the
// two-byte and the one-byte result.
TextureFormat FormatR16OrAlpha8() { return gGraphicsCaps.supportsTextureFormat[kTexFormatR16] ? kTexFormatR16 : kTexFormatAlpha8; }

void CreateDitherMasks()
{
    Texture2D* mask2D = Make2D(kSlotDitherMask2D, "VelkaDitherMask2D", 4, 64, kTexFormatAlpha8, kTexColorSpaceLinear, false, &DitherTexel);
    if (mask2D == nullptr)
        return;
    if (gGraphicsCaps.has3DTexture)
    {
        if (Texture3D* mask3D = Make3D(kSlotDitherMask3D, "VelkaDitherMask3D", 4, 4, 16, kTexFormatAlpha8, kTexColorSpaceLinear))
        {
            // Both masks hold 256 bytes: 4 x 64 texels in 2D and 4 x 4 x 16 in 3D. Rows 4p to 4p +
            // 3 therefore land in slice p, and a change to either size must be matched in the
            // other.
            std::memcpy(mask3D->GetData(), mask2D->GetImageData(), 256);
            mask3D->Apply(false);
            // Nearest filtering keeps samples at 0 or 255; interpolation would blend neighbouring
            // texels or patterns into values between them.
            mask3D->SetFilterMode(kTexFilterNearest);
            mask3D->SetAnisoLevel(0);
        }
    }
    mask2D->UpdateImageDataDontTouchMipmap();
    mask2D->SetFilterMode(kTexFilterNearest);
    mask2D->SetAnisoLevel(0);
}

void CreateDefault3D()
{
    if (!gGraphicsCaps.has3DTexture)
        return;
    Texture3D* t = Make3D(kSlotDefault3D, "VelkaDefault3D", 1, 1, 1, kTexFormatRGBA32, kTexColorSpaceSRGB);
    if (t == nullptr)
        return;
    WriteBytes(t->GetData(), 128, 128, 128, 128);
    t->Apply(false);
}

TextureID TextureIDOf(BuiltinSlot slot)
{
    const Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(s_Textures[slot]));
    return texture != nullptr ? texture->GetTextureID() : 0;
}

struct DeviceBinding
{
    const char* property;
    BuiltinSlot slot;
};

// Several names may share a slot, and a slot may be absent here. Names that IsBuiltinTexParam does
// not accept are skipped when binding.
constexpr DeviceBinding kDeviceBindings[] = {
    {"white", kSlotWhite},
    {"black", kSlotBlack},
    {"red", kSlotRed},
    {"gray", kSlotGrey},
    {"grey", kSlotGrey},
    {"grayscaleRamp", kSlotGrayscaleRamp},
    {"greyscaleRamp", kSlotGrayscaleRamp},
    {"bump", kSlotNormalMap},
    {"blackCube", kSlotBlackCube},
    {"lightmap", kSlotBlack},
    {"velka_Lightmap", kSlotBlack},
    {"velka_LightmapInd", kSlotBlack},
    {"velka_DynamicLightmap", kSlotBlack},
    {"velka_DynamicDirectionality", kSlotBlack},
    {"velka_DynamicNormal", kSlotBlack},
    {"_DitherMaskLOD", kSlotDitherMask3D},
    {"_DitherMaskLOD2D", kSlotDitherMask2D},
    {"velka_RandomRotation16", kSlotRandomRotation},
    {"velka_NHxRoughness", kSlotNHxRoughness},
    {"velka_SpecCube0", kSlotBlackCube},
};

// Does nothing without a device. Create calls this only when it builds the textures, so the device
// must exist by then for the defaults to be bound.
void BindDeviceDefaults()
{
    if (!IsGfxDeviceCreated())
        return;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    for (const DeviceBinding& binding : kDeviceBindings)
    {
        int index = -1;
        const Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(s_Textures[binding.slot]));
        // Without volume textures "_DitherMaskLOD" keeps what it had.
        if (texture == nullptr || !IsBuiltinTexParam(binding.property, index))
            continue;
        Vector4f texelSize, decodeValues;
        Corvex::TexEnv::AssignTexture(values.textures[index], &texture->GetShaderTexture(), texelSize, -1, decodeValues, -1);
    }
}
} // namespace

// Expects t of at least 0. The falloff is 1 at t = 0 and 1 / 17 at 0.64, where a linear fade
// begins that brings it to exactly 0 at t = 1. At t = 0.8 it is 1 / 21 x 0.2 / 0.36, about 0.026.
float BuiltinTextures::LightAttenuateNormalized(float t)
{
    float atten = 1.0f / (1.0f + 25.0f * t);
    const float kFadeStart = 0.64f;
    if (t > kFadeStart)
    {
        const float fade = (1.0f - t) / (1.0f - kFadeStart);
        // Past t = 1 the fade is negative, so it is held at 0 to keep the light from going below
        // zero.
        atten *= fade < 0.0f ? 0.0f : fade;
    }
    return atten;
}

const uint8_t (&BuiltinTextures::GetDitherThresholds())[16] { return kDitherThresholds; }

void BuiltinTextures::Create()
{
    // The white texture stands for the whole set: while it is alive, a repeated call changes
    // nothing.
    if (Object::IDToPointer(s_Textures[kSlotWhite]) != nullptr)
        return;
    // The random texture is the same on every run.
    s_RotationRand.SetSeed(0);
    // Reads as an almost flat normal: 127 decodes to about -0.004 and 255 to 1. It is stored as
    // linear because the bytes are vector data, not colour.
    Create2D(kSlotNormalMap, "VelkaNormalMap", 4, 4, kTexFormatRGBA32, kTexColorSpaceLinear, false, &PlainTexel<127, 127, 255, 127>);
    Create2D(kSlotWhite, "VelkaWhite", 4, 4, kTexFormatRGBA32, kTexColorSpaceSRGB, false, &PlainTexel<255, 255, 255, 255>);
    Create2D(kSlotBlack, "VelkaBlack", 4, 4, kTexFormatRGBA32, kTexColorSpaceSRGB, false, &PlainTexel<0, 0, 0, 0>);
    Create2D(kSlotRandomRotation, "VelkaRandomRotation", 16, 16, kTexFormatRGBA32, kTexColorSpaceLinear, false, &RandomRotationTexel);
    Create2D(kSlotRed, "VelkaRed", 4, 4, kTexFormatRGBA32, kTexColorSpaceSRGB, true, &PlainTexel<255, 0, 0, 0>);
    Create2D(kSlotGrey, "VelkaGrey", 4, 4, kTexFormatRGBA32, kTexColorSpaceSRGB, false, &PlainTexel<127, 127, 127, 127>);
    Create2D(kSlotGrayscaleRamp, "VelkaGrayscaleRamp", 256, 2, kTexFormatRGBA32, kTexColorSpaceLinear, false, &GrayscaleRampTexel, true);
    Create2D(kSlotHalo, "VelkaHalo", 64, 64, kTexFormatAlpha8, kTexColorSpaceLinear, false, &HaloTexel, true);
    Create2D(kSlotAttenuation, "VelkaAttenuation", 1024, 1, FormatR16OrAlpha8(), kTexColorSpaceLinear, false, &AttenuationTexel, true);
    CreateCube(kSlotBlackCube, "VelkaBlackCube", 0);
    Create2D(kSlotDefault2D, "VelkaDefault2D", 16, 16, kTexFormatRGBA32, kTexColorSpaceSRGB, false, &PlainTexel<128, 128, 128, 128>);
    CreateDefault3D();
    CreateCube(kSlotDefaultCube, "VelkaDefaultCube", 128);
    CreateDitherMasks();
    Create2D(kSlotNHxRoughness, "VelkaNHxRoughness", 256, 64, FormatR16OrAlpha8(), kTexColorSpaceLinear, false, &NHxRoughnessTexel, true);

    // Copies IDs, not references, so it must come after the textures are made. Without volume
    // texture support the 3D slot is not filled in.
    s_DefaultTextures[kTexDimNone] = s_DefaultTextures[kTexDim1D] = 0;
    s_DefaultTextures[kTexDim2D] = s_DefaultTextures[kTexDimAny] = s_Textures[kSlotDefault2D];
    s_DefaultTextures[kTexDim3D] = s_Textures[kSlotDefault3D];
    s_DefaultTextures[kTexDimCube] = s_Textures[kSlotDefaultCube];
    BindDeviceDefaults();
}

Texture2D* BuiltinTextures::GetWhiteTexture() { return Live<Texture2D>(kSlotWhite); }
Texture2D* BuiltinTextures::GetBlackTexture() { return Live<Texture2D>(kSlotBlack); }
Texture2D* BuiltinTextures::GetAttenuationTexture() { return Live<Texture2D>(kSlotAttenuation); }
Texture2D* BuiltinTextures::GetHaloTexture() { return Live<Texture2D>(kSlotHalo); }
Cubemap* BuiltinTextures::GetBlackCubeTexture() { return Live<Cubemap>(kSlotBlackCube); }
TextureID BuiltinTextures::GetBlackTextureID() { return TextureIDOf(kSlotBlack); }
TextureID BuiltinTextures::GetBlackCubeTextureID() { return TextureIDOf(kSlotBlackCube); }

// Returns 0 for a dimension out of range, for one without a default and for a texture that no
// longer exists.
TextureID BuiltinTextures::GetDefaultTextureID(int dimension)
{
    if (dimension < 0 || dimension >= kTexDimCount)
        return 0;
    const Texture* texture = dynamic_cast<Texture*>(Object::IDToPointer(s_DefaultTextures[dimension]));
    return texture != nullptr ? texture->GetTextureID() : 0;
}

// Drops the IDs without destroying the textures or touching the device's bindings. With the white
// slot cleared, the next Create no longer stops at its early return.
void BuiltinTextures::ForgetDefaultTextures()
{
    for (int& instanceID : s_Textures)
        instanceID = 0;
    for (int& instanceID : s_DefaultTextures)
        instanceID = 0;
}
