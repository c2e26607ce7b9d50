#include "Runtime/Shaders/PropertyNames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Utilities/CRC32.h"

namespace
{
// Hashed, case-sensitive: a shader may bring hundreds of thousands of names,
// each looked up when its sheet is built. The table is open-addressed and
// flat: a slot is the text's hash and its entry's number, so a probe reads
// one small slot and compares texts only when the hashes agree; the entries
// and their texts lie in registration order, as a shader's names are met.
uint32_t HashPropertyText(const char* text)
{
    uint64_t h = 14695981039346656037ull;
    for (const char* c = text; *c != 0; ++c)
        h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return static_cast<uint32_t>(h ^ (h >> 29));
}

struct PropertyNameSlot
{
    uint32_t hash;
    uint32_t entry; // entry number + 1; 0 is an empty slot
};
struct PropertyNameEntry
{
    const char* text;
    int32_t value;
};

// Texts are packed into blocks that are only freed with the registry; each
// block starts with a pointer to the one made before it.
constexpr size_t kNameBlockBytes = 64 * 1024;
constexpr size_t kMinimumNameSlots = 1024;

struct PropertyNameRegistry
{
    PropertyNameSlot* slots = nullptr;
    size_t slotCount = 0; // a power of two, at most half used
    dynamic_array<PropertyNameEntry> entries{kMemShader};
    dynamic_array<const char*> ordinaryTexts{kMemShader}; // by ordinary number
    char* block = nullptr;
    size_t blockUsed = 0;
    size_t blockSize = 0;

    const char* CopyText(const char* text, size_t length)
    {
        const size_t header = sizeof(char*);
        if (block == nullptr || blockUsed + length + 1 > blockSize)
        {
            const size_t size = std::max(kNameBlockBytes, header + length + 1);
            char* grown = static_cast<char*>(VELKA_MALLOC(kMemShader, size));
            std::memcpy(grown, &block, header);
            block = grown;
            blockUsed = header;
            blockSize = size;
        }
        char* copy = block + blockUsed;
        std::memcpy(copy, text, length + 1);
        blockUsed += length + 1;
        return copy;
    }

    void Rehash(size_t count)
    {
        PropertyNameSlot* grown = static_cast<PropertyNameSlot*>(VELKA_MALLOC(kMemShader, count * sizeof(PropertyNameSlot)));
        std::memset(grown, 0, count * sizeof(PropertyNameSlot));
        const size_t mask = count - 1;
        for (size_t i = 0; i < slotCount; ++i)
        {
            if (slots[i].entry == 0)
                continue;
            size_t at = slots[i].hash & mask;
            while (grown[at].entry != 0)
                at = (at + 1) & mask;
            grown[at] = slots[i];
        }
        VELKA_FREE(kMemShader, slots);
        slots = grown;
        slotCount = count;
    }

    ~PropertyNameRegistry()
    {
        VELKA_FREE(kMemShader, slots);
        while (block != nullptr)
        {
            char* previous;
            std::memcpy(&previous, block, sizeof(char*));
            VELKA_FREE(kMemShader, block);
            block = previous;
        }
    }
};

struct DeferredPropertyName
{
    Corvex::FastPropertyName* object;
    char* text; // our own copy: the caller's text may be a temporary
};

// Constant-initialised: static name objects of any file may queue before
// this file's dynamic initialisers have run.
std::mutex gPropertyNameMutex;
PropertyNameRegistry* gPropertyNameRegistry = nullptr;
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
int InternPropertyNameLocked(const char* name, uint32_t hash)
{
    PropertyNameRegistry& registry = *gPropertyNameRegistry;
    const size_t mask = registry.slotCount - 1;
    size_t at = hash & mask;
    for (; registry.slots[at].entry != 0; at = (at + 1) & mask)
    {
        const PropertyNameSlot slot = registry.slots[at];
        if (slot.hash != hash)
            continue;
        const PropertyNameEntry& entry = registry.entries[slot.entry - 1];
        if (std::strcmp(entry.text, name) == 0)
            return entry.value;
    }
    const char* copy = registry.CopyText(name, std::strlen(name));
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
        registry.ordinaryTexts.push_back(copy);
    }
    registry.entries.push_back(PropertyNameEntry{copy, static_cast<int32_t>(value)});
    registry.slots[at] = PropertyNameSlot{hash, static_cast<uint32_t>(registry.entries.size())};
    if (registry.entries.size() * 2 > registry.slotCount)
        registry.Rehash(registry.slotCount * 2);
    return static_cast<int>(value);
}

int InternPropertyNameLocked(const char* name) { return InternPropertyNameLocked(name, HashPropertyText(name)); }

void CreatePropertyNameTable(void*) { Corvex::InitializePropertyNames(); }
void DestroyPropertyNameTable(void*) { Corvex::CleanupPropertyNames(); }

InitAndCleanupRegistration s_PropertyNameTableRegistration(ProcessStatic::PropertyNameTable, CreatePropertyNameTable,
                                                           DestroyPropertyNameTable);
} // namespace

Corvex::FastPropertyName kSLPropGrabTexture("_GrabTexture");

namespace Corvex
{
void FastPropertyName::Init(const char* name)
{
    if (name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameRegistry == nullptr)
    {
        DeferPropertyName(this, name);
        return;
    }
    index = InternPropertyNameLocked(name);
}

namespace
{
// The text of a name that is not ordinary; null for an ordinary one.
const char* NonOrdinaryPropertyText(const FastPropertyName& name)
{
    if (name.index == -1)
        return "<noninit>";
    const uint32_t kind = static_cast<uint32_t>(name.index) & ~kBuiltinParamIndexMask;
    const int number = name.BuiltinIndex();
    if (kind == kBuiltinParamVectorBits)
        return number < kShaderVecCount ? GetBuiltinVectorParamName(number) : "<noninit>";
    if (kind == kBuiltinParamMatrixBits)
        return number < kShaderMatCount ? GetBuiltinMatrixParamName(number) : "<noninit>";
    if (kind == kBuiltinParamTextureBits)
        return number < kShaderTexEnvCount ? GetBuiltinTexParamName(number) : "<noninit>";
    return nullptr;
}

const char* OrdinaryPropertyTextLocked(const FastPropertyName& name)
{
    if (gPropertyNameRegistry != nullptr && static_cast<size_t>(name.index) < gPropertyNameRegistry->ordinaryTexts.size())
        return gPropertyNameRegistry->ordinaryTexts[static_cast<size_t>(name.index)];
    return "<noninit>";
}
} // namespace

const char* FastPropertyName::GetName() const
{
    if (const char* text = NonOrdinaryPropertyText(*this))
        return text;
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return OrdinaryPropertyTextLocked(*this);
}

void PropertyNamesToTexts(const FastPropertyName* names, size_t count, const char** texts)
{
    bool anyOrdinary = false;
    for (size_t i = 0; i < count; ++i)
    {
        texts[i] = NonOrdinaryPropertyText(names[i]);
        anyOrdinary = anyOrdinary || texts[i] == nullptr;
    }
    if (!anyOrdinary)
        return;
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    for (size_t i = 0; i < count; ++i)
        if (texts[i] == nullptr)
            texts[i] = OrdinaryPropertyTextLocked(names[i]);
}

int PropertyNameToIndex(const char* name)
{
    if (name == nullptr)
        return -1;
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return gPropertyNameRegistry != nullptr ? InternPropertyNameLocked(name) : -1;
}

void PropertyNamesToIndices(const char* const* names, size_t count, int32_t* numbers)
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameRegistry == nullptr)
    {
        std::fill(numbers, numbers + count, -1);
        return;
    }
    // The slots of a large registry are far apart in memory: all of a group's
    // are fetched before the first is probed. A rehash within the group only
    // makes a fetch useless.
    constexpr size_t kGroup = 32;
    uint32_t hashes[kGroup];
    for (size_t first = 0; first < count; first += kGroup)
    {
        const size_t size = std::min(kGroup, count - first);
        const PropertyNameRegistry& registry = *gPropertyNameRegistry;
        for (size_t i = 0; i < size; ++i)
        {
            const char* name = names[first + i];
            hashes[i] = name != nullptr ? HashPropertyText(name) : 0;
            __builtin_prefetch(&registry.slots[hashes[i] & (registry.slotCount - 1)]);
        }
        for (size_t i = 0; i < size; ++i)
        {
            const char* name = names[first + i];
            numbers[first + i] = name != nullptr ? InternPropertyNameLocked(name, hashes[i]) : -1;
        }
    }
}

int PropertyNameHash(const char* name) { return static_cast<int>(CRC32(name, std::strlen(name)) & 0x0FFFFFFFu); }

int FindPropertyByNameHash(int hash)
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameRegistry == nullptr)
        return -1;
    // Of several names with the hash, the last in text order, as always.
    int result = -1;
    const char* last = nullptr;
    for (const PropertyNameEntry& entry : gPropertyNameRegistry->entries)
        if (PropertyNameHash(entry.text) == hash && (last == nullptr || std::strcmp(entry.text, last) > 0))
        {
            result = entry.value;
            last = entry.text;
        }
    return result;
}

void InitializePropertyNames()
{
    InitBuiltinShaderParamNames();
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    if (gPropertyNameRegistry != nullptr)
        return;
    gPropertyNameRegistry = VELKA_NEW(PropertyNameRegistry, kMemShader)();
    gPropertyNameRegistry->Rehash(kMinimumNameSlots);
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
        if (gPropertyNameRegistry != nullptr)
        {
            VELKA_DELETE(gPropertyNameRegistry, kMemShader);
            gPropertyNameRegistry = nullptr;
        }
        gNextPropertyIndex = 0;
    }
    CleanupBuiltinShaderParamNames();
}

bool PropertyNamesInitialized()
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return gPropertyNameRegistry != nullptr;
}

int GetDeferredPropertyNameCount()
{
    std::lock_guard<std::mutex> lock(gPropertyNameMutex);
    return static_cast<int>(gDeferredPropertyNameCount);
}
} // namespace Corvex
