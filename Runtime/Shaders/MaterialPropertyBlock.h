#pragma once
// Per-draw property overrides: a flat list of descriptors and one float
// buffer with every value back to back, and a content hash over the values
// that lets the render loops tell cheaply whether two draws carry the same
// overrides. A plain value type, copied freely; it may wrap caller memory.
// Threading: a block belongs to one thread at a time.
// Ownership: the block frees only the storage it allocated; wrapped caller
// arrays are never freed and are copied to storage of the block's own before
// they grow. Writes into existing values (replaces) go to wrapped memory.
// Errors: a replace whose name is stored with another shape logs an error
// and keeps the stored value; lookups of absent names answer null, -1, false
// or the zero texture ID without a word.
// The hash is left as it was by adds, replaces and appends: the owner calls
// ComputeHash (or ComputeZeroHash) before the block is compared.
// Every write of any block's hash (construction, copies, Clear and the two
// hash calls) raises one process-wide generation, so a holder that cached a
// hash with the generation it read knows the hash is current while the
// generation is unchanged.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/PropertyNames.h"

class MaterialPropertyBlock
{
public:
    // One property: rows x cols x arraySize floats of the buffer from offset.
    // A texture takes one float slot that holds its TextureID bit for bit.
    struct Property
    {
        Corvex::FastPropertyName name;
        uint8_t rows;       // 1 for floats and vectors, 4 for matrices
        uint8_t cols;       // 1 for floats and textures, 4 for vectors and matrices; 2 or 3 for partial ones
        uint8_t texDim;     // the TextureDimension of a texture; 0 for every other property
        uint8_t pad;        // zero
        uint32_t arraySize; // 1 for a single value
        uint32_t offset;    // first value float in the buffer
    };

    // MurmurHash2 of no bytes with the block seed: the hash of an empty block.
    static const uint32_t s_ZeroHash;
    static constexpr uint32_t kHashSeed = 0x9747B28C;

    // Empty, both arrays under the label; correctly hashed.
    explicit MaterialPropertyBlock(MemLabelId label);
    // Wraps the caller's arrays as they are, without copying or owning them;
    // the hash is 0 until computed.
    MaterialPropertyBlock(Property* properties, size_t propertyCount, float* buffer, size_t bufferCount);
    // Copies take owned storage: the copy constructor under the source's
    // labels, assignment under the block's own.
    MaterialPropertyBlock(const MaterialPropertyBlock& other);
    MaterialPropertyBlock& operator=(const MaterialPropertyBlock& other);
    ~MaterialPropertyBlock() = default;

    // Both sizes 0, capacity kept; correctly hashed.
    void Clear();
    bool IsEmpty() const { return m_Properties.empty(); }

    // Adds always append: a name may occur more than once, and lookups see
    // the first entry.
    void AddProperty(Corvex::FastPropertyName name, const float* values, int rows, int cols, int arraySize);
    void AddPropertyFloat(Corvex::FastPropertyName name, float value);
    void AddPropertyVector(Corvex::FastPropertyName name, const Vector4f& value);
    // Stored linear (red, green and blue) when the active colour space is.
    void AddPropertyColor(Corvex::FastPropertyName name, const ColorRGBAf& value);
    void AddPropertyMatrix(Corvex::FastPropertyName name, const Matrix4x4f& value);
    void AddPropertyTexture(Corvex::FastPropertyName name, TextureDimension dimension, TextureID texture);

    // Replaces change the first entry of the name, whatever its kind, when
    // its shape matches, and add when the name is absent. A texture entry
    // has the shape of a float (1 x 1 x 1), so ReplacePropertyFloat on it
    // writes the float's bits over the TextureID and keeps texDim, without a
    // word. Kept on purpose; every other shape mismatch is refused.
    void ReplacePropertyFloat(Corvex::FastPropertyName name, float value);
    // Writes one component of a 1-row property of cols columns (1 to 4);
    // when absent, adds one whose other components are zero. A component
    // outside the columns is logged as an error and writes nothing.
    void ReplacePartialFloatProperty(Corvex::FastPropertyName name, float value, int cols, int component);
    // As above, the value converted to linear first in linear colour space,
    // whatever the component (alpha too).
    void ReplacePartialFloatColorProperty(Corvex::FastPropertyName name, float value, int cols, int component);
    void ReplacePropertyVector(Corvex::FastPropertyName name, const Vector4f& value);
    void ReplacePropertyColor(Corvex::FastPropertyName name, const ColorRGBAf& value);
    void ReplacePropertyMatrix(Corvex::FastPropertyName name, const Matrix4x4f& value);
    // The shape 1 x 1 x 1 must match (the dimension is not compared); the
    // entry takes the new dimension.
    void ReplacePropertyTexture(Corvex::FastPropertyName name, TextureDimension dimension, TextureID texture);

    // Linear searches from the first descriptor; the first match wins.
    int GetPropertyIndex(Corvex::FastPropertyName name) const;
    // First entry of the name with these rows and cols (the array size is not
    // compared): its first value float, or null.
    const float* Find(Corvex::FastPropertyName name, int rows, int cols, int arraySize) const;
    const float* FindFloat(Corvex::FastPropertyName name) const;
    const Vector4f* FindVector(Corvex::FastPropertyName name) const;
    const Matrix4x4f* FindMatrix(Corvex::FastPropertyName name) const;
    // The colour as it was given (converted back from linear in linear
    // space); false when absent.
    bool GetColor(Corvex::FastPropertyName name, ColorRGBAf& outColor) const;
    // The TextureID of the first texture entry of the name; 0 when none.
    TextureID FindTexture(Corvex::FastPropertyName name) const;

    // Appends the other block's entries (offsets moved past this block's
    // values) and values; the hash is not recomputed.
    void Append(const MaterialPropertyBlock& other);
    // MurmurHash2 of the value buffer: values only, never the descriptors.
    void ComputeHash();
    void ComputeZeroHash() { SetHash(s_ZeroHash); }
    uint32_t GetHash() const { return m_Hash; }
    // Starts at 1 and only rises; 0 never names a current hash.
    static uint64_t GetHashGeneration() { return s_HashGeneration.load(std::memory_order_relaxed); }

    const Property* GetPropertiesBegin() const { return m_Properties.begin(); }
    const Property* GetPropertiesEnd() const { return m_Properties.end(); }
    const float* GetBufferBegin() const { return m_Buffer.begin(); }
    const float* GetBufferEnd() const { return m_Buffer.end(); }

private:
    void SetHash(uint32_t hash)
    {
        m_Hash = hash;
        s_HashGeneration.fetch_add(1, std::memory_order_relaxed);
    }

    // Appends a descriptor and room for its values (left unset); null, with
    // both arrays unchanged, when either cannot grow.
    float* AllocateProperty(Corvex::FastPropertyName name, int rows, int cols, int arraySize, int texDim);
    // The first entry of the name when its shape is rows x cols x 1, else
    // null (the shape error logged). found tells whether the name exists.
    Property* FindForReplace(Corvex::FastPropertyName name, int rows, int cols, bool& found);

    dynamic_array<Property> m_Properties;
    dynamic_array<float> m_Buffer;
    uint32_t m_Hash;

    // Relaxed: blocks of other threads only raise it; a reader compares it
    // on the thread that owns the cached copy.
    static inline std::atomic<uint64_t> s_HashGeneration{1};
};

static_assert(sizeof(MaterialPropertyBlock::Property) == 16);
static_assert(offsetof(MaterialPropertyBlock::Property, name) == 0);
static_assert(offsetof(MaterialPropertyBlock::Property, rows) == 4);
static_assert(offsetof(MaterialPropertyBlock::Property, cols) == 5);
static_assert(offsetof(MaterialPropertyBlock::Property, texDim) == 6);
static_assert(offsetof(MaterialPropertyBlock::Property, pad) == 7);
static_assert(offsetof(MaterialPropertyBlock::Property, arraySize) == 8);
static_assert(offsetof(MaterialPropertyBlock::Property, offset) == 12);
