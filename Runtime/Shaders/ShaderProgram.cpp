/*
 * Keeps the compiled variants of one shader stage and picks one for a requested keyword set. A
 * request missing from the lookup cache is scored against the variant keyword sets, and the winner
 * is compiled through the device at that moment, its reflected parameters replacing the declared
 * ones. A usable winner, or the lack of one, goes into the cache, while a rejected one goes into
 * the failed sets, which later scoring skips. The sub-program list and the keyword list are
 * parallel arrays, so any change to one must be made to the other.
 */
#include "Runtime/Shaders/ShaderProgram.h"

#include <bit>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/PropertyNames.h"

namespace Corvex
{
namespace
{
constexpr size_t kVariantCacheMinBuckets = 32;

// Also false while no device exists, so callers need no device check of their own.
bool IsNullRenderer() { return IsGfxDeviceCreated() && GetGfxDevice().GetRenderer() == kRendererNullDevice; }

// The device's own reflection replaces what the text declared.
void CopyDeviceParameters(const GpuProgramParameters& from, GpuProgramParameters& to, GpuProgramUsedNames* names)
{
    // A constant buffer of -1 marks a value outside any buffer. Only the matrix call takes the
    // name as text, so the index is turned back into a string there.
    const auto addValue = [&](const ValueParameter& v, int constantBuffer) {
        if (v.isMatrix)
        {
            FastPropertyName n;
            n.index = v.name;
            to.AddMatrixParam(n.GetName(), v.name, v.type, v.index, v.rowCount, v.colCount, constantBuffer, names);
        }
        else
            to.AddVectorParam(v.name, v.type, v.index, v.colCount, constantBuffer, names);
    };
    for (const ValueParameter& v : from.GetValues())
        addValue(v, -1);
    for (const ConstantBuffer& cb : from.GetConstantBuffers())
    {
        const int index = to.AddConstantBuffer(cb.name, cb.bindIndex, cb.size);
        for (const ValueParameter& v : cb.values)
            addValue(v, index);
    }
    // The per-object matrices the reflection found live apart from the values.
    const BuiltinMatrixParamSlots& matrices = from.GetBuiltinMatrices();
    for (int i = 0; i < kShaderPerObjectMatCount; ++i)
    {
        const BuiltinMatrixParamSlots::Entry& entry = matrices.entries[i];
        if (entry.location < 0)
            continue;
        // The entry identifies its buffer by bind index in the high 16 bits and the low 16 bits of
        // the name: bind index 2 and name 5 give 0x20005. Zero skips the search, and zero or no
        // match leaves -1. The buffers must already have been added to the target for this to find
        // them.
        int constantBuffer = -1;
        const auto& buffers = to.GetConstantBuffers();
        for (size_t b = 0; b < buffers.size() && entry.constantBuffer != 0; ++b)
            if (static_cast<int32_t>((static_cast<uint32_t>(buffers[b].bindIndex) << 16) |
                                     (static_cast<uint32_t>(buffers[b].name) & 0xFFFF)) == entry.constantBuffer)
                constantBuffer = static_cast<int>(b);
        const char* name = GetBuiltinPerObjectMatrixName(i);
        to.AddMatrixParam(name, PropertyNameToIndex(name), 0, entry.location, entry.rowCount, entry.columnCount, constantBuffer, names);
    }
    to.PrepareValues();
    for (const TextureParameter& t : from.GetTextures())
        to.AddTextureParam(t.name, t.unit, t.sampler, t.dimension, names);
    const int renderer = IsGfxDeviceCreated() ? GetGfxDevice().GetRenderer() : 0;
    // An entry with neither a name nor a first value is dropped.
    for (const BufferParameter& b : from.GetBuffers())
        if (b.value0 != -1 || b.name != -1)
            to.AddBufferParam(renderer, b.bindIndex, b.name, b.value0, b.value1, names);
}

void DeleteSubProgram(SubProgram* subProgram) { VELKA_DELETE(subProgram, kMemShader); }

// A device frees the record itself, on the thread that drives it; without
// one it goes here.
void DestroySubProgramRecord(SubProgram* subProgram)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().DestroySubProgram(subProgram);
    else
        DeleteSubProgram(subProgram);
}
} // namespace

// The parameters exist from the start, so GetParameters can dereference without a check. The
// used-names object is not owned and must outlive this record's compilation, which writes to it.
SubProgram::SubProgram(const VelkaStr& source, const VelkaStr& debugName, GpuProgramUsedNames* programProperties)
    : m_Parameters(VELKA_NEW(GpuProgramParameters, kMemShader)())
    , m_Source(source)
    , m_DebugName(debugName)
    , m_ProgramProperties(programProperties)
{
    SetSubProgramDeleter(&DeleteSubProgram);
}

SubProgram::~SubProgram()
{
    if (m_GpuProgram != nullptr && IsGfxDeviceCreated())
        GetGfxDevice().DestroyGpuProgram(m_GpuProgram);
    m_GpuProgram = nullptr;
    VELKA_DELETE(m_Parameters, kMemShader);
}

// Does nothing once a program exists or while there is no device. If creation yields no program
// the texts stay, so a later call tries again. References taken earlier from GetParameters can
// dangle afterwards, because the whole object may be replaced.
void SubProgram::EnsureCompiled()
{
    if (m_GpuProgram != nullptr || !IsGfxDeviceCreated())
        return;
    CreateGpuProgramOutput output;
    m_GpuProgram = GetGfxDevice().CreateGpuProgram(m_Source, output);
    if (const GpuProgramParameters* params = output.GetParams())
    {
        // The output is local to this call, so its parameters are copied into an object this
        // record owns.
        GpuProgramParameters* fresh = VELKA_NEW(GpuProgramParameters, kMemShader)();
        CopyDeviceParameters(*params, *fresh, m_ProgramProperties);
        VELKA_DELETE(m_Parameters, kMemShader);
        m_Parameters = fresh;
    }
    if (const ChannelAssigns* channels = output.GetChannelAssigns())
        m_Channels = *channels;
    if (m_GpuProgram != nullptr)
    {
        m_Source = VelkaStr();
        m_DebugName = VelkaStr();
    }
}

bool SubProgram::HasUsableProgram() const { return m_GpuProgram != nullptr && m_GpuProgram->IsSupported(); }

VariantLookupCache::~VariantLookupCache() { VELKA_FREE(kMemShader, m_Buckets); }

void VariantLookupCache::Grow(size_t buckets)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    m_Buckets = static_cast<Bucket*>(VELKA_MALLOC(kMemShader, buckets * sizeof(Bucket)));
    m_BucketCount = buckets;
    for (size_t i = 0; i < buckets; ++i)
    {
        // The allocation is raw memory, so each bucket needs the empty marker before any probe
        // reads it.
        m_Buckets[i].keys.words[0] = m_Buckets[i].keys.words[1] = 0xFFFFFFFFu;
        m_Buckets[i].keys.words[2] = m_Buckets[i].keys.words[3] = 0;
        m_Buckets[i].value = nullptr;
    }
    // Insert counts the entries again as they move. Doubling leaves the table about a quarter
    // full, so these inserts cannot trigger another growth.
    m_Count = 0;
    for (size_t i = 0; i < oldCount; ++i)
        if (!IsEmptyKey(old[i].keys))
            Insert(old[i].keys, old[i].value);
    VELKA_FREE(kMemShader, old);
}

void VariantLookupCache::Insert(const ShaderKeywordSet& keys, SubProgram* value)
{
    // In the table this set would read as a free bucket, so it bypasses the buckets and m_Count.
    if (IsEmptyKey(keys))
    {
        m_HasEmptyKeyEntry = true;
        m_EmptyKeyValue = value;
        return;
    }
    // With 32 buckets the 17th entry gives 34 > 32 and grows the table to 64. Staying at most half
    // full guarantees the free bucket that ends the probe loops here and in Find.
    if (m_BucketCount == 0)
        Grow(kVariantCacheMinBuckets);
    else if ((m_Count + 1) * 2 > m_BucketCount)
        Grow(m_BucketCount * 2);
    const size_t mask = m_BucketCount - 1;
    size_t bucket = Hash(keys) & mask;
    for (size_t probe = 1;; ++probe)
    {
        Bucket& b = m_Buckets[bucket];
        if (b.keys == keys)
        {
            b.value = value;
            return;
        }
        if (IsEmptyKey(b.keys))
        {
            b.keys = keys;
            b.value = value;
            ++m_Count;
            return;
        }
        // Growing steps visit every bucket of a power-of-two table. Find must use the same
        // sequence.
        bucket = (bucket + probe) & mask;
    }
}

void VariantLookupCache::Clear()
{
    VELKA_FREE(kMemShader, m_Buckets);
    m_Buckets = nullptr;
    m_BucketCount = 0;
    m_Count = 0;
    m_HasEmptyKeyEntry = false;
    m_EmptyKeyValue = nullptr;
}

bool ContainsKeywordSet(const dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& keys)
{
    for (const ShaderKeywordSet& s : sets)
        if (s == keys)
            return true;
    return false;
}

void AppendKeywordSetOnce(dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& keys)
{
    if (!ContainsKeywordSet(sets, keys))
        sets.push_back(keys);
}

ShaderProgram::ShaderProgram(int stage) : m_Stage(stage) {}

ShaderProgram::~ShaderProgram()
{
    for (SubProgram* sub : m_SubPrograms)
        DestroySubProgramRecord(sub);
}

void ShaderProgram::Release()
{
    if (--m_RefCount == 0)
    {
        ShaderProgram* self = this;
        VELKA_DELETE(self, kMemShader);
    }
}

// Takes ownership, and a rejected sub-program is destroyed here, so the caller must not use the
// pointer afterwards. Keywords must be set beforehand because they are copied. One without a
// device program is accepted and judged when first chosen.
void ShaderProgram::AddSubProgram(SubProgram* subProgram)
{
    m_HasPrograms = true;
    if (subProgram->GetGpuProgram() != nullptr && !subProgram->GetGpuProgram()->IsSupported() && !IsNullRenderer())
    {
        AppendKeywordSetOnce(m_FailedKeywordSets, subProgram->GetKeywords());
        DestroySubProgramRecord(subProgram);
        return;
    }
    m_SubPrograms.push_back(subProgram);
    m_VariantKeywords.push_back(subProgram->GetKeywords());
}

void ShaderProgram::ComputeHasShadowVariants()
{
    m_HasShadowVariants = false;
    for (const ShaderKeywordSet& k : m_VariantKeywords)
        if (k.IsEnabled(6) || k.IsEnabled(7) || k.IsEnabled(8))
            m_HasShadowVariants = true;
}

void ShaderProgram::RemoveFailedVariants(const dynamic_array<ShaderKeywordSet>& sets)
{
    // Cached choices may point at sub-programs destroyed below.
    m_LookupCache.Clear();
    for (const ShaderKeywordSet& failed : sets)
    {
        for (size_t i = 0; i < m_SubPrograms.size();)
        {
            if (m_VariantKeywords[i] != failed)
            {
                ++i;
                continue;
            }
            // The last element fills the gap in both arrays, and i stays put so that the moved
            // element is tested too.
            DestroySubProgramRecord(m_SubPrograms[i]);
            m_SubPrograms[i] = m_SubPrograms.back();
            m_VariantKeywords[i] = m_VariantKeywords.back();
            m_SubPrograms.pop_back();
            m_VariantKeywords.pop_back();
        }
    }
}

int ShaderProgram::ChooseVariant(const ShaderKeywordSet& requested) const
{
    int best = -1;
    int bestScore = 0;
    for (size_t i = 0; i < m_VariantKeywords.size(); ++i)
    {
        const ShaderKeywordSet& v = m_VariantKeywords[i];
        if (ContainsKeywordSet(m_FailedKeywordSets, v))
            continue;
        int matched = 0;
        int extra = 0;
        for (int w = 0; w < 4; ++w)
        {
            matched += std::popcount(v.words[w] & requested.words[w]);
            extra += std::popcount(v.words[w] & ~requested.words[w]);
        }
        // For a request of A, B and C, a variant with A and B scores 2, one with no keywords 0,
        // and one with A, B, C and D scores 3 - 16 = -13.
        const int score = matched - 16 * extra;
        // The test on best lets a negative score win when nothing better exists.
        if (best < 0 || score > bestScore)
        {
            best = int(i);
            bestScore = score;
        }
    }
    return best;
}

SubProgram* ShaderProgram::ChooseAndCacheSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& used, int& status)
{
    SubProgram* chosen = nullptr;
    const int i = ChooseVariant(requested);
    if (i >= 0)
    {
        chosen = m_SubPrograms[size_t(i)];
        used = chosen->GetKeywords();
        chosen->EnsureCompiled();
        if (!chosen->HasUsableProgram() && !IsNullRenderer())
        {
            // Both sets are recorded, since the variant's set can differ from the request. Nothing
            // is cached, so the next identical request scores the remaining variants. The rejected
            // sub-program is still returned, so callers must check status.
            AppendKeywordSetOnce(m_FailedKeywordSets, requested);
            AppendKeywordSetOnce(m_FailedKeywordSets, chosen->GetKeywords());
            status = kSubProgramFailed;
            return chosen;
        }
    }
    // A null choice is cached too, which saves repeating a search that found nothing.
    m_LookupCache.Insert(requested, chosen);
    return chosen;
}
} // namespace Corvex
