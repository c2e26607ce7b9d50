/*
 * Gives each tag text a small integer id and turns ids back into text. A map from the lower-case
 * key finds the id, and the id is the position of the text in a deque. The public functions take
 * one mutex; the helpers named Locked expect it held and do not take it, since one thread cannot
 * lock a std::mutex twice.
 */
#include "Runtime/Shaders/ShaderTags.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
// A text's place here becomes its id, so the order must match ShaderTagFixedID.
const char* const kFixedShaderTags[Corvex::kShaderTagFixedCount] = {
    "LIGHTMODE", "SHADOWCASTER",   "SHADOWCOLLECTOR",      "Vertex",          "VertexLM",      "VertexLMRGBM", "true",
    "QUEUE",     "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
};

struct ShaderTagTable
{
    std::unordered_map<std::string, int> ids; // key folded to lower case
    std::deque<std::string> texts;            // as first registered; a deque keeps c_str() stable
};

std::mutex gShaderTagMutex;
ShaderTagTable* gShaderTagMap = nullptr;

std::string FoldTagText(const char* text)
{
    std::string key(text);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

int InternLocked(const char* text)
{
    std::string key = FoldTagText(text);
    auto it = gShaderTagMap->ids.find(key);
    if (it != gShaderTagMap->ids.end())
        return it->second;
    // The count before the add is the new id: the first text after the twelve fixed ones gets 12.
    // Both containers must grow together.
    int id = static_cast<int>(gShaderTagMap->texts.size());
    gShaderTagMap->ids.emplace(std::move(key), id);
    gShaderTagMap->texts.emplace_back(text);
    return id;
}

void EnsureTableLocked()
{
    if (gShaderTagMap != nullptr)
        return;
    gShaderTagMap = new ShaderTagTable;
    for (const char* text : kFixedShaderTags)
        InternLocked(text);
}
} // namespace

namespace Corvex
{
int ShaderTagToID(const char* text)
{
    std::lock_guard<std::mutex> lock(gShaderTagMutex);
    EnsureTableLocked();
    return InternLocked(text ? text : "");
}

const char* ShaderTagIDToString(int id)
{
    std::lock_guard<std::mutex> lock(gShaderTagMutex);
    if (gShaderTagMap == nullptr || id < 0 || id >= static_cast<int>(gShaderTagMap->texts.size()))
        return "<unknown tag>";
    // The pointer outlives the lock but not CleanupShaderTagMap.
    return gShaderTagMap->texts[static_cast<size_t>(id)].c_str();
}

void InitShaderTagMap()
{
    std::lock_guard<std::mutex> lock(gShaderTagMutex);
    EnsureTableLocked();
}

void CleanupShaderTagMap()
{
    std::lock_guard<std::mutex> lock(gShaderTagMutex);
    delete gShaderTagMap;
    gShaderTagMap = nullptr;
}
} // namespace Corvex
