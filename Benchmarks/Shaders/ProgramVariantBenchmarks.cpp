// Program variants and pass setup on the null device, each against a
// reference in the same run.
// - GetSubProgram over 64 live keyword sets on the 4 stages of one pass
//   (8 variants each), every set already cached, against a dense_hash_map
//   of the same 16-byte sets per stage, once with the cache's own bucket
//   function and once with a hash over all 16 bytes.
// - ApplyPass of a pass with blend, depth, cull and stencil state and a
//   vertex and a fragment program, warm, against the same device calls
//   made directly with the chosen sub-programs and prepared state objects.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderConversion.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Must stay within the number of distinct sets LiveSets can draw, or its loop would never end: one
// to three of 8 keywords give 8 + 28 + 56 = 92.
constexpr int kLiveSets = 64;
constexpr int kStages = 4;
constexpr int kKeywords = 8;

// The order matters: VariantSetUp fetches the program of entry s as kShaderVertex + s.
const char* const kStageNames[kStages] = {"vp", "fp", "gp", "hp"};

std::string KeywordName(int i) { return "BENCH_KW" + std::to_string(i); }

// Variants of every keyword pair (i, i + 1) and one without keywords.
std::string ProgramBlock(const char* stage)
{
    // The variant without keywords comes first, followed by the pairs (0, 1) to (6, 7): one and
    // seven make the eight variants of a stage.
    std::string out = std::string("Program \"") + stage + "\" { SubProgram \"glcore \" { \"!!GL3x base\" } ";
    for (int i = 0; i + 1 < kKeywords; ++i)
        out += "SubProgram \"glcore \" { Keywords { \"" + KeywordName(i) + "\" \"" + KeywordName(i + 1) + "\" } \"!!GL3x v" +
               std::to_string(i) + "\" } ";
    return out + "} ";
}

// Process-wide set-up shared by the variant and the pass benchmarks. The capabilities, property
// names and tag map are filled in before the device is made and before any shader text is parsed.
struct Startup
{
    GfxDevice* device = nullptr;
    Startup()
    {
        gGraphicsCaps.hasSeparateAlphaBlend = true;
        gGraphicsCaps.hasMultiplicativeBlend = true;
        // Spelled exactly as in the SubProgram entries of the shader texts here, trailing space
        // included; change them together.
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        Corvex::InitializePropertyNames();
        Corvex::InitShaderTagMap();
        device = CreateGfxDeviceNull();
        SetGfxDevice(device);
        InitializeShaderGlobals();
    }
};

// The first caller runs the set-up and later ones get the same object, so the global device is
// installed once, however many benchmarks are selected.
Startup& Start()
{
    static Startup s;
    return s;
}

// Turns shader text into a shader ready for use. The parse record is deleted at once, since only
// the built shader is needed from here on, and Analyze runs only if there is a shader.
Corvex::IntShader* Parse(const std::string& text)
{
    ShaderDependencyList dependencies;
    ParsedShader* parsed = nullptr;
    Corvex::ShaderErrors errors;
    Corvex::IntShader* shader =
        ParseCorvexText(text.c_str(), text.size(), dependencies, false, parsed, errors, Corvex::kRendererNullDevice, nullptr);
    DeleteParsedShader(parsed);
    if (shader != nullptr)
        shader->Analyze();
    return shader;
}

// 64 distinct sets of one to three of the keywords.
std::vector<ShaderKeywordSet> LiveSets()
{
    // Keyword indices come from the global map and need not be 0 to 7, so the sets are built
    // through this table and not from the loop counter.
    std::vector<int> index(kKeywords);
    for (int i = 0; i < kKeywords; ++i)
        index[size_t(i)] = ShaderKeywordMap::GetOrCreateIndex(KeywordName(i).c_str());
    std::vector<ShaderKeywordSet> sets;
    // A fixed seed, so every run looks up the same sets in the same order.
    std::mt19937 random(7);
    while (sets.size() < size_t(kLiveSets))
    {
        ShaderKeywordSet set;
        // The number of draws, not of distinct keywords: draws of 2, 2 and 5 enable only two
        // keywords, so a set holds one to three.
        const int count = 1 + int(random() % 3);
        for (int k = 0; k < count; ++k)
            set.Enable(index[random() % kKeywords]);
        // A repeat is thrown away and drawn again. The linear search is cheap enough for 64 sets
        // and runs in the untimed set-up.
        bool known = false;
        for (const ShaderKeywordSet& s : sets)
            known = known || std::memcmp(s.words, set.words, sizeof(set.words)) == 0;
        if (!known)
            sets.push_back(set);
    }
    return sets;
}

// Uses the cache's own bucket function, so this reference meets the same hash values and differs
// from the cache only in the table around them.
struct KeyHash
{
    size_t operator()(const ShaderKeywordSet& s) const { return Corvex::VariantLookupCache::Hash(s); }
};
// A hash over all 16 bytes, for the reference that is not bound to the
// cache's bucket function.
struct MixedKeyHash
{
    size_t operator()(const ShaderKeywordSet& s) const
    {
        // Packs the four 32-bit words into two 64-bit halves, so that all 128 bits enter the hash.
        const uint64_t a = uint64_t(s.words[0]) | (uint64_t(s.words[1]) << 32);
        const uint64_t b = uint64_t(s.words[2]) | (uint64_t(s.words[3]) << 32);
        uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b * 0xC2B2AE3D27D4EB4Full;
        // In a product, an input bit affects only bits at its own position and above, so keywords
        // with high indices would leave the low bits alone. The shift folds the upper bits down:
        // bit 40, for one, also reaches bit 11, where a table that masks its hash can see it.
        return size_t(h ^ (h >> 29));
    }
};
// Compares all the words of both sets, so two sets that share a hash value are still told apart.
struct KeyEqual
{
    bool operator()(const ShaderKeywordSet& a, const ShaderKeywordSet& b) const
    {
        return std::memcmp(a.words, b.words, sizeof(a.words)) == 0;
    }
};

// Prepares the lookups in order: shader, stage programs, keyword sets, then the maps. Filling the
// maps asks each program for every set once, which also warms the caches that
// BM_GetSubProgramCached measures.
struct VariantSetUp
{
    Corvex::IntShader* shader = nullptr;
    Corvex::ShaderProgram* programs[kStages] = {};
    std::vector<ShaderKeywordSet> sets;
    // Keyed by the set asked for, not by the keywords of the variant chosen. With 64 sets and
    // eight variants to a stage, many keys lead to the same sub-program.
    dense_hash_map<ShaderKeywordSet, Corvex::SubProgram*, KeyHash, KeyEqual> reference[kStages];
    dense_hash_map<ShaderKeywordSet, Corvex::SubProgram*, MixedKeyHash, KeyEqual> mixed[kStages];

    VariantSetUp()
    {
        Start();
        std::string pass = "Pass { ";
        for (const char* stage : kStageNames)
            pass += ProgramBlock(stage);
        shader = Parse("Shader \"Bench/Variants\" { SubShader { " + pass + "} } }");
        Corvex::Pass& p = *shader->GetActiveSubShader().passes[0];
        for (int s = 0; s < kStages; ++s)
        {
            // Stages are numbered on from kShaderVertex, in the order of kStageNames.
            programs[s] = p.GetProgram(kShaderVertex + s);
            if (programs[s] == nullptr)
                abort(); // every stage has its variants
        }
        sets = LiveSets();
        // The map marks free buckets with this key, so it must be given before the first insertion
        // and must never be a real key. With all 128 bits set it cannot equal a live set, which
        // has three at most.
        ShaderKeywordSet empty;
        std::memset(empty.words, 0xff, sizeof(empty.words));
        for (int s = 0; s < kStages; ++s)
        {
            reference[s].set_empty_key(empty);
            mixed[s].set_empty_key(empty);
            for (const ShaderKeywordSet& set : sets)
            {
                ShaderKeywordSet used;
                int status = 0;
                reference[s][set] = programs[s]->GetSubProgram(set, used, status);
                // Copies the pointer just found, so both maps hold the same answers and the
                // program is not asked twice.
                mixed[s][set] = reference[s][set];
            }
        }
    }
};

VariantSetUp& Variants()
{
    static VariantSetUp s;
    return s;
}

// One iteration looks up 64 sets on 4 stages, 256 lookups in all; the time shown is for all of
// them, while the item rate counts single lookups.
void BM_GetSubProgramCached(benchmark::State& state)
{
    VariantSetUp& v = Variants();
    for (auto _ : state)
        for (const ShaderKeywordSet& set : v.sets)
            for (int s = 0; s < kStages; ++s)
            {
                // GetSubProgram also reports through this set, so it is kept alive along with the
                // pointer, as in both map references.
                ShaderKeywordSet used;
                int status = 0;
                benchmark::DoNotOptimize(v.programs[s]->GetSubProgram(set, used, status));
                benchmark::DoNotOptimize(used);
            }
    state.SetItemsProcessed(state.iterations() * kLiveSets * kStages);
}
BENCHMARK(BM_GetSubProgramCached);

void BM_DenseHashMapReference(benchmark::State& state)
{
    VariantSetUp& v = Variants();
    for (auto _ : state)
        for (const ShaderKeywordSet& set : v.sets)
            for (int s = 0; s < kStages; ++s)
            {
                auto it = v.reference[s].find(set);
                Corvex::SubProgram* sub = it != v.reference[s].end() ? it->second : nullptr;
                // Copies a keyword set for every lookup, so the reference also yields a set beside
                // the pointer and not just the pointer. Without a sub-program the requested set is
                // used.
                ShaderKeywordSet used = sub != nullptr ? sub->GetKeywords() : set;
                benchmark::DoNotOptimize(sub);
                benchmark::DoNotOptimize(used);
            }
    state.SetItemsProcessed(state.iterations() * kLiveSets * kStages);
}
BENCHMARK(BM_DenseHashMapReference);

// The same loop as BM_DenseHashMapReference over the other maps: keys, order and results are
// alike, so a difference in time comes from the hash function.
void BM_DenseHashMapMixedHashReference(benchmark::State& state)
{
    VariantSetUp& v = Variants();
    for (auto _ : state)
        for (const ShaderKeywordSet& set : v.sets)
            for (int s = 0; s < kStages; ++s)
            {
                auto it = v.mixed[s].find(set);
                Corvex::SubProgram* sub = it != v.mixed[s].end() ? it->second : nullptr;
                ShaderKeywordSet used = sub != nullptr ? sub->GetKeywords() : set;
                benchmark::DoNotOptimize(sub);
                benchmark::DoNotOptimize(used);
            }
    state.SetItemsProcessed(state.iterations() * kLiveSets * kStages);
}
BENCHMARK(BM_DenseHashMapMixedHashReference);

// Holds what both pass benchmarks need: the pass and an empty property sheet for ApplyPass, and
// the sub-programs and state objects for the direct calls.
struct PassSetUp
{
    Corvex::IntShader* shader = nullptr;
    Corvex::Pass* pass = nullptr;
    Corvex::PropertySheet sheet;
    Corvex::SubProgram* programs[kShaderTypeCount] = {};
    const DeviceBlendState* blend = nullptr;
    const DeviceDepthState* depth = nullptr;
    const DeviceRasterState* raster = nullptr;
    const DeviceStencilState* stencil = nullptr;

    PassSetUp()
    {
        Startup& s = Start();
        shader = Parse("Shader \"Bench/Pass\" { SubShader { Pass { Blend SrcAlpha OneMinusSrcAlpha ZWrite Off ZTest LEqual Cull Back "
                       "Stencil { Ref 2 Comp Always Pass Replace } "
                       "Program \"vp\" { SubProgram \"glcore \" { \"!!GL3x v\" } } "
                       "Program \"fp\" { SubProgram \"glcore \" { \"!!GL3x f\" } } } } }");
        pass = shader->GetActiveSubShader().passes[0];
        // An untimed first application, so that work done only once for a pass does not fall into
        // the measured loop.
        pass->ApplyPass(0, &sheet, GetDefaultPassContext(), nullptr);
        // Picks the sub-programs with the default context's keywords, the same context
        // BM_ApplyPassWarm passes. Stages for which the pass has no program stay null in the
        // array.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            Corvex::ShaderProgram* program = pass->GetProgram(stage);
            ShaderKeywordSet used;
            int status = 0;
            programs[stage] = program != nullptr ? program->GetSubProgram(GetDefaultPassContext().keywords, used, status) : nullptr;
        }
        // The four state objects are described by hand and created once here, so the timed
        // reference only has to set them.
        GfxBlendState b{};
        b.renderTargetWriteMask = 15;
        b.srcBlend = 5;
        b.dstBlend = 10;
        blend = s.device->CreateBlendState(b);
        GfxDepthState d{};
        d.depthWrite = false;
        d.depthFunc = 4;
        depth = s.device->CreateDepthState(d);
        GfxRasterState r{};
        r.cullMode = CullMode(2);
        raster = s.device->CreateRasterState(r);
        GfxStencilState st{};
        st.stencilEnable = true;
        stencil = s.device->CreateStencilState(st);
    }
};

PassSetUp& PassData()
{
    static PassSetUp s;
    return s;
}

// Applies the same pass again and again with an unchanged sheet and context, so one iteration is
// one warm set-up.
void BM_ApplyPassWarm(benchmark::State& state)
{
    PassSetUp& p = PassData();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(p.pass->ApplyPass(0, &p.sheet, context, nullptr));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ApplyPassWarm);

void BM_DirectDeviceCallsReference(benchmark::State& state)
{
    PassSetUp& p = PassData();
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        Corvex::SetShaders(p.programs, &p.sheet, context);
        device.SetBlendState(p.blend);
        device.SetDepthState(p.depth);
        device.SetRasterState(p.raster);
        // The stencil reference value is an argument of this call and not part of the state
        // object; 2 is the Ref in the pass text.
        device.SetStencilState(p.stencil, 2);
        // Dereferences the vertex entry without a test, so the bench shader must keep its "vp"
        // program.
        benchmark::DoNotOptimize(&p.programs[kShaderVertex]->GetChannels());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectDeviceCallsReference);
} // namespace
