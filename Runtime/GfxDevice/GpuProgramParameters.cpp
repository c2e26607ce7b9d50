/*
 * Keeps the parameters a GPU program reads and packs their current values into a byte buffer for
 * each draw. The Add methods fill the lists, PrepareValues sorts them and builds the name index,
 * and WriteValues then writes values, constant buffer values, textures and buffers, in that order.
 * Finding a value is kept apart from copying it: Locate stores addresses in m_Located, and later
 * draws copy from them as long as LocatedStillHolds agrees. Without the needed hooks every value
 * is resolved anew. All write paths must produce the same layout, because ApplyTextures and the
 * recorded patches go by position.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

// ApplyTextures reads the packed bytes as an array of GfxTextureParam, so the stride of the buffer
// must equal the size of the struct.
static_assert(sizeof(GfxTextureParam) == GpuProgramParameters::kTextureBytes);

namespace
{
// For these renderers AddBufferParam uses the bind index as the position in the list.
bool IsGLBufferRenderer(int renderer) { return renderer == 8 || renderer == 11 || renderer == 17; }

// A caller that does not gather names passes null.
void RecordName(GpuProgramUsedNames* usedNames, int32_t name, int32_t bytes)
{
    if (usedNames != nullptr)
        usedNames->Add(name, bytes);
}

// The answer can be read without a test: a missing hook or an unknown name gives sixteen zeros,
// enough for a matrix. The index is set to -1 first, so it has a defined value even when no hook
// runs.
const float* ResolveOrZero(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context,
                           int32_t name, int kind, int* sheetIndex)
{
    static const float kZeros[16] = {};
    *sheetIndex = -1;
    const float* value = hooks.resolveShaderValue != nullptr ? hooks.resolveShaderValue(sheet, context, name, kind, sheetIndex) : nullptr;
    return value != nullptr ? value : kZeros;
}

// 0 is a single float, 1 a vector, 2 a matrix. An array counts as a matrix whatever its columns:
// colCount 1 with arraySize 4 gives 2, with arraySize 1 it gives 0.
int ValueKindOf(const ValueParameter& p)
{
    if (p.isMatrix || p.arraySize > 1)
        return 2;
    return p.colCount == 1 ? 0 : 1;
}

// One value in its packed form, whether just resolved or located earlier.
uint8_t* PackValue(uint8_t* out, int kind, const float* value, int source, int32_t name, const uint8_t* bufferStart,
                   GpuProgramPatchRecorder* recorder)
{
    // A matrix is stored as the number 16, its count of floats, followed by 64 bytes of data. The
    // patch points behind the count, at out + 4, so that patching replaces the floats and leaves
    // the count alone.
    if (kind == 2)
    {
        const int32_t count = 16;
        std::memcpy(out, &count, 4);
        std::memcpy(out + 4, value, 64);
        if (recorder != nullptr)
            recorder->AddMatrixPatch(source, name, uint32_t(out + 4 - bufferStart));
        return out + GpuProgramParameters::kMatrixBytes;
    }
    if (kind == 0)
    {
        // A float is widened with zeros to a whole vector slot, so just two slot sizes occur among
        // the values.
        const float v[4] = {value[0], 0.0f, 0.0f, 0.0f};
        std::memcpy(out, v, 16);
        if (recorder != nullptr)
            recorder->AddFloatPatch(source, name, uint32_t(out - bufferStart));
    }
    else
    {
        std::memcpy(out, value, 16);
        if (recorder != nullptr)
            recorder->AddVectorPatch(source, name, uint32_t(out - bufferStart));
    }
    return out + GpuProgramParameters::kVectorBytes;
}

// Built-in values are located inside the device's block: a new device is a new block.
const BuiltinShaderParamValues* CurrentBuiltinBlock() { return IsGfxDeviceCreated() ? &GetGfxDevice().GetBuiltinParamValues() : nullptr; }

// Keeping look-ups takes all four hooks: two to find addresses, one to pick textures and one to
// tell when the addresses are out of date. With one missing, WriteValuesInFull falls back to
// WriteResolved.
bool CanKeepLookups(const GfxDeviceHooks& hooks)
{
    return hooks.stampShaderLookups != nullptr && hooks.locateShaderValue != nullptr && hooks.locateShaderTexture != nullptr &&
           hooks.pickShaderTextures != nullptr;
}

// Appends the value, then rotates it into place: adding 2 to {1, 3} gives {1, 3, 2}, then {1, 2,
// 3}. Equal values keep the order in which they were added.
template<class T, class Less>
void InsertSorted(dynamic_array<T>& array, const T& value, Less less)
{
    array.push_back(value);
    T* last = array.end() - 1;
    T* at = std::upper_bound(array.begin(), last, value, less);
    std::rotate(at, last, array.end());
}
} // namespace

// Each name is counted once, with the size given first; a repeat returns false and leaves
// byteTotal as it was. Names from kBuiltinParamVectorBits upwards, compared as unsigned, and -1
// are not recorded. The list must stay sorted for the binary search.
bool GpuProgramUsedNames::Add(int32_t name, int32_t bytes)
{
    if (name == -1 || static_cast<uint32_t>(name) >= kBuiltinParamVectorBits)
        return false;
    int32_t* at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name)
        return false;
    InsertSorted(names, name, [](int32_t a, int32_t b) { return a < b; });
    byteTotal += bytes;
    return true;
}

// An index outside the constant buffers, -1 included, means the program's own list and is no
// error.
dynamic_array<ValueParameter>& GpuProgramParameters::ValuesOf(int constantBuffer)
{
    if (constantBuffer >= 0 && static_cast<size_t>(constantBuffer) < m_ConstantBuffers.size())
        return m_ConstantBuffers[constantBuffer].values;
    return m_Values;
}

// Every change to the lists has to go through kStatusChanged: it sends the next write down the
// full path, where the lists are sorted again and the kept addresses are dropped.
void GpuProgramParameters::Changed(int bytes)
{
    m_Status = kStatusChanged;
    m_ValuesSize += bytes;
}

void GpuProgramParameters::AddVectorParam(int32_t name, int32_t type, int32_t index, int colCount, int constantBuffer,
                                          GpuProgramUsedNames* usedNames)
{
    ValueParameter p = {name, index, 1, type, 1, static_cast<uint8_t>(colCount), false};
    ValuesOf(constantBuffer).push_back(p);
    Changed(kVectorBytes);
    RecordName(usedNames, name, kVectorBytes);
}

// m_BuiltinMatrices gets the first chance. A matrix it takes is not put in the value lists, adds
// nothing to m_ValuesSize and is not recorded in usedNames.
void GpuProgramParameters::AddMatrixParam(const char* nameText, int32_t name, int32_t type, int32_t index, int rowCount, int colCount,
                                          int constantBuffer, GpuProgramUsedNames* usedNames)
{
    int32_t bufferKey = 0;
    if (constantBuffer >= 0 && static_cast<size_t>(constantBuffer) < m_ConstantBuffers.size())
    {
        const ConstantBuffer& cb = m_ConstantBuffers[constantBuffer];
        // The bind index goes into the upper half and the low 16 bits of the name into the lower:
        // bind index 2 with name 0x12345 gives 0x22345. A matrix outside a constant buffer has key
        // 0.
        bufferKey = static_cast<int32_t>((static_cast<uint32_t>(cb.bindIndex) << 16) | (static_cast<uint32_t>(cb.name) & 0xFFFF));
    }
    if (nameText != nullptr && m_BuiltinMatrices.TryAdd(nameText, index, rowCount, colCount, bufferKey))
    {
        m_Status = kStatusChanged;
        return;
    }
    ValueParameter p = {name, index, 1, type, static_cast<uint8_t>(rowCount), static_cast<uint8_t>(colCount), true};
    ValuesOf(constantBuffer).push_back(p);
    Changed(kMatrixBytes);
    RecordName(usedNames, name, kMatrixBytes);
}

// On the GL renderers a buffer's position equals its bind index, and gaps are filled with entries
// named -1: a first buffer at index 2 makes a list of three. Adding the same index again replaces
// the entry. Elsewhere the list is sorted by bind index and duplicates stay, in the order they
// were added.
void GpuProgramParameters::AddBufferParam(int renderer, int32_t bindIndex, int32_t name, int32_t value0, int32_t value1,
                                          GpuProgramUsedNames* usedNames)
{
    const BufferParameter p = {name, bindIndex, value0, value1};
    if (IsGLBufferRenderer(renderer) && bindIndex >= 0)
    {
        if (m_Buffers.size() <= static_cast<size_t>(bindIndex))
            m_Buffers.resize_initialized(static_cast<size_t>(bindIndex) + 1, BufferParameter{-1, 0, -1, -1});
        m_Buffers[bindIndex] = p;
    }
    else
    {
        InsertSorted(m_Buffers, p, [](const BufferParameter& a, const BufferParameter& b) { return a.bindIndex < b.bindIndex; });
    }
    Changed(kBufferBytes);
    RecordName(usedNames, name, kBufferBytes);
}

// Textures are not sorted: the order of these calls is the order of the packed records that
// SetTextures receives.
void GpuProgramParameters::AddTextureParam(int32_t name, int32_t unit, int32_t sampler, TextureDimension dimension,
                                           GpuProgramUsedNames* usedNames)
{
    m_Textures.push_back(TextureParameter{name, unit, sampler, dimension});
    Changed(kTextureBytes);
    RecordName(usedNames, name, kTextureBytes);
}

// The returned index is what the Add methods for vectors and matrices expect as constantBuffer.
int GpuProgramParameters::AddConstantBuffer(int32_t name, int32_t bindIndex, int32_t size)
{
    ConstantBuffer& cb = m_ConstantBuffers.emplace_back();
    cb.name = name;
    cb.bindIndex = bindIndex;
    cb.size = size;
    m_Status = kStatusChanged;
    return static_cast<int>(m_ConstantBuffers.size() - 1);
}

// Sorting here fixes the order in which values are packed. Until a further change the call does no
// more than set the status.
void GpuProgramParameters::PrepareValues()
{
    if (m_Status != kStatusChanged)
    {
        m_Status = kStatusPrepared;
        return;
    }
    // The addresses are kept in list order, which the sort below can change; using them afterwards
    // would write values into the wrong slots.
    m_Located.valid = false;
    m_NameIndex.clear();
    auto append = [this](dynamic_array<ValueParameter>& list, int constantBuffer) {
        std::stable_sort(list.begin(), list.end(), [](const ValueParameter& a, const ValueParameter& b) { return a.name < b.name; });
        // Positions are taken after the sort, so they stay right until the lists change. They are
        // stored in 16 bits, which limits a list to 32768 entries.
        for (size_t i = 0; i < list.size(); ++i)
            m_NameIndex.push_back(NameIndexEntry{list[i].name, static_cast<int16_t>(constantBuffer), static_cast<int16_t>(i)});
    };
    append(m_Values, -1);
    for (size_t c = 0; c < m_ConstantBuffers.size(); ++c)
        append(m_ConstantBuffers[c].values, static_cast<int>(c));
    // Stable, so entries with the same name keep the order they were appended in: the program's
    // own list first, then the constant buffers by index. FindValueParam returns the first of
    // them.
    std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(),
                     [](const NameIndexEntry& a, const NameIndexEntry& b) { return a.name < b.name; });
    m_Status = kStatusPrepared;
}

// The caller gets a pointer it can write through, and a changed kind or name would make the kept
// addresses wrong; they are dropped before the search, found or not. The pointer refers into a
// list, so adding or sorting parameters can leave it pointing at something else.
ValueParameter* GpuProgramParameters::FindValueParam(int32_t name, int* constantBuffer)
{
    // The name index is built by PrepareValues, so it has to be up to date before it is searched.
    EnsurePrepared();
    m_Located.valid = false;
    for (const NameIndexEntry& e : m_NameIndex)
    {
        if (e.name != name)
            continue;
        if (constantBuffer != nullptr)
            *constantBuffer = e.constantBuffer;
        return &ValuesOf(e.constantBuffer)[e.parameter];
    }
    return nullptr;
}

// Both name and dimension must match. The kept look-ups are dropped for the same reason as in
// FindValueParam; no preparation is needed, as textures are neither sorted nor indexed.
TextureParameter* GpuProgramParameters::FindTextureParam(int32_t name, TextureDimension dimension)
{
    m_Located.valid = false;
    for (TextureParameter& t : m_Textures)
        if (t.name == name && t.dimension == dimension)
            return &t;
    return nullptr;
}

// The buffer must already point at the texture part, behind all values. The result points behind
// the textures, where the buffer handles start.
const uint8_t* GpuProgramParameters::ApplyTextures(const uint8_t* buffer, GfxDevice& device, ShaderType stage) const
{
    const int count = static_cast<int>(m_Textures.size());
    if (count > 0)
        device.SetTextures(stage, count, reinterpret_cast<const GfxTextureParam*>(buffer));
    return buffer + static_cast<size_t>(count) * kTextureBytes;
}

uint8_t* GpuProgramParameters::WriteValueList(const GfxDeviceHooks& hooks, const dynamic_array<ValueParameter>& list,
                                              const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, uint8_t* out,
                                              const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder)
{
    for (const ValueParameter& p : list)
    {
        const int kind = ValueKindOf(p);
        int source = -1;
        const float* value = ResolveOrZero(hooks, sheet, context, p.name, kind, &source);
        out = PackValue(out, kind, value, source, p.name, bufferStart, recorder);
    }
    return out;
}

inline bool GpuProgramParameters::LocatedStillHolds(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet,
                                                    const Corvex::ShaderPassContext& context,
                                                    const BuiltinShaderParamValues* builtins) const
{
    // Located only with all four look-up hooks filled, so the same four are still filled.
    const LocatedLookups& located = m_Located;
    // These comparisons come before the stamps are read: the stamp addresses were obtained for
    // exactly this sheet and context, and may be followed only once both are known to be the same.
    if (!located.valid || located.sheet != sheet || located.context != &context || located.builtins != builtins ||
        located.locateValue != hooks.locateShaderValue || located.locateTexture != hooks.locateShaderTexture ||
        located.pickTextures != hooks.pickShaderTextures || located.stamp != hooks.stampShaderLookups)
        return false;
    // Same sheet and context objects as when located, so the stamp addresses
    // point into them still.
    const uint64_t sheetStamp = located.stampAt.sheet != nullptr ? *located.stampAt.sheet : 0;
    const uint64_t globalStamp = located.stampAt.global != nullptr ? *located.stampAt.global : 0;
    return sheetStamp == located.sheetStamp && globalStamp == located.globalStamp;
}

// Stores where each value lives instead of the value itself, so a number changed in place is
// picked up by the next copy without a new look-up. The lists are walked in the same order as in
// WriteResolved, which keeps the two layouts equal.
void GpuProgramParameters::Locate(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context,
                                  const BuiltinShaderParamValues* builtins)
{
    static const float kZeros[16] = {};
    LocatedLookups& located = m_Located;
    located.values.clear();
    located.runs.clear();
    located.addresses.clear();
    uint32_t offset = 0;
    auto locateList = [&](const dynamic_array<ValueParameter>& list) {
        for (const ValueParameter& p : list)
        {
            LocatedValue v = {nullptr, -1, ValueKindOf(p), p.name};
            v.address = hooks.locateShaderValue(sheet, context, p.name, v.kind, &v.source);
            // A value without an address reads zeros, which spares the copy loops a null test.
            if (v.address == nullptr)
                v.address = kZeros;
            located.values.push_back(v);
            located.addresses.push_back(v.address);
            // Neighbours of one kind share a run. Kinds 1, 1, 2, 0 give three runs: two vectors at
            // offset 0, one matrix at 2 * kVectorBytes, and one float behind that matrix.
            if (located.runs.empty() || located.runs.back().kind != v.kind)
                located.runs.push_back(LocatedRun{v.kind, offset, uint32_t(located.values.size() - 1), 0});
            ++located.runs.back().count;
            offset += v.kind == 2 ? kMatrixBytes : kVectorBytes;
        }
    };
    locateList(m_Values);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
        locateList(cb.values);
    located.textures.resize_uninitialized(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
        hooks.locateShaderTexture(sheet, context, m_Textures[i].name, int(m_Textures[i].dimension), located.textures[i]);
    located.textureRecords.resize_uninitialized(m_Textures.size());
    // Unit and sampler are final here; the texture id stays 0 until PickLocatedTextures fills it
    // in.
    for (size_t i = 0; i < m_Textures.size(); ++i)
        located.textureRecords[i] = GfxTextureParam{m_Textures[i].unit, m_Textures[i].sampler, 0};
    located.textureStamp = 0; // picked at the first write
    located.valueBytes = offset;
    located.sheet = sheet;
    located.context = &context;
    hooks.stampShaderLookups(sheet, context, located.stampAt);
    // The stamps are read now and compared with the same addresses on later draws. A missing
    // address counts as 0 both here and in LocatedStillHolds, so it does not cause a mismatch.
    located.sheetStamp = located.stampAt.sheet != nullptr ? *located.stampAt.sheet : 0;
    located.globalStamp = located.stampAt.global != nullptr ? *located.stampAt.global : 0;
    located.builtins = builtins;
    located.locateValue = hooks.locateShaderValue;
    located.locateTexture = hooks.locateShaderTexture;
    located.pickTextures = hooks.pickShaderTextures;
    located.stamp = hooks.stampShaderLookups;
    // Set last, when every field that LocatedStillHolds compares has been filled.
    located.valid = true;
}

inline uint8_t* GpuProgramParameters::WriteLocated(const GfxDeviceHooks& hooks, uint8_t* out)
{
    // The common draw: plain copies from the kept addresses, run by run.
    const float* const* const addresses = m_Located.addresses.data();
    for (const LocatedRun *run = m_Located.runs.begin(), *runsEnd = m_Located.runs.end(); run != runsEnd; ++run)
    {
        // Each run carries its own offset, so out stays at the start of the values until all runs
        // are written and then moves by valueBytes in one step.
        uint8_t* o = out + run->offset;
        const float* const* a = addresses + run->first;
        const float* const* const end = a + run->count;
        if (run->kind == 1)
        {
            for (; a != end; ++a, o += kVectorBytes)
                std::memcpy(o, *a, 16);
        }
        else if (run->kind == 2)
        {
            const int32_t count = 16;
            for (; a != end; ++a, o += kMatrixBytes)
            {
                std::memcpy(o, &count, 4);
                std::memcpy(o + 4, *a, 64);
            }
        }
        else
        {
            // Field by field: a record built on the stack and copied whole
            // would stall on store forwarding.
            static const float kZeroTail[3] = {};
            for (; a != end; ++a, o += kVectorBytes)
            {
                std::memcpy(o, *a, 4);
                std::memcpy(o + 4, kZeroTail, 12);
            }
        }
    }
    out += m_Located.valueBytes;
    return WriteLocatedTextures(hooks, out);
}

void GpuProgramParameters::PickLocatedTextures(const GfxDeviceHooks& hooks, uint64_t slotStamp)
{
    // Picked a batch at a time: one call into the shader library per batch.
    // The stamp was read before the pick, so a slot written meanwhile shows
    // at the next draw.
    GfxTextureParam* const records = m_Located.textureRecords.data();
    const ShaderTextureLookup* const lookups = m_Located.textures.data();
    const size_t textureCount = m_Located.textureRecords.size();
    constexpr size_t kBatch = 16;
    uint32_t ids[kBatch];
    for (size_t first = 0; first < textureCount; first += kBatch)
    {
        // 35 textures go in batches of 16, 16 and 3, so ids never holds more than kBatch entries.
        const size_t count = std::min(kBatch, textureCount - first);
        hooks.pickShaderTextures(lookups + first, count, ids);
        for (size_t i = 0; i < count; ++i)
            records[first + i].texture = ids[i];
    }
    // Remembers the stamp passed in, not a fresh one: a newer stamp would hide a slot written
    // during the pick.
    m_Located.textureStamp = slotStamp;
}

inline uint8_t* GpuProgramParameters::WriteLocatedTextures(const GfxDeviceHooks& hooks, uint8_t* out)
{
    // The pick is kept with the slot stamp it was made at; while no slot has
    // been written since, the kept records are the texture part as it is.
    const uint64_t slotStamp = GetTexEnvStamp();
    if (slotStamp != m_Located.textureStamp) [[unlikely]]
        PickLocatedTextures(hooks, slotStamp);
    // Sixteen bytes at a time, then what is left: a handful of records, too
    // few to be worth a call to memcpy, and fewer stores than one per field.
    const uint8_t* from = reinterpret_cast<const uint8_t*>(m_Located.textureRecords.data());
    size_t bytes = m_Located.textureRecords.size() * kTextureBytes;
    // Worked out before the loop moves out, since the copies below do not advance it past the last
    // four bytes.
    uint8_t* const end = out + bytes;
    for (; bytes >= 16; bytes -= 16, from += 16, out += 16)
        std::memcpy(out, from, 16);
    // A remainder of 12 bytes goes out as 8 and then 4.
    if (bytes >= 8)
    {
        std::memcpy(out, from, 8);
        out += 8;
        from += 8;
        bytes -= 8;
    }
    // Fewer than 8 bytes are left and exactly 4 are copied, so the size of a record has to be a
    // multiple of 4.
    if (bytes != 0)
        std::memcpy(out, from, 4);
    return end;
}

// Writes the same bytes as WriteLocated, but value by value, as each one needs its own patch with
// source, name and offset. The recorder must not be null here.
uint8_t* GpuProgramParameters::WriteLocatedWithPatches(const GfxDeviceHooks& hooks, uint8_t* out, const uint8_t* bufferStart,
                                                       GpuProgramPatchRecorder* recorder, bool* missingValue)
{
    for (const LocatedValue *v = m_Located.values.begin(), *end = m_Located.values.end(); v != end; ++v)
        out = PackValue(out, v->kind, v->address, v->source, v->name, bufferStart, recorder);
    uint8_t* const textures = out;
    out = WriteLocatedTextures(hooks, out);
    // The records are already written; this loop adds their patches. missingValue is set to true
    // on a failure and otherwise left alone, so the caller has to start it at false.
    for (size_t i = 0; i < m_Textures.size(); ++i)
        if (!recorder->AddTexture(m_Textures[i], uint32_t(textures + i * kTextureBytes - bufferStart)) && missingValue != nullptr)
            *missingValue = true;
    return out;
}

uint8_t* GpuProgramParameters::WriteBuffers(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet,
                                            const Corvex::ShaderPassContext& context, uint8_t* out, const uint8_t* bufferStart,
                                            GpuProgramPatchRecorder* recorder) const
{
    // Not kept: a zero handle in the sheet falls through to the global one,
    // so the answer depends on values that change in place.
    for (const BufferParameter& b : m_Buffers)
    {
        // Without the hook the handle is 0, yet the slot is still written, so the entries after it
        // keep their places.
        int source = -1;
        const ComputeBufferID id = hooks.resolveShaderBuffer != nullptr ? hooks.resolveShaderBuffer(sheet, context, b.name, &source) : 0;
        std::memcpy(out, &id, kBufferBytes);
        if (recorder != nullptr)
            recorder->AddBufferPatch(source, b.name, uint32_t(out - bufferStart));
        out += kBufferBytes;
    }
    return out;
}

// The path for an incomplete set of hooks: every value, texture and buffer is looked up again on
// each call and nothing is kept. The order of the parts must match Locate and WriteLocated.
uint8_t* GpuProgramParameters::WriteResolved(const GfxDeviceHooks& hooks, const Corvex::PropertySheet* sheet,
                                             const Corvex::ShaderPassContext& context, uint8_t* out, const uint8_t* bufferStart,
                                             GpuProgramPatchRecorder* recorder, bool* missingValue) const
{
    out = WriteValueList(hooks, m_Values, sheet, context, out, bufferStart, recorder);
    for (const ConstantBuffer& cb : m_ConstantBuffers)
        out = WriteValueList(hooks, cb.values, sheet, context, out, bufferStart, recorder);
    for (const TextureParameter& t : m_Textures)
    {
        GfxTextureParam param = {t.unit, t.sampler, 0};
        if (hooks.resolveShaderTexture != nullptr)
            param.texture = hooks.resolveShaderTexture(sheet, context, t.name, int(t.dimension));
        // The packed layout keeps its slot either way, so ApplyTextures stays in step.
        std::memcpy(out, &param, kTextureBytes);
        if (recorder != nullptr && !recorder->AddTexture(t, uint32_t(out - bufferStart)) && missingValue != nullptr)
            *missingValue = true;
        out += kTextureBytes;
    }
    return WriteBuffers(hooks, sheet, context, out, bufferStart, recorder);
}

uint8_t* GpuProgramParameters::WriteValuesInFull(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, uint8_t* out,
                                                 const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder, bool* missingValue)
{
    // Has to come before the test below: preparing may reorder the lists and drop the kept
    // look-ups, and Locate must see the final order.
    EnsurePrepared();
    const GfxDeviceHooks& hooks = PeekGfxDeviceHooks();
    const BuiltinShaderParamValues* builtins = CurrentBuiltinBlock();
    // Locating again is needed after a change of sheet, context, built-in block, hooks or stamps;
    // otherwise the kept addresses serve this call too.
    if (!LocatedStillHolds(hooks, sheet, context, builtins))
    {
        if (!CanKeepLookups(hooks))
            return WriteResolved(hooks, sheet, context, out, bufferStart, recorder, missingValue);
        Locate(hooks, sheet, context, builtins);
    }
    if (recorder != nullptr)
        out = WriteLocatedWithPatches(hooks, out, bufferStart, recorder, missingValue);
    else
        out = WriteLocated(hooks, out);
    // Buffers come last and are resolved on every call, whether or not the other look-ups were
    // kept.
    return m_Buffers.empty() ? out : WriteBuffers(hooks, sheet, context, out, bufferStart, recorder);
}

uint8_t* GpuProgramParameters::WriteValues(const Corvex::PropertySheet* sheet, const Corvex::ShaderPassContext& context, uint8_t* out,
                                           const uint8_t* bufferStart, GpuProgramPatchRecorder* recorder, bool* missingValue)
{
    // The common draw: prepared, no recorder, no buffers, the look-ups kept.
    // Everything else takes the full path; past the first test, without a
    // recorder, bufferStart and missingValue are not read.
    if (recorder != nullptr || m_Status == kStatusChanged || !m_Buffers.empty()) [[unlikely]]
        return WriteValuesInFull(sheet, context, out, bufferStart, recorder, missingValue);
    // The table stays where it is: looked for once.
    static const GfxDeviceHooks& hooks = PeekGfxDeviceHooks();
    // When the kept look-ups do not fit, the full path locates them again, so the next draw with
    // the same sheet and context can return to the short one. Two sheets used in turn on one
    // program relocate at every switch.
    if (!LocatedStillHolds(hooks, sheet, context, CurrentBuiltinBlock())) [[unlikely]]
        return WriteValuesInFull(sheet, context, out, out, nullptr, nullptr);
    return WriteLocated(hooks, out);
}
