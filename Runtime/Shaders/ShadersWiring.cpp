/*
 * Connects the graphics device to the shader library through the rows at the end, which pair
 * GfxDeviceHooks entries with the functions here and in the shader classes. A resolver turns the
 * device's plain name index into a FastPropertyName, asks the matching Corvex::Resolve function,
 * and returns a pointer, an ID or copied bytes. The Resolve functions also fill in a
 * PropertyLocation, from which the caller learns where the value came from. Property blocks cross
 * the same boundary as bare arrays, viewed and rewrapped without copying.
 */
#include "Runtime/Shaders/ShadersHooks.h"

#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace
{
// The material sheet's property index of what was found, -1 when it came
// from the global sheet, the built-ins or a default.
int MaterialSheetIndex(const Corvex::PropertySheet* sheet, Corvex::FastPropertyName name, const Corvex::PropertyLocation& where)
{
    // The source is tested before searching, because the material sheet is the one sheet the
    // returned index can refer to; a value found elsewhere must not come back with an index into
    // it.
    if (sheet == nullptr || where.source != Corvex::kPropertySourceMaterial)
        return -1;
    return sheet->FindPropertyIndex(name);
}

// Wraps an index that is already in the property name numbering; no name is looked up or
// registered.
Corvex::FastPropertyName NameOf(int32_t index)
{
    Corvex::FastPropertyName name;
    name.index = index;
    return name;
}

// Kind 0 is a float, 1 a vector, and any other number is taken as a matrix, so the caller must
// pass a valid kind. The vector and matrix resolvers return references, so those pointers lead
// into storage the resolver chose, while a float has no such address and goes through t_Float. A
// second float resolved on the same thread overwrites the first.
const float* ResolveProgramValue(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t index, int kind,
                                 int* sheetIndex)
{
    // A float is resolved by value; it lives here until the next call on
    // this thread, which is as long as the device reads it.
    thread_local float t_Float;
    const Corvex::FastPropertyName name = NameOf(index);
    Corvex::PropertyLocation where = {-1, Corvex::kPropertySourceDefault};
    const float* value;
    if (kind == 0)
    {
        t_Float = Corvex::ResolveFloatProperty(sheet, &context.properties, name, where);
        value = &t_Float;
    }
    else if (kind == 1)
        value = &Corvex::ResolveVectorProperty(sheet, &context.properties, name, where).x;
    else
        value = Corvex::ResolveMatrixProperty(sheet, &context.properties, name, where).m_Data;
    *sheetIndex = MaterialSheetIndex(sheet, name, where);
    return value;
}

// Returns the ID bound in the slot found, or 0 when there is no slot. The location is filled
// because the resolver requires it and is then dropped: unlike the value and buffer resolvers,
// this one reports no sheet index.
uint32_t ResolveProgramTexture(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t index, int dimension)
{
    Corvex::PropertyLocation where = {-1, Corvex::kPropertySourceDefault};
    const TexEnvData* slot = Corvex::ResolveTextureProperty(sheet, &context.properties, NameOf(index), dimension, where);
    return slot != nullptr ? slot->bindTextureID : 0;
}

uint32_t ResolveProgramBuffer(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, int32_t index, int* sheetIndex)
{
    const Corvex::FastPropertyName name = NameOf(index);
    Corvex::PropertyLocation where = {-1, Corvex::kPropertySourceDefault};
    // This call must come before MaterialSheetIndex, which reads the source it writes into where.
    const ComputeBufferID id = Corvex::ResolveBufferProperty(sheet, &context.properties, name, where);
    *sheetIndex = MaterialSheetIndex(sheet, name, where);
    return id;
}
// ViewPropertyBlock and ApplyPropertyView reinterpret one of these types as the other, so array
// steps must match. The assert compares sizes alone: a change to the fields of one type has to be
// made in the same order in the other.
static_assert(sizeof(MaterialPropertyBlock::Property) == sizeof(ShaderPropertyEntry));

// Lends the block's arrays without copying, so the view is valid only while the block lives and is
// not changed. The property count is in entries, not bytes, because it is a difference of typed
// pointers.
void ViewPropertyBlock(const MaterialPropertyBlock& block, ShaderPropertiesView& out)
{
    out.properties = reinterpret_cast<const ShaderPropertyEntry*>(block.GetPropertiesBegin());
    out.propertyCount = static_cast<uint32_t>(block.GetPropertiesEnd() - block.GetPropertiesBegin());
    out.values = block.GetBufferBegin();
    out.valueCount = static_cast<uint32_t>(block.GetBufferEnd() - block.GetBufferBegin());
}

// The reverse of ViewPropertyBlock. The wrapping block is a local that ends with this call, so the
// device must not keep a reference to it.
void ApplyPropertyView(GfxDevice& device, const ShaderPropertiesView& view)
{
    // The block only wraps the arrays and the device only reads it.
    auto* properties =
        const_cast<MaterialPropertyBlock::Property*>(reinterpret_cast<const MaterialPropertyBlock::Property*>(view.properties));
    const MaterialPropertyBlock block(properties, view.propertyCount, const_cast<float*>(view.values), view.valueCount);
    device.SetShaderProperties(block);
}

// On a null sub-program both outputs stay unwritten, so the caller must test the result before
// using them. The parameters are handed out by address and stay the sub-program's own.
bool SubProgramBinding(Corvex::SubProgram* subProgram, GpuProgram** program, GpuProgramParameters** params)
{
    if (subProgram == nullptr)
        return false;
    *program = subProgram->GetGpuProgram();
    *params = &subProgram->GetParameters();
    return true;
}

// ResolveDisplayListValue returns the property source as a bare int, with no translation, so the
// two enumerations must agree value by value.
static_assert(int(Corvex::kPropertySourceMaterial) == kShaderValueFromMaterial &&
              int(Corvex::kPropertySourceGlobal) == kShaderValueFromGlobal &&
              int(Corvex::kPropertySourceBuiltin) == kShaderValueFromBuiltin && int(Corvex::kPropertySourceNoName) == kShaderValueNoName &&
              int(Corvex::kPropertySourceDefault) == kShaderValueFromDefault);
// The device's kinds, in the order of its display lists' patch tables.
static_assert(Corvex::kShaderPropFloat == 0 && Corvex::kShaderPropVector == 1 && Corvex::kShaderPropMatrix == 2 &&
              Corvex::kShaderPropTexture == 3 && Corvex::kShaderPropBuffer == 4);

// Copies the resolved value to out and returns its source. The size written depends on the kind:
// one float, a Vector4f, 64 bytes for a matrix (16 floats of 4 bytes), or one ID, so out must have
// room for the kind asked for. Copying by memcpy lets out have any alignment. An unknown kind
// returns -1 and leaves out untouched.
int ResolveDisplayListValue(const Corvex::PropertySheet* material, const Corvex::PropertySheet* global, int kind, int32_t index,
                            int dimension, void* out)
{
    const Corvex::FastPropertyName name = NameOf(index);
    Corvex::PropertyLocation where = {-1, Corvex::kPropertySourceDefault};
    switch (kind)
    {
    case Corvex::kShaderPropFloat:
    {
        const float value = Corvex::ResolveFloatProperty(material, global, name, where);
        std::memcpy(out, &value, sizeof(value));
        break;
    }
    case Corvex::kShaderPropVector:
        std::memcpy(out, &Corvex::ResolveVectorProperty(material, global, name, where), sizeof(Vector4f));
        break;
    case Corvex::kShaderPropMatrix: std::memcpy(out, Corvex::ResolveMatrixProperty(material, global, name, where).m_Data, 64); break;
    case Corvex::kShaderPropTexture:
    {
        const TexEnvData* slot = Corvex::ResolveTextureProperty(material, global, name, dimension, where);
        // A missing slot still writes an ID, 0, so out is set for textures in either case.
        const TextureID id = slot != nullptr ? TextureID(slot->bindTextureID) : 0;
        std::memcpy(out, &id, sizeof(id));
        break;
    }
    case Corvex::kShaderPropBuffer:
    {
        const ComputeBufferID id = Corvex::ResolveBufferProperty(material, global, name, where);
        std::memcpy(out, &id, sizeof(id));
        break;
    }
    default: return -1;
    }
    return where.source;
}

constexpr HookRow kShadersHookRows[] = {
    VELKA_HOOK_ROW(GfxDeviceHooks, resolveShaderValue, &ResolveProgramValue),
    VELKA_HOOK_ROW(GfxDeviceHooks, resolveShaderTexture, &ResolveProgramTexture),
    VELKA_HOOK_ROW(GfxDeviceHooks, resolveShaderBuffer, &ResolveProgramBuffer),
    VELKA_HOOK_ROW(GfxDeviceHooks, stampShaderLookups, &Corvex::StampProgramLookups),
    VELKA_HOOK_ROW(GfxDeviceHooks, locateShaderValue, &Corvex::LocateProgramValue),
    VELKA_HOOK_ROW(GfxDeviceHooks, locateShaderTexture, &Corvex::LocateProgramTexture),
    VELKA_HOOK_ROW(GfxDeviceHooks, pickShaderTextures, &Corvex::PickProgramTextures),
    VELKA_HOOK_ROW(GfxDeviceHooks, rebuildShaders, &Shader::ReloadAllShaders),
    VELKA_HOOK_ROW(GfxDeviceHooks, viewShaderProperties, &ViewPropertyBlock),
    VELKA_HOOK_ROW(GfxDeviceHooks, applyShaderProperties, &ApplyPropertyView),
    VELKA_HOOK_ROW(GfxDeviceHooks, subProgramBinding, &SubProgramBinding),
    VELKA_HOOK_ROW(GfxDeviceHooks, resolveDisplayListValue, &ResolveDisplayListValue),
};
} // namespace

std::span<const HookRow> ShadersHookRows() { return HookRows(kShadersHookRows); }
