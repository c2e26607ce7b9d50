/*
 * Keeps property overrides as small descriptors whose offsets point into one shared float buffer.
 * Adds, and replaces of absent names, end in AllocateProperty, which grows both arrays and hands
 * back the room for the values. Replaces first go through FindForReplace and write in place when
 * the stored shape fits. Colours are converted on the way in and converted back by GetColor, while
 * vectors pass through unchanged. Since an edit leaves the hash alone, ComputeHash belongs after
 * the last edit of a batch.
 */
#include "Runtime/Shaders/MaterialPropertyBlock.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Utilities/MurmurHash.h"
#include "Runtime/Math/Color/ColorSpace.h"

// Shared by the label constructor, Clear and ComputeZeroHash, so that an empty block gets the hash
// ComputeHash would give it without hashing anything.
const uint32_t MaterialPropertyBlock::s_ZeroHash = MurmurHash2(nullptr, 0, MaterialPropertyBlock::kHashSeed);

namespace
{
constexpr const char* kPropertyBlockShapeError = "The material property is different from already stored property.";
constexpr const char* kPropertyBlockComponentError = "The material property component is outside the property's columns.";

bool PropertyBlockIsLinear() { return GetActiveColorSpace() == kLinearColorSpace; }

// Copies the bits instead of converting the number, because a float cannot hold every 32-bit
// integer: 16777217 would come back as 16777216. FindTexture reverses this with the same kind of
// copy. The result is not meant for arithmetic.
float PropertyBlockTextureBits(TextureID texture)
{
    static_assert(sizeof(TextureID) == sizeof(float));
    float bits;
    std::memcpy(&bits, &texture, sizeof(bits));
    return bits;
}
} // namespace

MaterialPropertyBlock::MaterialPropertyBlock(MemLabelId label) : m_Properties(label), m_Buffer(label), m_Hash(0) { SetHash(s_ZeroHash); }

MaterialPropertyBlock::MaterialPropertyBlock(Property* properties, size_t propertyCount, float* buffer, size_t bufferCount) : m_Hash(0)
{
    SetHash(0);
    m_Properties.assign_external(properties, propertyCount);
    m_Buffer.assign_external(buffer, bufferCount);
}

MaterialPropertyBlock::MaterialPropertyBlock(const MaterialPropertyBlock& other)
    : m_Properties(other.m_Properties), m_Buffer(other.m_Buffer), m_Hash(0)
{
    SetHash(other.m_Hash);
}

MaterialPropertyBlock& MaterialPropertyBlock::operator=(const MaterialPropertyBlock& other)
{
    // Self-assignment leaves early and so does not raise the hash generation; any other assignment
    // does, even between equal blocks.
    if (this == &other)
        return *this;
    // Fresh arrays: assigning into wrapped storage would write the other
    // block's values into the caller's memory.
    dynamic_array<Property> properties(m_Properties.get_memory_label());
    dynamic_array<float> buffer(m_Buffer.get_memory_label());
    properties.assign(other.m_Properties.begin(), other.m_Properties.end());
    buffer.assign(other.m_Buffer.begin(), other.m_Buffer.end());
    // After the swaps the locals hold the old arrays and let go of them on return. Filling the new
    // arrays first means other is fully read before this block changes.
    m_Properties.swap(properties);
    m_Buffer.swap(buffer);
    SetHash(other.m_Hash);
    return *this;
}

void MaterialPropertyBlock::Clear()
{
    m_Properties.clear();
    m_Buffer.clear();
    SetHash(s_ZeroHash);
}

float* MaterialPropertyBlock::AllocateProperty(Corvex::FastPropertyName name, int rows, int cols, int arraySize, int texDim)
{
    // The limits keep rows and cols within their byte fields and rule out a property without
    // values. This check also serves AddProperty, which passes its sizes on untested.
    if (rows < 1 || rows > 4 || cols < 1 || cols > 4 || arraySize < 1)
    {
        AssertMsg(false, "MaterialPropertyBlock: a property has 1 to 4 rows and columns and at least one element");
        return nullptr;
    }
    const size_t offset = m_Buffer.size();
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols) * static_cast<size_t>(arraySize);
    // Both arrays grow first (a wrapped array is copied out here), so a
    // failed allocation leaves no descriptor without values.
    if (m_Properties.size() == m_Properties.capacity() &&
        !m_Properties.reserve(m_Properties.capacity() == 0 ? 1 : m_Properties.capacity() * 2))
        return nullptr;
    // Growth at least doubles, yet always covers the request. With 12 floats used of 16 and a
    // matrix to add, 12 + 16 = 28 exceeds 16, so max(28, 32) reserves 32.
    if (offset + count > m_Buffer.capacity() && !m_Buffer.reserve(std::max(offset + count, m_Buffer.capacity() * 2)))
        return nullptr;
    Property property;
    property.name = name;
    property.rows = static_cast<uint8_t>(rows);
    property.cols = static_cast<uint8_t>(cols);
    property.texDim = static_cast<uint8_t>(texDim);
    property.pad = 0;
    property.arraySize = static_cast<uint32_t>(arraySize);
    property.offset = static_cast<uint32_t>(offset);
    m_Properties.push_back(property);
    // The new floats hold no defined values until the caller fills them, so a non-null result must
    // be written in full. The pointer is good only until the buffer grows again.
    m_Buffer.resize_uninitialized(offset + count);
    return m_Buffer.data() + offset;
}

void MaterialPropertyBlock::AddProperty(Corvex::FastPropertyName name, const float* values, int rows, int cols, int arraySize)
{
    const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols) * static_cast<size_t>(arraySize);
    // values may point into this block's own buffer, which may move.
    const size_t sourceOffset =
        values >= m_Buffer.begin() && values < m_Buffer.end() ? static_cast<size_t>(values - m_Buffer.begin()) : SIZE_MAX;
    float* out = AllocateProperty(name, rows, cols, arraySize, 0);
    if (out == nullptr)
        return;
    std::memmove(out, sourceOffset != SIZE_MAX ? m_Buffer.data() + sourceOffset : values, count * sizeof(float));
}

void MaterialPropertyBlock::AddPropertyFloat(Corvex::FastPropertyName name, float value) { AddProperty(name, &value, 1, 1, 1); }

void MaterialPropertyBlock::AddPropertyVector(Corvex::FastPropertyName name, const Vector4f& value)
{
    // The value may be a reference into m_Buffer, as a FindVector result is. A copy on the stack
    // stays valid whatever the add does to the buffer.
    const Vector4f copy = value;
    AddProperty(name, copy.GetPtr(), 1, 4, 1);
}

void MaterialPropertyBlock::AddPropertyColor(Corvex::FastPropertyName name, const ColorRGBAf& value)
{
    const ColorRGBAf stored = PropertyBlockIsLinear() ? GammaToLinearSpace(value) : value;
    AddPropertyVector(name, Vector4f(stored.r, stored.g, stored.b, stored.a));
}

void MaterialPropertyBlock::AddPropertyMatrix(Corvex::FastPropertyName name, const Matrix4x4f& value)
{
    const Matrix4x4f copy = value;
    AddProperty(name, copy.GetPtr(), 4, 4, 1);
}

void MaterialPropertyBlock::AddPropertyTexture(Corvex::FastPropertyName name, TextureDimension dimension, TextureID texture)
{
    float* out = AllocateProperty(name, 1, 1, 1, static_cast<int>(dimension));
    if (out != nullptr)
        *out = PropertyBlockTextureBits(texture);
}

// Null has two meanings, and found separates them: an absent name may be added by the caller,
// while a shape mismatch must not be, or a second entry would hide behind the first. Only the
// first entry of the name is judged, even if a later one has the right shape.
MaterialPropertyBlock::Property* MaterialPropertyBlock::FindForReplace(Corvex::FastPropertyName name, int rows, int cols, bool& found)
{
    const int index = GetPropertyIndex(name);
    found = index >= 0;
    if (!found)
        return nullptr;
    Property& property = m_Properties[static_cast<size_t>(index)];
    if (property.rows != rows || property.cols != cols || property.arraySize != 1)
    {
        VELKA_ERROR_RETURN(kPropertyBlockShapeError, nullptr);
    }
    return &property;
}

void MaterialPropertyBlock::ReplacePropertyFloat(Corvex::FastPropertyName name, float value)
{
    ReplacePartialFloatProperty(name, value, 1, 0);
}

void MaterialPropertyBlock::ReplacePartialFloatProperty(Corvex::FastPropertyName name, float value, int cols, int component)
{
    // The write lands at offset + component: a component past the columns
    // would overwrite the next property's values or run off the buffer.
    if (cols < 1 || cols > 4 || component < 0 || component >= cols)
    {
        VELKA_ERROR_RETURN_VOID(kPropertyBlockComponentError);
    }
    bool found = false;
    Property* property = FindForReplace(name, 1, cols, found);
    if (property != nullptr)
    {
        // For a property of 4 columns at offset 8, component 2 lands in float 10. The other
        // components keep their values.
        m_Buffer[property->offset + static_cast<uint32_t>(component)] = value;
        return;
    }
    // The name exists with another shape and FindForReplace has already logged it, so nothing is
    // added.
    if (found)
        return;
    float* out = AllocateProperty(name, 1, cols, 1, 0);
    if (out == nullptr)
        return;
    // Every float has to be written, because AllocateProperty leaves them unset. With cols 4 and
    // component 1 the result is (0, value, 0, 0).
    for (int c = 0; c < cols; ++c)
        out[c] = c == component ? value : 0.0f;
}

void MaterialPropertyBlock::ReplacePartialFloatColorProperty(Corvex::FastPropertyName name, float value, int cols, int component)
{
    ReplacePartialFloatProperty(name, PropertyBlockIsLinear() ? GammaToLinearSpace(value) : value, cols, component);
}

void MaterialPropertyBlock::ReplacePropertyVector(Corvex::FastPropertyName name, const Vector4f& value)
{
    bool found = false;
    Property* property = FindForReplace(name, 1, 4, found);
    if (property != nullptr)
        std::memcpy(m_Buffer.data() + property->offset, value.GetPtr(), 4 * sizeof(float));
    else if (!found)
        AddPropertyVector(name, value);
}

void MaterialPropertyBlock::ReplacePropertyColor(Corvex::FastPropertyName name, const ColorRGBAf& value)
{
    const ColorRGBAf stored = PropertyBlockIsLinear() ? GammaToLinearSpace(value) : value;
    // The colour is already converted here. Going through the vector path keeps it from being
    // converted a second time, which AddPropertyColor would do for an absent name.
    ReplacePropertyVector(name, Vector4f(stored.r, stored.g, stored.b, stored.a));
}

void MaterialPropertyBlock::ReplacePropertyMatrix(Corvex::FastPropertyName name, const Matrix4x4f& value)
{
    bool found = false;
    Property* property = FindForReplace(name, 4, 4, found);
    if (property != nullptr)
        std::memcpy(m_Buffer.data() + property->offset, value.GetPtr(), 16 * sizeof(float));
    else if (!found)
        AddPropertyMatrix(name, value);
}

void MaterialPropertyBlock::ReplacePropertyTexture(Corvex::FastPropertyName name, TextureDimension dimension, TextureID texture)
{
    bool found = false;
    // A plain float also has this shape, so a float entry of the same name is accepted. Setting
    // texDim afterwards is what lets FindTexture see it as a texture.
    Property* property = FindForReplace(name, 1, 1, found);
    if (property != nullptr)
    {
        m_Buffer[property->offset] = PropertyBlockTextureBits(texture);
        property->texDim = static_cast<uint8_t>(dimension);
    }
    else if (!found)
        AddPropertyTexture(name, dimension, texture);
}

int MaterialPropertyBlock::GetPropertyIndex(Corvex::FastPropertyName name) const
{
    for (size_t i = 0; i < m_Properties.size(); ++i)
        if (m_Properties[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// A same-named entry of another shape is skipped and the search goes on, whereas FindForReplace
// stops at the first entry of the name. texDim is not looked at, so a 1 x 1 search can also return
// the bits of a texture.
const float* MaterialPropertyBlock::Find(Corvex::FastPropertyName name, int rows, int cols, int /*arraySize*/) const
{
    for (const Property& property : m_Properties)
        if (property.name == name && property.rows == rows && property.cols == cols)
            return m_Buffer.data() + property.offset;
    return nullptr;
}

const float* MaterialPropertyBlock::FindFloat(Corvex::FastPropertyName name) const { return Find(name, 1, 1, 1); }

const Vector4f* MaterialPropertyBlock::FindVector(Corvex::FastPropertyName name) const
{
    // The result points into the buffer itself: an add or append that makes the buffer grow leaves
    // it dangling.
    return reinterpret_cast<const Vector4f*>(Find(name, 1, 4, 1));
}

const Matrix4x4f* MaterialPropertyBlock::FindMatrix(Corvex::FastPropertyName name) const
{
    return reinterpret_cast<const Matrix4x4f*>(Find(name, 4, 4, 1));
}

// Colours and vectors share the shape 1 x 4 and carry no mark to tell them apart. A value added as
// a vector is therefore also converted here in linear space. outColor is left alone when the
// result is false.
bool MaterialPropertyBlock::GetColor(Corvex::FastPropertyName name, ColorRGBAf& outColor) const
{
    const float* values = Find(name, 1, 4, 1);
    if (values == nullptr)
        return false;
    const ColorRGBAf stored(values[0], values[1], values[2], values[3]);
    outColor = PropertyBlockIsLinear() ? LinearToGammaSpace(stored) : stored;
    return true;
}

TextureID MaterialPropertyBlock::FindTexture(Corvex::FastPropertyName name) const
{
    for (const Property& property : m_Properties)
    {
        // Entries with texDim 0 are passed over, so a float of the same name is not mistaken for a
        // texture ID.
        if (property.name == name && property.texDim != 0)
        {
            TextureID texture;
            std::memcpy(&texture, m_Buffer.data() + property.offset, sizeof(texture));
            return texture;
        }
    }
    return 0;
}

void MaterialPropertyBlock::Append(const MaterialPropertyBlock& other)
{
    // Counts first and indices after the growth: other may be this block.
    const size_t propertyCount = other.m_Properties.size();
    const size_t valueCount = other.m_Buffer.size();
    const size_t baseProperties = m_Properties.size();
    const size_t baseValues = m_Buffer.size();
    // Both reserves come before either size changes. If the second one fails, the block may have
    // gained capacity but still holds the same entries and values.
    if (!m_Properties.reserve(baseProperties + propertyCount) || !m_Buffer.reserve(baseValues + valueCount))
        return;
    m_Properties.resize_uninitialized(baseProperties + propertyCount);
    m_Buffer.resize_uninitialized(baseValues + valueCount);
    for (size_t i = 0; i < propertyCount; ++i)
    {
        Property property = other.m_Properties[i];
        // Offsets of the other block count from its own buffer, so they shift by the floats
        // already here: offset 4 becomes 24 after 20 existing values. The entry is changed in a
        // local copy, which leaves the source intact when a block is appended to itself.
        property.offset += static_cast<uint32_t>(baseValues);
        m_Properties[baseProperties + i] = property;
    }
    if (valueCount != 0)
        std::memmove(m_Buffer.data() + baseValues, other.m_Buffer.data(), valueCount * sizeof(float));
}

// Equal values under different names, or split into different shapes, give the same hash. An equal
// hash therefore says nothing about the descriptors.
void MaterialPropertyBlock::ComputeHash() { SetHash(MurmurHash2(m_Buffer.data(), m_Buffer.size() * sizeof(float), kHashSeed)); }
