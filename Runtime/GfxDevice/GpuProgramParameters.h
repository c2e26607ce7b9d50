#pragma once
// The parameter record of one GPU program: the uniform values, textures,
// images and buffers it reads, where each lives, and the size of the packed value
// buffer of one draw (values and constant buffers 16 or 68 bytes each, then
// 12 per texture, then 4 per buffer).
// Threading: filled while the program is created; used afterwards by the
// thread that binds the program (WriteValues keeps its look-ups in the record). Ownership: owned by its
// CreateGpuProgramOutput, then by the sub-program (kMemDynamicArray arrays).
// Errors: none; a lookup that finds nothing answers null.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
struct TextureParameter;

// Where WriteValues says what it wrote, for a display list to patch later:
// source is the property-sheet index, -1 for built-in and default values;
// name is the parameter's interned name, which a built-in or default value
// is found by again; offset is the byte offset in the packed buffer.
class GpuProgramPatchRecorder
{
public:
    virtual ~GpuProgramPatchRecorder() {}
    virtual void AddFloatPatch(int source, int32_t name, uint32_t offset) = 0;
    virtual void AddVectorPatch(int source, int32_t name, uint32_t offset) = 0;
    virtual void AddMatrixPatch(int source, int32_t name, uint32_t offset) = 0;
    // False refuses the binding: the pass then misses a value.
    virtual bool AddTexture(const TextureParameter& texture, uint32_t offset) = 0;
    virtual void AddBufferPatch(int source, int32_t name, uint32_t offset) = 0;
};

struct ValueParameter
{
    int32_t name;      // interned property name
    int32_t index;     // register, or byte offset in its constant buffer
    int32_t arraySize; // 1 for a plain value
    int32_t type;      // the back end's value type
    uint8_t rowCount;
    uint8_t colCount;
    bool isMatrix;
};

struct TextureParameter
{
    int32_t name;
    int32_t unit;
    int32_t sampler; // -1 none
    TextureDimension dimension;
};

struct BufferParameter
{
    int32_t name;
    int32_t bindIndex;
    int32_t value0; // the back end's; -1 on a reserved slot
    int32_t value1;
};

// A texture the program reads and writes through an image unit; it takes no
// bytes in the packed buffer (the device binds random-write targets itself).
struct ImageParameter
{
    int32_t name;
    int32_t unit;
};

struct ConstantBuffer
{
    int32_t name;
    int32_t bindIndex;
    int32_t size;
    dynamic_array<ValueParameter> values{kMemDynamicArray};
};

// The property names a pass must provide: sorted, without duplicates.
struct GpuProgramUsedNames
{
    dynamic_array<int32_t> names{kMemDynamicArray};
    int32_t byteTotal = 0;
    // False when already there or a built-in; bytes are added once per new name.
    bool Add(int32_t name, int32_t bytes);
};

class GpuProgramParameters
{
public:
    // Bytes each parameter takes in the packed buffer.
    static constexpr int kVectorBytes = 16;
    static constexpr int kMatrixBytes = 68; // a float count, then 16 floats
    static constexpr int kTextureBytes = 12;
    static constexpr int kBufferBytes = 4;

    enum Status : int32_t
    {
        kStatusEmpty = 0,
        kStatusChanged = 1,
        kStatusPrepared = 2,
    };

    struct NameIndexEntry
    {
        int32_t name;
        int16_t constantBuffer; // -1 for the values outside constant buffers
        int16_t parameter;
    };

    GpuProgramParameters() = default;
    GpuProgramParameters(const GpuProgramParameters&) = delete;
    GpuProgramParameters& operator=(const GpuProgramParameters&) = delete;

    void AddVectorParam(int32_t name, int32_t type, int32_t index, int colCount, int constantBuffer, GpuProgramUsedNames* usedNames);
    // nameText decides whether the matrix is one of the six per-object ones;
    // those are only recorded in the built-in slots.
    void AddMatrixParam(const char* nameText, int32_t name, int32_t type, int32_t index, int rowCount, int colCount, int constantBuffer,
                        GpuProgramUsedNames* usedNames);
    // renderer: the device's type; the GL types (8, 11, 17) index the list by bind index.
    void AddBufferParam(int renderer, int32_t bindIndex, int32_t name, int32_t value0, int32_t value1, GpuProgramUsedNames* usedNames);
    void AddTextureParam(int32_t name, int32_t unit, int32_t sampler, TextureDimension dimension, GpuProgramUsedNames* usedNames);
    // Returns the new buffer's index.
    int AddConstantBuffer(int32_t name, int32_t bindIndex, int32_t size);
    void AddImageParam(int32_t name, int32_t unit) { m_Images.push_back(ImageParameter{name, unit}); }
    // The buffer binding of each active atomic-counter buffer, in the program's order.
    void ClearAtomicCounterBindings() { m_AtomicCounterBindings.clear(); }
    void AddAtomicCounterBinding(int32_t binding) { m_AtomicCounterBindings.push_back(binding); }

    // Both hand out a changeable parameter, so the kept look-ups are dropped.
    ValueParameter* FindValueParam(int32_t name, int* constantBuffer);
    TextureParameter* FindTextureParam(int32_t name, TextureDimension dimension);
    void PrepareValues();
    void EnsurePrepared()
    {
        if (m_Status == kStatusChanged)
            PrepareValues();
    }
    // Packs values (then each constant buffer's), textures and buffers from
    // the sheet and the pass context; returns the end. bufferStart is where
    // the whole buffer begins (patch offsets count from it). With the
    // device's stamp and locate hooks filled, the value addresses and texture
    // candidates of the last sheet and context are kept and reused while
    // their stamp is unchanged; the values themselves are read every call,
    // the textures' IDs again only after a texture slot was written (the
    // slot stamp).
    uint8_t* WriteValues(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, uint8_t* out,
                         const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder, bool* missingValue);
    // One SetTextures call for all texture parameters; returns the end of the texture part.
    const uint8_t* ApplyTextures(const uint8_t* buffer, GfxDevice& device, ShaderType stage) const;

    const dynamic_array<ValueParameter>& GetValues() const { return m_Values; }
    const dynamic_array<NameIndexEntry>& GetNameIndex() const { return m_NameIndex; }
    const dynamic_array<TextureParameter>& GetTextures() const { return m_Textures; }
    const dynamic_array<BufferParameter>& GetBuffers() const { return m_Buffers; }
    const dynamic_array<ConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const dynamic_array<ImageParameter>& GetImages() const { return m_Images; }
    const dynamic_array<int32_t>& GetAtomicCounterBindings() const { return m_AtomicCounterBindings; }
    const BuiltinMatrixParamSlots& GetBuiltinMatrices() const { return m_BuiltinMatrices; }
    int GetValuesSize() const { return m_ValuesSize; }
    Status GetStatus() const { return m_Status; }

private:
    struct LocatedValue
    {
        const float* address;
        int32_t source;
        int32_t kind; // 0 float, 1 vector, 2 matrix
        int32_t name;
    };
    // Consecutive values of one kind: count of them from first on, packed
    // from offset (counted from the start of the values) on.
    struct LocatedRun
    {
        int32_t kind;
        uint32_t offset;
        uint32_t first;
        uint32_t count;
    };
    // What the locate hooks answered for one sheet and pass context.
    struct LocatedLookups
    {
        bool valid = false;
        const Corvex::PropertySheet* sheet = nullptr;
        const Corvex::ShaderPassContext* context = nullptr;
        ShaderLookupStamp stampAt = {};
        uint64_t sheetStamp = 0;
        uint64_t globalStamp = 0;
        const BuiltinShaderParamValues* builtins = nullptr;
        decltype(GfxDeviceHooks::locateShaderValue) locateValue = nullptr;
        decltype(GfxDeviceHooks::locateShaderTexture) locateTexture = nullptr;
        decltype(GfxDeviceHooks::pickShaderTextures) pickTextures = nullptr;
        decltype(GfxDeviceHooks::stampShaderLookups) stamp = nullptr;
        dynamic_array<LocatedValue> values{kMemDynamicArray}; // values, then each constant buffer's
        // The same values in runs over their bare addresses, for the draws
        // without a patch recorder.
        dynamic_array<LocatedRun> runs{kMemDynamicArray};
        dynamic_array<const float*> addresses{kMemDynamicArray};
        uint32_t valueBytes = 0;
        dynamic_array<ShaderTextureLookup> textures{kMemDynamicArray};
        // The texture part as packed, with the IDs picked at textureStamp (a
        // slot stamp; 0 before the first pick): copied whole while the slot
        // stamp still reads the same.
        dynamic_array<GfxTextureParam> textureRecords{kMemDynamicArray};
        uint64_t textureStamp = 0;
    };

    dynamic_array<ValueParameter>& ValuesOf(int constantBuffer);
    bool LocatedStillHolds(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context,
                           const BuiltinShaderParamValues* builtins) const;
    void Locate(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context,
                const BuiltinShaderParamValues* builtins);
    uint8_t* WriteValuesInFull(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, uint8_t* out,
                               const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder, bool* missingValue);
    uint8_t* WriteLocated(const GfxDeviceHooks& hooks, uint8_t* out);
    void PickLocatedTextures(const GfxDeviceHooks& hooks, uint64_t slotStamp);
    uint8_t* WriteLocatedTextures(const GfxDeviceHooks& hooks, uint8_t* out);
    uint8_t* WriteLocatedWithPatches(const GfxDeviceHooks& hooks, uint8_t* out, const uint8_t* bufferStart,
                                     GpuProgramPatchRecorder* recorder, bool* missingValue);
    uint8_t* WriteResolved(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context,
                           uint8_t* out, const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder, bool* missingValue) const;
    uint8_t* WriteBuffers(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context,
                          uint8_t* out, const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder) const;
    static uint8_t* WriteValueList(const GfxDeviceHooks& hooks, const dynamic_array<ValueParameter>& list,
                                   const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, uint8_t* out,
                                   const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder);
    void Changed(int bytes);

    dynamic_array<ValueParameter> m_Values{kMemDynamicArray};
    dynamic_array<NameIndexEntry> m_NameIndex{kMemDynamicArray};
    dynamic_array<TextureParameter> m_Textures{kMemDynamicArray};
    dynamic_array<BufferParameter> m_Buffers{kMemDynamicArray};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemDynamicArray};
    dynamic_array<ImageParameter> m_Images{kMemDynamicArray};
    dynamic_array<int32_t> m_AtomicCounterBindings{kMemDynamicArray};
    BuiltinMatrixParamSlots m_BuiltinMatrices;
    int m_ValuesSize = 0;
    Status m_Status = kStatusEmpty;
    LocatedLookups m_Located;
};
