/*
 * Keeps a constant block of zero-terminated strings and finds the block's own pointer for text
 * with the same bytes. CreateLookupSet walks the block once, hashes each string and files a
 * pointer to it in one of 19 buckets; CommonStringLookup hashes its argument the same way and
 * searches that one bucket. The shared pointer s_LookupSet decides the path: while it is null,
 * lookups walk the block instead. Nothing here locks, so creation and destruction must not overlap
 * with lookups on other threads.
 */
#include "Runtime/Serialize/Transfer/CommonString.h"

#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"

namespace
{
// 99 strings back to back with their terminators, then the empty string.
const char kCommonStringTable[kCommonStringTableSize] = "AABB\0"
                                                        "AnimationClip\0"
                                                        "AnimationCurve\0"
                                                        "AnimationState\0"
                                                        "Array\0"
                                                        "Base\0"
                                                        "BitField\0"
                                                        "bitset\0"
                                                        "bool\0"
                                                        "char\0"
                                                        "ColorRGBA\0"
                                                        "Component\0"
                                                        "data\0"
                                                        "deque\0"
                                                        "double\0"
                                                        "dynamic_array\0"
                                                        "FastPropertyName\0"
                                                        "first\0"
                                                        "float\0"
                                                        "Font\0"
                                                        "GameObject\0"
                                                        "Generic Mono\0"
                                                        "GradientNEW\0"
                                                        "GUID\0"
                                                        "GUIStyle\0"
                                                        "int\0"
                                                        "list\0"
                                                        "long long\0"
                                                        "map\0"
                                                        "Matrix4x4f\0"
                                                        "MdFour\0"
                                                        "MonoBehaviour\0"
                                                        "MonoScript\0"
                                                        "m_ByteSize\0"
                                                        "m_Curve\0"
                                                        "m_EditorClassIdentifier\0"
                                                        "m_EditorHideFlags\0"
                                                        "m_Enabled\0"
                                                        "m_ExtensionPtr\0"
                                                        "m_GameObject\0"
                                                        "m_Index\0"
                                                        "m_IsArray\0"
                                                        "m_IsStatic\0"
                                                        "m_MetaFlag\0"
                                                        "m_Name\0"
                                                        "m_ObjectHideFlags\0"
                                                        "m_PrefabInternal\0"
                                                        "m_PrefabParentObject\0"
                                                        "m_Script\0"
                                                        "m_StaticEditorFlags\0"
                                                        "m_Type\0"
                                                        "m_Version\0"
                                                        "Object\0"
                                                        "pair\0"
                                                        "PPtr<Component>\0"
                                                        "PPtr<GameObject>\0"
                                                        "PPtr<Material>\0"
                                                        "PPtr<MonoBehaviour>\0"
                                                        "PPtr<MonoScript>\0"
                                                        "PPtr<Object>\0"
                                                        "PPtr<Prefab>\0"
                                                        "PPtr<Sprite>\0"
                                                        "PPtr<TextAsset>\0"
                                                        "PPtr<Texture>\0"
                                                        "PPtr<Texture2D>\0"
                                                        "PPtr<Transform>\0"
                                                        "Prefab\0"
                                                        "Quaternionf\0"
                                                        "Rectf\0"
                                                        "RectInt\0"
                                                        "RectOffset\0"
                                                        "second\0"
                                                        "set\0"
                                                        "short\0"
                                                        "size\0"
                                                        "SInt16\0"
                                                        "SInt32\0"
                                                        "SInt64\0"
                                                        "SInt8\0"
                                                        "staticvector\0"
                                                        "string\0"
                                                        "TextAsset\0"
                                                        "TextMesh\0"
                                                        "Texture\0"
                                                        "Texture2D\0"
                                                        "Transform\0"
                                                        "TypelessData\0"
                                                        "UInt16\0"
                                                        "UInt32\0"
                                                        "UInt64\0"
                                                        "UInt8\0"
                                                        "unsigned int\0"
                                                        "unsigned long long\0"
                                                        "unsigned short\0"
                                                        "vector\0"
                                                        "Vector2f\0"
                                                        "Vector3f\0"
                                                        "Vector4f\0"
                                                        "m_ScriptingClassIdentifier\0";
static_assert(sizeof(kCommonStringTable) == kCommonStringTableSize);

// One table string in a bucket. The text points into kCommonStringTable and is not owned, so only
// the bucket's array needs freeing.
struct Entry
{
    uint32_t hash;
    const char* text;
};

// A growing array of entries. All-zero bytes form a valid empty bucket, which the memset in
// CreateLookupSet relies on.
struct Bucket
{
    Entry* data;
    uint32_t size;
    uint32_t capacity;
};

struct LookupSet
{
    Bucket buckets[kCommonStringBucketCount];
};

LookupSet* s_LookupSet = nullptr;

// Adds an entry at the end, growing the array through capacities 1, 2, 4, 8 and so on. Zero is
// handled apart because doubling it would stay at zero.
void Append(Bucket& bucket, Entry entry)
{
    if (bucket.size == bucket.capacity)
    {
        uint32_t capacity = bucket.capacity == 0 ? 1 : bucket.capacity * 2;
        bucket.data = static_cast<Entry*>(VELKA_REALLOC(kMemString, bucket.data, capacity * sizeof(Entry)));
        bucket.capacity = capacity;
    }
    bucket.data[bucket.size++] = entry;
}

// Calls f with the start of each string in table order, stepping over each terminator: AABB at 0
// has 4 characters, so AnimationClip starts at 5 and AnimationCurve at 19. The last call is for
// the empty string at 1042, whose step of 1 ends the loop at 1043.
template<class F>
void ForEachTableString(F&& f)
{
    for (uint32_t offset = 0; offset < kCommonStringTableSize;)
    {
        const char* s = kCommonStringTable + offset;
        f(s);
        offset += static_cast<uint32_t>(strlen(s)) + 1;
    }
}

void CreateLookupSet(void*)
{
    if (s_LookupSet != nullptr)
        return;
    auto* set = static_cast<LookupSet*>(VELKA_MALLOC_ALIGNED(kMemString, sizeof(LookupSet), 16));
    memset(set, 0, sizeof(LookupSet));
    ForEachTableString([set](const char* s) {
        uint32_t h = CommonStringHash(s);
        // The text int hashes to 0x7054, which is 28756, and 28756 % 19 gives bucket 9.
        // CommonStringLookup must use the same hash and divisor, or it would search the wrong
        // bucket.
        Append(set->buckets[h % kCommonStringBucketCount], Entry{h, s});
    });
    for (Bucket& bucket : set->buckets)
    {
        // Trims the slack left by doubling: a bucket with 5 entries has capacity 8 and is cut to
        // 5. An empty bucket has size and capacity 0 and is skipped, so no reallocation to zero
        // bytes is requested.
        if (bucket.size != bucket.capacity)
        {
            bucket.data = static_cast<Entry*>(VELKA_REALLOC(kMemString, bucket.data, bucket.size * sizeof(Entry)));
            bucket.capacity = bucket.size;
        }
    }
    // Assigned last, because CommonStringLookup takes a non-null pointer to mean that the buckets
    // are filled and would answer null for a string not yet added.
    s_LookupSet = set;
}

// Frees the bucket arrays before the set that holds their pointers. Resetting s_LookupSet makes a
// second call do nothing, sends later lookups back to the table walk and lets CreateLookupSet
// build again.
void DestroyLookupSet(void*)
{
    if (s_LookupSet == nullptr)
        return;
    for (Bucket& bucket : s_LookupSet->buckets)
        VELKA_FREE(kMemString, bucket.data);
    VELKA_FREE(kMemString, s_LookupSet);
    s_LookupSet = nullptr;
}

// The constructor receives both functions during static initialization. s_LookupSet is already
// null by then, because constant initialization comes before constructors run.
InitAndCleanupRegistration s_CommonStringRegistration(ProcessStatic::CommonStrings, CreateLookupSet, DestroyLookupSet);
} // namespace

void CreateCommonStringLookup() { CreateLookupSet(nullptr); }

void DestroyCommonStringLookup() { DestroyLookupSet(nullptr); }

const char* GetCommonStringTable() { return kCommonStringTable; }

// Shifts the hash by 4 bits per character and folds back what reaches the top 4 bits. For int:
// 0x69, then 0x690 + 0x6E = 0x6FE, then 0x6FE0 + 0x74 = 0x7054. The empty string hashes to 0; s
// must not be null.
uint32_t CommonStringHash(const char* s)
{
    uint32_t h = 0;
    for (; *s != 0; ++s)
    {
        // The signed cast matters because plain char is unsigned on some platforms: the byte 0xE9
        // adds -23, modulo 2^32, on all of them.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*s)));
        uint32_t g = h & 0xF0000000u;
        // The top 4 bits are mixed into bits 4 to 7 and then cleared, so the next shift loses
        // nothing: 0x12345678 has g = 0x10000000 and becomes 0x02345668.
        h = (h ^ (g >> 24)) & ~g;
    }
    return h;
}

const char* CommonStringLookup(const char* s)
{
    // The range test also accepts a pointer into the middle of a table string: the table's start
    // plus 1 comes back as it is, while the text ABB held elsewhere gives null.
    if (s == nullptr || IsCommonString(s))
        return s;
    if (s_LookupSet == nullptr)
    {
        // The walk cannot stop at a hit, so the test on found skips the remaining comparisons. The
        // table has no duplicates, so this is the same pointer the buckets would give.
        const char* found = nullptr;
        ForEachTableString([&](const char* t) {
            if (found == nullptr && strcmp(t, s) == 0)
                found = t;
        });
        return found;
    }
    uint32_t h = CommonStringHash(s);
    const Bucket& bucket = s_LookupSet->buckets[h % kCommonStringBucketCount];
    for (uint32_t i = 0; i < bucket.size; ++i)
    {
        // Different strings can share a hash, so equal hashes still need the text compared.
        if (bucket.data[i].hash == h && strcmp(bucket.data[i].text, s) == 0)
            return bucket.data[i].text;
    }
    return nullptr;
}

// Once the set exists, the sizes of the 19 buckets add up to 100: the 99 strings and the empty
// one.
size_t GetCommonStringBucketSize(uint32_t bucket)
{
    if (s_LookupSet == nullptr || bucket >= kCommonStringBucketCount)
        return 0;
    return s_LookupSet->buckets[bucket].size;
}
