#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
Transform& TransformOf(Renderer& renderer) { return *renderer.GetGameObject().QueryComponentTransform(); }

// A renderer at position that keeps its local box (a unit box around its
// origin) on moves, in the scene with the transform kept for it.
TestRenderer* NewKeptRenderer(const char* name, const Vector3f& position)
{
    TestRenderer* r = RendererTest::NewRendererForTests(name);
    TransformOf(*r).SetLocalPosition(position);
    r->KeepLocalAABBOnMove(true);
    r->SetMaterialCount(1);
    Renderer::UpdateAllRenderersInternal(true);
    GetRendererScene().RecalculateDirtyBounds();
    return r;
}
} // namespace

// Each change below alters what places a renderer whose moves the scene
// refreshes from the transform it kept. After it, a move must give the box
// the renderer itself would compute.
TEST_F(RendererTest, AMoveAfterAChangeOfWhatPlacesTheRendererGivesItsOwnBox)
{
    struct Case
    {
        const char* name;
        // Makes the change and a move; answers the centre the box must have.
        // What it makes or detaches goes into `made`, destroyed afterwards.
        std::function<Vector3f(TestRenderer&, std::vector<Object*>& made)> change;
    };
    const Case cases[] = {
        {"re-parented under a father that then moves (its tree gets a hierarchy)",
         [](TestRenderer& r, std::vector<Object*>& made) {
             GameObject* father = CreateGameObject("father", "Transform", nullptr);
             made.push_back(father);
             Transform& fatherTransform = *father->QueryComponentTransform();
             fatherTransform.SetLocalPosition(Vector3f(10, 0, 0));
             TransformOf(r).SetParent(&fatherTransform, Transform::kLocalPositionStays);
             Scene().RecalculateDirtyBounds();
             EXPECT_EQ(Scene().GetRendererAABB(r.GetSceneHandle()).GetCenter(), Vector3f(11, 0, 0.5f));
             fatherTransform.SetLocalPosition(Vector3f(15, 0, 0));
             Scene().RecalculateDirtyBounds();
             fatherTransform.SetLocalPosition(Vector3f(20, 0, 0));
             return Vector3f(21, 0, 0.5f);
         }},
        {"its transform replaced by another one of the game object",
         [](TestRenderer& r, std::vector<Object*>& made) {
             GameObject& go = r.GetGameObject();
             Transform* old = &TransformOf(r);
             auto* other = static_cast<Transform*>(Object::Produce(CLASS_ID(Transform), 0, kMemBaseObject, kObjectCreationLocked));
             other->SetLocalPosition(Vector3f(7, 0, 0));
             go.AddComponentInternal(other);
             go.RemoveComponentAtIndex(go.GetComponentIndex(old));
             // The game object's mask did not change, so it told no one:
             // told as a component joining a list is, the transform sends
             // its changes to the renderer.
             other->SupportedMessagesDidChange(int(go.GetSupportedMessages()));
             EXPECT_TRUE(other->GetSupportsTransformChanged());
             made.push_back(old);
             EXPECT_EQ(&TransformOf(r), other);
             other->SetLocalPosition(Vector3f(8, 0, 0));
             return Vector3f(8, 0, 0);
         }},
        {"statically batched by a new material array, without a root",
         [](TestRenderer& r, std::vector<Object*>&) {
             dynamic_array<uint32_t> subsets;
             subsets.push_back(0);
             r.SetMaterialArray(r.GetMaterialArray(), subsets);
             TransformOf(r).SetLocalPosition(Vector3f(5, 0, 0));
             // Drawn, and so bounded, by the identity transform.
             return Vector3f(0, 0, 0);
         }},
        {"statically batched by a subset index, its info read before the scene's refresh",
         [](TestRenderer& r, std::vector<Object*>&) {
             r.SetSubsetIndex(0, 0);
             static_cast<BaseRenderer&>(r).GetTransformInfo();
             Scene().RecalculateDirtyBounds();
             TransformOf(r).SetLocalPosition(Vector3f(5, 0, 0));
             return Vector3f(0, 0, 0);
         }},
        {"re-read from stored fields that batch it",
         [](TestRenderer& r, std::vector<Object*>&) {
             dynamic_array<uint32_t> subsets;
             subsets.push_back(0);
             r.SetMaterialArray(r.GetMaterialArray(), subsets);
             SerializedFixture batched;
             MakeFixture(r, batched);
             r.ClearSubsetIndices();
             Scene().RecalculateDirtyBounds();
             EXPECT_EQ(Scene().GetRendererPlace(r.GetSceneHandle()), &TransformOf(r));
             ReadFromBytes(r, batched.data);
             EXPECT_TRUE(r.IsPartOfStaticBatch());
             EXPECT_EQ(&r.GetGameObject(), TransformOf(r).GetGameObjectPtr());
             TransformOf(r).SetLocalPosition(Vector3f(5, 0, 0));
             return Vector3f(0, 0, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestRenderer* r = NewKeptRenderer("r", Vector3f(1, 0, 0));
        ASSERT_EQ(Scene().GetRendererPlace(r->GetSceneHandle()), &TransformOf(*r));
        TransformOf(*r).SetLocalPosition(Vector3f(1, 0, 0.5f));
        Scene().RecalculateDirtyBounds();
        ASSERT_EQ(Scene().GetRendererAABB(r->GetSceneHandle()).GetCenter(), Vector3f(1, 0, 0.5f));

        std::vector<Object*> made;
        const Vector3f expected = c.change(*r, made);
        Scene().RecalculateDirtyBounds();
        EXPECT_EQ(Scene().GetRendererAABB(r->GetSceneHandle()).GetCenter(), expected);
        EXPECT_EQ(Scene().GetRendererAABB(r->GetSceneHandle()).GetExtent(), Vector3f(1, 1, 1));

        DestroyObjectHighLevel(&r->GetGameObject());
        for (Object* each : made)
        {
            if (each->GetClassID() == CLASS_ID(GameObject))
                DestroyObjectHighLevel(each);
            else
                DestroySingleObject(each);
        }
    }
}

// One renderer's bounds update destroys the game objects of renderers whose
// moves are refreshed from kept transforms, one read just before it and one
// queued a little after it. The last entry, moved into a freed slot, must
// take its own transform there, not the destroyed one's.
TEST_F(RendererTest, KeptPlacesMoveWithTheirEntriesWhenAnUpdateDestroysRenderers)
{
    constexpr int kCount = 120;
    std::vector<TestRenderer*> r;
    for (int i = 0; i < kCount; ++i)
        r.push_back(NewKeptRenderer(("r" + std::to_string(i)).c_str(), Vector3f(float(i), 0, 0)));
    std::vector<int> queueOrder;
    for (int i = 0; i < kCount; ++i)
        queueOrder.push_back((i * 37) % kCount);
    TestRenderer* destroyer = r[size_t(queueOrder[60])];
    TestRenderer* readBefore = r[size_t(queueOrder[55])];
    TestRenderer* queuedAfter = r[size_t(queueOrder[70])];
    ASSERT_GT(std::find(queueOrder.begin(), queueOrder.end(), kCount - 1) - queueOrder.begin(), 60);
    ASSERT_NE(Scene().GetRendererPlace(r.back()->GetSceneHandle()), nullptr);
    // It re-reads its box on moves, so its update runs during the read.
    destroyer->KeepLocalAABBOnMove(false);
    for (int i : queueOrder)
        TransformOf(*r[size_t(i)]).SetLocalPosition(Vector3f(float(i), 1, 0));
    ASSERT_EQ(Scene().GetDirtyRenderers().size(), size_t(kCount));
    destroyer->onLocalAABB = [&](TestRenderer& self) {
        self.onLocalAABB = nullptr;
        DestroyObjectHighLevel(&readBefore->GetGameObject());
        DestroyObjectHighLevel(&queuedAfter->GetGameObject());
    };
    Scene().RecalculateDirtyBounds();

    std::vector<TestRenderer*> survivors;
    for (TestRenderer* each : r)
        if (each != readBefore && each != queuedAfter)
            survivors.push_back(each);
    ASSERT_EQ(Scene().GetRendererNodeCount(), kCount - 2);
    ExpectHandlesConsistent(survivors);
    for (TestRenderer* each : survivors)
    {
        SCOPED_TRACE(LabelOf(*each));
        const int handle = each->GetSceneHandle();
        EXPECT_EQ(Scene().GetRendererAABB(handle).GetCenter(), TransformOf(*each).GetLocalPosition());
        const Transform* place = Scene().GetRendererPlace(handle);
        EXPECT_TRUE(place == nullptr || place == &TransformOf(*each));
    }
    // A second round of moves reads every survivor from its place again.
    for (TestRenderer* each : survivors)
        TransformOf(*each).SetLocalPosition(TransformOf(*each).GetLocalPosition() + Vector3f(0, 0, 2));
    Scene().RecalculateDirtyBounds();
    for (TestRenderer* each : survivors)
    {
        SCOPED_TRACE(LabelOf(*each));
        EXPECT_EQ(Scene().GetRendererAABB(each->GetSceneHandle()).GetCenter(), TransformOf(*each).GetLocalPosition());
    }
}

// While the scene refreshes a renderer's moves from its kept place, it holds
// the renderer's transform info. Whatever happens to the renderer then, a
// read without a refresh (shadow culling's) must give the info of the last
// refresh, and a refreshing read the info the renderer itself computes from
// its transform as it stands; then the scene's next pass agrees with it.
// Each case starts after a pass at x = 2 and a move to x = 3.
TEST_F(RendererTest, TheInfoTheSceneHoldsReadsAsTheRenderersOwnAndComesBackWhole)
{
    struct Case
    {
        const char* name;
        std::function<void(TestRenderer&)> change;
        float refreshedAt; // x of the last refresh once changed
        bool inScene;
        bool keptAfter; // a place kept once the next pass has run
    };
    const Case cases[] = {
        {"left as it is", [](TestRenderer&) {}, 2, true, true},
        {"read, then moved again",
         [](TestRenderer& r) {
             static_cast<BaseRenderer&>(r).GetTransformInfo();
             TransformOf(r).SetLocalPosition(Vector3f(4, 0, 0));
         },
         3, true, true},
        {"switched off", [](TestRenderer& r) { r.SetEnabled(false); }, 2, false, false},
        {"no longer keeping its box", [](TestRenderer& r) { r.KeepLocalAABBOnMove(false); }, 2, true, false},
        {"given a new box",
         [](TestRenderer& r) {
             r.localBounds = AABB(Vector3f(1, 0, 0), Vector3f(2, 2, 2));
             r.BoundsChanged();
         },
         2, true, true},
        {"statically batched", [](TestRenderer& r) { r.SetSubsetIndex(0, 0); }, 2, true, false},
        {"outliving the scene", [](TestRenderer&) { DestroyRendererScene(); }, 2, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestRenderer* r = NewKeptRenderer("r", Vector3f(1, 0, 0));
        ASSERT_EQ(Scene().GetRendererPlace(r->GetSceneHandle()), &TransformOf(*r));
        TransformOf(*r).SetLocalPosition(Vector3f(2, 0, 0));
        Scene().RecalculateDirtyBounds();
        TransformOf(*r).SetLocalPosition(Vector3f(3, 0, 0));
        const AABB boxBefore = r->localBounds;
        c.change(*r);

        const TransformInfo seen = r->GetTransformInfoDoNotUpdate();
        EXPECT_EQ(seen.worldMatrix.GetPosition(), Vector3f(c.refreshedAt, 0, 0));
        EXPECT_EQ(seen.worldAABB.GetCenter(), Vector3f(c.refreshedAt, 0, 0) + boxBefore.GetCenter());
        EXPECT_EQ(seen.worldAABB.GetExtent(), boxBefore.GetExtent());

        const TransformInfo read = static_cast<BaseRenderer&>(*r).GetTransformInfo();
        const Matrix4x4f matrix = r->GetTransform().GetLocalToWorldMatrix();
        AABB plain;
        TransformAABB(r->localBounds, matrix, plain);
        EXPECT_EQ(std::memcmp(&read.worldMatrix, &matrix, sizeof(Matrix4x4f)), 0);
        EXPECT_EQ(std::memcmp(&read.worldAABB, &plain, sizeof(AABB)), 0)
            << "centre " << read.worldAABB.GetCenter().x << " instead of " << plain.GetCenter().x;
        EXPECT_EQ(std::memcmp(&read.localAABB, &r->localBounds, sizeof(AABB)), 0);
        EXPECT_EQ(std::memcmp(&r->GetTransformInfoDoNotUpdate(), &read, sizeof(TransformInfo)), 0);

        if (GetRendererScenePtr() == nullptr)
        {
            // As the fixture's tear-down does: the renderer goes without a scene.
            DestroyObjectHighLevel(&r->GetGameObject());
            CreateRendererScene();
            continue;
        }
        ASSERT_EQ(r->IsInScene(), c.inScene);
        Renderer::UpdateAllRenderersInternal(true);
        Scene().RecalculateDirtyBounds();
        if (c.inScene)
        {
            EXPECT_EQ(std::memcmp(&Scene().GetRendererAABB(r->GetSceneHandle()), &plain, sizeof(AABB)), 0);
            EXPECT_EQ(Scene().GetRendererPlace(r->GetSceneHandle()), c.keptAfter ? &TransformOf(*r) : nullptr);
        }
        DestroyObjectHighLevel(&r->GetGameObject());
    }
}
