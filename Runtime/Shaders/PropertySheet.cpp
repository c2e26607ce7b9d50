/*
 * Keeps named shader values (floats, vectors, matrices, textures, buffers) in sheets and finds
 * them by interned name for a material and a global sheet. A sheet holds parallel arrays of names,
 * byte offsets and flags, ordered by kind with m_Bounds marking each kind's range, while the
 * values lie in one byte array the offsets point into. Once a kind's range grows past a threshold,
 * a hash index from kind and name to slot replaces the linear scan. PropertySheetBuilder fills a
 * sheet through per-kind lists and joins them in Finish. Texture entries own a TexEnv and three
 * derived vectors, which the setters keep in step. Changes to layout or texture binding give the
 * sheet a new stamp, by which kept look-ups can be told stale.
 */
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/BaseClasses/ObjectMessageName.h"
#include "Runtime/Shaders/ShadersHooks.h"

Corvex::TexEnv* gDefaultTexEnvs[kTexDimCount] = {};
int gGlobalMaximumLOD = 2147483647;
StaticInstanceHolder<Corvex::ShaderPassContext> gDefaultPassContext(ProcessStatic::DefaultPassContext, kMemShader, "", "");

namespace
{
// Resolvers return references, so the fallback values need static storage: a reference to a local
// zero or identity would dangle.
const Matrix4x4f kIdentityMatrixProperty = Matrix4x4f::identity;
const Vector4f kZeroVectorProperty(0.0f, 0.0f, 0.0f, 0.0f);
const float kZeroFloatProperty = 0.0f;

// Starts at 1: 0 stands for "no sheet" in the look-up stamps.
std::atomic<uint64_t> g_NextSheetStamp{1};
// Relaxed order is enough, since callers rely only on each number being handed out once and not on
// its order against other memory.
uint64_t TakeSheetStamp() { return g_NextSheetStamp.fetch_add(1, std::memory_order_relaxed); }

// Null while no graphics device exists, so users test the result before they read or write
// built-in values.
BuiltinShaderParamValues* GetBuiltinBlock() { return IsGfxDeviceCreated() ? &GetGfxDevice().GetBuiltinParamValues() : nullptr; }

// Built-in names carry kind bits at the top of the number. The missing name, -1, is the largest
// value when read as unsigned and would pass the comparison, so it is ruled out first.
bool IsBuiltinNumber(int32_t index) { return index != -1 && static_cast<uint32_t>(index) >= kBuiltinParamVectorBits; }
uint32_t BuiltinKind(int32_t index) { return static_cast<uint32_t>(index) & ~kBuiltinParamIndexMask; }
int BuiltinNumber(int32_t index) { return static_cast<int>(static_cast<uint32_t>(index) & kBuiltinParamIndexMask); }

Vector4f NoTextureDecodeValues() { return GetTextureDecodeValues(0, kNoTextureColorSpace); }

Vector4f TextureDecodeValuesOf(const ShaderTexture& texture)
{
    // Outside linear rendering the texture's stored colour space plays no part, and the decode
    // values come from its usage mode alone.
    const int colorSpace = GetActiveColorSpace() == kLinearColorSpace ? texture.GetStoredColorSpace() : kNoTextureColorSpace;
    return GetTextureDecodeValues(texture.GetUsageMode(), colorSpace);
}

// Component order is texel size x, texel size y, width, height, the same order
// SetTextureWithTexelSize writes.
Vector4f TexelSizeOf(const ShaderTexture& texture)
{
    return Vector4f(texture.GetTexelSizeX(), texture.GetTexelSizeY(), static_cast<float>(texture.GetDataWidth()),
                    static_cast<float>(texture.GetDataHeight()));
}

// The ID a slot without a texture binds: its default texture's.
TextureID DefaultBindingOf(int32_t defaultName)
{
    // An ID of 0 means nothing to bind; PrepareBinding later replaces it with a default texture
    // for the declared dimension.
    if (defaultName == -1)
        return 0;
    if (IsBuiltinNumber(defaultName))
    {
        const int number = BuiltinNumber(defaultName);
        BuiltinShaderParamValues* block = GetBuiltinBlock();
        return block != nullptr && number < kShaderTexEnvCount ? block->textures[number].bindTextureID : 0;
    }
    // Slots may be filled before the default context exists, so the instance is tested here
    // instead of being taken for granted.
    if (gDefaultPassContext.instance == nullptr)
        return 0;
    Corvex::FastPropertyName name;
    name.index = defaultName;
    const Corvex::TextureProperty* entry = gDefaultPassContext.instance->properties.FindTextureEntry(name);
    return entry != nullptr ? entry->texEnv->bindTextureID : 0;
}

// A dimension without a name is given by its number.
VelkaStr DimensionForMessage(int dimension)
{
    const char* name = GetTextureDimensionName(dimension);
    return name[0] != 0 ? VelkaStr(name) : Format("unknown (%d)", dimension);
}

// " (Texture2D 'bricks')" for a texture object, nothing for bare facts.
VelkaStr TextureForMessage(const ShaderTexture& texture)
{
    const Object* object = texture.GetTextureObject();
    return object != nullptr ? " (" + DescribeObjectForMessage(*object) + ")" : VelkaStr();
}

// Common step of every texture assignment. The texture ID is kept apart from the ID to bind, which
// falls back to the slot's default when the first is 0. UV multipliers return to 1, so a caller
// that wants others must set them afterwards.
void SetSlotTextureInfo(TexEnvData& slot, TextureID id, int dimension, const ShaderTexture* texture, int stOffset)
{
    slot.stOffset = stOffset;
    slot.textureID = id;
    slot.bindTextureID = id != 0 ? id : DefaultBindingOf(slot.defaultName);
    slot.dimension = dimension;
    slot.uvScaleX = 1.0f;
    slot.uvScaleY = 1.0f;
    // A mismatch is only logged: the slot already holds the new texture and dimension. Callers
    // that pass just an ID, with no texture object, skip the check.
    if (texture != nullptr && slot.declaredDimension != kTexDimAny && slot.declaredDimension != texture->GetDimension())
    {
        const VelkaStr message = Format("Error assigning %s texture to %s texture property: Dimensions must match%s",
                                        DimensionForMessage(texture->GetDimension()).c_str(),
                                        DimensionForMessage(slot.declaredDimension).c_str(), TextureForMessage(*texture).c_str());
        DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kError);
    }
}

// Works for types that may be moved as raw bytes. The push makes room at the end, and its stored
// value is overwritten unless the position is the last. With [a, b, c] and position 1, the size
// becomes 4 and two elements, b and c, move up before the value lands at 1. The data pointer is
// read after the push, which may reallocate.
template<class T>
void InsertAt(dynamic_array<T>& array, size_t position, const T& value)
{
    array.push_back(value);
    T* data = array.data();
    std::memmove(data + position + 1, data + position, (array.size() - 1 - position) * sizeof(T));
    data[position] = value;
}

template<class T>
void AppendAll(dynamic_array<T>& array, const dynamic_array<T>& tail)
{
    const size_t size = array.size();
    array.resize_uninitialized(size + tail.size());
    if (!tail.empty())
        std::memcpy(array.data() + size, tail.data(), tail.size() * sizeof(T));
}

// The value bytes grow by doubling: resizing reserves no more than asked,
// which would copy a large sheet's values on every add.
void GrowValueBytes(dynamic_array<uint8_t, 16>& data, size_t size)
{
    // With a capacity of 100 and a wanted size of 104 this reserves 200; a wanted size of 500
    // reserves 500. New bytes are left unset, so callers clear them.
    if (size > data.capacity())
        data.reserve(std::max(size, data.capacity() * 2));
    data.resize_uninitialized(size);
}

// Names are interned in the order shaders declare them, so a sheet's are
// mostly runs of consecutive numbers: eight consecutive names share one
// 64-byte line of slots, which keeps a large build's probes in few lines,
// and the lines are spread by a multiplicative hash of the rest and the kind.
uint32_t PropertyIndexHash(int32_t name, int kind)
{
    // Names 16 to 23 all give 2 after the shift, so with the same kind they start in the same
    // group of eight slots; the low three bits then pick the place, such as 1 for name 17.
    const uint64_t line = (uint64_t(uint32_t(kind)) << 32) | (uint32_t(name) >> 3);
    const uint32_t spread = static_cast<uint32_t>((line * 0x9E3779B97F4A7C15ull) >> 32);
    return (spread << 3) | (uint32_t(name) & 7u);
}

// The numbers of name + "_ST", "_TexelSize" and "_HDR", taken under one lock
// of the registry; the texts are made on the stack unless the name is long.
void DerivedVectorNumbers(Corvex::FastPropertyName name, int32_t numbers[3])
{
    const char* const* suffixes = Corvex::kTextureDerivedSuffixes;
    const char* base = name.GetName();
    const size_t length = std::strlen(base);
    char shortTexts[3][128];
    VelkaStr longTexts[3];
    const char* texts[3];
    for (int i = 0; i < 3; ++i)
    {
        const size_t suffix = std::strlen(suffixes[i]);
        // Strictly less leaves one byte for the terminator, which the second copy brings along by
        // taking suffix + 1 bytes. A base of 8 characters with a suffix of 3 fills 12 of the 128
        // bytes.
        if (length + suffix < sizeof(shortTexts[i]))
        {
            std::memcpy(shortTexts[i], base, length);
            std::memcpy(shortTexts[i] + length, suffixes[i], suffix + 1);
            texts[i] = shortTexts[i];
        }
        else
        {
            longTexts[i] = VelkaStr(base) + suffixes[i];
            texts[i] = longTexts[i].c_str();
        }
    }
    Corvex::PropertyNamesToIndices(texts, 3, numbers);
}

// An index word holds the kind above bit 28 and the slot, counted from the start of that kind's
// range, below it. Kind 1 with slot 5 is 0x10000005. Slots must stay below 2^28, and the few kinds
// there are keep the word non-negative, so -1 can mark a free place.
constexpr int kIndexSlotBits = 28;
// Capacities must be powers of two because probes wrap with a mask of capacity - 1. Every capacity
// is this one doubled some number of times.
constexpr size_t kMinimumIndexCapacity = 1024;

// Tests the texture really assigned, not the ID to bind: a slot that would show only its default
// does not count, and the search goes on to the next source.
bool AcceptsTexture(const TexEnvData& slot, int dimension)
{
    return slot.textureID != 0 && (dimension == kTexDimAny || slot.dimension == dimension);
}
} // namespace

// An out-of-range dimension gives an empty text, not null, so the result can be read at once;
// DimensionForMessage tests its first character.
const char* GetTextureDimensionName(int dimension)
{
    static const char* const kNames[kTexDimCount] = {"NONE", "1D", "2D", "3D", "cubemap", "any"};
    return dimension >= 0 && dimension < kTexDimCount ? kNames[dimension] : "";
}

namespace Corvex
{
// The new stamp tells holders of earlier look-ups into the owning sheet that the binding has
// changed. A slot without a sheet, such as those in gDefaultTexEnvs, has nothing to stamp.
void TexEnv::SetTextureInfo(TextureID id, int dim, const ShaderTexture* texture, int st)
{
    SetSlotTextureInfo(*this, id, dim, texture, st);
    if (sheet != nullptr)
        sheet->Restamp();
}

// Snaps to exactly 1 only when both factors are within 1e-6 of it: (1.0000005, 1) becomes (1, 1),
// but (1.0000005, 2) is kept as given. The sheet's scale-offset vector is not touched here; the
// sheet's own setters write it.
void TexEnv::SetTextureScale(float x, float y)
{
    if (std::fabs(x - 1.0f) <= 1e-6f && std::fabs(y - 1.0f) <= 1e-6f)
        x = y = 1.0f;
    scaleX = x;
    scaleY = y;
}

void TexEnv::SetTextureOffset(float x, float y)
{
    if (std::fabs(x) <= 1e-6f && std::fabs(y) <= 1e-6f)
        x = y = 0.0f;
    offsetX = x;
    offsetY = y;
}

// Components follow the layout of the scale-offset vector: 0 and 1 are the scale, 2 and 3 the
// offset. Other numbers change nothing.
void TexEnv::SetScaleOffsetComponent(int component, float value)
{
    switch (component)
    {
    case 0: scaleX = value; break;
    case 1: scaleY = value; break;
    case 2: offsetX = value; break;
    case 3: offsetY = value; break;
    default: break;
    }
}

// Writes the sheet's vector directly, in place. A negative stOffset means the slot is tied to no
// vector, and then only the slot's own fields change.
void TexEnv::SetUVScaleMultipliers(float x, float y)
{
    uvScaleX = x;
    uvScaleY = y;
    if (sheet != nullptr && stOffset >= 0)
        *sheet->GetValueAt<Vector4f>(stOffset) = Vector4f(scaleX * uvScaleX, scaleY * uvScaleY, offsetX, offsetY);
}

// Replaces what is bound while textureID and dimension keep describing the assigned texture.
// Setting stOffset to -1 detaches the slot from its vector, so later multipliers do not reach the
// sheet until SetTextureInfo supplies an offset again.
void TexEnv::SetTextureIDWithMultipliers(TextureID id, float x, float y)
{
    bindTextureID = id;
    uvScaleX = x;
    uvScaleY = y;
    stOffset = -1;
    if (sheet != nullptr)
        sheet->Restamp();
}

// Fills the binding for one unit and sampler. With nothing to bind, the default comes from the
// declared dimension, and a slot whose own dimension is none or any is changed to 2D, so this call
// can modify the slot.
void TexEnv::PrepareBinding(TexEnvData& slot, int unit, int sampler, GfxTextureParam& out)
{
    TextureID id = slot.bindTextureID;
    if (id == 0)
    {
        id = GetDefaultTextureForDimension(slot.declaredDimension);
        if (slot.dimension == kTexDimNone || slot.dimension == kTexDimAny)
            slot.dimension = kTexDim2D;
    }
    out.textureUnit = unit;
    out.samplerIndex = sampler;
    out.texture = id;
}

// For slots whose texel size and decode values live outside a sheet. Both are returned to the
// caller, and they are also stored in the built-in block when vector numbers are given and a
// device exists. The slot's stOffset is carried through unchanged.
void TexEnv::AssignTexture(TexEnvData& slot, const ShaderTexture* texture, Vector4f& texelSize, int texelSizeVector, Vector4f& decodeValues,
                           int decodeVector)
{
    if (texture != nullptr)
    {
        SetSlotTextureInfo(slot, texture->GetTextureID(), texture->GetDimension(), texture, slot.stOffset);
        texelSize = TexelSizeOf(*texture);
        decodeValues = TextureDecodeValuesOf(*texture);
    }
    else
    {
        SetSlotTextureInfo(slot, 0, kTexDimNone, nullptr, slot.stOffset);
        texelSize = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        decodeValues = NoTextureDecodeValues();
    }
    BuiltinShaderParamValues* block = GetBuiltinBlock();
    // A texelSizeVector of -1 turns off both block writes, the decode values included.
    if (texelSizeVector == -1 || block == nullptr)
        return;
    if (texelSizeVector >= 0 && texelSizeVector < kShaderVecCount)
        block->vectors[texelSizeVector] = texelSize;
    if (decodeVector >= 0 && decodeVector < kShaderVecCount)
        block->vectors[decodeVector] = decodeValues;
}

// All bounds at 0 make every kind's range empty. The index starts empty too, which is what
// look-ups test to choose between probing and scanning.
PropertySheet::PropertySheet(MemLabelId label)
    : m_Bounds{0, 0, 0, 0, 0, 0}
    , m_Names(label)
    , m_Offsets(label)
    , m_Data(label)
    , m_Flags(label)
    , m_Index(label)
    , m_IndexCount(0)
    , m_Owner(nullptr)
    , m_Stamp(TakeSheetStamp())
{
}

// Members are set up as for an empty sheet first, because CopyFrom frees the slots the sheet
// already holds and so walks m_Bounds. The shared-object base starts fresh instead of being
// copied, and the stamp is the sheet's own.
PropertySheet::PropertySheet(const PropertySheet& other, MemLabelId label)
    : ThreadSharedObject()
    , m_Bounds{0, 0, 0, 0, 0, 0}
    , m_Names(label)
    , m_Offsets(label)
    , m_Data(label)
    , m_Flags(label)
    , m_Index(label)
    , m_IndexCount(0)
    , m_Owner(nullptr)
    , m_Stamp(TakeSheetStamp())
{
    CopyFrom(other);
}

// Texture slots are reached through raw pointers stored in the value bytes, so releasing the
// arrays alone would leak them.
PropertySheet::~PropertySheet() { FreeTextureSlots(); }

void PropertySheet::Restamp() { m_Stamp = TakeSheetStamp(); }

// Needs a non-empty index, since the mask is its size minus 1. The loop ends because IndexInsert
// keeps at least half the places free, so a probe for an absent name meets a free one. The result
// is a slot within the kind's range, not a position in the whole sheet.
int PropertySheet::FindIndexedSlot(int kind, int32_t name) const
{
    const size_t mask = m_Index.size() - 1;
    const int32_t tag = kind << kIndexSlotBits;
    for (size_t i = PropertyIndexHash(name, kind) & mask;; i = (i + 1) & mask)
    {
        const IndexSlot& entry = m_Index[i];
        if (entry.kindAndSlot == -1)
            return -1;
        if (entry.name == name && (entry.kindAndSlot >> kIndexSlotBits) == kind)
            return entry.kindAndSlot - tag;
    }
}

// Finds or inserts in one probe: a new name returns the slot passed in, a known one the slot
// recorded before. For a name that occurs twice in a kind, the index therefore keeps the first
// entry.
int PropertySheet::IndexInsert(int kind, int32_t name, int slot)
{
    // Grows before probing, so the mask below is taken from the final table. With 1024 places the
    // 512th entry still fits (512 * 2 = 1024), and the 513th makes the table 2048.
    if ((m_IndexCount + 1) * 2 > m_Index.size())
        RehashIndex(m_Index.empty() ? kMinimumIndexCapacity : m_Index.size() * 2);
    const size_t mask = m_Index.size() - 1;
    for (size_t i = PropertyIndexHash(name, kind) & mask;; i = (i + 1) & mask)
    {
        IndexSlot& entry = m_Index[i];
        if (entry.kindAndSlot == -1)
        {
            entry = IndexSlot{name, (kind << kIndexSlotBits) | slot};
            ++m_IndexCount;
            return slot;
        }
        if (entry.name == name && (entry.kindAndSlot >> kIndexSlotBits) == kind)
            return entry.kindAndSlot - (kind << kIndexSlotBits);
    }
}

// Places depend on the capacity, so every entry is inserted anew and the count is rebuilt from 0.
// The capacity must be a power of two and at least twice the entries held; otherwise the inserts
// below would grow the table again in the middle of the loop.
void PropertySheet::RehashIndex(size_t capacity)
{
    dynamic_array<IndexSlot> old(m_Index.get_memory_label());
    old.swap(m_Index);
    m_Index.resize_initialized(capacity, IndexSlot{0, -1});
    m_IndexCount = 0;
    for (const IndexSlot& entry : old)
        if (entry.kindAndSlot != -1)
            IndexInsert(entry.kindAndSlot >> kIndexSlotBits, entry.name, entry.kindAndSlot & ((1 << kIndexSlotBits) - 1));
}

void PropertySheet::BuildIndex()
{
    // Sized up front so that filling never rehashes: 600 entries need 1202 places and get 2048.
    size_t capacity = kMinimumIndexCapacity;
    while (capacity < static_cast<size_t>(m_Bounds[kShaderPropKindCount]) * 2 + 2)
        capacity *= 2;
    // Emptied first, or RehashIndex would carry the old slots over into the new table.
    m_Index.clear();
    m_IndexCount = 0;
    RehashIndex(capacity);
    for (int kind = 0; kind < kShaderPropKindCount; ++kind)
        for (int i = m_Bounds[kind]; i < m_Bounds[kind + 1]; ++i)
            IndexInsert(kind, m_Names[static_cast<size_t>(i)], i - m_Bounds[kind]);
}

// Returns a position in the whole sheet, like the scan it stands in for. Entries with a negative
// offset have a name but no value and are passed over.
int PropertySheet::FindIndexedPropertyIndex(int32_t name) const
{
    // Kind after kind, as the scan of FindPropertyIndex meets them.
    for (int kind = 0; kind < kShaderPropKindCount; ++kind)
    {
        const int end = m_Bounds[kind + 1];
        // The index knows just the first entry of a name. If that one has no value, the names
        // after it in the same kind are scanned for a later entry that has one.
        for (int position = FindPosition(kind, name); position >= 0;
             position = Corvex::ScanPropertyNames(m_Names.data(), position + 1, end, name))
            if (m_Offsets[static_cast<size_t>(position)] >= 0)
                return position;
    }
    return -1;
}

// The name is searched across all kinds, and the first entry with a value wins, so kinds with
// lower numbers take precedence when a name occurs in several.
int PropertySheet::FindPropertyIndex(FastPropertyName name) const
{
    if (!m_Index.empty()) [[unlikely]]
        return FindIndexedPropertyIndex(name.index);
    const int end = m_Bounds[kShaderPropKindCount];
    for (int from = 0; from < end;)
    {
        const int position = Corvex::ScanPropertyNames(m_Names.data(), from, end, name.index);
        if (position < 0)
            return -1;
        if (m_Offsets[static_cast<size_t>(position)] >= 0)
            return position;
        from = position + 1;
    }
    return -1;
}

// The pointer leads into the value bytes and holds until the next property is added, which may
// move them.
const TextureProperty* PropertySheet::FindTextureEntry(FastPropertyName name) const
{
    const int offset = FindOffset(kShaderPropTexture, name.index);
    return offset < 0 ? nullptr : GetValueAt<TextureProperty>(offset);
}

TextureProperty* PropertySheet::FindTextureEntry(FastPropertyName name)
{
    const int offset = FindOffset(kShaderPropTexture, name.index);
    return offset < 0 ? nullptr : GetValueAt<TextureProperty>(offset);
}

// Appends the property at the end of its kind's range and returns its zeroed bytes for the caller
// to fill. Adding to kind 0 with bounds {0, 2, 3, 3, 3, 3} uses position 2 and leaves {0, 3, 4, 4,
// 4, 4}. Entries of later kinds move up one position, but their byte offsets, and their slots
// relative to their own range, stay the same. The returned pointer is valid until the next add.
void* PropertySheet::AddNewProperty(FastPropertyName name, int kind, size_t size, size_t alignment)
{
    // Positions shift and the data may move: earlier look-ups are stale.
    Restamp();
    const size_t position = static_cast<size_t>(m_Bounds[kind + 1]);
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        ++m_Bounds[k];
    // Rounds up to the alignment: 20 bytes used with an alignment of 8 gives offset 24.
    const size_t offset = (m_Data.size() + alignment - 1) / alignment * alignment;
    InsertAt(m_Names, position, name.index);
    InsertAt(m_Offsets, position, static_cast<int32_t>(offset));
    InsertAt(m_Flags, position, uint8_t(0));
    const int slot = static_cast<int>(position) - m_Bounds[kind];
    // Names and bounds must be updated before this point, because BuildIndex reads them and takes
    // in the new entry along with the rest. Only a kind longer than the threshold starts an index,
    // which then covers all kinds.
    if (!m_Index.empty())
        IndexInsert(kind, name.index, slot);
    else if (slot + 1 > kPropertyIndexThreshold)
        BuildIndex();
    const size_t oldSize = m_Data.size();
    // Clearing starts at the old size rather than at the offset, so alignment padding has defined
    // content as well.
    GrowValueBytes(m_Data, offset + size);
    std::memset(m_Data.data() + oldSize, 0, offset + size - oldSize);
    return m_Data.data() + offset;
}

// An existing value is overwritten in place without a new stamp, so a kept pointer to it sees the
// change. Only a name not yet holding a value goes through AddNewProperty.
void PropertySheet::SetFloat(FastPropertyName name, float value)
{
    const int offset = FindFloatOffset(name);
    void* slot = offset >= 0 ? GetValueAt<float>(offset) : AddNewProperty(name, kShaderPropFloat, sizeof(float), alignof(float));
    std::memcpy(slot, &value, sizeof(float));
}

// Vectors are stored with float alignment only, so code reading them must not expect 16-byte
// alignment of the offset.
void PropertySheet::SetVector(FastPropertyName name, const Vector4f& value)
{
    const int offset = FindVectorOffset(name);
    void* slot = offset >= 0 ? GetValueAt<Vector4f>(offset) : AddNewProperty(name, kShaderPropVector, sizeof(Vector4f), alignof(float));
    std::memcpy(slot, &value, sizeof(Vector4f));
}

void PropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    const int offset = FindMatrixOffset(name);
    void* slot = offset >= 0 ? GetValueAt<float>(offset) : AddNewProperty(name, kShaderPropMatrix, 16 * sizeof(float), alignof(float));
    std::memcpy(slot, value.m_Data, 16 * sizeof(float));
}

void PropertySheet::SetBuffer(FastPropertyName name, ComputeBufferID buffer)
{
    const int offset = FindBufferOffset(name);
    void* slot = offset >= 0 ? GetValueAt<ComputeBufferID>(offset)
                             : AddNewProperty(name, kShaderPropBuffer, sizeof(ComputeBufferID), alignof(ComputeBufferID));
    std::memcpy(slot, &buffer, sizeof(buffer));
}

int PropertySheet::AddDerivedVector(const char* text, const Vector4f& value)
{
    // Not Init: before start-up it would queue this stack object.
    return AddDerivedVector(PropertyNameToIndex(text), value);
}

// Sets the vector, overwriting any value already under that name, and flags it as belonging to a
// texture. Returns its byte offset, which stays correct when later adds shift positions.
int PropertySheet::AddDerivedVector(int32_t number, const Vector4f& value)
{
    FastPropertyName name;
    name.index = number;
    SetVector(name, value);
    const int position = FindPosition(kShaderPropVector, name.index);
    m_Flags[static_cast<size_t>(position)] |= kPropertyFlagTextureDerived;
    return m_Offsets[static_cast<size_t>(position)];
}

// The sheet takes ownership of the slot and deletes it in FreeTextureSlots. The entry refers to
// its three vectors by byte offset, so it survives growth of the data, but the returned reference
// points into that data and goes stale with the next add.
TextureProperty& PropertySheet::AddTextureEntry(FastPropertyName name, TexEnv* slot)
{
    slot->sheet = this;
    int32_t derived[3];
    DerivedVectorNumbers(name, derived);
    const int st = AddDerivedVector(derived[0], Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    const int texelSize = AddDerivedVector(derived[1], Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    const int hdr = AddDerivedVector(derived[2], NoTextureDecodeValues());
    slot->stOffset = st;
    // Space for the entry is taken last: adding the vectors after it could move the bytes this
    // pointer leads to.
    void* memory = AddNewProperty(name, kShaderPropTexture, sizeof(TextureProperty), alignof(TextureProperty));
    return *new (memory) TextureProperty{slot, st, texelSize, hdr};
}

TextureProperty& PropertySheet::GetOrCreateTextureEntry(FastPropertyName name)
{
    if (TextureProperty* entry = FindTextureEntry(name))
        return *entry;
    return AddTextureEntry(name, VELKA_NEW(TexEnv, kMemShader)());
}

// Multipliers apply to the scale alone: a scale of 2 with a multiplier of 0.5 is stored as 1, and
// the offset goes in unchanged. Must run after any change to these fields of the slot that did not
// write the vector itself.
void PropertySheet::WriteST(const TextureProperty& entry)
{
    const TexEnv& slot = *entry.texEnv;
    *GetValueAt<Vector4f>(entry.stOffset) = Vector4f(slot.scaleX * slot.uvScaleX, slot.scaleY * slot.uvScaleY, slot.offsetX, slot.offsetY);
}

// Reports only; by the time SetTexture calls this, the texture has been assigned.
void PropertySheet::ReportDimensionMismatch(const TexEnv& slot, const ShaderTexture& texture, FastPropertyName name) const
{
    const VelkaStr message =
        Format("Error assigning %s texture to %s texture property '%s': Dimensions must match%s",
               DimensionForMessage(texture.GetDimension()).c_str(), DimensionForMessage(slot.declaredDimension).c_str(), name.GetName(),
               TextureForMessage(texture).c_str());
    DebugStringToFile(message.c_str(), 0, __FILE__, __LINE__, kError);
}

// Null clears the texture but keeps the entry, its user scale and its offset. Texel size then
// becomes all ones and the decode values those of no texture.
void PropertySheet::SetTexture(FastPropertyName name, const ShaderTexture* texture)
{
    // Copied by value on purpose of lifetime: the entry lives in the value bytes, while its slot
    // pointer and offsets remain usable as a copy.
    const TextureProperty entry = GetOrCreateTextureEntry(name);
    TexEnv& slot = *entry.texEnv;
    if (texture != nullptr)
    {
        slot.SetTextureInfo(texture->GetTextureID(), texture->GetDimension(), texture, entry.stOffset);
        *GetValueAt<Vector4f>(entry.texelSizeOffset) = TexelSizeOf(*texture);
        *GetValueAt<Vector4f>(entry.hdrOffset) = TextureDecodeValuesOf(*texture);
        if (slot.declaredDimension != kTexDimAny && slot.declaredDimension != texture->GetDimension())
            ReportDimensionMismatch(slot, *texture, name);
    }
    else
    {
        slot.SetTextureInfo(0, kTexDimNone, nullptr, entry.stOffset);
        *GetValueAt<Vector4f>(entry.texelSizeOffset) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
        *GetValueAt<Vector4f>(entry.hdrOffset) = NoTextureDecodeValues();
    }
    // SetTextureInfo has put the UV multipliers back to 1, so the stored scale must be computed
    // again even though the user's scale did not change.
    WriteST(entry);
}

void PropertySheet::SetTextureWithScaleAndOffset(FastPropertyName name, const ShaderTexture* texture, float scaleX, float scaleY,
                                                 float offsetX, float offsetY)
{
    SetTexture(name, texture);
    // Cannot be null: SetTexture has just found or created the entry. The slot may snap
    // near-default values, and WriteST then stores the snapped ones.
    const TextureProperty& entry = *FindTextureEntry(name);
    entry.texEnv->SetTextureOffset(offsetX, offsetY);
    entry.texEnv->SetTextureScale(scaleX, scaleY);
    WriteST(entry);
}

// For a texture known by ID and size without a texture object. It is taken as 2D, its dimension is
// not checked against the declared one, and the decode values are those of no texture. With an ID
// of 0 the sizes and multipliers are ignored.
void PropertySheet::SetTextureWithTexelSize(FastPropertyName name, TextureID id, int width, int height, float texelWidth, float texelHeight,
                                            float multiplierX, float multiplierY)
{
    const TextureProperty entry = GetOrCreateTextureEntry(name);
    TexEnv& slot = *entry.texEnv;
    // Must come before the multipliers: this call resets them to 1 and sets the stOffset through
    // which they reach the sheet.
    slot.SetTextureInfo(id, id != 0 ? kTexDim2D : kTexDimNone, nullptr, entry.stOffset);
    if (id != 0)
    {
        slot.SetUVScaleMultipliers(multiplierX, multiplierY);
        *GetValueAt<Vector4f>(entry.texelSizeOffset) =
            Vector4f(texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height));
    }
    else
    {
        *GetValueAt<Vector4f>(entry.texelSizeOffset) = Vector4f(1.0f, 1.0f, 1.0f, 1.0f);
    }
    *GetValueAt<Vector4f>(entry.hdrOffset) = NoTextureDecodeValues();
    WriteST(entry);
}

// Creates the texture entry if the name has none, so an offset may be set before its texture.
// SetTexture keeps the offset later.
void PropertySheet::SetTextureOffset(FastPropertyName name, float x, float y)
{
    const TextureProperty entry = GetOrCreateTextureEntry(name);
    entry.texEnv->SetTextureOffset(x, y);
    Vector4f& st = *GetValueAt<Vector4f>(entry.stOffset);
    st.z = x;
    st.w = y;
}

// The multipliers of the current texture are worked into the stored scale, while the slot keeps
// the user's factor apart, so that a later texture with other multipliers starts from the right
// value.
void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    const TextureProperty entry = GetOrCreateTextureEntry(name);
    entry.texEnv->SetTextureScale(x, y);
    Vector4f& st = *GetValueAt<Vector4f>(entry.stOffset);
    st.x = entry.texEnv->uvScaleX * x;
    st.y = entry.texEnv->uvScaleY * y;
}

// Component 1 with value 3 and a vertical multiplier of 0.5 stores 3 in the slot and 1.5 in the
// vector. A component outside 0 to 3 returns before any entry is created.
void PropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const TextureProperty entry = GetOrCreateTextureEntry(name);
    TexEnv& slot = *entry.texEnv;
    slot.SetScaleOffsetComponent(component, value);
    Vector4f& st = *GetValueAt<Vector4f>(entry.stOffset);
    st[component] = component == 0 ? value * slot.uvScaleX : component == 1 ? value * slot.uvScaleY : value;
}

// Blends the floats and vectors that start holds into this sheet, adding names it lacks. Names
// found just in end are ignored, and the other kinds are left alone. A float missing from end
// counts as 0: from 2 at t = 0.25 the result is 1.5. The factor t is not clamped, so values
// outside 0 to 1 extrapolate.
void PropertySheet::LerpProperties(const PropertySheet& start, const PropertySheet& end, float t)
{
    for (int i = start.m_Bounds[kShaderPropFloat]; i < start.m_Bounds[kShaderPropFloat + 1]; ++i)
    {
        const int32_t offset = start.m_Offsets[static_cast<size_t>(i)];
        if (offset < 0)
            continue;
        FastPropertyName name;
        name.index = start.m_Names[static_cast<size_t>(i)];
        const float from = *start.GetValueAt<float>(offset);
        const int endOffset = end.FindFloatOffset(name);
        const float to = endOffset >= 0 ? *end.GetValueAt<float>(endOffset) : 0.0f;
        SetFloat(name, from + (to - from) * t);
    }
    for (int i = start.m_Bounds[kShaderPropVector]; i < start.m_Bounds[kShaderPropVector + 1]; ++i)
    {
        const int32_t offset = start.m_Offsets[static_cast<size_t>(i)];
        if (offset < 0)
            continue;
        FastPropertyName name;
        name.index = start.m_Names[static_cast<size_t>(i)];
        const Vector4f from = *start.GetValueAt<Vector4f>(offset);
        const int endOffset = end.FindVectorOffset(name);
        const Vector4f to = endOffset >= 0 ? *end.GetValueAt<Vector4f>(endOffset) : Vector4f();
        Vector4f value;
        for (int c = 0; c < 4; ++c)
            value[c] = from[c] + (to[c] - from[c]) * t;
        SetVector(name, value);
    }
}

// Leaves the texture entries in place with null slots, so the caller must discard or replace them
// before anything uses a texture again. The destructor and CopyFrom do so.
void PropertySheet::FreeTextureSlots()
{
    for (int i = m_Bounds[kShaderPropTexture]; i < m_Bounds[kShaderPropTexture + 1]; ++i)
    {
        const int32_t offset = m_Offsets[static_cast<size_t>(i)];
        if (offset < 0)
            continue;
        TextureProperty& entry = *GetValueAt<TextureProperty>(offset);
        VELKA_DELETE(entry.texEnv, kMemShader);
        entry.texEnv = nullptr;
    }
}

// Runs right after the value bytes were copied, when the entries still point to the other sheet's
// slots. Without own copies both sheets would delete the same slots.
void PropertySheet::TakeCopiedSlots()
{
    for (int i = m_Bounds[kShaderPropTexture]; i < m_Bounds[kShaderPropTexture + 1]; ++i)
    {
        const int32_t offset = m_Offsets[static_cast<size_t>(i)];
        if (offset < 0)
            continue;
        TextureProperty& entry = *GetValueAt<TextureProperty>(offset);
        TexEnv* copy = VELKA_NEW(TexEnv, kMemShader)(*entry.texEnv);
        // Changes to the copy must stamp and write this sheet. Its stOffset needs no change,
        // because the value bytes were copied with the same layout.
        copy->sheet = this;
        entry.texEnv = copy;
    }
}

void PropertySheet::CopyFrom(const PropertySheet& other)
{
    // Copying onto itself would free the slots first and then try to duplicate them.
    if (&other == this)
        return;
    // Has to come before the bounds and data are overwritten, since it finds the old slots through
    // them.
    FreeTextureSlots();
    Restamp();
    std::memcpy(m_Bounds, other.m_Bounds, sizeof(m_Bounds));
    m_Names = other.m_Names;
    m_Offsets = other.m_Offsets;
    m_Data = other.m_Data;
    m_Flags = other.m_Flags;
    // Index slots are relative to the kind ranges, which were copied unchanged, so the table can
    // be taken over without rehashing.
    m_Index = other.m_Index;
    m_IndexCount = other.m_IndexCount;
    m_Owner = other.m_Owner;
    TakeCopiedSlots();
}

// While building, values go straight into the sheet's data and names into its index, but names,
// offsets and flags collect in the lists. The sheet's own arrays and bounds stay behind until
// Finish, so it should not be searched in between.
PropertySheetBuilder::PropertySheetBuilder(PropertySheet& sheet)
    : m_Sheet(sheet)
    , m_Lists{KindList(sheet.m_Names.get_memory_label()), KindList(sheet.m_Names.get_memory_label()),
              KindList(sheet.m_Names.get_memory_label()), KindList(sheet.m_Names.get_memory_label()),
              KindList(sheet.m_Names.get_memory_label())}
    , m_Finished(false)
{
    // What the sheet has already goes to the lists, so it may be added to.
    for (int kind = 0; kind < kShaderPropKindCount; ++kind)
    {
        KindList& list = m_Lists[kind];
        const size_t begin = static_cast<size_t>(sheet.m_Bounds[kind]);
        const size_t end = static_cast<size_t>(sheet.m_Bounds[kind + 1]);
        list.names.assign(sheet.m_Names.begin() + begin, sheet.m_Names.begin() + end);
        list.offsets.assign(sheet.m_Offsets.begin() + begin, sheet.m_Offsets.begin() + end);
        list.flags.assign(sheet.m_Flags.begin() + begin, sheet.m_Flags.begin() + end);
    }
    // The builder decides through the index whether a name is known. Names a small sheet holds
    // without an index must be entered first, or setting them again would append duplicates.
    if (sheet.m_Index.empty() && sheet.GetPropertyCount() > 0)
        sheet.BuildIndex();
}

// The count is in index entries: a texture can take four, one for itself and three for its
// vectors. With 300 entries held and 800 to come, 2202 places are needed and 4096 are made. An
// index that is already large enough is kept.
void PropertySheetBuilder::Reserve(size_t count)
{
    const size_t entries = m_Sheet.m_IndexCount + count;
    size_t capacity = kMinimumIndexCapacity;
    while (capacity < entries * 2 + 2)
        capacity *= 2;
    if (capacity > m_Sheet.m_Index.size())
        m_Sheet.RehashIndex(capacity);
}

// Touches the place where the probe for this name begins. It is a hint only and changes no result,
// and before the index exists there is nothing to fetch.
void PropertySheetBuilder::Prefetch(int kind, int32_t name) const
{
    const dynamic_array<PropertySheet::IndexSlot>& index = m_Sheet.m_Index;
    if (!index.empty())
        __builtin_prefetch(&index[PropertyIndexHash(name, kind) & (index.size() - 1)]);
}

int PropertySheetBuilder::FindValued(int kind, int32_t name) const
{
    const KindList& list = m_Lists[kind];
    // Also protects the probe below, which needs a non-empty index: a kind with names in its list
    // has entered them there.
    if (list.names.empty())
        return -1;
    int slot = m_Sheet.FindIndexedSlot(kind, name);
    // Past an entry without a value, as the sheet's FindPropertyIndex goes on.
    while (slot >= 0 && list.offsets[static_cast<size_t>(slot)] < 0)
        slot = Corvex::ScanPropertyNames(list.names.data(), slot + 1, static_cast<int>(list.names.size()), name);
    return slot;
}

// Unlike AddNewProperty, nothing shifts: the entry goes to the end of its own list. The index is
// not updated here, so callers insert the name first. The pointer is valid until the data grows
// again.
void* PropertySheetBuilder::Append(int32_t name, int kind, size_t size, size_t alignment)
{
    dynamic_array<uint8_t, 16>& data = m_Sheet.m_Data;
    const size_t offset = (data.size() + alignment - 1) / alignment * alignment;
    KindList& list = m_Lists[kind];
    list.names.push_back(name);
    list.offsets.push_back(static_cast<int32_t>(offset));
    list.flags.push_back(0);
    const size_t oldSize = data.size();
    GrowValueBytes(data, offset + size);
    std::memset(data.data() + oldSize, 0, offset + size - oldSize);
    return data.data() + offset;
}

int PropertySheetBuilder::Set(int kind, int32_t name, const void* value, size_t size)
{
    KindList& list = m_Lists[kind];
    const int count = static_cast<int>(list.names.size());
    // One probe finds the first entry or makes the new one the first.
    const int slot = m_Sheet.IndexInsert(kind, name, count);
    // With three entries in the list, a new name comes back as slot 3, equal to the count, and is
    // appended there; a known one comes back as, say, 1 and its bytes are reused. A known name
    // without a value also gets new bytes through an appended entry.
    const int32_t offset = slot < count ? list.offsets[static_cast<size_t>(slot)] : -1;
    void* at = offset >= 0 ? m_Sheet.m_Data.data() + offset : Append(name, kind, size, alignof(float));
    std::memcpy(at, value, size);
    return slot;
}

void PropertySheetBuilder::SetFloat(FastPropertyName name, float value) { Set(kShaderPropFloat, name.index, &value, sizeof(float)); }

void PropertySheetBuilder::SetVector(FastPropertyName name, const Vector4f& value)
{
    Set(kShaderPropVector, name.index, &value, sizeof(Vector4f));
}

// The flag is added to those already set, so a vector marked as a colour keeps that mark.
int PropertySheetBuilder::AddDerivedVector(int32_t number, const Vector4f& value)
{
    KindList& list = m_Lists[kShaderPropVector];
    const size_t slot = static_cast<size_t>(Set(kShaderPropVector, number, &value, sizeof(Vector4f)));
    list.flags[slot] |= kPropertyFlagTextureDerived;
    return list.offsets[slot];
}

// Asks the name registry for the three vector numbers; the overload that takes them ready-made
// spares that step.
TextureProperty& PropertySheetBuilder::AddTextureEntry(FastPropertyName name, TexEnv* slot)
{
    int32_t derived[3];
    DerivedVectorNumbers(name, derived);
    return AddTextureEntry(name, slot, derived);
}

// The numbers must be in the order scale-offset, texel size, decode values. The sheet becomes the
// slot's owner. No search for an existing texture of this name is made, and the index would go on
// pointing to the first one.
TextureProperty& PropertySheetBuilder::AddTextureEntry(FastPropertyName name, TexEnv* slot, const int32_t derived[3])
{
    slot->sheet = &m_Sheet;
    const int st = AddDerivedVector(derived[0], Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    const int texelSize = AddDerivedVector(derived[1], Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    const int hdr = AddDerivedVector(derived[2], NoTextureDecodeValues());
    slot->stOffset = st;
    // The slot passed is the list's present length, which is the place Append fills next, so the
    // two calls belong together.
    m_Sheet.IndexInsert(kShaderPropTexture, name.index, static_cast<int>(m_Lists[kShaderPropTexture].names.size()));
    void* memory = Append(name.index, kShaderPropTexture, sizeof(TextureProperty), alignof(TextureProperty));
    return *new (memory) TextureProperty{slot, st, texelSize, hdr};
}

// Marks one entry, the first with a value in kind order, which is the one FindPropertyIndex would
// give after Finish. A name that is not there is ignored.
void PropertySheetBuilder::SetColorFlag(FastPropertyName name)
{
    for (int kind = 0; kind < kShaderPropKindCount; ++kind)
    {
        const int slot = FindValued(kind, name.index);
        if (slot >= 0)
        {
            m_Lists[kind].flags[static_cast<size_t>(slot)] |= kPropertyFlagColor;
            return;
        }
    }
}

// Joins the lists into the sheet's arrays: lists of 2, 3, 0, 1 and 0 entries give the bounds 0, 2,
// 5, 5, 6, 6. The value bytes need no work, as the offsets already point into the sheet's data.
// Calls after the first do nothing.
void PropertySheetBuilder::Finish()
{
    if (m_Finished)
        return;
    m_Finished = true;
    PropertySheet& sheet = m_Sheet;
    sheet.m_Names.clear();
    sheet.m_Offsets.clear();
    sheet.m_Flags.clear();
    size_t total = 0;
    for (const KindList& list : m_Lists)
        total += list.names.size();
    sheet.m_Names.reserve(total);
    sheet.m_Offsets.reserve(total);
    sheet.m_Flags.reserve(total);
    bool longRange = false;
    sheet.m_Bounds[0] = 0;
    for (int kind = 0; kind < kShaderPropKindCount; ++kind)
    {
        const KindList& list = m_Lists[kind];
        AppendAll(sheet.m_Names, list.names);
        AppendAll(sheet.m_Offsets, list.offsets);
        AppendAll(sheet.m_Flags, list.flags);
        sheet.m_Bounds[kind + 1] = static_cast<int32_t>(sheet.m_Names.size());
        longRange |= static_cast<int>(list.names.size()) > PropertySheet::kPropertyIndexThreshold;
    }
    // The slots the index holds are the lists' positions, which are the
    // ranges' now; a sheet without a long range keeps no index.
    if (!longRange)
    {
        // Swapping with an empty array makes the index empty, which sends look-ups back to
        // scanning, and releases its memory when the temporary goes.
        dynamic_array<PropertySheet::IndexSlot> none(sheet.m_Index.get_memory_label());
        sheet.m_Index.swap(none);
        sheet.m_IndexCount = 0;
    }
    // Positions and data have changed throughout the build; a single new stamp at the end covers
    // it all.
    sheet.Restamp();
}

// After the size of the object itself these are element counts, not capacities; for names and
// offsets they must be multiplied by the element size to give bytes.
PropertySheetMemoryUsage PropertySheet::GetMemoryUsage() const
{
    return PropertySheetMemoryUsage{sizeof(*this), m_Names.size(), m_Offsets.size(), m_Data.size(), m_Flags.size()};
}

// Returns a copy, for callers that need the value now and should not hold a reference into a
// sheet.
float ResolveFloatProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, PropertyLocation& out)
{
    return LocateFloatProperty(material, global, name, out);
}

// The material sheet comes before the global one, then zero. A built-in name is answered from the
// device's block or with zero, without searching either sheet. The number in out depends on its
// source: a byte offset for a sheet, an index for the block, -1 for a default. The reference lasts
// as long as the storage it leads into stays put.
const float& LocateFloatProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, PropertyLocation& out)
{
    if (name.index == -1)
    {
        out = {-1, kPropertySourceNoName};
        return kZeroFloatProperty;
    }
    if (IsBuiltinNumber(name.index))
    {
        const int number = BuiltinNumber(name.index);
        const BuiltinShaderParamValues* block = GetBuiltinBlock();
        // Built-in numbers of scalars share the vector kind, so a float is the x component; a
        // number of another kind or beyond the block gives the default.
        if (BuiltinKind(name.index) == kBuiltinParamVectorBits && block != nullptr && number < kShaderVecCount)
        {
            out = {number, kPropertySourceBuiltin};
            return block->vectors[number].x;
        }
        out = {-1, kPropertySourceDefault};
        return kZeroFloatProperty;
    }
    if (material != nullptr)
    {
        const int offset = material->FindFloatOffset(name);
        if (offset >= 0)
        {
            out = {offset, kPropertySourceMaterial};
            return *material->GetValueAt<float>(offset);
        }
    }
    if (global != nullptr)
    {
        const int offset = global->FindFloatOffset(name);
        if (offset >= 0)
        {
            out = {offset, kPropertySourceGlobal};
            return *global->GetValueAt<float>(offset);
        }
    }
    out = {-1, kPropertySourceDefault};
    return kZeroFloatProperty;
}

// Same search order as LocateFloatProperty. Sheet values come back as references into the value
// bytes, so adding a property to that sheet can invalidate them.
const Vector4f& ResolveVectorProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name,
                                      PropertyLocation& out)
{
    if (name.index == -1)
    {
        out = {-1, kPropertySourceNoName};
        return kZeroVectorProperty;
    }
    if (IsBuiltinNumber(name.index))
    {
        const int number = BuiltinNumber(name.index);
        const BuiltinShaderParamValues* block = GetBuiltinBlock();
        if (BuiltinKind(name.index) == kBuiltinParamVectorBits && block != nullptr && number < kShaderVecCount)
        {
            out = {number, kPropertySourceBuiltin};
            return block->vectors[number];
        }
        out = {-1, kPropertySourceDefault};
        return kZeroVectorProperty;
    }
    if (material != nullptr)
    {
        const int offset = material->FindVectorOffset(name);
        if (offset >= 0)
        {
            out = {offset, kPropertySourceMaterial};
            return *material->GetValueAt<Vector4f>(offset);
        }
    }
    if (global != nullptr)
    {
        const int offset = global->FindVectorOffset(name);
        if (offset >= 0)
        {
            out = {offset, kPropertySourceGlobal};
            return *global->GetValueAt<Vector4f>(offset);
        }
    }
    out = {-1, kPropertySourceDefault};
    return kZeroVectorProperty;
}

// Falls back to the identity instead of zero, so a matrix nobody has set leaves what it transforms
// unchanged.
const Matrix4x4f& ResolveMatrixProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name,
                                        PropertyLocation& out)
{
    if (name.index == -1)
    {
        out = {-1, kPropertySourceNoName};
        return kIdentityMatrixProperty;
    }
    if (IsBuiltinNumber(name.index))
    {
        const int number = BuiltinNumber(name.index);
        const BuiltinShaderParamValues* block = GetBuiltinBlock();
        if (BuiltinKind(name.index) == kBuiltinParamMatrixBits && block != nullptr && number < kShaderMatCount)
        {
            out = {number, kPropertySourceBuiltin};
            return block->matrices[number];
        }
        out = {-1, kPropertySourceDefault};
        return kIdentityMatrixProperty;
    }
    if (material != nullptr)
    {
        const int offset = material->FindMatrixOffset(name);
        if (offset >= 0)
        {
            out = {offset, kPropertySourceMaterial};
            return *material->GetValueAt<Matrix4x4f>(offset);
        }
    }
    if (global != nullptr)
    {
        const int offset = global->FindMatrixOffset(name);
        if (offset >= 0)
        {
            out = {offset, kPropertySourceGlobal};
            return *global->GetValueAt<Matrix4x4f>(offset);
        }
    }
    out = {-1, kPropertySourceDefault};
    return kIdentityMatrixProperty;
}

// Has no built-in source: such a name skips both sheets and ends at the default.
ComputeBufferID ResolveBufferProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name,
                                      PropertyLocation& out)
{
    if (name.index == -1)
    {
        out = {-1, kPropertySourceNoName};
        return 0;
    }
    const PropertySheet* const sheets[2] = {material, global};
    const int sources[2] = {kPropertySourceMaterial, kPropertySourceGlobal};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr || IsBuiltinNumber(name.index))
            continue;
        const int offset = sheets[s]->FindBufferOffset(name);
        if (offset < 0)
            continue;
        const ComputeBufferID buffer = *sheets[s]->GetValueAt<ComputeBufferID>(offset);
        // A stored ID of 0 counts as not set, so an empty buffer in the material lets the global
        // one through.
        if (buffer == 0)
            continue;
        out = {offset, sources[s]};
        return buffer;
    }
    out = {-1, kPropertySourceDefault};
    return 0;
}

// Done in two steps because they age differently: where the slots are depends on the sheets'
// layout, while which slot is chosen depends on the textures they hold at that moment.
const TexEnvData* ResolveTextureProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, int dimension,
                                         PropertyLocation& out)
{
    TexturePropertyLookup lookup;
    LocateTextureProperty(material, global, name, lookup);
    return PickTextureProperty(lookup, dimension, out);
}

// Collects every candidate without judging it. Unlike the value look-ups, a built-in name is
// searched in the sheets as well, since the built-in texture may turn out to be unset or of the
// wrong dimension. The pointers kept here are valid only while the slots exist.
void LocateTextureProperty(const PropertySheet* material, const PropertySheet* global, FastPropertyName name, TexturePropertyLookup& out)
{
    out = TexturePropertyLookup{GetBuiltinBlock(), nullptr, nullptr, nullptr, -1, -1, -1, name.index == -1};
    if (out.noName)
        return;
    if (IsBuiltinNumber(name.index))
    {
        const int number = BuiltinNumber(name.index);
        if (BuiltinKind(name.index) == kBuiltinParamTextureBits && out.block != nullptr && number < kShaderTexEnvCount)
        {
            out.builtin = &out.block->textures[number];
            out.builtinNumber = number;
        }
    }
    if (material != nullptr)
    {
        out.materialOffset = material->FindOffset(kShaderPropTexture, name.index);
        if (out.materialOffset >= 0)
            out.material = material->GetValueAt<TextureProperty>(out.materialOffset)->texEnv;
    }
    if (global != nullptr)
    {
        out.globalOffset = global->FindOffset(kShaderPropTexture, name.index);
        if (out.globalOffset >= 0)
            out.global = global->GetValueAt<TextureProperty>(out.globalOffset)->texEnv;
    }
}

namespace
{
// Tries the built-in slot, the material's slot, the built-in default named by that slot, and then
// the global slot; the first with an assigned texture of a matching dimension wins. If the
// material has the entry but no texture, a 2D request can thus end at the global 2D texture.
inline const TexEnvData* PickTextureSlot(const TexturePropertyLookup& lookup, int dimension, PropertyLocation& out)
{
    // Null for a dimension out of range, and also before InitializeShaderGlobals or after
    // CleanupShaderGlobals, so callers must be ready for no slot.
    const TexEnvData* fallback = dimension >= 0 && dimension < kTexDimCount ? gDefaultTexEnvs[dimension] : nullptr;
    if (lookup.noName)
    {
        out = {-1, kPropertySourceNoName};
        return fallback;
    }
    if (lookup.builtin != nullptr && AcceptsTexture(*lookup.builtin, dimension))
    {
        out = {lookup.builtinNumber, kPropertySourceBuiltin};
        return lookup.builtin;
    }
    if (lookup.material != nullptr)
    {
        const TexEnv& slot = *lookup.material;
        if (AcceptsTexture(slot, dimension))
        {
            out = {lookup.materialOffset, kPropertySourceMaterial};
            return &slot;
        }
        // The default is read from the slot now: it is no part of the sheet's layout.
        if (IsBuiltinNumber(slot.defaultName))
        {
            const int number = BuiltinNumber(slot.defaultName);
            if (lookup.block != nullptr && number < kShaderTexEnvCount && AcceptsTexture(lookup.block->textures[number], dimension))
            {
                out = {number, kPropertySourceBuiltin};
                return &lookup.block->textures[number];
            }
        }
    }
    if (lookup.global != nullptr && AcceptsTexture(*lookup.global, dimension))
    {
        out = {lookup.globalOffset, kPropertySourceGlobal};
        return lookup.global;
    }
    out = {-1, kPropertySourceDefault};
    return fallback;
}
} // namespace

const TexEnvData* PickTextureProperty(const TexturePropertyLookup& lookup, int dimension, PropertyLocation& out)
{
    return PickTextureSlot(lookup, dimension, out);
}

namespace
{
// A program's texture look-up: made in place in a ShaderTextureLookup, whose
// bytes may be moved (trivially copyable).
struct ProgramTextureLookup
{
    TexturePropertyLookup lookup;
    int32_t dimension;
};
// The look-up is constructed inside the raw bytes of the public type, so it must fit in size and
// alignment. Adding fields to TexturePropertyLookup can trip this check.
static_assert(sizeof(ProgramTextureLookup) <= sizeof(ShaderTextureLookup) && alignof(ProgramTextureLookup) <= alignof(ShaderTextureLookup));
static_assert(std::is_trivially_copyable_v<ProgramTextureLookup>);

// Gives the entry's position in the material sheet's arrays, not its byte offset, or -1 when the
// value came from elsewhere.
int ProgramSheetIndex(const PropertySheet* sheet, FastPropertyName name, const PropertyLocation& where)
{
    if (sheet == nullptr || where.source != kPropertySourceMaterial)
        return -1;
    return sheet->FindPropertyIndex(name);
}
} // namespace

// A null address stands for the absent material sheet; the context's sheet is present in every
// stamp.
void StampProgramLookups(const PropertySheet* sheet, const ShaderPassContext& context, ShaderLookupStamp& out)
{
    out = ShaderLookupStamp{sheet != nullptr ? sheet->GetStampAddress() : nullptr, context.properties.GetStampAddress()};
}

// Here kind is 0 for a float, 1 for a vector and anything else for a matrix. The pointer leads to
// the live storage, so values later overwritten in place are seen without a new look-up, but it
// must be located again once a sheet's stamp has changed.
const float* LocateProgramValue(const PropertySheet* sheet, const ShaderPassContext& context, int32_t index, int kind, int* sheetIndex)
{
    FastPropertyName name;
    name.index = index;
    PropertyLocation where = {-1, kPropertySourceDefault};
    const float* value;
    if (kind == 0)
        value = &LocateFloatProperty(sheet, &context.properties, name, where);
    else if (kind == 1)
        value = &ResolveVectorProperty(sheet, &context.properties, name, where).x;
    else
        value = ResolveMatrixProperty(sheet, &context.properties, name, where).m_Data;
    *sheetIndex = ProgramSheetIndex(sheet, name, where);
    return value;
}

// Constructs the look-up in the caller's bytes. Being trivially copyable it needs no destruction,
// and locating again simply builds a new one over it.
void LocateProgramTexture(const PropertySheet* sheet, const ShaderPassContext& context, int32_t index, int dimension,
                          ShaderTextureLookup& out)
{
    FastPropertyName name;
    name.index = index;
    ProgramTextureLookup& located = *new (out.bytes) ProgramTextureLookup;
    located.dimension = dimension;
    LocateTextureProperty(sheet, &context.properties, name, located.lookup);
}

// Each element must have been filled by LocateProgramTexture. Slots are judged anew on each call,
// so a texture's presence and dimension are read as they are now.
void PickProgramTextures(const ShaderTextureLookup* lookups, size_t count, uint32_t* ids)
{
    for (size_t i = 0; i < count; ++i)
    {
        // The bytes were declared as plain storage, so launder is needed to reach the object that
        // placement new created in them.
        const ProgramTextureLookup& located = *std::launder(reinterpret_cast<const ProgramTextureLookup*>(lookups[i].bytes));
        PropertyLocation where;
        const TexEnvData* slot = PickTextureSlot(located.lookup, located.dimension, where);
        // The bound ID is taken, not the assigned one, so an override from
        // SetTextureIDWithMultipliers takes effect. No slot gives 0.
        ids[i] = slot != nullptr ? slot->bindTextureID : 0;
    }
}
} // namespace Corvex

// Makes one fallback slot per dimension, indexed by that dimension as PickTextureSlot expects.
// Existing slots are kept, so a repeated call neither leaks nor replaces them.
void InitializeShaderGlobals()
{
    for (int d = 0; d < kTexDimCount; ++d)
    {
        if (gDefaultTexEnvs[d] != nullptr)
            continue;
        gDefaultTexEnvs[d] = VELKA_NEW(Corvex::TexEnv, kMemShader)();
        gDefaultTexEnvs[d]->dimension = d;
        gDefaultTexEnvs[d]->declaredDimension = d;
    }
    // New default slots in place of none: kept texture choices are stale.
    BumpTexEnvStamp();
    gGlobalMaximumLOD = 2147483647;
}

// Looped by reference so that the array itself is set to null; a later InitializeShaderGlobals
// then creates the slots again instead of keeping deleted ones.
void CleanupShaderGlobals()
{
    for (Corvex::TexEnv*& slot : gDefaultTexEnvs)
    {
        VELKA_DELETE(slot, kMemShader);
        slot = nullptr;
    }
    BumpTexEnvStamp();
}

Corvex::ShaderPassContext& GetDefaultPassContext() { return *gDefaultPassContext.Get(); }
