// Broad-phase update (MoveProxy of every proxy, then UpdatePairs) against a
// plain O(n^2) loop over the same fat boxes. Both must give the same pair
// set; the run aborts otherwise.
#include "Runtime/Physics2D/Solver/Collision/b2BroadPhase.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

namespace
{
using PairList = std::vector<std::pair<int32_t, int32_t>>;

// Collects what UpdatePairs reports. The user data of each proxy points at its own element of
// Scene::ids, so dereferencing it yields the proxy id.
struct PairSink : b2PairCallback
{
    PairList pairs;
    void AddPair(void* a, void* b) override { pairs.emplace_back(*static_cast<int32_t*>(a), *static_cast<int32_t*>(b)); }
};

// Boxes of size 1 scattered so that each overlaps a few others; every proxy
// moves each update, a quarter of them by more than the 0.1 margin.
struct Scene
{
    // The generator is seeded with n, so both benchmarks get the same layout and the same sequence
    // of moves for a given size.
    explicit Scene(int32_t n) : count(n), ids(static_cast<size_t>(n)), boxes(static_cast<size_t>(n)), rng(static_cast<uint32_t>(n))
    {
        // The area grows as 4n, which keeps the density the same at every size: n = 1000 gives a
        // side of about 63.2, one box per 4 square units.
        side = 2.0f * std::sqrt(static_cast<float>(n));
        std::uniform_real_distribution<float> pos(0.0f, side);
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = pos(rng), y = pos(rng);
            boxes[static_cast<size_t>(i)].lowerBound.Set(x, y);
            boxes[static_cast<size_t>(i)].upperBound.Set(x + 1.0f, y + 1.0f);
            // The address of the id is handed over before the id is assigned, which works because
            // it is read only in AddPair. ids must never reallocate, since the broad-phase keeps
            // these pointers.
            ids[static_cast<size_t>(i)] = bp.CreateProxy(boxes[static_cast<size_t>(i)], &ids[static_cast<size_t>(i)]);
        }
        // Uses up the pairs caused by creation, so that the first Step reports only what its own
        // moves bring.
        PairSink sink;
        bp.UpdatePairs(&sink);
    }

    void Step(int32_t frame, PairSink* sink)
    {
        std::uniform_real_distribution<float> small(-0.04f, 0.04f);
        std::uniform_real_distribution<float> large(-0.5f, 0.5f);
        for (int32_t i = 0; i < count; ++i)
        {
            // The quarter that moves far shifts with the frame: proxies 0, 4, 8 in frame 0, then
            // 3, 7, 11 in frame 1.
            const bool far = (i + frame) % 4 == 0;
            b2Vec2 d(far ? large(rng) : small(rng), far ? large(rng) : small(rng));
            b2AABB& b = boxes[static_cast<size_t>(i)];
            // Keep the boxes in their square.
            if (b.lowerBound.x + d.x < 0.0f || b.upperBound.x + d.x > side)
                d.x = -d.x;
            if (b.lowerBound.y + d.y < 0.0f || b.upperBound.y + d.y > side)
                d.y = -d.y;
            b.lowerBound += d;
            b.upperBound += d;
            bp.MoveProxy(ids[static_cast<size_t>(i)], b, d);
        }
        bp.UpdatePairs(sink);
    }

    int32_t count;
    float side = 0.0f;
    std::vector<int32_t> ids;
    // Tight boxes; the enlarged ones live in bp and are read through GetFatAABB.
    std::vector<b2AABB> boxes;
    std::mt19937 rng;
    b2BroadPhase bp;
};

// Tests each unordered pair once and puts the smaller id first, whatever the order of subset.
PairList BrutePairs(const Scene& s, const std::vector<int32_t>& subset)
{
    PairList out;
    const size_t n = subset.size();
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
        {
            const int32_t ia = subset[a], ib = subset[b];
            if (b2TestOverlap(s.bp.GetFatAABB(ia), s.bp.GetFatAABB(ib)))
                out.emplace_back(std::min(ia, ib), std::max(ia, ib));
        }
    return out;
}

// The broad-phase reports pairs that involve a moved proxy; the reference
// restricted to the same rule must agree exactly.
void CheckAgainstReference(Scene& s)
{
    // Marks every proxy as moved, so UpdatePairs reports all overlapping pairs and not just those
    // of recent movers.
    for (int32_t id : s.ids)
        s.bp.TouchProxy(id);
    PairSink sink;
    s.bp.UpdatePairs(&sink);
    PairList brute = BrutePairs(s, s.ids);
    std::sort(brute.begin(), brute.end());
    // Only the reference list is sorted, so equality also requires the broad-phase to report pairs
    // in ascending order, smaller id first, without duplicates.
    if (sink.pairs != brute)
    {
        std::fprintf(stderr, "broad-phase and pair loop disagree: %zu vs %zu pairs\n", sink.pairs.size(), brute.size());
        std::abort();
    }
}

void BM_BroadPhaseUpdate(benchmark::State& state)
{
    Scene s(static_cast<int32_t>(state.range(0)));
    CheckAgainstReference(s);
    int32_t frame = 0;
    size_t pairs = 0;
    for (auto _ : state)
    {
        PairSink sink;
        sink.pairs.reserve(4096);
        s.Step(frame++, &sink);
        pairs += sink.pairs.size();
        benchmark::DoNotOptimize(sink.pairs.data());
    }
    // Checks again after the timed loop, when the tree has been through all the moves.
    CheckAgainstReference(s);
    state.counters["pairs/update"] = benchmark::Counter(static_cast<double>(pairs) / static_cast<double>(frame));
}

void BM_PairLoopUpdate(benchmark::State& state)
{
    Scene s(static_cast<int32_t>(state.range(0)));
    const size_t n = s.boxes.size();
    std::vector<b2AABB> fat(n);
    int32_t frame = 0;
    for (auto _ : state)
    {
        // Same motion, then every pair of fat boxes tested.
        PairSink unused;
        // The motion and the copy into a flat array stay untimed, leaving only the pair loop in
        // the figure.
        state.PauseTiming();
        s.Step(frame++, &unused);
        for (size_t i = 0; i < n; ++i)
            fat[i] = s.bp.GetFatAABB(s.ids[i]);
        state.ResumeTiming();
        PairList out;
        out.reserve(4096);
        // Makes n(n-1)/2 tests: 31,125 for 250 boxes, 7,998,000 for 4000.
        for (size_t a = 0; a < n; ++a)
            for (size_t b = a + 1; b < n; ++b)
                if (b2TestOverlap(fat[a], fat[b]))
                    out.emplace_back(s.ids[a], s.ids[b]);
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_BroadPhaseUpdate)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairLoopUpdate)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
}
