// Canvas trees at scale and in disorder: a thousand nested canvases deep, a
// thousand renderers deep and a hundred thousand under one canvas rebuild
// their order without deep recursion; canvases and renderers made,
// reparented, changed and destroyed in a shuffled order while queued leave
// nothing dangling (the sanitizer builds run this too).
#include <random>
#include <vector>

#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/UI/Tests/UITestSupport.h"

class CanvasStressTest : public CanvasTest
{
};

TEST_F(CanvasStressTest, AThousandNestedCanvasesDeepAreNumberedInHierarchyOrder)
{
    constexpr int kDepth = 1000;
    Canvas* root = MakeCanvas("root");
    std::vector<CanvasRenderer*> renderers;
    Canvas* parent = root;
    for (int i = 0; i < kDepth; ++i)
    {
        Canvas* nested = MakeCanvas("nested", parent);
        renderers.push_back(MakeRenderer("r", nested));
        parent = nested;
    }
    UpdateAll();
    for (int i = 0; i < kDepth; ++i)
        ASSERT_EQ(renderers[size_t(i)]->GetAbsoluteDepth(), i) << i;
    EXPECT_EQ(GetCanvasManager()->GetDrawnCanvases().size(), 1u);
}

TEST_F(CanvasStressTest, DeepAndWideRendererTreesRebuildInHierarchyOrder)
{
    Canvas* canvas = MakeCanvas("canvas");
    // A chain a thousand deep, each renderer a pop instruction: its pop
    // record comes after everything below it.
    std::vector<CanvasRenderer*> chain;
    Velka::Component* parent = canvas;
    for (int i = 0; i < 1000; ++i)
    {
        CanvasRenderer* renderer = MakeRenderer("chain", parent);
        renderer->SetHasPopInstruction(true);
        chain.push_back(renderer);
        parent = renderer;
    }
    UpdateAll();
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ(chain[size_t(i)]->GetRelativeDepth(), i);
        ASSERT_EQ(chain[size_t(i)]->GetPopHandle().recordIndex, 1999 - i);
    }

    // A hundred thousand side by side under one canvas.
    Canvas* wide = MakeCanvas("wide");
    std::vector<CanvasRenderer*> flat;
    for (int i = 0; i < 100000; ++i)
        flat.push_back(MakeRenderer("flat", wide));
    UpdateAll();
    EXPECT_EQ(wide->GetRenderList().records.size(), 100000u);
    for (int i = 0; i < 100000; i += 997)
        ASSERT_EQ(flat[size_t(i)]->GetAbsoluteDepth(), i);
    EXPECT_EQ(flat.back()->GetAbsoluteDepth(), 99999);
}

TEST_F(CanvasStressTest, ShuffledMakingReparentingAndDestroyingWhileQueuedLeavesNothingDangling)
{
    std::mt19937 random(1234);
    std::vector<Canvas*> canvases{MakeCanvas("root")};
    std::vector<CanvasRenderer*> renderers;
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
    auto transformOf = [](Velka::Component* c) { return c->GetGameObject().QueryComponentTransform(); };
    for (int step = 0; step < 3000; ++step)
    {
        const int op = std::uniform_int_distribution<int>(0, 9)(random);
        if (op <= 1 || renderers.empty())
        {
            Velka::Component* parent = canvases[pick(canvases.size())];
            if (!renderers.empty() && op == 1)
                parent = renderers[pick(renderers.size())];
            renderers.push_back(MakeRenderer("r", parent));
        }
        else if (op == 2 && canvases.size() < 40)
            canvases.push_back(MakeCanvas("c", canvases[pick(canvases.size())]));
        else if (op == 3)
        {
            // Reparent a renderer under any canvas or renderer that is not below it.
            CanvasRenderer* renderer = renderers[pick(renderers.size())];
            Velka::Component* target = op == 3 && pick(2) == 0 ? static_cast<Velka::Component*>(canvases[pick(canvases.size())])
                                                               : static_cast<Velka::Component*>(renderers[pick(renderers.size())]);
            if (!IsChildOrSameTransform(*transformOf(target), *transformOf(renderer)))
                transformOf(renderer)->SetParent(transformOf(target));
        }
        else if (op == 4)
        {
            CanvasRenderer* renderer = renderers[pick(renderers.size())];
            Velka::GameObject& go = renderer->GetGameObject();
            if (go.IsSelfActive())
                go.Deactivate(kNormalDeactivate);
            else
                go.Activate();
        }
        else if (op <= 6)
            renderers[pick(renderers.size())]->SetColor(ColorRGBAf(float(step % 7) / 7.0f, 0, 0, 1));
        else if (op == 7)
        {
            // A renderer goes while queued, with whatever it holds below it.
            const size_t i = pick(renderers.size());
            renderers[i]->Clear();
            DestroyObjectHighLevel(renderers[i], true);
            renderers.erase(renderers.begin() + std::ptrdiff_t(i));
        }
        else if (op == 8 && canvases.size() > 1)
        {
            // A canvas component goes; its renderers fall to the canvas above.
            const size_t i = 1 + pick(canvases.size() - 1);
            DestroyObjectHighLevel(canvases[i], true);
            canvases.erase(canvases.begin() + std::ptrdiff_t(i));
        }
        else
            UpdateAll();
    }
    UpdateAll();
    // Every active renderer below a canvas is numbered once in its drawn tree.
    for (CanvasRenderer* renderer : renderers)
        if (renderer->GetGameObject().IsActive() && renderer->GetMainHandle().IsLinked())
        {
            EXPECT_GE(renderer->GetAbsoluteDepth(), 0);
        }
    for (Canvas* canvas : GetCanvasManager()->GetDrawnCanvases())
        EXPECT_EQ(GetCanvasManager()->GetDirtyRendererCount(canvas), 0u);
}
