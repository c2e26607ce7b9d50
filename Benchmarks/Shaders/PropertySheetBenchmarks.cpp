// Property-sheet lookups (linear scans of one kind's names) against a sorted
// std::vector with binary search and a dense_hash_map over the same keys, in
// the same run. Sheets of 8, 32 and 128 properties mix kinds as materials do:
// an eighth textures (each with its "_ST", "_TexelSize" and "_HDR" vectors),
// about a third floats, some colours, a matrix or two. Lookups are four
// fifths hits in random order and one fifth names the sheet lacks, as pass
// setup meets them when a value comes from the global sheet.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace
{
// Each pass of the set-up loop adds one entry to all three lookup lists, so every list holds
// exactly this many names and every benchmark can report iterations times kLookups as its item
// count.
constexpr int kLookups = 4096;

struct Lookup
{
    Corvex::FastPropertyName name;
    int kind; // of the hit; a miss is looked up as a float
};

// Everything one sheet size needs: the sheet under test, the same names and offsets in two rival
// containers, and the lookup lists that drive them. The containers are filled from the finished
// sheet, so the sheet must not change afterwards or the stored offsets no longer match it.
struct SheetSetUp
{
    Corvex::PropertySheet sheet;
    // Holds just the sixteen miss names, so resolution that fails in sheet has somewhere to
    // continue.
    Corvex::PropertySheet global;
    // Mixed kinds, for the searches by name or by kind. The two lists below are restricted to one
    // kind for their hits and repeat the same misses at the same positions.
    std::vector<Lookup> lookups;
    std::vector<Corvex::FastPropertyName> floatLookups;
    std::vector<Corvex::FastPropertyName> vectorLookups;
    std::vector<std::pair<int32_t, int32_t>> sorted; // name, offset
    dense_hash_map<int32_t, int32_t> hashed;

    // Builds a sheet that ends up with exactly count properties. The generator is seeded with
    // count, so repeated runs of one build get the same insertion order and the same lookups.
    explicit SheetSetUp(int count)
    {
        Corvex::InitializePropertyNames();
        const int textures = count / 8;
        const int matrices = count >= 128 ? 2 : 1;
        const int floats = count * 5 / 16;
        // Colours take what is left once each texture is charged four properties, itself and its
        // three vectors. For 32: 4 textures use 16, 1 matrix, 10 floats, leaving 5 colours. For 8:
        // 1 texture uses 4, 1 matrix, 2 floats, leaving 1 colour.
        const int colours = count - textures * 4 - matrices - floats;
        // The count is part of each name, so the sheets of different sizes share no names.
        const std::string prefix = "_P" + std::to_string(count) + "_";
        int next = 0;
        auto name = [&] { return Corvex::FastPropertyName((prefix + std::to_string(next++)).c_str()); };
        std::vector<std::pair<Corvex::FastPropertyName, int>> order;
        for (int i = 0; i < textures; ++i)
            order.push_back({name(), Corvex::kShaderPropTexture});
        for (int i = 0; i < floats; ++i)
            order.push_back({name(), Corvex::kShaderPropFloat});
        for (int i = 0; i < colours; ++i)
            order.push_back({name(), Corvex::kShaderPropVector});
        for (int i = 0; i < matrices; ++i)
            order.push_back({name(), Corvex::kShaderPropMatrix});
        std::mt19937 random(count);
        // Shuffling makes the kinds arrive interleaved instead of one whole kind after another.
        std::shuffle(order.begin(), order.end(), random);
        for (const auto& [n, kind] : order)
        {
            switch (kind)
            {
            // One call accounts for four properties, which is why order has fewer than count
            // entries: 5 calls fill the sheet of 8.
            case Corvex::kShaderPropTexture: sheet.SetTexture(n, nullptr); break;
            case Corvex::kShaderPropFloat: sheet.SetFloat(n, 1.0f); break;
            case Corvex::kShaderPropVector: sheet.SetVector(n, Vector4f(1, 2, 3, 4)); break;
            default: sheet.SetMatrix(n, Matrix4x4f::identity); break;
            }
        }
        // The split above relies on each texture bringing exactly three vectors. If that ever
        // changes, the sizes passed to the benchmarks would be wrong, so the run stops here rather
        // than report them.
        if (sheet.GetPropertyCount() != count)
            std::abort();

        // The map needs its empty marker before the first insertion, and the marker can never be
        // used as a key, so it must be a value no property name index takes.
        hashed.set_empty_key(-2);
        for (int i = 0; i < count; ++i)
        {
            const int32_t n = sheet.GetNames()[static_cast<size_t>(i)];
            sorted.push_back({n, sheet.GetOffsets()[static_cast<size_t>(i)]});
            hashed[n] = sheet.GetOffsets()[static_cast<size_t>(i)];
        }
        // SortedFind does a binary search and depends on this order. Pairs compare by name first.
        std::sort(sorted.begin(), sorted.end());

        std::vector<Corvex::FastPropertyName> misses;
        for (int i = 0; i < 16; ++i)
        {
            // The word "miss" after the prefix keeps these names apart from the numbered ones in
            // sheet, so a search there is certain to fail.
            misses.push_back(Corvex::FastPropertyName((prefix + "miss" + std::to_string(i)).c_str()));
            global.SetFloat(misses.back(), 2.0f);
        }
        // hitOrMiss yields 0 to 4 and only 0 means a miss, which gives the one fifth: about 819 of
        // the 4096 lookups.
        std::uniform_int_distribution<int> pick(0, count - 1), missPick(0, 15), hitOrMiss(0, 4);
        const int32_t* bounds = sheet.GetBounds();
        // Turns a position in the sheet's name list into its kind. Kind k occupies positions
        // bounds[k] up to but excluding bounds[k + 1], and the >= test steps over kinds that have
        // no properties. The position must lie inside the sheet, or the walk would run past the
        // last bound.
        auto kindOf = [&](int position) {
            int kind = 0;
            while (position >= bounds[kind + 1])
                ++kind;
            return kind;
        };
        for (int i = 0; i < kLookups; ++i)
        {
            if (hitOrMiss(random) == 0)
            {
                // Misses go into all three lists under the same name, so each benchmark meets them
                // equally often.
                lookups.push_back({misses[static_cast<size_t>(missPick(random))], Corvex::kShaderPropFloat});
                floatLookups.push_back(lookups.back().name);
                vectorLookups.push_back(lookups.back().name);
                continue;
            }
            const int position = pick(random);
            Corvex::FastPropertyName n;
            // The index is copied straight from the sheet, so no name string has to be rebuilt or
            // looked up again.
            n.index = sheet.GetNames()[static_cast<size_t>(position)];
            lookups.push_back({n, kindOf(position)});
            // Resolution looks up program parameters of its own kind.
            std::uniform_int_distribution<int> floatPick(bounds[0], bounds[1] - 1), vectorPick(bounds[1], bounds[2] - 1);
            // Drawn separately from the mixed lookup above, because that one may be of another
            // kind. Both ranges must be non-empty for the distributions to be valid; the smallest
            // sheet has 2 floats and 4 vectors, one colour plus the texture's three.
            floatLookups.push_back(Corvex::FastPropertyName());
            floatLookups.back().index = sheet.GetNames()[static_cast<size_t>(floatPick(random))];
            vectorLookups.push_back(Corvex::FastPropertyName());
            vectorLookups.back().index = sheet.GetNames()[static_cast<size_t>(vectorPick(random))];
        }
    }

    // lower_bound gives the first entry not less than n, which may be a larger name or the end,
    // hence both checks. Returns -1 for a missing name, as offset 0 can belong to a real property.
    int32_t SortedFind(int32_t n) const
    {
        auto it =
            std::lower_bound(sorted.begin(), sorted.end(), n, [](const std::pair<int32_t, int32_t>& e, int32_t k) { return e.first < k; });
        return it != sorted.end() && it->first == n ? it->second : -1;
    }
    int32_t HashedFind(int32_t n) const
    {
        auto it = hashed.find(n);
        return it != hashed.end() ? it->second : -1;
    }
};

// Builds each set-up on first use and keeps it for the rest of the process, so all benchmarks of
// one size search identical data and construction stays outside the timed loops. Any count other
// than 8 or 32 lands in the third slot, so only one further size may be used.
SheetSetUp& SetUpFor(int count)
{
    static SheetSetUp* s_SetUps[3] = {};
    const int slot = count == 8 ? 0 : count == 32 ? 1 : 2;
    if (s_SetUps[slot] == nullptr)
        s_SetUps[slot] = new SheetSetUp(count);
    return *s_SetUps[slot];
}

void BM_SheetFindPropertyIndex(benchmark::State& state)
{
    SheetSetUp& s = SetUpFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const Lookup& l : s.lookups)
            benchmark::DoNotOptimize(s.sheet.FindPropertyIndex(l.name));
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Here the caller supplies the kind along with the name, whereas FindPropertyIndex is given the
// name alone.
void BM_SheetTypedOffset(benchmark::State& state)
{
    SheetSetUp& s = SetUpFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const Lookup& l : s.lookups)
            benchmark::DoNotOptimize(s.sheet.FindOffset(l.kind, l.name.index));
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SortedVectorFind(benchmark::State& state)
{
    SheetSetUp& s = SetUpFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const Lookup& l : s.lookups)
            benchmark::DoNotOptimize(s.SortedFind(l.name.index));
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_DenseHashMapFind(benchmark::State& state)
{
    SheetSetUp& s = SetUpFor(static_cast<int>(state.range(0)));
    for (auto _ : state)
        for (const Lookup& l : s.lookups)
            benchmark::DoNotOptimize(s.HashedFind(l.name.index));
    state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_ResolveFloatProperty(benchmark::State& state)
{
    SheetSetUp& s = SetUpFor(static_cast<int>(state.range(0)));
    Corvex::PropertyLocation where;
    for (auto _ : state)
        for (const Corvex::FastPropertyName& n : s.floatLookups)
            benchmark::DoNotOptimize(Corvex::ResolveFloatProperty(&s.sheet, &s.global, n, where));
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// Takes the address of the returned reference, so the result is kept alive without copying a
// vector.
void BM_ResolveVectorProperty(benchmark::State& state)
{
    SheetSetUp& s = SetUpFor(static_cast<int>(state.range(0)));
    Corvex::PropertyLocation where;
    for (auto _ : state)
        for (const Corvex::FastPropertyName& n : s.vectorLookups)
            benchmark::DoNotOptimize(&Corvex::ResolveVectorProperty(&s.sheet, &s.global, n, where));
    state.SetItemsProcessed(state.iterations() * kLookups);
}

// The references of resolution: the same keys, a value read on a hit and the
// global table asked on a miss.
template<bool kHashed>
void BM_ReferenceResolve(benchmark::State& state, bool vectors)
{
    // The container is a template argument, so the choice costs nothing inside the timed loop; the
    // key list is likewise chosen once, before it.
    SheetSetUp& s = SetUpFor(static_cast<int>(state.range(0)));
    const std::vector<Corvex::FastPropertyName>& keys = vectors ? s.vectorLookups : s.floatLookups;
    // The global sheet gets the same treatment as the local one, so a miss is resolved in the same
    // sort of container as a hit.
    std::vector<std::pair<int32_t, int32_t>> globalSorted;
    dense_hash_map<int32_t, int32_t> globalHashed;
    globalHashed.set_empty_key(-2);
    for (int i = 0; i < s.global.GetPropertyCount(); ++i)
    {
        globalSorted.push_back({s.global.GetNames()[static_cast<size_t>(i)], s.global.GetOffsets()[static_cast<size_t>(i)]});
        globalHashed[globalSorted.back().first] = globalSorted.back().second;
    }
    std::sort(globalSorted.begin(), globalSorted.end());
    const auto sortedFind = [](const std::vector<std::pair<int32_t, int32_t>>& v, int32_t n) {
        auto it = std::lower_bound(v.begin(), v.end(), n, [](const std::pair<int32_t, int32_t>& e, int32_t k) { return e.first < k; });
        return it != v.end() && it->first == n ? it->second : -1;
    };
    for (auto _ : state)
        for (const Corvex::FastPropertyName& n : keys)
        {
            int32_t offset = kHashed ? s.HashedFind(n.index) : s.SortedFind(n.index);
            // An offset means something only within the sheet it was found in, so from must switch
            // together with offset.
            const Corvex::PropertySheet* from = &s.sheet;
            if (offset < 0)
            {
                offset = kHashed ? (globalHashed.find(n.index) != globalHashed.end() ? globalHashed.find(n.index)->second : -1)
                                 : sortedFind(globalSorted, n.index);
                from = &s.global;
            }
            benchmark::DoNotOptimize(offset >= 0 ? from->GetValueAt<float>(offset) : nullptr);
        }
    state.SetItemsProcessed(state.iterations() * kLookups);
}
// BENCHMARK registers functions that take only the state, so these wrappers fix the container and
// the key list.
void BM_ReferenceResolveFloatSorted(benchmark::State& state) { BM_ReferenceResolve<false>(state, false); }
void BM_ReferenceResolveFloatHashed(benchmark::State& state) { BM_ReferenceResolve<true>(state, false); }
void BM_ReferenceResolveVectorSorted(benchmark::State& state) { BM_ReferenceResolve<false>(state, true); }
void BM_ReferenceResolveVectorHashed(benchmark::State& state) { BM_ReferenceResolve<true>(state, true); }
} // namespace

// The sizes must be the ones SetUpFor has slots for: 8, 32 and one other.
BENCHMARK(BM_SheetFindPropertyIndex)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_SheetTypedOffset)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_SortedVectorFind)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_DenseHashMapFind)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_ResolveFloatProperty)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_ReferenceResolveFloatSorted)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_ReferenceResolveFloatHashed)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_ResolveVectorProperty)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_ReferenceResolveVectorSorted)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_ReferenceResolveVectorHashed)->Arg(8)->Arg(32)->Arg(128);
