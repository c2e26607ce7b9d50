#include "Runtime/Shaders/PropertyNames.h"

#include <cstdint>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Utilities/CRC32.h"

namespace
{
// Hashed, case-sensitive: a shader may bring hundreds of thousands of names,
// each looked up when its sheet is built. A key keeps its text's hash, so a
// probe compares texts only when the hashes agree. A null text is the
// table's empty key.
struct PropertyNameKey
{
    const char* text;
    size_t hash;
};
size_t HashPropertyText(const char* text)
{
    uint64_t h = 14695981039346656037ull;
    for (const char* c = text; *c != 0; ++c)
        h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
}
struct PropertyNameKeyHash
{
    size_t operator()(const PropertyNameKey& key) const { return key.hash; }
};
struct PropertyNameKeyEqual
{
    bool operator()(const PropertyNameKey& a, const PropertyNameKey& b) const
    {
        if (a.text == b.text)
            return true;
        return a.hash == b.hash && a.text != nullptr && b.text != nullptr && std::strcmp(a.text, b.text) == 0;
    }
};
using PropertyNameMap = dense_hash_map<PropertyNameKey, int, PropertyNameKeyHash, PropertyNameKeyEqual, MemLabelIdentifier::kMemShader>;

struct DeferredPropertyName
{
    Corvex::FastPropertyName* object;
    char* text; // our own copy: the caller's text may be a temporary
};

// Constant-initialised: static name objects of any file may queue before
// this file's dynamic initialisers have run.
std::mutex gPropertyNameMutex;
PropertyNameMap* gPropertyNameMap = nullptr;
dynamic_array<const char*>* gPropertyNameList = nullptr;
int gNextPropertyIndex = 0;
// Grows as needed: the queue has no fixed capacity.
DeferredPropertyName* gDeferredPropertyNames = nullptr;
size_t gDeferredPropertyNameCount = 0;
size_t gDeferredPropertyNameCapacity = 0;

char* CopyPropertyText(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(VELKA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, name, length + 1);
    return copy;
}

void DeferPropertyName(Corvex::FastPropertyName* object, const char* name)
{
    if (gDeferredPropertyNameCount == gDeferredPropertyNameCapacity)
    {
        const size_t capacity = gDeferredPropertyNameCapacity == 0 ? 256 : gDeferredPropertyNameCapacity * 2;
        void* grown = VELKA_REALLOC(kMemShader, gDeferredPropertyNames, capacity * sizeof(DeferredPropertyName));
        if (grown == nullptr)
            return; // the allocator has reported it; the object stays unset
        gDeferredPropertyNames = static_cast<DeferredPropertyName*>(grown);
        gDeferredPropertyNameCapacity = capacity;
    }
    gDeferredPropertyNames[gDeferredPropertyNameCount++] = DeferredPropertyName{object, CopyPropertyText(name)};
}

// Caller holds the lock and the registry exists.
int InternPropertyNameLocked(const char* name)
{
    const PropertyNameKey key{name, HashPropertyText(name)};
    PropertyNameMap::const_iterator found = gPropertyNameMap->find(key);
    if (found != gPropertyNameMap->end())
        return found->second;
    char* copy = CopyPropertyText(name);
    int builtin = -1;
    uint32_t value;
    if (IsBuiltinVectorParam(copy, builtin))
        value = static_cast<uint32_t>(builtin) | kBuiltinParamVectorBits;
    else if (IsBuiltinMatrixParam(copy, builtin))
        value = static_cast<uint32_t>(builtin) | kBuiltinParamMatrixBits;
    else if (IsBuiltinTexParam(copy, builtin))
        value = static_cast<uint32_t>(builtin) | kBuiltinParamTextureBits;
    else
    {
        value = static_cast<uint32_t>(gNextPropertyIndex++);
        gPropertyNameList->push_back(copy);
    }
    gPropertyNameMap->insert(std::make_pair(PropertyNameKey{copy, key.hash}, static_cast<int>(value)));
    return static_cast<int>(value);
}

void CreatePropertyNameTable(void*) { Corvex::InitializePropertyNames(); }
void DestroyPropertyNameTable(void*) { Corvex::CleanupPropertyNames(); }

InitAndCleanupRegistration s_PropertyNameTableRegistration(CreatePropertyNameTable, DestroyPropertyNameTable, 0);
} // namespace

Corvex::FastPropertyName kSLPropGrabTexture("_GrabTexture");

namespace Corvex
{
void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameMap == nullptr)
    {
        DeferPropertyName(this, name);
        return;
    }
    index = InternPropertyNameLocked(name);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return "<noninit>";
    const uint32_t kind = static_cast<uint32_t>(index) & ~kBuiltinParamIndexMask;
    const int number = BuiltinIndex();
    if (kind == kBuiltinParamVectorBits)
        return number < kShaderVecCount ? GetBuiltinVectorParamName(number) : "<noninit>";
    if (kind == kBuiltinParamMatrixBits)
        return number < kShaderMatCount ? GetBuiltinMatrixParamName(number) : "<noninit>";
    if (kind == kBuiltinParamTextureBits)
        return number < kShaderTexEnvCount ? GetBuiltinTexParamName(number) : "<noninit>";
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameList != nullptr && static_cast<size_t>(index) < gPropertyNameList->size())
        return (*gPropertyNameList)[static_cast<size_t>(index)];
    return "<noninit>";
}

int PropertyNameToIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return gPropertyNameMap != nullptr ? InternPropertyNameLocked(name) : -1;
}

int PropertyNameHash(const char* name)
{
    return static_cast<int>(CRC32(name, std::strlen(name)) & 0x0FFFFFFFu);
}

int FindPropertyByNameHash(int hash)
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameMap == nullptr)
        return -1;
    // Of several names with the hash, the last in text order, as always.
    int result = -1;
    const char* last = nullptr;
    for (const auto& [key, value] : *gPropertyNameMap)
        if (PropertyNameHash(key.text) == hash && (last == nullptr || std::strcmp(key.text, last) > 0))
        {
            result = value;
            last = key.text;
        }
    return result;
}

void InitializePropertyNames()
{
    InitBuiltinShaderParamNames();
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameMap != nullptr)
        return;
    gPropertyNameMap = VELKA_NEW(PropertyNameMap, kMemShader)();
    gPropertyNameMap->set_empty_key(PropertyNameKey{nullptr, 0});
    gPropertyNameList = VELKA_NEW(dynamic_array<const char*>, kMemShader)(kMemShader);
    gNextPropertyIndex = 0;
    for (size_t i = 0; i < gDeferredPropertyNameCount; ++i)
    {
        DeferredPropertyName& entry = gDeferredPropertyNames[i];
        entry.object->index = InternPropertyNameLocked(entry.text);
        VELKA_FREE(kMemShader, entry.text);
    }
    VELKA_FREE(kMemShader, gDeferredPropertyNames);
    gDeferredPropertyNames = nullptr;
    gDeferredPropertyNameCount = 0;
    gDeferredPropertyNameCapacity = 0;
}

void CleanupPropertyNames()
{
    {
        std::lock_guard<std::mutex> lock(gPropertyNameMutex);
        if (gPropertyNameMap != nullptr)
        {
            // Every copy is a key exactly once; the list points at the same copies.
            for (const auto& entry : *gPropertyNameMap)
                VELKA_FREE(kMemShader, const_cast<char*>(entry.first.text));
            VELKA_DELETE(gPropertyNameMap, kMemShader);
            VELKA_DELETE(gPropertyNameList, kMemShader);
            gPropertyNameMap = nullptr;
            gPropertyNameList = nullptr;
        }
        gNextPropertyIndex = 0;
    }
    CleanupBuiltinShaderParamNames();
}

bool PropertyNamesInitialized()
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return gPropertyNameMap != nullptr;
}

int GetDeferredPropertyNameCount()
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return static_cast<int>(gDeferredPropertyNameCount);
}
} // namespace Corvex
