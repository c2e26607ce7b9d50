/*
 * Numbers keyword texts for the whole process and translates between texts, bit sets and sorted
 * name lists. One mutex guards the map and the set of reported overflows; functions ending in
 * Locked expect the caller to hold it. The public map calls take it themselves, and it is not
 * recursive, so they must not be called while it is held. Parsing and listing go through those
 * calls one keyword at a time, so no lock spans a whole set.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "Runtime/Core/Allocator/STLAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace
{
struct KeywordTextLess
{
    // Compares characters, not addresses, so a caller's temporary buffer finds the map's own copy
    // of the same text.
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
using KeywordMap =
    std::map<const char*, int, KeywordTextLess, stl_allocator<std::pair<const char* const, int>, MemLabelIdentifier::kMemShader>>;
using ReportedKeywordSet = std::set<VelkaStr, std::less<VelkaStr>, stl_allocator<VelkaStr, MemLabelIdentifier::kMemShader>>;

// Position is the index: SPOT gets 0 and LOD_FADE_CROSSFADE gets 30. Inserting or reordering
// entries renumbers those after them.
const char* const kBuiltinShaderKeywords[] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
    "ENABLE_LOD_FADE",
    "VELKA_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
};
static_assert(std::size(kBuiltinShaderKeywords) == 31);

std::mutex gKeywordMutex;
// The keys are heap copies owned by the map and freed by hand in Cleanup; the map's destructor
// would free just its nodes.
KeywordMap* gKeywordMap = nullptr;
// Overflowing texts already reported, so the report stays single even
// before the log's own reported-once set exists.
ReportedKeywordSet* gReportedKeywordOverflows = nullptr;

// The text must not be in the map yet: emplace would keep the old entry, the copy would leak and
// the returned index would belong to no text.
int InsertKeywordLocked(const char* keyword)
{
    const size_t length = std::strlen(keyword);
    char* copy = static_cast<char*>(VELKA_MALLOC(kMemShader, length + 1));
    std::memcpy(copy, keyword, length + 1);
    // The size before the insertion is the next free index: with the 31 built-in entries in place,
    // the first new keyword gets 31.
    const int index = static_cast<int>(gKeywordMap->size());
    gKeywordMap->emplace(copy, index);
    return index;
}

void CreateKeywordMapLocked()
{
    if (gKeywordMap != nullptr)
        return;
    gKeywordMap = VELKA_NEW(KeywordMap, kMemShader)();
    for (const char* keyword : kBuiltinShaderKeywords)
        InsertKeywordLocked(keyword);
}

void ReportKeywordOverflowLocked(const char* keyword)
{
    if (gReportedKeywordOverflows == nullptr)
        gReportedKeywordOverflows = VELKA_NEW(ReportedKeywordSet, kMemShader)();
    // second is false when the text was already in the set, which ends a repeated report here.
    if (!gReportedKeywordOverflows->insert(VelkaStr(keyword)).second)
        return;
    VelkaStr message = Format("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                              "You will have to delete some shaders or make them use less keywords.\n"
                              "Keywords used in project now:",
                              kMaxShaderKeywords, keyword);
    // The map is walked in text order, so the list comes out sorted by name and not by index.
    for (const auto& entry : *gKeywordMap)
    {
        message += ' ';
        message += entry.first;
    }
    DebugStringToFileOnce(message.c_str(), kError, 0);
}

// A prefix sorts first, POINT before POINT_COOKIE, and an underscore sorts after the capital
// letters.
bool KeywordNameLess(const VelkaStr& a, const VelkaStr& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; }

void JoinSortedKeywordNames(const std::vector<VelkaStr>& names, VelkaStr& out)
{
    // Starts with the separators, one fewer than the names; the empty case is apart because 0 - 1
    // would wrap to a huge size. POINT and SPOT need 1 + 5 + 4 = 10 characters.
    size_t length = names.empty() ? 0 : names.size() - 1;
    for (const VelkaStr& name : names)
        length += name.size();
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            out += ' ';
        out += names[i];
    }
}
} // namespace

int ShaderKeywordSet::Count() const
{
    return std::popcount(words[0]) + std::popcount(words[1]) + std::popcount(words[2]) + std::popcount(words[3]);
}

void InitBuiltinShaderKeywords()
{
    std::lock_guard<std::mutex> lock(gKeywordMutex);
    CreateKeywordMapLocked();
}

int ShaderKeywordMap::GetOrCreateIndex(const char* keyword)
{
    if (keyword == nullptr)
        keyword = "";
    std::lock_guard<std::mutex> lock(gKeywordMutex);
    CreateKeywordMapLocked();
    KeywordMap::const_iterator found = gKeywordMap->find(keyword);
    if (found != gKeywordMap->end())
        return found->second;
    if (gKeywordMap->size() < static_cast<size_t>(kMaxShaderKeywords))
        return InsertKeywordLocked(keyword);
    ReportKeywordOverflowLocked(keyword);
    // Said to be ignored, yet callers set the bit they get: the last one.
    return kMaxShaderKeywords - 1;
}

const char* ShaderKeywordMap::GetName(int index)
{
    std::lock_guard<std::mutex> lock(gKeywordMutex);
    CreateKeywordMapLocked();
    // The map is ordered by text, so finding an index means walking it. The returned pointer is
    // the map's own key and dies with Cleanup.
    for (const auto& entry : *gKeywordMap)
        if (entry.second == index)
            return entry.first;
    return "";
}

int ShaderKeywordMap::Count()
{
    std::lock_guard<std::mutex> lock(gKeywordMutex);
    return gKeywordMap != nullptr ? static_cast<int>(gKeywordMap->size()) : 0;
}

// Pointers from GetName dangle afterwards. The next lookup builds a new map in which later
// keywords may get other indices, so sets filled earlier no longer match.
void ShaderKeywordMap::Cleanup()
{
    std::lock_guard<std::mutex> lock(gKeywordMutex);
    if (gKeywordMap != nullptr)
    {
        for (const auto& entry : *gKeywordMap)
            VELKA_FREE(kMemShader, const_cast<char*>(entry.first));
        VELKA_DELETE(gKeywordMap, kMemShader);
        gKeywordMap = nullptr;
    }
    VELKA_DELETE(gReportedKeywordOverflows, kMemShader);
    gReportedKeywordOverflows = nullptr;
}

void ParseShaderKeywordString(const char* text, ShaderKeywordSet& out)
{
    out.Reset();
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    const size_t bufferSize = length + 16;
    char stackBuffer[2000];
    // No token is longer than the text, so one buffer serves them all. Texts of up to 1983
    // characters stay on the stack: 1983 + 16 = 1999.
    char* buffer = bufferSize < sizeof(stackBuffer) ? stackBuffer : static_cast<char*>(VELKA_MALLOC(kMemTempAlloc, bufferSize));
    size_t start = 0;
    while (start < length)
    {
        size_t end = start;
        while (end < length && text[end] != ' ')
            ++end;
        // Doubled, leading or trailing spaces give empty tokens, which are skipped. A tab is no
        // separator and would become part of the keyword.
        if (end > start)
        {
            std::memcpy(buffer, text + start, end - start);
            buffer[end - start] = 0;
            // A text not seen before is registered here, so parsing alone can use up indices.
            out.Enable(ShaderKeywordMap::GetOrCreateIndex(buffer));
        }
        start = end + 1;
    }
    if (buffer != stackBuffer)
        VELKA_FREE(kMemTempAlloc, buffer);
}

void GetShaderKeywordNames(const ShaderKeywordSet& set, std::vector<VelkaStr>& out)
{
    out.clear();
    out.reserve(static_cast<size_t>(set.Count()));
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            out.emplace_back(ShaderKeywordMap::GetName(i));
    std::stable_sort(out.begin(), out.end(), KeywordNameLess);
}

void ShaderKeywordSetToString(const ShaderKeywordSet& set, VelkaStr& out)
{
    std::vector<VelkaStr> names;
    GetShaderKeywordNames(set, names);
    JoinSortedKeywordNames(names, out);
}

void JoinShaderKeywordNames(const std::vector<VelkaStr>& names, VelkaStr& out)
{
    // Sorts a copy, leaving the caller's order as it was.
    std::vector<VelkaStr> sorted(names);
    std::stable_sort(sorted.begin(), sorted.end(), KeywordNameLess);
    JoinSortedKeywordNames(sorted, out);
}
