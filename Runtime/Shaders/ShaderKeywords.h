#pragma once
// Shader keywords: every keyword text gets a process-wide index below 128,
// first come first served after the 31 built-in ones, and a set of active
// keywords is 128 bits. Variant choice compares sets bit by bit.
// Threading: the map's operations take its lock (loading threads register
// keywords while they read materials); sets are plain values that belong to
// their owner and take none.
// Errors: a keyword beyond the 128th is reported once, with every known
// keyword, and acts as keyword 127; an index without a keyword has the empty
// text.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

constexpr int kMaxShaderKeywords = 128;

// Keyword i is bit (i mod 32) of word (i div 32).
struct ShaderKeywordSet
{
    uint32_t words[kMaxShaderKeywords / 32] = {};

    void Enable(int index) { words[index >> 5] |= 1u << (index & 31); }
    void Disable(int index) { words[index >> 5] &= ~(1u << (index & 31)); }
    bool IsEnabled(int index) const { return (words[index >> 5] & (1u << (index & 31))) != 0; }
    void Reset()
    {
        for (uint32_t& w : words)
            w = 0;
    }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    // The number of enabled keywords.
    int Count() const;

    friend bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] && a.words[3] == b.words[3];
    }
    friend bool operator!=(const ShaderKeywordSet& a, const ShaderKeywordSet& b) { return !(a == b); }
};
static_assert(sizeof(ShaderKeywordSet) == 16);

// The process-wide keyword map (texts compared byte-wise, with case).
class ShaderKeywordMap
{
public:
    // The text's index, registering it when new (the map is made on demand).
    static int GetOrCreateIndex(const char* keyword);
    // The text of an index; "" when none has it.
    static const char* GetName(int index);
    // The number of keywords registered.
    static int Count();
    // Frees every text and the map.
    static void Cleanup();
};

// Makes the map with the built-in keywords at their fixed indices 0-30;
// nothing when it exists.
void InitBuiltinShaderKeywords();

// Clears the set, then enables each space-separated keyword of the text.
void ParseShaderKeywordString(const char* text, ShaderKeywordSet& out);
// The names of the enabled keywords in ascending byte order.
void GetShaderKeywordNames(const ShaderKeywordSet& set, std::vector<VelkaStr>& out);
// Those names joined by single spaces.
void ShaderKeywordSetToString(const ShaderKeywordSet& set, VelkaStr& out);
// The names sorted the same way and joined by single spaces.
void JoinShaderKeywordNames(const std::vector<VelkaStr>& names, VelkaStr& out);
