#pragma once
// Program variants: per pass and stage, the compiled variants of one program
// (each made for one keyword set), the choice of the variant that best
// matches the requested keywords, its per-set cache, and the sets whose
// variants the device rejected.
// Threading: main thread (the thread that sets passes up); no lock.
// Ownership: a ShaderProgram owns its sub-programs and is shared by
// reference count (starts at 1); a SubProgram owns its parameters and its
// device program. Everything is allocated under kMemShader.
// Errors: a variant the device cannot create or run is remembered as failed
// and never chosen again; nothing here aborts.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/ShaderKeywords.h"

class GpuProgram;

namespace Corvex
{
// The null device accepts every program, so failures are never recorded on it.
constexpr int kRendererNullDevice = 4;
// The device program kind that draws without a vertex program; a
// fragment-only choice of that kind cannot stand.
constexpr int kGpuProgramKindFragmentOnly = 6;

class SubProgram
{
public:
    SubProgram(const VelkaStr& source, const VelkaStr& debugName, GpuProgramUsedNames* programProperties);
    SubProgram(const SubProgram&) = delete;
    SubProgram& operator=(const SubProgram&) = delete;
    ~SubProgram();

    // Creates the device program on first use; the texts are dropped once it exists.
    void EnsureCompiled();
    // False when no device program exists or the program says it cannot run.
    bool HasUsableProgram() const;

    GpuProgramParameters& GetParameters() { return *m_Parameters; }
    const GpuProgramParameters& GetParameters() const { return *m_Parameters; }
    ChannelAssigns& GetChannels() { return m_Channels; }
    const ChannelAssigns& GetChannels() const { return m_Channels; }
    GpuProgram* GetGpuProgram() const { return m_GpuProgram; }
    const ShaderKeywordSet& GetKeywords() const { return m_Keywords; }
    void SetKeywords(const ShaderKeywordSet& keywords) { m_Keywords = keywords; }
    const VelkaStr& GetSource() const { return m_Source; }
    const VelkaStr& GetDebugName() const { return m_DebugName; }
    GpuProgramUsedNames* GetProgramProperties() const { return m_ProgramProperties; }

private:
    GpuProgramParameters* m_Parameters;
    ChannelAssigns m_Channels;
    GpuProgram* m_GpuProgram = nullptr;
    ShaderKeywordSet m_Keywords;
    VelkaStr m_Source;
    VelkaStr m_DebugName;
    GpuProgramUsedNames* m_ProgramProperties;
};

// Requested keyword set -> chosen sub-program (null included). Open
// addressing over a power-of-two bucket count, probing 1, 2, 3 ... buckets
// further, growing when more than half full.
class VariantLookupCache
{
public:
    VariantLookupCache() = default;
    VariantLookupCache(const VariantLookupCache&) = delete;
    VariantLookupCache& operator=(const VariantLookupCache&) = delete;
    ~VariantLookupCache();

    // The bucket hash of a set, from all of its 128 bits.
    static uint32_t Hash(const ShaderKeywordSet& keys);
    static bool IsEmptyKey(const ShaderKeywordSet& keys);

    // True when the set is held; *out then receives its sub-program.
    bool Find(const ShaderKeywordSet& keys, SubProgram** out) const;
    void Insert(const ShaderKeywordSet& keys, SubProgram* value);
    void Clear();
    size_t Size() const { return m_Count + (m_HasEmptyKeyEntry ? 1 : 0); }
    size_t BucketCount() const { return m_BucketCount; }

private:
    struct Bucket
    {
        ShaderKeywordSet keys;
        SubProgram* value;
    };
    void Grow(size_t buckets);
    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_Count = 0;
    // The empty marker is itself a valid set (keywords 0-63 on, the rest off);
    // it is kept beside the table instead of being lost.
    bool m_HasEmptyKeyEntry = false;
    SubProgram* m_EmptyKeyValue = nullptr;
};

inline uint32_t VariantLookupCache::Hash(const ShaderKeywordSet& keys)
{
    // All four words, mixed so that every keyword reaches the low bits the
    // bucket is taken from (built from the words so the set's 4-byte
    // alignment is all it needs).
    const uint64_t a = uint64_t(keys.words[0]) | (uint64_t(keys.words[1]) << 32);
    const uint64_t b = uint64_t(keys.words[2]) | (uint64_t(keys.words[3]) << 32);
    uint64_t h = a * 0x9E3779B97F4A7C15ull ^ (b + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ull;
    h ^= h >> 32;
    return uint32_t(h);
}

inline bool VariantLookupCache::IsEmptyKey(const ShaderKeywordSet& keys)
{
    return keys.words[0] == 0xFFFFFFFFu && keys.words[1] == 0xFFFFFFFFu && keys.words[2] == 0 && keys.words[3] == 0;
}

inline bool VariantLookupCache::Find(const ShaderKeywordSet& keys, SubProgram** out) const
{
    if (IsEmptyKey(keys))
    {
        if (m_HasEmptyKeyEntry)
            *out = m_EmptyKeyValue;
        return m_HasEmptyKeyEntry;
    }
    if (m_BucketCount == 0)
        return false;
    const size_t mask = m_BucketCount - 1;
    size_t bucket = Hash(keys) & mask;
    for (size_t probe = 1;; ++probe)
    {
        const Bucket& b = m_Buckets[bucket];
        if (b.keys == keys)
        {
            *out = b.value;
            return true;
        }
        if (IsEmptyKey(b.keys))
            return false;
        bucket = (bucket + probe) & mask;
    }
}

enum SubProgramStatus : int
{
    kSubProgramOK = 0,
    kSubProgramFailed = 2,
};

bool ContainsKeywordSet(const dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& keys);
void AppendKeywordSetOnce(dynamic_array<ShaderKeywordSet>& sets, const ShaderKeywordSet& keys);

class ShaderProgram
{
public:
    explicit ShaderProgram(int stage);
    ShaderProgram(const ShaderProgram&) = delete;
    // Owners call Release; the last one destroys.
    ~ShaderProgram();
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    void AddRef() { ++m_RefCount; }
    void Release();
    int GetRefCount() const { return m_RefCount; }

    void AddSubProgram(SubProgram* subProgram);
    bool IsUsable() const { return m_HasPrograms && !m_SubPrograms.empty(); }
    void ComputeHasShadowVariants();
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    void RemoveFailedVariants(const dynamic_array<ShaderKeywordSet>& sets);

    // Score: matched keywords minus 16 per keyword the variant has and the
    // request lacks; the earlier variant keeps a tie. -1 when none is left.
    int ChooseVariant(const ShaderKeywordSet& requested) const;
    // The cached choice when the set was asked for before; else chooses,
    // compiles and caches (a rejected choice is not cached).
    SubProgram* GetSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& used, int& status)
    {
        status = kSubProgramOK;
        used = requested;
        if (m_SubPrograms.empty())
            return nullptr;
        SubProgram* cached = nullptr;
        if (m_LookupCache.Find(requested, &cached))
        {
            if (cached != nullptr)
                used = cached->GetKeywords();
            return cached;
        }
        return ChooseAndCacheSubProgram(requested, used, status);
    }

    int GetStage() const { return m_Stage; }
    int GetGpuProgramID() const { return m_GpuProgramID; }
    void SetGpuProgramID(int id) { m_GpuProgramID = id; }
    size_t GetSubProgramCount() const { return m_SubPrograms.size(); }
    SubProgram* GetSubProgramAt(size_t i) const { return m_SubPrograms[i]; }
    // The keyword set of each sub-program, in the order they were added.
    const dynamic_array<ShaderKeywordSet>& GetVariantKeywords() const { return m_VariantKeywords; }
    const dynamic_array<ShaderKeywordSet>& GetFailedKeywordSets() const { return m_FailedKeywordSets; }
    dynamic_array<ShaderKeywordSet>& GetFailedKeywordSets() { return m_FailedKeywordSets; }
    const VariantLookupCache& GetLookupCache() const { return m_LookupCache; }
    void ForgetCachedChoices() { m_LookupCache.Clear(); }

private:
    SubProgram* ChooseAndCacheSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet& used, int& status);

    dynamic_array<SubProgram*> m_SubPrograms{kMemShader};
    dynamic_array<ShaderKeywordSet> m_VariantKeywords{kMemShader};
    VariantLookupCache m_LookupCache;
    dynamic_array<ShaderKeywordSet> m_FailedKeywordSets{kMemShader};
    int m_RefCount = 1;
    int m_Stage;
    int m_GpuProgramID = -1;
    bool m_HasPrograms = false;
    bool m_HasShadowVariants = false;
};
} // namespace Corvex
