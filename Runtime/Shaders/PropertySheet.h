#pragma once
// Property sheets: the shader property values of one owner (a material's
// runtime values, a shader's defaults, the global values of a pass context)
// by interned name, in five kinds stored kind after kind; texture slots with
// their derived "_ST", "_TexelSize" and "_HDR" vectors; the resolution of a
// GPU program parameter (material sheet, built-in device value, global
// sheet, default); the global pass context and the six default slots.
// Look-ups scan one kind's names, unless the kind has more than 256 of them:
// those a hash index kept by the sheet answers.
// Threading: a sheet belongs to one thread at a time; its reference count
// is atomic, since the render thread may hold the last reference.
// Ownership: a sheet owns its texture slots and frees them with itself.
// Errors: missing properties are no error (setters add, resolvers fall back
// to defaults); dimension mismatches are logged and the texture stays.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <emmintrin.h>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ThreadSharedObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class ShaderTexture;
namespace Velka
{
class Material;
}

// "NONE", "1D", "2D", "3D", "cubemap", "any"; "" outside 0-5.
const char* GetTextureDimensionName(int dimension);

namespace Corvex
{
class PropertySheet;

// First position of name in names[begin, end), or -1; four at a time, since
// draw-time lookups scan one kind's range per parameter.
inline int ScanPropertyNames(const int32_t* names, int begin, int end, int32_t name)
{
    const __m128i key = _mm_set1_epi32(name);
    int i = begin;
    for (; i + 8 <= end; i += 8)
    {
        const __m128i low = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i)), key);
        const __m128i high = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i + 4)), key);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(low)) | (_mm_movemask_ps(_mm_castsi128_ps(high)) << 4);
        if (mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask));
    }
    if (i + 4 <= end)
    {
        const __m128i four = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i)), key);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(four));
        if (mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask));
        i += 4;
    }
    for (; i < end; ++i)
        if (names[i] == name)
            return i;
    return -1;
}

// A texture property's slot: the record the device also keeps its built-in
// slots in, with the operations on it.
class TexEnv : public TexEnvData
{
public:
    TexEnv() : TexEnvData(TexEnvData::Unassigned()) {}
    explicit TexEnv(const TexEnvData& data) : TexEnvData(data) {}

    // Stores the "_ST" offset and the texture ID; binds the default when the
    // ID is 0: the device's built-in slot of a built-in defaultName, the global
    // sheet's slot of an ordinary one, else none. Resets the multipliers and
    // reports a dimension the property does not take.
    void SetTextureInfo(TextureID id, int dim, const ShaderTexture* texture, int stOffset);
    // Within 1e-6 of (1, 1) stores exactly (1, 1); of (0, 0) exactly (0, 0).
    void SetTextureScale(float x, float y);
    void SetTextureOffset(float x, float y);
    // Component 0-3 of scale x, y, offset x, y, stored as given.
    void SetScaleOffsetComponent(int component, float value);
    // Stores the multipliers and rewrites "_ST" in the owning sheet.
    void SetUVScaleMultipliers(float x, float y);
    // Binds the ID with the multipliers and lets go of the "_ST" vector.
    void SetTextureIDWithMultipliers(TextureID id, float x, float y);
    // (unit, sampler, bindTextureID), taking the device's default texture of
    // the declared dimension when nothing is bound.
    void PrepareBinding(int unit, int sampler, GfxTextureParam& out) { PrepareBinding(*this, unit, sampler, out); }
    static void PrepareBinding(TexEnvData& slot, int unit, int sampler, GfxTextureParam& out);
    // Installs a texture (or none) and computes its texel size and decode
    // values; with texelSizeVector not -1 both also go to those built-in vectors.
    void AssignTexture(const ShaderTexture* texture, Vector4f& texelSize, int texelSizeVector, Vector4f& decodeValues, int decodeVector)
    {
        AssignTexture(*this, texture, texelSize, texelSizeVector, decodeValues, decodeVector);
    }
    static void AssignTexture(TexEnvData& slot, const ShaderTexture* texture, Vector4f& texelSize, int texelSizeVector,
                              Vector4f& decodeValues, int decodeVector);
};
static_assert(sizeof(TexEnv) == sizeof(TexEnvData), "TexEnv adds operations only");

enum ShaderPropertyKind : int
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropKindCount = 5,
};

// What a texture property's name is followed by in its derived vectors' names.
inline constexpr const char* kTextureDerivedSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};

// A texture property's value: its slot and where its three derived vectors are.
struct TextureProperty
{
    TexEnv* texEnv;
    int32_t stOffset;
    int32_t texelSizeOffset;
    int32_t hdrOffset;
};

enum PropertyFlags : uint8_t
{
    kPropertyFlagColor = 1,
    kPropertyFlagTextureDerived = 2,
};

struct PropertySheetMemoryUsage
{
    size_t objectBytes;
    size_t names, offsets, data, flags; // element counts
};

class PropertySheet : public ThreadSharedObject
{
public:
    explicit PropertySheet(MemLabelId label = kMemShader);
    // Copies are new instances: they get a stamp of their own.
    PropertySheet(const PropertySheet& other, MemLabelId label);
    ~PropertySheet() override;
    PropertySheet& operator=(const PropertySheet&) = delete;

    // Position of a name in any kind, or -1.
    int FindPropertyIndex(FastPropertyName name) const;
    const TextureProperty* FindTextureEntry(FastPropertyName name) const;
    TextureProperty* FindTextureEntry(FastPropertyName name);
    // Byte offsets in data of one kind's values; -1 when absent.
    int FindFloatOffset(FastPropertyName name) const { return FindOffset(kShaderPropFloat, name.index); }
    int FindVectorOffset(FastPropertyName name) const { return FindOffset(kShaderPropVector, name.index); }
    int FindMatrixOffset(FastPropertyName name) const { return FindOffset(kShaderPropMatrix, name.index); }
    int FindBufferOffset(FastPropertyName name) const { return FindOffset(kShaderPropBuffer, name.index); }
    int FindOffset(int kind, int32_t name) const
    {
        const int position = FindPosition(kind, name);
        if (position < 0)
            return -1;
        const int32_t offset = m_Offsets[static_cast<size_t>(position)];
        return offset < 0 ? -1 : offset;
    }

    // First position of name in one kind's range, or -1. A range longer than
    // kPropertyIndexThreshold is looked up in the sheet's hash index, which
    // exists from the insert that makes a range that long; shorter ones are
    // scanned, which is faster there.
    int FindPosition(int kind, int32_t name) const
    {
        const int begin = m_Bounds[kind];
        const int end = m_Bounds[kind + 1];
        if (end - begin > kPropertyIndexThreshold) [[unlikely]]
        {
            const int slot = FindIndexedSlot(kind, name);
            return slot < 0 ? -1 : begin + slot;
        }
        return ScanPropertyNames(m_Names.data(), begin, end, name);
    }

    // Inserts at the end of the kind's range; values already in data stay put.
    void* AddNewProperty(FastPropertyName name, int kind, size_t size, size_t alignment);
    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const Vector4f& value);
    void SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void SetBuffer(FastPropertyName name, ComputeBufferID buffer);
    // A vector named by text, flagged as derived from a texture; its offset.
    int AddDerivedVector(const char* text, const Vector4f& value);
    // Takes the slot (the sheet owns it from now on) and adds name + "_ST",
    // "_TexelSize", "_HDR", then the texture entry.
    TextureProperty& AddTextureEntry(FastPropertyName name, TexEnv* slot);
    TextureProperty& GetOrCreateTextureEntry(FastPropertyName name);

    void SetTexture(FastPropertyName name, const ShaderTexture* texture);
    void SetTextureWithScaleAndOffset(FastPropertyName name, const ShaderTexture* texture, float scaleX, float scaleY, float offsetX,
                                      float offsetY);
    void SetTextureWithTexelSize(FastPropertyName name, TextureID id, int width, int height, float texelWidth, float texelHeight,
                                 float multiplierX, float multiplierY);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTextureScale(FastPropertyName name, float x, float y);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);

    // This sheet's floats and vectors become start + (end - start) * t, a
    // value missing from end counting as 0.
    void LerpProperties(const PropertySheet& start, const PropertySheet& end, float t);
    // Replaces everything with a copy of other, slots copied and owned here.
    void CopyFrom(const PropertySheet& other);
    PropertySheetMemoryUsage GetMemoryUsage() const;
    void SetColorFlag(int position) { m_Flags[static_cast<size_t>(position)] |= kPropertyFlagColor; }

    const int32_t* GetBounds() const { return m_Bounds; }
    int GetPropertyCount() const { return m_Bounds[kShaderPropKindCount]; }
    const dynamic_array<int32_t>& GetNames() const { return m_Names; }
    const dynamic_array<int32_t>& GetOffsets() const { return m_Offsets; }
    const dynamic_array<uint8_t, 16>& GetData() const { return m_Data; }
    const dynamic_array<uint8_t>& GetFlags() const { return m_Flags; }
    // Changes whenever a property is added, the sheet is copied over or a
    // texture is rebound; drawn from one process-wide counter, so no two
    // sheets, alive or freed, share a stamp. In-place value changes keep it.
    uint64_t GetStamp() const { return m_Stamp; }
    const uint64_t* GetStampAddress() const { return &m_Stamp; }
    void Restamp();
    Velka::Material* GetOwner() const { return m_Owner; }
    void SetOwner(Velka::Material* owner) { m_Owner = owner; }

    template<class T>
    T* GetValueAt(int offset)
    {
        return reinterpret_cast<T*>(m_Data.data() + offset);
    }
    template<class T>
    const T* GetValueAt(int offset) const
    {
        return reinterpret_cast<const T*>(m_Data.data() + offset);
    }

    static constexpr int kPropertyIndexThreshold = 256;
    // Whether the sheet keeps a hash index (for tests).
    bool HasPropertyIndex() const { return !m_Index.empty(); }

private:
    friend class PropertySheetBuilder;

    // An index slot: a name and its kind's position within the kind's range,
    // which inserts at the end of a range leave as they are. Empty slots have
    // kindAndSlot -1.
    struct IndexSlot
    {
        int32_t name;
        int32_t kindAndSlot;
    };
    // Position of the kind's first entry of name counted from the range's
    // start, or -1.
    int FindIndexedSlot(int kind, int32_t name) const;
    // FindPropertyIndex of a sheet with an index: apart, so that the scan of
    // small sheets compiles as before.
    [[gnu::noinline]] int FindIndexedPropertyIndex(int32_t name) const;
    // Adds unless the name is already there for the kind (the first one is
    // what a scan finds); answers the slot the index then holds.
    int IndexInsert(int kind, int32_t name, int slot);
    void RehashIndex(size_t capacity);
    void BuildIndex();
    int AddDerivedVector(int32_t number, const Vector4f& value);
    void FreeTextureSlots();
    void TakeCopiedSlots();
    void WriteST(const TextureProperty& entry);
    void ReportDimensionMismatch(const TexEnv& slot, const ShaderTexture& texture, FastPropertyName name) const;

    int32_t m_Bounds[kShaderPropKindCount + 1];
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t, 16> m_Data;
    dynamic_array<uint8_t> m_Flags;
    // Open addressing, a power of two of slots at most half full; empty while
    // no kind's range is longer than kPropertyIndexThreshold.
    dynamic_array<IndexSlot> m_Index;
    size_t m_IndexCount;
    Velka::Material* m_Owner;
    uint64_t m_Stamp;
};

// Fills a sheet in one pass, as a shader's defaults are: each call does what
// the sheet's call of the same name would, and the sheet comes out as those
// calls would leave it, but the names go to one list per kind (looked up
// through the sheet's index) and Finish lays the lists out kind after kind,
// instead of every insert moving the kinds after it. The sheet is not to be
// used between the builder's construction and Finish (or its destruction).
class PropertySheetBuilder
{
public:
    explicit PropertySheetBuilder(PropertySheet& sheet);
    ~PropertySheetBuilder() { Finish(); }
    PropertySheetBuilder(const PropertySheetBuilder&) = delete;
    PropertySheetBuilder& operator=(const PropertySheetBuilder&) = delete;

    // Room in the index for count more entries, so that a large build does
    // not rehash it as it grows.
    void Reserve(size_t count);
    // Starts fetching the index slot a later call for name in the kind
    // probes first; a large build's slots are far apart in memory.
    void Prefetch(int kind, int32_t name) const;
    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const Vector4f& value);
    // Takes the slot; the entry is valid until the next call.
    TextureProperty& AddTextureEntry(FastPropertyName name, TexEnv* slot);
    // The same with the numbers of the derived names already taken, in the
    // order of kTextureDerivedSuffixes.
    TextureProperty& AddTextureEntry(FastPropertyName name, TexEnv* slot, const int32_t derived[3]);
    // Flags the entry the sheet's FindPropertyIndex would find, if any.
    void SetColorFlag(FastPropertyName name);
    void Finish();

private:
    struct KindList
    {
        explicit KindList(MemLabelId label) : names(label), offsets(label), flags(label) {}
        dynamic_array<int32_t> names;
        dynamic_array<int32_t> offsets;
        dynamic_array<uint8_t> flags;
    };
    // The list slot of name's first entry with a value, or -1.
    int FindValued(int kind, int32_t name) const;
    // A new entry at the end of the kind's list, zeroed; not indexed.
    void* Append(int32_t name, int kind, size_t size, size_t alignment);
    // Sets the kind's first entry of name, or adds one, as the sheet's
    // SetFloat and SetVector do (an entry without a value gets a new one
    // after it); answers the first entry's slot.
    int Set(int kind, int32_t name, const void* value, size_t size);
    int AddDerivedVector(int32_t number, const Vector4f& value);

    PropertySheet& m_Sheet;
    KindList m_Lists[kShaderPropKindCount];
    bool m_Finished;
};

// The keyword set and the global sheet a pass is set up with.
class ShaderPassContext
{
public:
    ShaderPassContext() : reserved(0) {}

    uint32_t reserved; // cleared at construction; not read
    ShaderKeywordSet keywords;
    PropertySheet properties;
};

// Where a resolved value came from.
enum PropertySource : int
{
    kPropertySourceMaterial = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceNoName = 3,
    kPropertySourceDefault = 4,
};
struct PropertyLocation
{
    int location; // byte offset in the source sheet's data, or the built-in index; -1 otherwise
    int source;   // PropertySource
};

// Built-in numbers read the device's block; otherwise the material sheet's
// range of the kind, then the global sheet's; then the default (0, the zero
// vector, the identity, no buffer). Either sheet may be null.
float ResolveFloatProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, PropertyLocation& out);
// The same look-up answering where the float lives (a static zero by default).
const float& LocateFloatProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, PropertyLocation& out);
const Vector4f& ResolveVectorProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name,
                                      PropertyLocation& out);
const Matrix4x4f& ResolveMatrixProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name,
                                        PropertyLocation& out);
// A stored handle of 0 counts as absent.
ComputeBufferID ResolveBufferProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name,
                                      PropertyLocation& out);
// A slot counts when its texture is set and its dimension is the wanted one
// (kTexDimAny takes any): the built-in slot of a built-in number; the
// material's slot, else the built-in slot its defaultName names; the global
// sheet's slot; else the default slot of the dimension (null before
// InitializeShaderGlobals).
const TexEnvData* ResolveTextureProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, int dimension,
                                         PropertyLocation& out);

// ResolveTextureProperty in two steps: the name look-ups, valid while the
// sheets' stamps and the built-in block stay the same, then the choice by the
// slots' bindings as they are when it is made.
struct TexturePropertyLookup
{
    const BuiltinShaderParamValues* block;
    const TexEnvData* builtin; // the block's slot of a built-in texture number
    const TexEnv* material;
    const TexEnv* global;
    int32_t materialOffset;
    int32_t globalOffset;
    int32_t builtinNumber;
    bool noName;
};
void LocateTextureProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, TexturePropertyLookup& out);
const TexEnvData* PickTextureProperty(const TexturePropertyLookup& lookup, int dimension, PropertyLocation& out);

// The device's look-up hooks that WriteValues keeps per program: stamp,
// value addresses and texture candidates.
void StampProgramLookups(const PropertySheet* sheet, const ShaderPassContext& context, ShaderLookupStamp& out);
const float* LocateProgramValue(const PropertySheet* sheet, const ShaderPassContext& context, int32_t name, int kind, int* sheetIndex);
void LocateProgramTexture(const PropertySheet* sheet, const ShaderPassContext& context, int32_t name, int dimension,
                          ShaderTextureLookup& out);
void PickProgramTextures(const ShaderTextureLookup* lookups, size_t count, uint32_t* ids);
} // namespace Corvex

// One free-standing slot per dimension 0-5, and the global maximum LOD.
extern Corvex::TexEnv* gDefaultTexEnvs[kTexDimCount];
extern int gGlobalMaximumLOD;
void InitializeShaderGlobals();
void CleanupShaderGlobals();

// The process-wide pass context: the globally enabled keywords and the
// global shader values. Made at start-up (order -1) or on first use.
extern StaticInstanceHolder<Corvex::ShaderPassContext> gDefaultPassContext;
Corvex::ShaderPassContext& GetDefaultPassContext();
