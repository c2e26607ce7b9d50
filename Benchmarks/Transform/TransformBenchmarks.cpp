// World matrices and positions of 100,000 transforms with non-trivial
// placement, laid out once as roots and once as chains 64 deep, beside glm
// computing parent x local (and the same upward position walk) over the same
// chains; re-parenting and sibling moves among 100 siblings beside a plain
// vector erase and insert; the walks over a subtree (change notification,
// deactivation and activation, the inverse of a point) over a wide tree and
// a deep chain. Figures only: nothing here asserts a time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#ifdef VELKA_BENCH_GLM
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#endif

#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"

using Velka::GameObject;

namespace
{
constexpr int kTransformCount = 100000;
constexpr int kChainDepth = 64;
constexpr int kSiblings = 100;

struct Placement
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

Placement PlacementOf(int i)
{
    Placement p;
    p.position = Vector3f(0.25f * float(i % 17), 1.0f - 0.1f * float(i % 5), 0.5f);
    p.rotation = NormalizeSafeIdentity(Quaternionf(0.1f * float(i % 3), 0.2f, 0.05f * float(i % 7), 1.0f));
    p.scale = Vector3f(1.0f + 0.01f * float(i % 4), 1.0f, 1.0f - 0.01f * float(i % 3));
    return p;
}

// One layout of the transforms, with each one's father index (-1: root),
// fathers before their children.
struct Layout
{
    std::vector<Transform*> transforms;
    std::vector<int> father;
    std::vector<Transform*> roots;
};

Layout& GetLayout(int depth)
{
    static Layout layouts[2];
    Layout& layout = layouts[depth == 1 ? 0 : 1];
    if (!layout.transforms.empty())
        return layout;
    StartSceneBenchmarks();
    for (int i = 0; i < kTransformCount; ++i)
    {
        Transform* t = static_cast<Transform*>(Object::Produce(CLASS_ID(Transform), 0, kMemBaseObject, kObjectCreationLocked));
        const Placement p = PlacementOf(i);
        t->SetLocalTRS(p.position, p.rotation, p.scale);
        const int father = (i % depth) == 0 ? -1 : i - 1;
        if (father >= 0)
            t->SetParentInternal(layout.transforms[size_t(father)]);
        else
            layout.roots.push_back(t);
        layout.transforms.push_back(t);
        layout.father.push_back(father);
    }
    return layout;
}

void BM_CalculateTransformMatrix(benchmark::State& state, bool cold)
{
    Layout& layout = GetLayout(int(state.range(0)));
    Matrix4x4f m;
    float sink = 0.0f;
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            for (Transform* root : layout.roots)
                root->SetCacheDirty();
            state.ResumeTiming();
        }
        for (Transform* t : layout.transforms)
        {
            t->CalculateTransformMatrix(m);
            sink += m[12];
        }
    }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK_CAPTURE(BM_CalculateTransformMatrix, cold, true)->Arg(1)->Arg(kChainDepth)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CalculateTransformMatrix, warm, false)->Arg(1)->Arg(kChainDepth)->Unit(benchmark::kMillisecond);

void BM_GetPosition(benchmark::State& state)
{
    Layout& layout = GetLayout(int(state.range(0)));
    float sink = 0.0f;
    for (auto _ : state)
        for (Transform* t : layout.transforms)
            sink += t->GetPosition().x;
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_GetPosition)->Arg(1)->Arg(kChainDepth)->Unit(benchmark::kMillisecond);

// The floor under a root's position: the same transforms, reached through
// the same pointers, reading only their stored local position. The glm
// references read packed arrays instead, so the gap to them at depth 1 is
// the reach into separately allocated objects, not work.
void BM_LocalPositionThroughPointers(benchmark::State& state)
{
    Layout& layout = GetLayout(int(state.range(0)));
    float sink = 0.0f;
    for (auto _ : state)
        for (Transform* t : layout.transforms)
            sink += t->GetLocalPosition().x;
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_LocalPositionThroughPointers)->Arg(1)->Unit(benchmark::kMillisecond);

// The same positions of the 100,000 roots in one packed array: the floor a
// root's GetPosition is held against.
void BM_PackedPositions(benchmark::State& state)
{
    const Layout& layout = GetLayout(1);
    std::vector<Vector3f> positions;
    positions.reserve(layout.transforms.size());
    for (const Transform* t : layout.transforms)
        positions.push_back(t->GetLocalPosition());
    float sink = 0.0f;
    for (auto _ : state)
        for (const Vector3f& p : positions)
            sink += p.x;
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_PackedPositions)->Unit(benchmark::kMillisecond);

#ifdef VELKA_BENCH_GLM
struct GlmLayout
{
    std::vector<glm::vec3> position, scale;
    std::vector<glm::quat> rotation;
    std::vector<int> father;
    // The scale kind each transform stores, and what the cache keeps beside
    // each world matrix.
    std::vector<int> localType, worldType;
    std::vector<glm::mat4> world;
};

GlmLayout& GetGlmLayout(int depth)
{
    static GlmLayout layouts[2];
    GlmLayout& layout = layouts[depth == 1 ? 0 : 1];
    if (!layout.father.empty())
        return layout;
    const Layout& source = GetLayout(depth);
    for (int i = 0; i < kTransformCount; ++i)
    {
        const Placement p = PlacementOf(i);
        layout.position.emplace_back(p.position.x, p.position.y, p.position.z);
        layout.rotation.emplace_back(p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z);
        layout.scale.emplace_back(p.scale.x, p.scale.y, p.scale.z);
        layout.father.push_back(source.father[size_t(i)]);
        layout.localType.push_back(source.transforms[size_t(i)]->GetInternalTransformType());
    }
    layout.worldType.resize(size_t(kTransformCount));
    layout.world.resize(size_t(kTransformCount));
    return layout;
}

// Local from TRS, then father x local, fathers first: what the cold
// matrices compute, with the same rules: the scale is left out where the
// stored kind says there is none, and the kinds are folded down the chain.
void BM_Glm_ParentTimesLocal(benchmark::State& state)
{
    GlmLayout& layout = GetGlmLayout(int(state.range(0)));
    for (auto _ : state)
    {
        for (int i = 0; i < kTransformCount; ++i)
        {
            const int type = layout.localType[size_t(i)];
            glm::mat4 local = glm::translate(glm::mat4(1.0f), layout.position[size_t(i)]) * glm::mat4_cast(layout.rotation[size_t(i)]);
            if (type != kNoScaleTransform)
                local = glm::scale(local, layout.scale[size_t(i)]);
            const int father = layout.father[size_t(i)];
            if (father >= 0)
            {
                layout.world[size_t(i)] = layout.world[size_t(father)] * local;
                layout.worldType[size_t(i)] = CombineTransformTypes(layout.worldType[size_t(father)], type);
            }
            else
            {
                layout.world[size_t(i)] = local;
                layout.worldType[size_t(i)] = type;
            }
        }
        benchmark::DoNotOptimize(layout.world.data());
        benchmark::DoNotOptimize(layout.worldType.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_Glm_ParentTimesLocal)->Arg(1)->Arg(kChainDepth)->Unit(benchmark::kMillisecond);

void BM_Glm_PositionWalk(benchmark::State& state)
{
    GlmLayout& layout = GetGlmLayout(int(state.range(0)));
    float sink = 0.0f;
    for (auto _ : state)
        for (int i = 0; i < kTransformCount; ++i)
        {
            glm::vec3 p = layout.position[size_t(i)];
            for (int a = layout.father[size_t(i)]; a >= 0; a = layout.father[size_t(a)])
                p = layout.rotation[size_t(a)] * (layout.scale[size_t(a)] * p) + layout.position[size_t(a)];
            sink += p.x;
        }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(state.iterations() * kTransformCount);
}
BENCHMARK(BM_Glm_PositionWalk)->Arg(1)->Arg(kChainDepth)->Unit(benchmark::kMillisecond);
#endif

// ---------------------------------------------------------------------------
// Re-parenting and sibling order among 100 siblings, on game objects

struct Family
{
    Transform* fathers[2];
    Transform* mover;
};

Transform* NewTransformGameObject(const char* name)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    return go->QueryComponentTransform();
}

Family& GetFamily()
{
    static Family family{};
    if (family.mover)
        return family;
    StartSceneBenchmarks();
    for (Transform*& father : family.fathers)
    {
        father = NewTransformGameObject("father");
        father->SetLocalTRS(Vector3f(1, 2, 3), NormalizeSafeIdentity(Quaternionf(0.1f, 0.2f, 0.3f, 1)), Vector3f(2, 2, 2));
        for (int i = 0; i < kSiblings - 1; ++i)
            NewTransformGameObject("sibling")->SetParent(father, Transform::kLocalPositionStays);
    }
    family.mover = NewTransformGameObject("mover");
    family.mover->SetParent(family.fathers[0], Transform::kLocalPositionStays);
    return family;
}

void BM_SetParent(benchmark::State& state)
{
    Family& family = GetFamily();
    const Transform::SetParentOption option = state.range(0) == 1 ? Transform::kWorldPositionStays : Transform::kLocalPositionStays;
    int side = 0;
    for (auto _ : state)
    {
        side ^= 1;
        family.mover->SetParent(family.fathers[side], option);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetParent)->Arg(Transform::kWorldPositionStays)->Arg(Transform::kLocalPositionStays);

void BM_SetSiblingIndex(benchmark::State& state)
{
    Family& family = GetFamily();
    int target = 0;
    for (auto _ : state)
    {
        target = target == 0 ? kSiblings - 1 : 0;
        family.mover->SetSiblingIndex(target);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetSiblingIndex);

void BM_Vector_EraseInsert(benchmark::State& state)
{
    std::vector<Transform*> siblings(kSiblings, nullptr);
    Transform* mover = GetFamily().mover;
    siblings[0] = mover;
    int target = 0;
    for (auto _ : state)
    {
        target = target == 0 ? kSiblings - 1 : 0;
        siblings.erase(std::find(siblings.begin(), siblings.end(), mover));
        siblings.insert(siblings.begin() + target, mover);
        benchmark::DoNotOptimize(siblings.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Vector_EraseInsert);

// ---------------------------------------------------------------------------
// Walks over a subtree: a tree of 1,111 game objects (ten children each,
// three levels below the root) and a chain of 1,000.

Transform* GetWalkedTree(int kind)
{
    static Transform* roots[2] = {};
    Transform*& root = roots[kind];
    if (root)
        return root;
    StartSceneBenchmarks();
    root = NewTransformGameObject("root");
    if (kind == 0)
    {
        std::vector<Transform*> level{root};
        for (int depth = 0; depth < 3; ++depth)
        {
            std::vector<Transform*> next;
            for (Transform* father : level)
                for (int i = 0; i < 10; ++i)
                {
                    Transform* child = NewTransformGameObject("node");
                    child->SetParent(father, Transform::kLocalPositionStays);
                    next.push_back(child);
                }
            level.swap(next);
        }
    }
    else
    {
        Transform* father = root;
        for (int i = 0; i < 1000; ++i)
        {
            Transform* child = NewTransformGameObject("link");
            child->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
            child->SetParent(father, Transform::kLocalPositionStays);
            father = child;
        }
    }
    return root;
}

const char* WalkedTreeName(int kind) { return kind == 0 ? "tree" : "chain"; }

void BM_NotifySubtree(benchmark::State& state)
{
    Transform* root = GetWalkedTree(int(state.range(0)));
    state.SetLabel(WalkedTreeName(int(state.range(0))));
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        root->SetLocalPosition(Vector3f(x, 0.0f, 0.0f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NotifySubtree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_DeactivateActivateSubtree(benchmark::State& state)
{
    GameObject& root = GetWalkedTree(int(state.range(0)))->GetGameObject();
    state.SetLabel(WalkedTreeName(int(state.range(0))));
    for (auto _ : state)
    {
        root.Deactivate(kNormalDeactivate);
        root.Activate();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DeactivateActivateSubtree)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_InverseTransformPoint(benchmark::State& state)
{
    Transform* walk = GetWalkedTree(1);
    for (int i = 0; i < state.range(0); ++i)
        walk = &walk->GetChild(0);
    Vector3f p(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        p = walk->InverseTransformPoint(p);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InverseTransformPoint)->Arg(0)->Arg(16)->Arg(1000);

// ---------------------------------------------------------------------------
// A frame of scripted moves: 10,000 world-space translations (read the world
// position, write it back moved) in a scene of 100,000 game objects, once
// with every moved object a root without children and once with each one
// heading a chain of ten. The flat scene is the reference: the gap is what
// telling the nine descendants of every move costs.

constexpr int kFrameObjects = 100000;
constexpr int kFrameMoves = 10000;

std::vector<Transform*>& GetFrameMovers(int chain)
{
    static std::vector<Transform*> movers[2];
    std::vector<Transform*>& moved = movers[chain == 1 ? 0 : 1];
    if (!moved.empty())
        return moved;
    StartSceneBenchmarks();
    const int perMover = kFrameObjects / kFrameMoves;
    for (int i = 0; i < kFrameMoves; ++i)
    {
        Transform* head = NewTransformGameObject("mover");
        head->SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
        moved.push_back(head);
        // The flat scene holds the same number of objects, as roots.
        Transform* father = head;
        for (int j = 1; j < perMover; ++j)
        {
            Transform* other = NewTransformGameObject("link");
            other->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
            if (chain != 1)
            {
                other->SetParent(father, Transform::kLocalPositionStays);
                father = other;
            }
        }
    }
    return moved;
}

void BM_FrameTranslate(benchmark::State& state)
{
    std::vector<Transform*>& movers = GetFrameMovers(int(state.range(0)));
    state.SetLabel(state.range(0) == 1 ? "flat" : "chains of 10");
    const Vector3f step(0.001f, 0.0f, 0.0f);
    for (auto _ : state)
        for (Transform* t : movers)
            t->SetPosition(t->GetPosition() + step);
    state.SetItemsProcessed(state.iterations() * kFrameMoves);
}
BENCHMARK(BM_FrameTranslate)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
} // namespace
