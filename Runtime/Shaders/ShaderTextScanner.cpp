// Hand-written scanner of the shader text: longest match, keywords over
// patterns at equal length, nine scanning states.
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderTextParseContext.h"
#include "ShaderTextGrammar.h"

int gCorvexLine = 1;

namespace
{
// Line ends after a #line directive near the top of the range stay at the
// largest line rather than wrapping.
void AdvanceCorvexLine(int lines = 1) { gCorvexLine = gCorvexLine > INT_MAX - lines ? INT_MAX : gCorvexLine + lines; }

// Each value is a bit position in KeywordRule::states, so a state is tested with 1u << state. A
// keyword enters a state to change how the words after it are read. The value it waits for, or a
// closing brace, leads back to kScanInitial, except that a texgen mode leads back to
// kScanTextureSetup.
enum ScanState : int
{
    kScanInitial = 0,
    kScanTextureSetup,
    kScanFogBlock,
    kScanColorMaterialMode,
    kScanStencilBlock,
    kScanTexGenMode,
    kScanChannelName,
    kScanCompareFunction,
    kScanColorMaskValue,
};

constexpr unsigned kInI = 1u << kScanInitial;
constexpr unsigned kInTS = 1u << kScanTextureSetup;
constexpr unsigned kInFog = 1u << kScanFogBlock;
constexpr unsigned kInStencil = 1u << kScanStencilBlock;
constexpr unsigned kInTG = 1u << kScanTexGenMode;
constexpr unsigned kInCN = 1u << kScanChannelName;
constexpr unsigned kInCF = 1u << kScanCompareFunction;
// The states where the ordinary keywords work. Fog, stencil, texture and color-material states are
// left out, so "blend" is an identifier inside a fog block. The one-value states are in, so an
// ordinary keyword is still known when a value such as [name] left the state unchanged.
constexpr unsigned kInN = kInI | kInTG | kInCN | kInCF | (1u << kScanColorMaskValue);
constexpr unsigned kInNoChannel = kInN & ~kInCN;
constexpr unsigned kInITS = kInI | kInTS;

// One meaning of a word: in the states of the mask it gives the token, puts value in
// corvex_yylval.i and moves to enter.
struct KeywordRule
{
    const char* word; // lower case
    unsigned states;
    int token;
    int value;
    int enter; // -1 stays
};

// Within one word the first rule active in the state wins.
const KeywordRule kKeywordRules[] = {
    {"properties", kInN, TOK_PROPERTIES, 0, -1},
    {"range", kInFog, TOK_RANGE, 0, -1},
    {"range", kInN, TOK_RANGE, 0, -1},
    {"bind", kInTS, TOK_BIND, 0, -1},
    {"bind", kInN, TOK_BIND, 0, kScanChannelName},
    {"bindchannels", kInN, TOK_BINDCHANNELS, 0, -1},
    {"tags", kInN, TOK_TAGS, 0, -1},
    {"lod", kInN, TOK_LOD, 0, -1},
    {"shader", kInN, TOK_SHADER, 0, -1},
    {"subshader", kInN, TOK_SUBSHADER, 0, -1},
    {"category", kInN, TOK_CATEGORY, 0, -1},
    {"fallback", kInN, TOK_FALLBACK, 0, -1},
    {"dependency", kInN, TOK_DEPENDENCY, 0, -1},
    {"customeditor", kInN, TOK_CUSTOMEDITOR, 0, -1},
    {"on", kInN, TOK_ON, 0, -1},
    {"true", kInN, TOK_ON, 0, -1},
    {"off", kInFog, TOK_FOGMODE, 0, -1},
    {"off", kInN, TOK_OFF, 0, -1},
    {"false", kInN, TOK_OFF, 0, -1},
    {"separatespecular", kInN, TOK_SEPARATESPECULAR, 0, -1},
    {"offset", kInN, TOK_OFFSET, 0, -1},
    {"name", kInN, TOK_NAME, 0, -1},
    {"zwrite", kInN, TOK_ZWRITE, 0, -1},
    {"ztest", kInN, TOK_ZTEST, 0, kScanCompareFunction},
    {"alphatest", kInN, TOK_ALPHATEST, 0, kScanCompareFunction},
    {"fog", kInN, TOK_FOG, 0, kScanFogBlock},
    {"stencil", kInN, TOK_STENCIL, 0, kScanStencilBlock},
    {"colormask", kInN, TOK_COLORMASK, 0, kScanColorMaskValue},
    {"alphatomask", kInN, TOK_ALPHATOMASK, 0, -1},
    {"cull", kInN, TOK_CULL, 0, -1},
    {"front", kInN, TOK_CULLMODE, 1, -1},
    {"back", kInN, TOK_CULLMODE, 2, -1},
    {"material", kInN, TOK_MATERIAL, 0, -1},
    {"ambient", kInN, TOK_AMBIENT, 0, -1},
    {"diffuse", kInN, TOK_DIFFUSE, 0, -1},
    {"specular", kInN, TOK_SPECULAR, 0, -1},
    {"emission", 1u << kScanColorMaterialMode, TOK_COLORMATERIALMODE, 1, kScanInitial},
    {"emission", kInN, TOK_EMISSION, 0, -1},
    {"ambientanddiffuse", 1u << kScanColorMaterialMode, TOK_COLORMATERIALMODE, 2, kScanInitial},
    {"shininess", kInN, TOK_SHININESS, 0, -1},
    {"lighting", kInN, TOK_LIGHTING, 0, -1},
    {"blend", kInN, TOK_BLEND, 0, kScanInitial},
    {"zero", kInStencil, TOK_STENCILOP, 1, -1},
    {"zero", kInN, TOK_BLENDFACTOR, 0, -1},
    {"one", kInTS, TOK_STAGEONE, 0, -1},
    {"one", kInN, TOK_BLENDFACTOR, 1, -1},
    {"dstcolor", kInN, TOK_BLENDFACTOR, 2, -1},
    {"srccolor", kInN, TOK_BLENDFACTOR, 3, -1},
    {"oneminusdstcolor", kInN, TOK_BLENDFACTOR, 4, -1},
    {"srcalpha", kInN, TOK_BLENDFACTOR, 5, -1},
    {"oneminussrccolor", kInN, TOK_BLENDFACTOR, 6, -1},
    {"dstalpha", kInN, TOK_BLENDFACTOR, 7, -1},
    {"oneminusdstalpha", kInN, TOK_BLENDFACTOR, 8, -1},
    {"srcalphasaturate", kInN, TOK_BLENDFACTOR, 9, -1},
    {"oneminussrcalpha", kInN, TOK_BLENDFACTOR, 10, -1},
    {"constantcolor", kInTS, TOK_STAGECONSTANTCOLOR, 0, -1},
    {"constantcolor", kInN, TOK_BLENDFACTOR, 1, -1},
    {"oneminusconstantcolor", kInN, TOK_BLENDFACTOR, 0, -1},
    {"constantalpha", kInN, TOK_BLENDFACTOR, 1, -1},
    {"oneminusconstantalpha", kInN, TOK_BLENDFACTOR, 0, -1},
    {"blendop", kInN, TOK_BLENDOP, 0, kScanInitial},
    {"colormaterial", kInN, TOK_COLORMATERIAL, 0, kScanColorMaterialMode},
    {"color", kInFog, TOK_COLOR, 0, -1},
    {"color", kInCN, TOK_CHANNEL, 1, kScanInitial},
    {"color", kInNoChannel, TOK_COLOR, 0, -1},
    {"pass", kInStencil, TOK_STENCILPASS, 0, -1},
    {"pass", kInN, TOK_PASS, 0, kScanInitial},
    {"grabpass", kInN, TOK_GRABPASS, 0, kScanInitial},
    {"usepass", kInN, TOK_USEPASS, 0, kScanInitial},
    {"settexture", kInITS, TOK_SETTEXTURE, 0, kScanTextureSetup},
    {"2d", kInITS, TOK_TEXDIM, 2, kScanTextureSetup},
    {"3d", kInITS, TOK_TEXDIM, 3, kScanTextureSetup},
    {"cube", kInITS, TOK_TEXDIM, 4, kScanTextureSetup},
    {"rect", kInITS, TOK_TEXDIM, 2, kScanTextureSetup},
    {"any", kInITS, TOK_TEXDIM, 5, kScanTextureSetup},
    {"program", kInN, TOK_PROGRAM, 0, kScanInitial},
    {"subprogram", kInN, TOK_SUBPROGRAM, 0, kScanInitial},
    {"gpuprogramid", kInN, TOK_GPUPROGRAMID, 0, -1},
    {"float", kInITS, TOK_FLOAT, 0, -1},
    {"int", kInITS, TOK_FLOAT, 0, -1},
    {"vector", kInITS, TOK_VECTOR, 0, -1},
    {"matrix", kInITS, TOK_MATRIX, 0, -1},
    {"matrixhalf", kInITS, TOK_MATRIXHALF, 0, -1},
    {"keywords", kInITS, TOK_KEYWORDS, 0, -1},
    {"constbuffer", kInITS, TOK_CONSTBUFFER, 0, -1},
    {"bindcb", kInITS, TOK_BINDCB, 0, -1},
    {"setbuffer", kInITS, TOK_SETBUFFER, 0, -1},
    {"vectorint", kInITS, TOK_VECTORINT, 0, -1},
    {"scalarint", kInITS, TOK_SCALARINT, 0, -1},
    {"vectorbool", kInITS, TOK_VECTORBOOL, 0, -1},
    {"scalarbool", kInITS, TOK_SCALARBOOL, 0, -1},
    {"vectorhalf", kInITS, TOK_VECTORHALF, 0, -1},
    {"scalarhalf", kInITS, TOK_SCALARHALF, 0, -1},
    {"vectorshort", kInITS, TOK_VECTORSHORT, 0, -1},
    {"scalarshort", kInITS, TOK_SCALARSHORT, 0, -1},
    {"vertex", kInCN, TOK_CHANNEL, 0, kScanInitial},
    {"color0", kInCN, TOK_CHANNEL, 1, kScanInitial},
    {"normal", kInCN, TOK_CHANNEL, 2, kScanInitial},
    {"texcoord", kInCN, TOK_CHANNEL, 3, kScanInitial},
    {"mode", kInFog, TOK_MODE, 0, -1},
    {"density", kInFog, TOK_DENSITY, 0, -1},
    {"linear", kInFog, TOK_FOGMODE, 1, -1},
    {"exp", kInFog, TOK_FOGMODE, 2, -1},
    {"exp2", kInFog, TOK_FOGMODE, 3, -1},
    {"global", kInFog, TOK_FOGMODE, -1, -1},
    {"ref", kInStencil, TOK_REF, 0, -1},
    {"readmask", kInStencil, TOK_READMASK, 0, -1},
    {"writemask", kInStencil, TOK_WRITEMASK, 0, -1},
    {"comp", kInStencil, TOK_COMP, 0, -1},
    {"compfront", kInStencil, TOK_COMPFRONT, 0, -1},
    {"compback", kInStencil, TOK_COMPBACK, 0, -1},
    {"fail", kInStencil, TOK_FAIL, 0, -1},
    {"zfail", kInStencil, TOK_ZFAIL, 0, -1},
    {"passfront", kInStencil, TOK_PASSFRONT, 0, -1},
    {"failfront", kInStencil, TOK_FAILFRONT, 0, -1},
    {"zfailfront", kInStencil, TOK_ZFAILFRONT, 0, -1},
    {"passback", kInStencil, TOK_PASSBACK, 0, -1},
    {"failback", kInStencil, TOK_FAILBACK, 0, -1},
    {"zfailback", kInStencil, TOK_ZFAILBACK, 0, -1},
    {"keep", kInStencil, TOK_STENCILOP, 0, -1},
    {"replace", kInStencil, TOK_STENCILOP, 2, -1},
    {"incrsat", kInStencil, TOK_STENCILOP, 3, -1},
    {"decrsat", kInStencil, TOK_STENCILOP, 4, -1},
    {"invert", kInStencil, TOK_STENCILOP, 5, -1},
    {"incrwrap", kInStencil, TOK_STENCILOP, 6, -1},
    {"decrwrap", kInStencil, TOK_STENCILOP, 7, -1},
    {"combine", kInTS, TOK_COMBINE, 0, -1},
    {"quad", kInTS, TOK_QUAD, 0, -1},
    {"double", kInTS, TOK_DOUBLE, 0, -1},
    {"lerp", kInTS, TOK_LERP, 0, -1},
    {"dot3", kInTS, TOK_DOT3, 0, -1},
    {"dot3rgba", kInTS, TOK_DOT3RGBA, 0, -1},
    {"lightmapmode", kInTS, TOK_LIGHTMAPMODE, 0, -1},
    {"previous", kInTS, TOK_COMBINESOURCE, 0, -1},
    {"texture", kInTS, TOK_COMBINESOURCE, 1, -1},
    {"constant", kInTS, TOK_COMBINESOURCE, 2, -1},
    {"primary", kInTS, TOK_COMBINESOURCE, 3, -1},
    {"texgen", kInTS, TOK_TEXGEN, 0, kScanTexGenMode},
    {"spheremap", kInTG, TOK_TEXGENMODE, 0, kScanTextureSetup},
    {"eyelinear", kInTG, TOK_TEXGENMODE, 0, kScanTextureSetup},
    {"cubereflect", kInTG, TOK_TEXGENMODE, 0, kScanTextureSetup},
    {"cubenormal", kInTG, TOK_TEXGENMODE, 0, kScanTextureSetup},
    {"objectlinear", kInTG, TOK_TEXGENMODE, 0, kScanTextureSetup},
};

// The place in the list sets the token value, which is the index plus one: "never" gives 1 and
// "lequal" 4. Reordering changes what the grammar receives.
const char* const kCompareWords[] = {"never", "less", "equal", "lequal", "greater", "notequal", "gequal", "always"};
// Here the value is the index itself: "add" gives 0, "revsub" 2, "multiply" 21. The loop that
// reads the list has its length, 36, written out, so both must change together.
const char* const kBlendOpWords[] = {
    "add",
    "sub",
    "revsub",
    "min",
    "max",
    "logicalclear",
    "logicalset",
    "logicalcopy",
    "logicalcopyinverted",
    "logicalnoop",
    "logicalinvert",
    "logicaland",
    "logicalnand",
    "logicalor",
    "logicalnor",
    "logicalxor",
    "logicalequiv",
    "logicalandreverse",
    "logicalandinverted",
    "logicalorreverse",
    "logicalorinverted",
    "multiply",
    "screen",
    "overlay",
    "darken",
    "lighten",
    "colordodge",
    "colorburn",
    "hardlight",
    "softlight",
    "difference",
    "exclusion",
    "hslhue",
    "hslsaturation",
    "hslcolor",
    "hslluminosity",
};

using KeywordRuleMap = std::unordered_map<std::string_view, std::vector<KeywordRule>>;

// Open addressing over the lower-case words: one short hash and a compare per
// identifier, which the scanner meets for every word of the text.
class KeywordIndex
{
public:
    // Places each word at the slot its hash picks, or at the next free one, going round at the end
    // of the table. The views are kept, not the characters, so the words must outlive the index.
    explicit KeywordIndex(const KeywordRuleMap& rules)
    {
        for (const auto& [word, list] : rules)
        {
            Entry e;
            e.word = word;
            e.rules = list;
            size_t slot = Hash(word.data(), word.size()) & (kSlots - 1);
            while (m_Slots[slot] != 0)
                slot = (slot + 1) & (kSlots - 1);
            m_Entries.push_back(std::move(e));
            m_Slots[slot] = static_cast<uint16_t>(m_Entries.size());
        }
    }
    const std::vector<KeywordRule>* Find(const char* lower, size_t n) const
    {
        size_t slot = Hash(lower, n) & (kSlots - 1);
        // Ends at the first empty slot, so kSlots must stay above the number of distinct words: a
        // full table would make an unknown word loop for ever. Entries are not removed, so no gap
        // can cut a chain. kSlots must also be a power of two, as the mask stands in for a modulo.
        for (;;)
        {
            uint16_t i = m_Slots[slot];
            if (i == 0)
                return nullptr;
            const Entry& e = m_Entries[i - 1u];
            if (e.word.size() == n && std::memcmp(e.word.data(), lower, n) == 0)
                return &e.rules;
            slot = (slot + 1) & (kSlots - 1);
        }
    }

private:
    static constexpr size_t kSlots = 1024;
    struct Entry
    {
        std::string_view word;
        std::vector<KeywordRule> rules;
    };
    static size_t Hash(const char* p, size_t n)
    {
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<unsigned char>(p[i])) * 16777619u;
        return h ^ (h >> 15);
    }
    uint16_t m_Slots[kSlots] = {};
    std::vector<Entry> m_Entries;
};

const KeywordIndex& GetKeywordIndex()
{
    // Built at the first call and kept until the process ends. The lambda runs once, as the
    // language guarantees for a local static, and the temporary rule map is dropped after the
    // constructor has copied its rules.
    static const KeywordIndex* index = [] {
        KeywordRuleMap rules;
        auto* m = &rules;
        for (const KeywordRule& r : kKeywordRules)
            (*m)[r.word].push_back(r);
        // A comparison word has two rules. Inside a stencil block the state stays, as more
        // settings may follow; after ZTest or AlphaTest the word is the awaited value and ends the
        // state.
        for (int i = 0; i < 8; ++i)
        {
            (*m)[kCompareWords[i]].push_back({kCompareWords[i], kInStencil, TOK_COMPAREFUNC, i + 1, -1});
            (*m)[kCompareWords[i]].push_back({kCompareWords[i], kInCF, TOK_COMPAREFUNC, i + 1, kScanInitial});
        }
        for (int i = 0; i < 36; ++i)
            (*m)[kBlendOpWords[i]].push_back({kBlendOpWords[i], kInN, TOK_BLENDOPERATION, i, -1});
        // Static because the index keeps views of these names. "texcoord7" fills its ten bytes
        // exactly, with the zero at the end.
        static char texcoordNames[8][10];
        static char attrNames[16][8];
        // Channel values go on from the table's own 0 to 3: texcoord0 to texcoord7 give 4 to 11,
        // then attr0 to attr15 give 12 to 27.
        for (int i = 0; i < 8; ++i)
        {
            std::snprintf(texcoordNames[i], sizeof(texcoordNames[i]), "texcoord%d", i);
            (*m)[texcoordNames[i]].push_back({texcoordNames[i], kInCN, TOK_CHANNEL, 4 + i, kScanInitial});
        }
        for (int i = 0; i < 16; ++i)
        {
            std::snprintf(attrNames[i], sizeof(attrNames[i]), "attr%d", i);
            (*m)[attrNames[i]].push_back({attrNames[i], kInCN, TOK_CHANNEL, 12 + i, kScanInitial});
        }
        return new KeywordIndex(rules);
    }();
    return *index;
}

// The position and mode of the scan. p points into buffer, a private copy closed by a zero byte,
// and does not move past that byte.
struct ScannerState
{
    char* buffer = nullptr;
    const char* p = nullptr;
    int state = kScanInitial;
    bool started = false;
};
ScannerState gScanner;

// The heap side of the token texts: large texts and those the stack block
// cannot take. Remembers what is live, so a parse that stops early frees all.
class TextHeapAllocator final : public BaseAllocator
{
public:
    TextHeapAllocator() : BaseAllocator("ALLOC_TEMP_STRINGS_HEAP") {}
    ~TextHeapAllocator() override { ReleaseAll(); }
    // Gives null when the allocation does, which CorvexAllocText answers by trying malloc. A size
    // of 0 still asks for one byte, while the recorded size stays 0.
    void* Allocate(size_t size, int) override
    {
        void* p = VELKA_MALLOC_NULL(kMemShader, size ? size : 1);
        if (p)
            m_Live.emplace(p, size);
        return p;
    }
    void* Reallocate(void*, size_t, int) override { return nullptr; }
    // A pointer that is not in m_Live is ignored, so the erase and the free happen together, once
    // per block.
    void Deallocate(void* p) override
    {
        if (m_Live.erase(p))
            VELKA_FREE(kMemShader, p);
    }
    bool Contains(const void* p) const override { return m_Live.count(const_cast<void*>(p)) != 0; }
    size_t GetPtrSize(const void* p) const override
    {
        auto it = m_Live.find(const_cast<void*>(p));
        return it == m_Live.end() ? 0 : it->second;
    }
    void ReleaseAll()
    {
        for (auto& [p, size] : m_Live)
            VELKA_FREE(kMemShader, p);
        m_Live.clear();
    }

private:
    std::unordered_map<void*, size_t> m_Live;
};

constexpr size_t kTempStringBlockSize = 32768;
// Texts above this size go to the heap at once, so one program text does not
// take the whole block.
constexpr size_t kStackTextLimit = 1024;

TextHeapAllocator* gTextHeap = nullptr;
// Handed out when no memory is left, so callers get a readable empty text instead of null. It is
// known by its address and is not freed.
char gEmptyText[1];
StackAllocator* gTextStack = nullptr;

// '#' counts as a letter, so "#line" comes out as one word and the directives can be found by
// comparing whole words.
inline bool IsIdentStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '#'; }
inline bool IsIdentChar(unsigned char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
inline bool ScanIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsMaskChar(unsigned char c)
{
    return c == 'r' || c == 'g' || c == 'b' || c == 'a' || c == 'R' || c == 'G' || c == 'B' || c == 'A' || c == '0';
}
inline char ScanLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Reads one character for the directive and comment rules; 0 at the end.
int ReadChar()
{
    // Read as unsigned, so a byte above 127 is not taken for a negative value. At the end p stays
    // on the zero, so more calls give 0 again.
    unsigned char c = static_cast<unsigned char>(*gScanner.p);
    if (c == 0)
        return 0;
    ++gScanner.p;
    return c;
}

// Compares without ASCII case and needs the whole of lower to match, not just its start: "#lin"
// against "#line" passes the loop, then fails as lower[4] is 'e'.
bool WordEquals(const char* p, size_t n, const char* lower)
{
    for (size_t i = 0; i < n; ++i)
        if (lower[i] == 0 || ScanLower(p[i]) != lower[i])
            return false;
    return lower[n] == 0;
}

const KeywordRule* FindKeyword(const char* p, size_t n, int state)
{
    // A word of 32 characters or more cannot be a keyword here; the longest in the tables has 21.
    char buf[32];
    if (n >= sizeof(buf))
        return nullptr;
    for (size_t i = 0; i < n; ++i)
        buf[i] = ScanLower(p[i]);
    const std::vector<KeywordRule>* rules = GetKeywordIndex().Find(buf, n);
    if (rules == nullptr)
        return nullptr;
    // The state picks the meaning: "off" is TOK_FOGMODE in a fog block and TOK_OFF in the states
    // of kInN. In a state that no rule of the word lists, the result is null, as for an unknown
    // word.
    for (const KeywordRule& r : *rules)
        if (r.states & (1u << state))
            return &r;
    return nullptr;
}

// Returns true when scanning may go on; false means report end of text.
bool LineDirective()
{
    int digits = 0;
    long long value = 0;
    for (;;)
    {
        int c = ReadChar();
        if (c == 0)
        {
            CorvexParseError("EOF in #LINE directive");
            return false;
        }
        if (digits == 0 && (c == ' ' || c == '\t'))
            continue;
        if (ScanIsDigit(static_cast<unsigned char>(c)) && digits < 255)
        {
            ++digits;
            // Saturates: the text may hold more digits than an int takes.
            value = value * 10 + (c - '0');
            if (value > INT_MAX)
                value = INT_MAX;
            continue;
        }
        break;
    }
    gCorvexLine = static_cast<int>(value);
    return true;
}

// Puts the rest of the line in the message list as an error or a warning and lets the scan go on.
// An empty message, or a text that ends before the line does, is reported as not terminated and
// stops the scan.
bool MessageDirective(bool isError)
{
    const char* notTerminated = isError ? "#error not terminated" : "#warning not terminated";
    int c;
    do
        c = ReadChar();
    while (c == ' ' || c == '\t');
    if (c == 0 || c == '\r' || c == '\n')
    {
        CorvexParseError(notTerminated);
        return false;
    }
    const char* begin = gScanner.p - 1;
    for (;;)
    {
        c = ReadChar();
        if (c == 0)
        {
            CorvexParseError(notTerminated);
            return false;
        }
        if (c == '\r' || c == '\n')
            break;
    }
    // p is past the line end, so one is taken off: "Bad" and a line feed give a length of 3.
    VelkaStr text(begin, static_cast<size_t>(gScanner.p - 1 - begin));
    if (gCorvexParse.errors)
        gCorvexParse.errors->AddShaderError(text.c_str(), gCorvexLine, !isError);
    return true;
}

// Called with p just after the opening mark. Comments nest: depth rises at an inner opening, and
// the call returns true when the outermost one is closed, so two openings need two closings. False
// means the text ended first.
bool BlockComment()
{
    const char* kUnclosed = "Block comment not closed (EOF in comment)";
    int depth = 1;
    int c = ReadChar();
    for (;;)
    {
        // Step 1.
        if (c == 0)
        {
            CorvexParseError(kUnclosed);
            return false;
        }
        if (c == '/')
        {
            c = ReadChar();
            if (c == '*')
            {
                ++depth;
                c = ReadChar();
                continue;
            }
            if (c == 0)
            {
                CorvexParseError(kUnclosed);
                return false;
            }
            // The character after "/" is passed over.
            c = ReadChar();
            continue;
        }
        if (c == '*')
        {
            do
                c = ReadChar();
            while (c == '*');
            if (c == '/')
            {
                if (--depth == 0)
                    return true;
                c = ReadChar();
                if (c == '*')
                {
                    ++depth;
                    c = ReadChar();
                    continue;
                }
                if (c == 0)
                {
                    CorvexParseError(kUnclosed);
                    return false;
                }
                c = ReadChar();
                continue;
            }
            if (c == 0)
            {
                CorvexParseError(kUnclosed);
                return false;
            }
            c = ReadChar();
            continue;
        }
        // Step 2.
        if (c == '\r')
        {
            AdvanceCorvexLine();
            c = ReadChar();
            if (c == '\r')
                AdvanceCorvexLine();
        }
        else if (c == '\n')
            AdvanceCorvexLine();
        c = ReadChar();
    }
}

// NUMBER's length at p, 0 when none.
size_t NumberLength(const char* p)
{
    // Takes "5", "5.", "-0.5" and ".5" whole, with lengths 1, 2, 4 and 2. A lone "-" or "." gives
    // 0 and becomes a one-character token. "1e5" is the number 1 and then the identifier e5.
    const char* q = p;
    if (*q == '-')
        ++q;
    if (ScanIsDigit(static_cast<unsigned char>(*q)))
    {
        while (ScanIsDigit(static_cast<unsigned char>(*q)))
            ++q;
        if (*q == '.')
        {
            ++q;
            while (ScanIsDigit(static_cast<unsigned char>(*q)))
                ++q;
        }
        return static_cast<size_t>(q - p);
    }
    if (*q == '.' && ScanIsDigit(static_cast<unsigned char>(q[1])))
    {
        ++q;
        while (ScanIsDigit(static_cast<unsigned char>(*q)))
            ++q;
        return static_cast<size_t>(q - p);
    }
    return 0;
}

// The number token at p: sign, digits, fraction digits, no exponent (the
// token ends where the number does).
float NumberValue(const char* p) { return SimpleStringToFloat(p); }

// BRACKETNAME's length at p (brackets included), 0 when none.
size_t BracketNameLength(const char* p)
{
    // Expects p on '['. After a letter, '_' or '#', a name may hold digits, spaces, parentheses,
    // commas and dots. "[_Color]" gives 8; "[1]" gives 0, and the caller then returns '[' alone.
    if (!IsIdentStart(static_cast<unsigned char>(p[1])))
        return 0;
    const char* q = p + 2;
    for (;; ++q)
    {
        unsigned char c = static_cast<unsigned char>(*q);
        if (IsIdentChar(c) || c == ' ' || c == '(' || c == ')' || c == ',' || c == '.')
            continue;
        break;
    }
    return *q == ']' ? static_cast<size_t>(q + 1 - p) : 0;
}

// Line feeds in [begin, end), eight bytes at a time.
int CountLineFeeds(const char* begin, const char* end)
{
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7full;
    int count = 0;
    while (end - begin >= 8)
    {
        uint64_t w;
        std::memcpy(&w, begin, 8);
        // A line feed xor itself is 0, while every other byte stays non-zero, so counting line
        // feeds becomes counting zero bytes.
        w ^= kOnes * '\n';
        // The high bit of each byte is set when the byte is not zero.
        uint64_t nonZero = ((w & kLow7) + kLow7) | w;
        // Leaves a 1 in each zero byte; the multiplication sums the eight into the top byte, and
        // the shift brings the sum down. A round adds 0 to 8, so that byte cannot overflow.
        // Nothing carries between bytes in the step before either, as 0x7f + 0x7f is 0xfe.
        count += static_cast<int>((((~nonZero >> 7) & kOnes) * kOnes) >> 56);
        begin += 8;
    }
    for (; begin < end; ++begin)
        count += *begin == '\n';
    return count;
}

int TextToken(int token, const char* begin, size_t n)
{
    // The token carries a zero-ended copy, so it can be handed on without its length;
    // CorvexFreeText gives it back.
    corvex_yylval.s = CorvexAllocText(begin, n);
    return token;
}
} // namespace

// Tries the stack for texts of up to 1023 characters and the heap for longer ones, then malloc.
// The extra byte is the ending zero, so a text of 1023 takes 1024 bytes. The result is never null,
// so TextToken does not test it.
char* CorvexAllocText(const char* begin, size_t length)
{
    char* t = nullptr;
    if (gTextStack && length < kStackTextLimit)
        t = static_cast<char*>(gTextStack->Allocate(length + 1, 1));
    else if (gTextHeap)
        t = static_cast<char*>(gTextHeap->Allocate(length + 1, 1));
    if (t == nullptr)
        t = static_cast<char*>(std::malloc(length + 1)); // what neither allocator took
    if (t == nullptr)
    {
        // The text is lost: fail the parse rather than go on with a wrong one.
        CorvexParseError("memory exhausted");
        gEmptyText[0] = 0;
        return gEmptyText;
    }
    std::memcpy(t, begin, length);
    t[length] = 0;
    return t;
}

void CorvexFreeText(char* text)
{
    if (text == nullptr || text == gEmptyText)
        return;
    // The pointer does not tell where it came from, so each allocator is asked; what neither holds
    // came from malloc. A text of the two allocators must be given back before
    // CorvexScannerFinish, as afterwards its pointer would go to std::free.
    if (gTextStack && gTextStack->Contains(text))
        gTextStack->Deallocate(text);
    else if (gTextHeap && gTextHeap->Contains(text))
        gTextHeap->Deallocate(text);
    else
        std::free(text);
}

bool CorvexScannerStart(const char* text, size_t length)
{
    CorvexScannerFinish();
    gTextHeap = new TextHeapAllocator;
    gTextStack = new StackAllocator(kTempStringBlockSize, "ALLOC_TEMP_STRINGS", gTextHeap);
    gScanner.buffer = static_cast<char*>(VELKA_MALLOC_NULL(kMemShader, length + 2));
    if (gScanner.buffer == nullptr)
    {
        // Reported as a parse failure instead of ending the process.
        CorvexParseError("out of dynamic memory in yy_scan_bytes()");
        // started is still false, so corvex_yylex would give end of text; the two allocators stay
        // until CorvexScannerFinish.
        return false;
    }
    if (length)
        std::memcpy(gScanner.buffer, text, length);
    // The text comes with a length and need not end in a zero, so the copy is closed here. The
    // look-ahead in the scanner relies on it to stop. A zero inside the text ends the scan at that
    // place.
    gScanner.buffer[length] = 0;
    gScanner.buffer[length + 1] = 0;
    gScanner.p = gScanner.buffer;
    gScanner.state = kScanInitial;
    gScanner.started = true;
    gCorvexLine = 1;
    return true;
}

void CorvexScannerFinish()
{
    // Can run twice or with nothing started, as the pointers are null then.
    if (gScanner.buffer)
        VELKA_FREE(kMemShader, gScanner.buffer);
    gScanner = ScannerState();
    // The stack goes before the heap it was given at construction.
    delete gTextStack;
    gTextStack = nullptr;
    delete gTextHeap;
    gTextHeap = nullptr;
}

// Returns the next token for the grammar, or 0 at the end of the text. A round of the loop either
// passes over something that is no token and goes on, or moves p past one token and returns it,
// with its value in corvex_yylval when it has one. The order of the tests matters: color-material
// mode comes first, then blanks, comments, quotes and brackets, and words and numbers last.
int corvex_yylex()
{
    if (!gScanner.started)
        return 0;
    for (;;)
    {
        const char* p = gScanner.p;
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0)
            return 0;
        int state = gScanner.state;

        // In this state nothing but the two mode words and the end of the text has a meaning, so
        // braces and comments are passed over as well.
        if (state == kScanColorMaterialMode)
        {
            size_t n = 0;
            while (IsIdentChar(static_cast<unsigned char>(p[n])))
                ++n;
            // Only the two mode words count; the rest is skipped, line ends too.
            if (n >= 8 && WordEquals(p, 8, "emission"))
            {
                gScanner.p = p + 8;
                gScanner.state = kScanInitial;
                corvex_yylval.i = 1;
                return TOK_COLORMATERIALMODE;
            }
            if (n >= 17 && WordEquals(p, 17, "ambientanddiffuse"))
            {
                gScanner.p = p + 17;
                gScanner.state = kScanInitial;
                corvex_yylval.i = 2;
                return TOK_COLORMATERIALMODE;
            }
            gScanner.p = p + 1;
            continue;
        }

        if (c == ' ' || c == '\t')
        {
            while (*p == ' ' || *p == '\t')
                ++p;
            gScanner.p = p;
            continue;
        }
        if (c == '\r' || c == '\n')
        {
            char other = c == '\r' ? '\n' : '\r';
            // Either order of the pair is one line end: CR LF counts one line, two line feeds
            // count two.
            gScanner.p = p + (p[1] == other ? 2 : 1);
            AdvanceCorvexLine();
            continue;
        }
        if (c == '/' && p[1] == '/')
        {
            p += 2;
            while (*p && *p != '\r' && *p != '\n')
                ++p;
            gScanner.p = p;
            continue;
        }
        if (c == '/' && p[1] == '*')
        {
            gScanner.p = p + 2;
            // BlockComment leaves p on the ending zero when it fails, so later calls report the
            // end as well.
            if (!BlockComment())
                return 0;
            continue;
        }
        if (c == '"')
        {
            // Program texts are long: find the end and count line feeds with the
            // library's block scans rather than byte by byte.
            const char* q = p + 1 + std::strcspn(p + 1, "\"");
            int lines = CountLineFeeds(p + 1, q);
            if (*q == '"')
            {
                gScanner.p = q + 1;
                int token = TextToken(TOK_STRING, p + 1, static_cast<size_t>(q - p - 1));
                // Counted after the copy is made, so a message from CorvexAllocText names the line
                // where the string opens.
                AdvanceCorvexLine(lines);
                return token;
            }
            // No closing quote up to the end: the quote alone is the token, and the text after it
            // is scanned as usual.
            gScanner.p = p + 1;
            return c;
        }
        if (c == '[')
        {
            size_t n = BracketNameLength(p);
            if (n)
            {
                gScanner.p = p + n;
                return TextToken(TOK_BRACKETNAME, p + 1, n - 2);
            }
            gScanner.p = p + 1;
            return c;
        }

        // The candidates are all measured from p before one is chosen. A word and a number are
        // never both found, as no character can start both.
        size_t identLength = 0;
        if (IsIdentStart(c))
            while (IsIdentChar(static_cast<unsigned char>(p[identLength])))
                ++identLength;
        size_t numberLength = NumberLength(p);
        size_t maskLength = 0;
        if (state == kScanColorMaskValue)
            while (IsMaskChar(static_cast<unsigned char>(p[maskLength])))
                ++maskLength;
        // "2D"/"3D": a keyword starting with a digit.
        size_t dimLength = 0;
        if ((c == '2' || c == '3') && (p[1] == 'd' || p[1] == 'D') && ((1u << state) & kInITS))
            dimLength = 2;

        size_t best = identLength > numberLength ? identLength : numberLength;
        // The mask wins a tie, so in this state "RGB" is a mask and not an identifier, and "0" is
        // not a number. A longer word wins over it: "red" has a mask length of 1 and a word length
        // of 3.
        if (maskLength && maskLength >= best)
        {
            int bits = 0;
            for (size_t i = 0; i < maskLength; ++i)
            {
                char m = ScanLower(p[i]);
                // "RGB" gives 8 + 4 + 2 = 14, "RGBA" 15 and "0" 0. Order and repeats do not
                // matter.
                bits |= m == 'r' ? 8 : m == 'g' ? 4 : m == 'b' ? 2 : m == 'a' ? 1 : 0;
            }
            gScanner.p = p + maskLength;
            gScanner.state = kScanInitial;
            corvex_yylval.i = bits;
            return TOK_COLORMASKBITS;
        }
        // For "2D" the number is one character long and the dimension two, so the dimension wins;
        // "2" alone stays a number.
        if (dimLength && dimLength >= best)
        {
            gScanner.p = p + 2;
            gScanner.state = kScanTextureSetup;
            corvex_yylval.i = c == '2' ? 2 : 3;
            return TOK_TEXDIM;
        }
        if (numberLength && numberLength >= identLength)
        {
            gScanner.p = p + numberLength;
            corvex_yylval.f = NumberValue(p);
            return TOK_NUMBER;
        }
        if (identLength)
        {
            if (state == kScanTextureSetup)
            {
                // "PREVIOUS ALPHA" and the like: one blank exactly.
                static const char* const kSources[] = {"previous", "texture", "constant", "primary"};
                // Must run before FindKeyword, which would take the source word alone. The order
                // repeats the keyword table's values 0 to 3, and alpha adds 4: "constant alpha"
                // gives 6.
                for (int i = 0; i < 4; ++i)
                {
                    size_t w = std::strlen(kSources[i]);
                    if (identLength == w && WordEquals(p, w, kSources[i]) && p[w] == ' ' && ScanLower(p[w + 1]) == 'a' &&
                        ScanLower(p[w + 2]) == 'l' && ScanLower(p[w + 3]) == 'p' && ScanLower(p[w + 4]) == 'h' &&
                        ScanLower(p[w + 5]) == 'a')
                    {
                        gScanner.p = p + w + 6;
                        corvex_yylval.i = 4 + i;
                        return TOK_COMBINESOURCE;
                    }
                }
            }
            if (const KeywordRule* k = FindKeyword(p, identLength, state))
            {
                gScanner.p = p + identLength;
                // 0 is a real state, kScanInitial, so only a negative value means no change.
                if (k->enter >= 0)
                    gScanner.state = k->enter;
                corvex_yylval.i = k->value;
                return k->token;
            }
            // Comes after the keyword search; a '#' word that is none of the three directives
            // falls through and becomes an identifier.
            if (c == '#')
            {
                bool isLine = WordEquals(p, identLength, "#line");
                bool isWarning = WordEquals(p, identLength, "#warning");
                bool isError = WordEquals(p, identLength, "#error");
                if (isLine || isWarning || isError)
                {
                    gScanner.p = p + identLength;
                    bool goOn = isLine ? LineDirective() : MessageDirective(isError);
                    if (!goOn)
                    {
                        // Puts p on the ending zero, so later calls return 0 too and the rest of
                        // the text is not scanned.
                        gScanner.p = gScanner.buffer + std::strlen(gScanner.buffer);
                        return 0;
                    }
                    continue;
                }
            }
            gScanner.p = p + identLength;
            return TextToken(TOK_IDENTIFIER, p, identLength);
        }
        // Braces are not counted: the first closing one ends the state, even after an inner
        // opening. The brace itself still goes to the grammar as a token, like any other single
        // character that nothing above took.
        if (c == '}' && (state == kScanFogBlock || state == kScanStencilBlock || state == kScanTextureSetup))
            gScanner.state = kScanInitial;
        gScanner.p = p + 1;
        return c;
    }
}
