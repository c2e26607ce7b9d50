// Component queries, message sends and update passes, each beside the plain
// loop it should stay close to, measured in the same run.
#include <benchmark/benchmark.h>

#include "Benchmarks/SceneBenchmarkStartUp.h"

#include <utility>
#include <vector>

#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

using Velka::Component;
using Velka::GameObject;

namespace
{
// Raised by OnTransformChanged and BenchBehaviour::Update, so that each measured call has a small
// effect of its own rather than an empty body.
int g_Counter = 0;

// Gives each class ID a C++ type of its own with no added data. The argument is what the object
// reports as its class ID, so it has to agree with the ID in the same row of kBenchClasses.
template<int kClassID>
class BenchComponent : public Component
{
public:
    BenchComponent(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    // Has the signature of Object::FactoryFunction, so the class table can hold it. The label goes
    // both to the allocation and to the constructor.
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        return new (operator new(sizeof(BenchComponent), label, false, 16, __FILE__, __LINE__)) BenchComponent(label, mode);
    }
};

// The behaviour behind both update benchmarks. Its Update does next to nothing, which leaves the
// cost of reaching it as the thing measured.
class BenchBehaviour : public Behaviour
{
public:
    BenchBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode), m_Node(this) {}
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(Light); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        return new (operator new(sizeof(BenchBehaviour), label, false, 16, __FILE__, __LINE__)) BenchBehaviour(label, mode);
    }
    void Update() override { ++g_Counter; }
    // Adding and removing use the one node embedded in the object, so a behaviour has a single
    // place in the update manager.
    void AddToManager() override { GetUpdateManager().AddBehaviour(m_Node, -1); }
    void RemoveFromManager() override { BaseBehaviourManager::RemoveBehaviour(m_Node); }

private:
    BehaviourListNode m_Node;
};

// Component classes of the table used below, with their factories.
const std::pair<int, Object::FactoryFunction*> kBenchClasses[] = {
    {CLASS_ID(MeshFilter), &BenchComponent<33>::Produce},
    {CLASS_ID(Collider), nullptr},
    {CLASS_ID(BoxCollider), &BenchComponent<65>::Produce},
    {CLASS_ID(SphereCollider), &BenchComponent<135>::Produce},
    {CLASS_ID(MeshCollider), &BenchComponent<64>::Produce},
    {CLASS_ID(Rigidbody), &BenchComponent<54>::Produce},
    {CLASS_ID(Light), &BenchBehaviour::Produce},
};
// Fillers placed ahead of the searched component. None is a MeshFilter or a Transform, so no query
// stops early, and Collider is left out because it has no factory. QueryFixture indexes with i %
// 4, so the count there must follow the length of this array.
const int kOtherClasses[] = {CLASS_ID(BoxCollider), CLASS_ID(SphereCollider), CLASS_ID(MeshCollider), CLASS_ID(Rigidbody)};

// Kept out of line so that BM_SendMessageDirectCalls pays for a real call too; inlined there, the
// comparison with the engine's dispatch would be uneven.
__attribute__((noinline)) void OnTransformChanged(Object*, int, MessageData& data) { g_Counter += int(data.m_Data); }

// This file's classes and its change receiver, started with the rest of
// the executable's.
const bool kSceneClassesAdded = [] {
    // Only ID and factory are given, so the base class and the name come from the class table, and
    // each ID needs an entry there.
    for (const auto& entry : kBenchClasses)
        AddSceneBenchmarkClass(entry.first, entry.second);
    // The lambda is only stored at this point. StartSceneBenchmarks runs it once the object model
    // is up, which is not yet so during static initialization.
    return AddSceneBenchmarkHandlers(
        [] { GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kTransformChanged, &OnTransformChanged, 0); });
}();

// The cast checks nothing: classID must name a class that derives from Component and has a
// factory.
Component* Make(int classID) { return static_cast<Component*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked)); }

// Attaches no components, not even a Transform; each benchmark adds the ones it needs.
GameObject* MakeGameObject()
{
    GameObject* go = static_cast<GameObject*>(Object::Produce(CLASS_ID(GameObject), 0, kMemBaseObject, kObjectCreationLocked));
    go->Activate();
    return go;
}

// The component pointers are collected first, because the list is read through the game object and
// that is destroyed before them. Pointers kept in a QueryLists or a vector must not be used
// afterwards.
void Destroy(GameObject* go)
{
    std::vector<Component*> components;
    for (int i = 0; i < go->GetComponentCount(); ++i)
        components.push_back(go->GetComponentPtrAtIndex(i));
    DestroySingleObject(go);
    for (Component* component : components)
        DestroySingleObject(component);
}

// The plain program's class numbers: the class table in tree order, so that
// the classes derived from one class (itself included) are one run of
// numbers and "is derived from" is a single unsigned compare.
struct PlainClassNumbers
{
    int number[kClassIDCount] = {};
    // How many classes the run holds, the class itself included. It stays 0 for an ID that Visit
    // does not reach, and then no number passes the range test.
    int span[kClassIDCount] = {};

    PlainClassNumbers()
    {
        int next = 0;
        Visit(CLASS_ID(Object), next);
    }
    // Numbers a class, then everything below it, before returning to its siblings. If a class gets
    // 10 and its two childless subclasses get 11 and 12, next ends at 13 and the span is 13 - 10 =
    // 3. The table must hold no cycle of bases, or the recursion would not end.
    void Visit(int classID, int& next)
    {
        const int first = next++;
        number[classID] = first;
        for (const ClassTableEntry& entry : kClassTable)
            if (entry.baseClassID == classID)
                Visit(entry.classID, next);
        span[classID] = next - first;
    }
};
const PlainClassNumbers kPlainNumbers;

// count components; the one searched for is last. exact holds each entry's
// class ID, derived its plain class number.
struct QueryLists
{
    std::vector<std::pair<int, void*>> exact;
    std::vector<std::pair<int, void*>> derived;
};

// Builds the slowest successful search: the wanted component comes after all the others. The same
// components go into both plain lists in the same order, so every scan passes as many entries as
// the engine's list has. count must be at least 1 for last to be present, and plain should come in
// empty.
GameObject* QueryFixture(int count, int last, QueryLists& plain)
{
    GameObject* go = MakeGameObject();
    for (int i = 0; i < count; ++i)
    {
        // With count 4 the fillers are BoxCollider, SphereCollider and MeshCollider, and last
        // takes index 3; with count 1 there is only last.
        Component* c = Make(i == count - 1 ? last : kOtherClasses[i % 4]);
        GameObject::AddComponentInternal(*go, *c);
        plain.exact.emplace_back(c->GetClassID(), c);
        plain.derived.emplace_back(kPlainNumbers.number[c->GetClassID()], c);
    }
    return go;
}

// The three plain scans are inlined into their loops as the engine's queries
// are; DoNotOptimize on the list keeps each pass reading it from memory.
inline void* PlainScan(const std::vector<std::pair<int, void*>>& list, int classID)
{
    // Stops at the first match and gives null when there is none.
    for (const auto& entry : list)
        if (entry.first == classID)
            return entry.second;
    return nullptr;
}

inline void* PlainDerivedScan(const std::vector<std::pair<int, void*>>& list, int first, int span)
{
    // One compare covers both ends of the range. With first 10 and span 3, number 12 gives 2 and
    // matches, 13 gives 3 and fails, and 9 gives -1, which wraps to a huge unsigned value and
    // fails as well.
    for (const auto& entry : list)
        if (unsigned(entry.first - first) < unsigned(span))
            return entry.second;
    return nullptr;
}

// Compares class IDs, so it must be given the exact list; the derived list holds tree numbers
// instead.
inline void* PlainTransformScan(const std::vector<std::pair<int, void*>>& list)
{
    for (const auto& entry : list)
        if (entry.first == CLASS_ID(Transform) || entry.first == CLASS_ID(RectTransform))
            return entry.second;
    return nullptr;
}

void BM_QueryComponentImplementation(benchmark::State& state)
{
    StartSceneBenchmarks();
    QueryLists plain;
    GameObject* go = QueryFixture(int(state.range(0)), CLASS_ID(MeshFilter), plain);
    for (auto _ : state)
    {
        // Makes the compiler assume the pointer may have changed, so the query cannot be moved out
        // of the loop as a constant result.
        benchmark::DoNotOptimize(go);
        benchmark::DoNotOptimize(go->QueryComponentImplementation(CLASS_ID(MeshFilter)));
    }
    Destroy(go);
}
// The argument is the component count, so the match sits at index 0, 3 or 15.
BENCHMARK(BM_QueryComponentImplementation)->Arg(1)->Arg(4)->Arg(16);

// The same question as QueryComponentImplementation: the first component
// derived from MeshFilter.
void BM_QueryPlainDerivedScan(benchmark::State& state)
{
    StartSceneBenchmarks();
    QueryLists plain;
    GameObject* go = QueryFixture(int(state.range(0)), CLASS_ID(MeshFilter), plain);
    // Looked up ahead of the loop, so that only the scan itself is timed.
    const int first = kPlainNumbers.number[CLASS_ID(MeshFilter)];
    const int span = kPlainNumbers.span[CLASS_ID(MeshFilter)];
    // Both sides must return the same component or the timings would not compare. There is no
    // return here: after SkipWithError the loop runs no iterations, and Destroy still frees the
    // fixture.
    if (PlainDerivedScan(plain.derived, first, span) != go->QueryComponentImplementation(CLASS_ID(MeshFilter)))
        state.SkipWithError("the plain scan finds another component");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(plain.derived.data());
        benchmark::DoNotOptimize(PlainDerivedScan(plain.derived, first, span));
    }
    Destroy(go);
}
BENCHMARK(BM_QueryPlainDerivedScan)->Arg(1)->Arg(4)->Arg(16);

void BM_QueryComponentTransform(benchmark::State& state)
{
    StartSceneBenchmarks();
    QueryLists plain;
    // The Transform goes last here, behind the fillers, so the query has to pass every other
    // component.
    GameObject* go = QueryFixture(int(state.range(0)), CLASS_ID(Transform), plain);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(go);
        benchmark::DoNotOptimize(go->QueryComponentTransform());
    }
    Destroy(go);
}
BENCHMARK(BM_QueryComponentTransform)->Arg(1)->Arg(4)->Arg(16);

// The same question as QueryComponentTransform: the first Transform or
// RectTransform.
void BM_QueryPlainTransformScan(benchmark::State& state)
{
    StartSceneBenchmarks();
    QueryLists plain;
    GameObject* go = QueryFixture(int(state.range(0)), CLASS_ID(Transform), plain);
    // Checked once outside the timing; a mismatch empties the loop below but still reaches
    // Destroy.
    if (PlainTransformScan(plain.exact) != go->QueryComponentTransform())
        state.SkipWithError("the plain scan finds another component");
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(plain.exact.data());
        benchmark::DoNotOptimize(PlainTransformScan(plain.exact));
    }
    Destroy(go);
}
BENCHMARK(BM_QueryPlainTransformScan)->Arg(1)->Arg(4)->Arg(16);

// One class ID compared per entry: the floor under both queries.
void BM_QueryPlainVectorScan(benchmark::State& state)
{
    StartSceneBenchmarks();
    QueryLists plain;
    GameObject* go = QueryFixture(int(state.range(0)), CLASS_ID(MeshFilter), plain);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(plain.exact.data());
        benchmark::DoNotOptimize(PlainScan(plain.exact, CLASS_ID(MeshFilter)));
    }
    Destroy(go);
}
BENCHMARK(BM_QueryPlainVectorScan)->Arg(1)->Arg(4)->Arg(16);

// Counts game objects in the two message benchmarks, but behaviours on a single game object in the
// two update benchmarks.
constexpr int kObjectCount = 10000;

void BM_SendMessageAny(benchmark::State& state)
{
    StartSceneBenchmarks();
    std::vector<GameObject*> objects;
    for (int i = 0; i < kObjectCount; ++i)
    {
        GameObject* go = MakeGameObject();
        // The Transform goes in before the MeshFilter, the class whose handler this benchmark is
        // after. BM_SendMessageDirectCalls builds the same pair in the same order.
        GameObject::AddComponentInternal(*go, *Make(CLASS_ID(Transform)));
        GameObject::AddComponentInternal(*go, *Make(CLASS_ID(MeshFilter)));
        objects.push_back(go);
    }
    MessageData data;
    data.SetInt(1);
    for (auto _ : state)
        for (GameObject* go : objects)
            go->SendMessageAny(kTransformChanged, data);
    // An item is one message sent to one game object, not one component visited.
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    for (GameObject* go : objects)
        Destroy(go);
}
BENCHMARK(BM_SendMessageAny);

// The same walk without the engine's dispatch: every game object's own
// component list, each entry's handler taken from a per-class table of
// function pointers filled in advance.
void BM_SendMessageDirectCalls(benchmark::State& state)
{
    StartSceneBenchmarks();
    std::vector<GameObject*> objects;
    for (int i = 0; i < kObjectCount; ++i)
    {
        GameObject* go = MakeGameObject();
        GameObject::AddComponentInternal(*go, *Make(CLASS_ID(Transform)));
        GameObject::AddComponentInternal(*go, *Make(CLASS_ID(MeshFilter)));
        objects.push_back(go);
    }
    // Indexed by class ID, with null meaning no handler. Only the MeshFilter slot is filled, so a
    // Transform costs a lookup and is then skipped.
    std::vector<MessageCallback> handlers(kClassIDCount, nullptr);
    handlers[CLASS_ID(MeshFilter)] = &OnTransformChanged;
    const int messageID = kTransformChanged.m_MessageNumber;
    MessageData data;
    data.SetInt(1);
    // The unsigned cast rejects negative and too large class IDs with one compare, which keeps the
    // index inside handlers.
    for (auto _ : state)
        for (GameObject* go : objects)
            for (const Velka::ComponentPair& pair : go->GetComponentContainerInternal())
                if (uint32_t(pair.classID) < kClassIDCount)
                    if (MessageCallback callback = handlers[pair.classID])
                        callback(pair.component, messageID, data);
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    for (GameObject* go : objects)
        Destroy(go);
}
BENCHMARK(BM_SendMessageDirectCalls);

void BM_BehaviourManagerUpdate(benchmark::State& state)
{
    StartSceneBenchmarks();
    GameObject* go = MakeGameObject();
    for (int i = 0; i < kObjectCount; ++i)
        go->AddComponentInternal(Make(CLASS_ID(Light)));
    // One pass before the timing starts, so that any work done only on the first update after
    // adding is left out.
    GetUpdateManager().Update();
    for (auto _ : state)
        GetUpdateManager().Update();
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    Destroy(go);
}
BENCHMARK(BM_BehaviourManagerUpdate);

// Makes the same behaviours on one game object as BM_BehaviourManagerUpdate, but calls Update
// through its own vector of pointers, without the manager's list.
void BM_VectorOfVirtualUpdates(benchmark::State& state)
{
    StartSceneBenchmarks();
    GameObject* go = MakeGameObject();
    std::vector<Behaviour*> behaviours;
    for (int i = 0; i < kObjectCount; ++i)
    {
        // Valid because kBenchClasses maps the Light ID to BenchBehaviour, which derives from
        // Behaviour.
        Behaviour* behaviour = static_cast<Behaviour*>(Make(CLASS_ID(Light)));
        go->AddComponentInternal(behaviour);
        behaviours.push_back(behaviour);
    }
    for (auto _ : state)
        for (Behaviour* behaviour : behaviours)
            behaviour->Update();
    state.SetItemsProcessed(state.iterations() * kObjectCount);
    Destroy(go);
}
BENCHMARK(BM_VectorOfVirtualUpdates);
} // namespace
