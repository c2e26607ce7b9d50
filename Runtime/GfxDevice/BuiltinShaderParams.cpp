#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
struct NameIndex
{
    const char* name;
    int index;
};

#define VELKA_BUILTIN_VECTOR(name) name,
const char* const kVectorNames[] = {
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
};
#undef VELKA_BUILTIN_VECTOR
#define VELKA_BUILTIN_MATRIX(name) name,
const char* const kMatrixNames[] = {
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
};
#undef VELKA_BUILTIN_MATRIX
#define VELKA_BUILTIN_TEXTURE(name) name,
const char* const kTextureNames[] = {
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
};
#undef VELKA_BUILTIN_TEXTURE
#define VELKA_BUILTIN_PER_OBJECT(name) name,
const char* const kPerObjectNames[] = {
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
};
#undef VELKA_BUILTIN_PER_OBJECT
#define VELKA_BUILTIN_VECTOR_ALIAS(name, index) {name, index},
const NameIndex kVectorAliases[] = {
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
};
#undef VELKA_BUILTIN_VECTOR_ALIAS
#define VELKA_BUILTIN_MATRIX_ALIAS(name, index) {name, index},
const NameIndex kMatrixAliases[] = {
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
};
#undef VELKA_BUILTIN_MATRIX_ALIAS

static_assert(std::size(kVectorNames) == kShaderVecCount);
static_assert(std::size(kMatrixNames) == kShaderMatCount);
static_assert(std::size(kTextureNames) == kShaderTexEnvCount);
static_assert(std::size(kPerObjectNames) == kShaderPerObjectMatCount);
static_assert(std::size(kVectorAliases) == kShaderVecAliasCount);
static_assert(std::size(kMatrixAliases) == kShaderMatAliasCount);

// Sorted by name, byte-wise. Fixed arrays: built before the memory manager
// needs to exist and never reallocated.
NameIndex g_Vectors[kShaderVecCount + kShaderVecAliasCount];
NameIndex g_Matrices[kShaderMatCount + kShaderMatAliasCount];
NameIndex g_Textures[kShaderTexEnvCount];
NameIndex g_PerObject[kShaderPerObjectMatCount];
std::atomic<bool> g_TablesBuilt{false};
std::mutex g_TablesMutex;

template<size_t N>
void Fill(NameIndex (&table)[N], const char* const* names, size_t nameCount, const NameIndex* aliases, size_t aliasCount)
{
    size_t n = 0;
    for (size_t i = 0; i < nameCount; ++i)
        table[n++] = {names[i], static_cast<int>(i)};
    for (size_t i = 0; i < aliasCount; ++i)
        table[n++] = aliases[i];
    std::stable_sort(table, table + n, [](const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
}

template<size_t N>
bool Find(const NameIndex (&table)[N], const char* name, int& index)
{
    if (name == nullptr)
        return false;
    if (!g_TablesBuilt.load(std::memory_order_acquire))
        InitBuiltinShaderParamNames();
    const NameIndex* it =
        std::lower_bound(table, table + N, name, [](const NameIndex& e, const char* n) { return std::strcmp(e.name, n) < 0; });
    if (it == table + N || std::strcmp(it->name, name) != 0)
        return false;
    index = it->index;
    return true;
}

const char* const kChannelNames[kShaderChannelCount] = {
    "VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TEXCOORD2", "TEXCOORD3", "TANGENT",
};
}

const char* GetBuiltinVectorParamName(int index) { return kVectorNames[index]; }
const char* GetBuiltinMatrixParamName(int index) { return kMatrixNames[index]; }
const char* GetBuiltinTexParamName(int index) { return kTextureNames[index]; }
const char* GetBuiltinPerObjectMatrixName(int index) { return kPerObjectNames[index]; }

bool IsBuiltinVectorParam(const char* name, int& index) { return Find(g_Vectors, name, index); }
bool IsBuiltinMatrixParam(const char* name, int& index) { return Find(g_Matrices, name, index); }
bool IsBuiltinTexParam(const char* name, int& index) { return Find(g_Textures, name, index); }
bool IsBuiltinPerObjectMatrix(const char* name, int& index) { return Find(g_PerObject, name, index); }

void InitBuiltinShaderParamNames()
{
    std::lock_guard<std::mutex> lock(g_TablesMutex);
    if (g_TablesBuilt.load(std::memory_order_relaxed))
        return;
    Fill(g_PerObject, kPerObjectNames, kShaderPerObjectMatCount, nullptr, 0);
    Fill(g_Vectors, kVectorNames, kShaderVecCount, kVectorAliases, kShaderVecAliasCount);
    Fill(g_Matrices, kMatrixNames, kShaderMatCount, kMatrixAliases, kShaderMatAliasCount);
    Fill(g_Textures, kTextureNames, kShaderTexEnvCount, nullptr, 0);
    g_TablesBuilt.store(true, std::memory_order_release);
}

void CleanupBuiltinShaderParamNames()
{
    std::lock_guard<std::mutex> lock(g_TablesMutex);
    g_TablesBuilt.store(false, std::memory_order_release);
}

BuiltinShaderParamValues::BuiltinShaderParamValues()
{
    for (int i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    for (TexEnvData& t : textures)
        t = TexEnvData::Unassigned();
}

void BuiltinMatrixParamSlots::Reset()
{
    for (Entry& e : entries)
        e = {-1, 0, 0, 0};
}

bool BuiltinMatrixParamSlots::TryAdd(const char* name, int location, int rowCount, int columnCount, int constantBuffer)
{
    int index;
    if (!IsBuiltinPerObjectMatrix(name, index))
        return false;
    entries[index] = {location, static_cast<int16_t>(rowCount), static_cast<int16_t>(columnCount), constantBuffer};
    return true;
}

ShaderChannel ShaderChannelFromName(const char* name)
{
    if (name == nullptr)
        return kShaderChannelNone;
    // The longest channel name has 9 characters; anything longer matches none.
    char upper[11];
    size_t n = 0;
    for (; name[n] != 0; ++n)
    {
        if (n == sizeof(upper) - 1)
            return kShaderChannelNone;
        const char c = name[n];
        upper[n] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    upper[n] = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if (std::strcmp(upper, kChannelNames[i]) == 0)
            return static_cast<ShaderChannel>(i);
    return kShaderChannelNone;
}

const char* GetShaderChannelName(ShaderChannel channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kChannelNames[channel] : nullptr;
}

ChannelAssigns::ChannelAssigns() : targetMap(0), sourceMap(0) { std::memset(channels, -1, sizeof(channels)); }

void ChannelAssigns::Bind(ShaderChannel source, int target)
{
    if (target != -1)
    {
        channels[target] = static_cast<int8_t>(source);
        targetMap |= 1u << target;
    }
    sourceMap |= 1u << source;
}

bool operator==(const ChannelAssigns& a, const ChannelAssigns& b) { return std::memcmp(&a, &b, sizeof(ChannelAssigns)) == 0; }
