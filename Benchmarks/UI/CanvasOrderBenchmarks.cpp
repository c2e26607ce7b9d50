// One canvas of 5,000 canvas renderers six levels deep, 20 of the game
// objects holding nested canvases: the canvas's order rebuild with the sync
// of every renderer it links, and the sync of 1,000 renderers changed per
// frame. The same-run reference walks the same transforms depth first and
// writes the same depth numbers into a vector. Items are renderers.
#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace canvasorderbenchmarks
{
// These counts fix the shape of the tree that GetLayout builds on its first call and that all
// three benchmarks then share. The canvas root is an extra object above the 5,000, so item counts
// use kRenderers alone. kChangedPerFrame has to stay at or below kRenderers, because their integer
// quotient is the index stride in BM_SyncChangedRenderers.
constexpr int kRenderers = 5000;
constexpr int kBranching = 5; // 1 + 5 + 25 + 125 + 625 + 3125 > 5,000: six levels
constexpr int kNestedCanvases = 20;
constexpr int kChangedPerFrame = 1000;

// Both vectors are filled in the same creation order, so index i names the same game object in
// each. The root canvas's own transform is in neither.
struct Layout
{
    Canvas* root = nullptr;
    std::vector<CanvasRenderer*> renderers;
    std::vector<Transform*> transforms;
};

Layout& GetLayout()
{
    static Layout layout;
    // A set root marks the work as done: later calls return the same tree, and the startup calls
    // below run once per process.
    if (layout.root != nullptr)
        return layout;
    StartObjectModel({&RegisterSceneClasses, &RegisterClass_RectTransform, &RegisterClass_Canvas, &RegisterClass_CanvasRenderer,
                      &RegisterClass_CanvasGroup});
    InitializeMessageIdentifierRegistry();
    Velka::GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    Velka::GameObject::InitializeMessageHandlers();
    CreateCanvasManager();
    // No scripts here.
    GetCanvasManager()->SetWillRenderCanvasesFunction(nullptr);

    Velka::GameObject* top = CreateGameObject("canvas", "RectTransform", "Canvas", nullptr);
    layout.root = top->QueryComponent<Canvas>();
    Transform* rootTransform = top->QueryComponentTransform();
    // The third level's first 20 objects hold the nested canvases.
    const int firstNested = 1 + kBranching;
    for (int i = 0; i < kRenderers; ++i)
    {
        const bool nested = i >= firstNested && i < firstNested + kNestedCanvases;
        Velka::GameObject* go = nested ? CreateGameObject("r", "RectTransform", "CanvasRenderer", "Canvas", nullptr)
                                       : CreateGameObject("r", "RectTransform", "CanvasRenderer", nullptr);
        // Creation order is breadth first, so a parent's index is always lower than its child's
        // and is already in the vector. Example: i = 6 gives (6 - 1) / 5 = 1, and i = 25 gives 4,
        // so the nested canvases are all the children of renderers 1 to 4.
        Transform* parent = i == 0 ? rootTransform : layout.transforms[size_t((i - 1) / kBranching)];
        go->QueryComponentTransform()->SetParent(parent);
        layout.transforms.push_back(go->QueryComponentTransform());
        layout.renderers.push_back(go->QueryComponent<CanvasRenderer>());
    }
    // One update runs here, before any caller enters its timed loop, so the first pass over the
    // new tree is not measured.
    GetCanvasManager()->UpdateCanvases();
    return layout;
}

// Marks the canvas's own render list, then recurses through its nested canvases. No nested canvas
// in this layout lies inside another, so the recursion goes one step below the root.
void MarkTreeOrderDirty(Canvas& canvas)
{
    canvas.GetRenderList().MarkDirty(kCanvasOrderDirty);
    for (Canvas* nested : canvas.GetNestedCanvases())
        MarkTreeOrderDirty(*nested);
}

void BM_RebuildRenderOrderAndSync(benchmark::State& state)
{
    Layout& layout = GetLayout();
    for (auto _ : state)
    {
        // The marking is repeated in each iteration and is timed together with the update.
        MarkTreeOrderDirty(*layout.root);
        Canvas::UpdateCanvas(layout.root, false);
    }
    benchmark::DoNotOptimize(layout.renderers.back()->GetAbsoluteDepth());
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_RebuildRenderOrderAndSync)->Unit(benchmark::kMicrosecond);

void BM_SyncChangedRenderers(benchmark::State& state)
{
    Layout& layout = GetLayout();
    float alpha = 0;
    for (auto _ : state)
    {
        // Within a run no two successive frames use the same alpha: it climbs by 0.001 until it
        // has passed 0.5, then falls back to 0. Each SetAlpha therefore brings a value that
        // differs from the frame before.
        alpha = alpha > 0.5f ? 0.0f : alpha + 0.001f;
        // The stride is 5000 / 1000 = 5, which touches indices 0, 5, 10 up to 4995 and spreads the
        // changes over the whole tree.
        for (int i = 0; i < kChangedPerFrame; ++i)
            layout.renderers[size_t(i * (kRenderers / kChangedPerFrame))]->SetAlpha(alpha);
        Canvas::UpdateCanvas(layout.root, false);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kChangedPerFrame);
}
BENCHMARK(BM_SyncChangedRenderers)->Unit(benchmark::kMicrosecond);

// The reference: the same transforms walked depth first, a depth number per renderer.
void BM_PlainDepthFirstWalk(benchmark::State& state)
{
    Layout& layout = GetLayout();
    // Both vectors live outside the timed loop, so later iterations reuse their storage instead of
    // allocating again.
    std::vector<int> depths;
    std::vector<Transform*> stack;
    for (auto _ : state)
    {
        depths.clear();
        // The walk starts at the canvas's own transform. That object has no CanvasRenderer, so it
        // takes no number and the first renderer gets 0.
        stack.assign(1, layout.root->GetGameObject().QueryComponentTransform());
        int counter = 0;
        while (!stack.empty())
        {
            Transform* t = stack.back();
            stack.pop_back();
            if (t->GetGameObject().QueryComponent<CanvasRenderer>() != nullptr)
                depths.push_back(counter++);
            // Children are pushed last to first so that child 0 is popped next, which gives
            // parent-before-child order with siblings in their own order. A leaf has a count of 0
            // and pushes nothing.
            for (int i = t->GetChildrenCount(); i-- > 0;)
                stack.push_back(&t->GetChild(i));
        }
        benchmark::DoNotOptimize(depths.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
}
BENCHMARK(BM_PlainDepthFirstWalk)->Unit(benchmark::kMicrosecond);
} // namespace canvasorderbenchmarks
