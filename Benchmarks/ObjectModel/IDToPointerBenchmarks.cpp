// Instance-ID lookups over 1,000,000 live objects: the object map without a
// lock (main-thread form) and under the global object lock from 1 and 8
// threads, against std::unordered_map in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Serialize/BaseClasses/Object.h"

namespace
{
// Every benchmark here runs the same timed loop, one lookup per iteration, and passes in only the
// lookup itself. The objects, the shuffled ID list and the reference map are built once, on the
// first GetPopulation call and ahead of the timed loop, and are only read from then on.
constexpr int kObjectCount = 1000000;

class PlainObject : public Object
{
public:
    PlainObject() : Object(kMemBaseObject, kObjectCreationLocked) {}
};

struct Population
{
    std::vector<int> ids; // shuffled
    std::unordered_map<int, Object*> reference;
    std::mutex referenceLock;

    Population()
    {
        Object::StaticInitializeRegistry();
        ids.reserve(kObjectCount);
        for (int i = 0; i < kObjectCount; ++i)
        {
            // Memory comes first, then construction in place, then the ID; GetInstanceID is read
            // only after AllocateAndAssignInstanceID has returned.
            void* memory = operator new(sizeof(PlainObject), kMemBaseObject, false, 16, __FILE__, __LINE__);
            Object* object = Object::AllocateAndAssignInstanceID(new (memory) PlainObject());
            ids.push_back(object->GetInstanceID());
            reference.emplace(object->GetInstanceID(), object);
        }
        // Shuffling keeps the lookups from following creation order, and the fixed seed repeats
        // the same shuffle.
        std::shuffle(ids.begin(), ids.end(), std::mt19937(1234));
    }
};

Population& GetPopulation()
{
    static Population population;
    return population;
}

template<class Lookup>
void RunLookups(benchmark::State& state, Lookup lookup)
{
    Population& p = GetPopulation();
    // Threads walk one list from different places: thread 7 starts at 7 * 7919 = 55,433, inside
    // the million IDs, so the first read needs no wrap.
    size_t i = size_t(state.thread_index()) * 7919;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lookup(p, p.ids[i]));
        if (++i == p.ids.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_IDToPointer(benchmark::State& state)
{
    RunLookups(state, [](Population&, int id) { return Object::IDToPointer(id); });
}

void BM_IDToPointerThreadSafe(benchmark::State& state)
{
    RunLookups(state, [](Population&, int id) { return Object::IDToPointerThreadSafe(id); });
}

void BM_ReferenceUnorderedMap(benchmark::State& state)
{
    // Dereferencing find unchecked relies on the ID coming from p.ids, whose entries all went into
    // this map too.
    RunLookups(state, [](Population& p, int id) { return p.reference.find(id)->second; });
}

void BM_ReferenceUnorderedMapLocked(benchmark::State& state)
{
    RunLookups(state, [](Population& p, int id) {
        std::lock_guard<std::mutex> lock(p.referenceLock);
        return p.reference.find(id)->second;
    });
}
}

BENCHMARK(BM_IDToPointer);
BENCHMARK(BM_ReferenceUnorderedMap);
BENCHMARK(BM_IDToPointerThreadSafe)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ReferenceUnorderedMapLocked)->Threads(1)->Threads(8)->UseRealTime();
