#pragma once
// What the shader library asks of the libraries above it: the texture
// facts a property sheet reads, through ShaderTexture (the texture class
// implements it), the two texture-wide answers below, and the copy of a
// procedural material for a renderer.
// Threading: the table is set on the main thread at start-up and shutdown.
// Errors: none; a null entry gives the default written next to it.
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector4.h"

class Object;
namespace Velka
{
class Material;
}

// The facts of one texture that a sheet and a texture slot read.
class ShaderTexture
{
public:
    virtual ~ShaderTexture() = default;
    virtual int GetDimension() const = 0; // TextureDimension
    virtual TextureID GetTextureID() const = 0;
    virtual float GetTexelSizeX() const = 0;
    virtual float GetTexelSizeY() const = 0;
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetUsageMode() const = 0;        // TextureUsageMode
    virtual int GetStoredColorSpace() const = 0; // TextureColorSpace
    // The texture object, for messages that name it; null for facts of no object.
    virtual const Object* GetTextureObject() const { return nullptr; }
};

// The colour-space argument of the decode values when there is none to give.
constexpr int kNoTextureColorSpace = -1;

struct ShadersHooks
{
    // The four HDR decode values of a usage mode and stored colour space (or
    // kNoTextureColorSpace). Null: (0, 0, 0, 0).
    Vector4f (*getTextureDecodeValues)(int usageMode, int colorSpace) = nullptr;
    // The texture bound for a slot without one, by TextureDimension. Null: 0.
    TextureID (*getDefaultTextureForDimension)(int dimension) = nullptr;
    // The facts of a texture object (class 27 or derived), which the texture
    // class holds beside itself. Null: the object is asked to be one.
    const ShaderTexture* (*getShaderTexture)(const Object& texture) = nullptr;
    // A renderer's own copy of a procedural material (class 185), made by
    // that class. Null: no copy, and the renderer keeps the shared one.
    Velka::Material* (*cloneProceduralMaterial)(const Velka::Material& source) = nullptr;
};

inline constexpr HookEntry kShadersHookEntries[] = {
    VELKA_HOOK(ShadersHooks, getTextureDecodeValues),
    VELKA_HOOK(ShadersHooks, getDefaultTextureForDimension),
    VELKA_HOOK(ShadersHooks, getShaderTexture),
    VELKA_HOOK(ShadersHooks, cloneProceduralMaterial),
};
static_assert(HookEntriesCoverTable(kShadersHookEntries, sizeof(ShadersHooks)));

ShadersHooks GetShadersHooks();
void SetShadersHooks(const ShadersHooks& hooks);
VELKA_HOOK_TABLE_ACCESS(ShadersHooks, GetShadersHooks, SetShadersHooks);

// The entries' answers, defaults included.
Vector4f GetTextureDecodeValues(int usageMode, int colorSpace);
TextureID GetDefaultTextureForDimension(int dimension);
// The facts of an object when it is a texture; null for none or another class.
const ShaderTexture* ShaderTextureOf(const Object* texture);

// Fills the device's entries this library answers: the values, textures and
// buffers a GPU program's parameters are resolved to, and the shader reload
// (every shader parsed again). Installing twice is
// harmless; uninstalling clears what installing set.
std::span<const HookRow> ShadersHookRows();
