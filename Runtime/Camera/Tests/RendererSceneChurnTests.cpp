/*
 * Puts the scene's renderer arrays through long random sequences of changes and compares them with
 * values worked out afresh from the renderers. Each churn frame applies its changes, runs the
 * renderer update and then the dirty bounds pass, and only then looks at the arrays. The first
 * test uses a separately built matrix and so allows for rounding, and also runs the culling
 * filters; the last works on parented trees and demands identical bits. A small test between them
 * counts how often the local box is read.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "Runtime/Camera/TestSupport/RendererTestSupport.h"
#include "Runtime/Camera/TestSupport/SceneCullingTestSupport.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
// The box of the local box's eight corners, each placed by the matrix built
// from the transform's own placement: what the scene's box must be.
AABB NaiveWorldBox(const TestRenderer& renderer)
{
    // Built from the local placement alone, so the result is a world box only for a transform
    // without a parent, as in the first churn test. The tree test takes the transform's own matrix
    // instead.
    const Transform& t = *renderer.GetGameObject().QueryComponentTransform();
    Matrix4x4f m;
    m.SetTRS(t.GetLocalPosition(), t.GetLocalRotation(), t.GetLocalScale());
    const Vector3f c = renderer.localBounds.GetCenter();
    const Vector3f e = renderer.localBounds.GetExtent();
    // Starting inside out lets the first corner set both ends.
    Vector3f lo(INFINITY, INFINITY, INFINITY);
    Vector3f hi(-INFINITY, -INFINITY, -INFINITY);
    for (int corner = 0; corner < 8; ++corner)
    {
        // Each bit of corner picks the side on one axis: 5 is binary 101, which gives +x, -y, +z.
        const Vector3f p(c.x + ((corner & 1) ? e.x : -e.x), c.y + ((corner & 2) ? e.y : -e.y), c.z + ((corner & 4) ? e.z : -e.z));
        const Vector3f w = m.MultiplyPoint3(p);
        lo = min(lo, w);
        hi = max(hi, w);
    }
    // AABB takes centre and half size: lo.x = 2 and hi.x = 6 become centre 4 and extent 2.
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

bool NearWithinRounding(const Vector3f& a, const Vector3f& b)
{
    // The two boxes come from different arithmetic, so equality would be too strict. A NaN makes
    // its comparison false and so counts as a mismatch.
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f;
}

// Against the box |x|, |y|, |z| <= 50 of SetBoxFrustum: 1 inside or
// touching, 0 outside, -1 too close to a face to call with rounding.
int NaiveInsideCullingBox(const AABB& box)
{
    int verdict = 1;
    for (int axis = 0; axis < 3; ++axis)
    {
        // Signed distance from the culling box's face to the nearest side of the box. With centre
        // 52 and extent 3 it is 52 - 3 - 50 = -1, which reaches inside; with centre 54 it is 1,
        // which is outside.
        const float gap = std::fabs(box.GetCenter()[axis]) - box.GetExtent()[axis] - kCullingBoxHalfSize;
        // Once an axis is too close, the verdict stays -1 even if a later axis is clearly outside.
        // An axis clearly outside that comes first returns 0 at once. Neither result puts the
        // renderer among the expected ones.
        if (std::fabs(gap) < 1e-2f)
            verdict = -1;
        else if (gap > 0 && verdict != -1)
            return 0;
    }
    return verdict;
}
} // namespace

// Renderers move, change their mesh (a new local box), change layer and are
// destroyed in a fixed random order; after every frame's update the scene's
// boxes, layers and the culled set equal a recomputation from the renderers
// themselves. Half keep their local box on moves, half re-read it.
TEST_F(RendererTest, SceneArraysMatchANaiveRecomputationThroughRandomChurn)
{
    constexpr int kCount = 10000;
    constexpr int kFrames = 100;
    // Layers are drawn from 0 to 9, so two of the ten, 3 and 7, are masked out and the mask filter
    // has something to reject.
    constexpr uint32_t kCullingMask = ~((1u << 3) | (1u << 7));
    // The generator's sequence is fixed by the C++ standard, but what the distributions make of it
    // is left to the library, so a failing frame repeats reliably only with the same toolchain.
    std::mt19937 random(20261228u);
    // Wider than the culling box's 50 on every axis, so both visible and culled renderers occur.
    std::uniform_real_distribution<float> position(-80.0f, 80.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    std::uniform_int_distribution<int> layer(0, 9);
    // Extents start at 0.1, so no box is flat, and the centre is off the origin, so rotation and
    // scale move it too.
    const auto randomBox = [&] {
        return AABB(Vector3f(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f),
                    Vector3f(0.1f + unit(random) * 3, 0.1f + unit(random) * 3, 0.1f + unit(random) * 3));
    };

    std::vector<TestRenderer*> alive;
    alive.reserve(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        TestRenderer* r = NewRenderer("c", Vector3f(position(random), position(random), position(random)));
        r->localBounds = randomBox();
        r->KeepLocalAABBOnMove(i % 2 == 0);
        r->GetGameObject().SetLayer(layer(random));
        alive.push_back(r);
    }
    Renderer::UpdateAllRenderersInternal(true);
    Scene().RecalculateDirtyBounds();

    // The LOD entry points at these arrays and the culling parameters point at the entry, so all
    // of them must outlive the frame loop.
    const uint8_t lodMasks[1] = {0};
    const float lodFades[1] = {0};
    const LODDataArray lod[1] = {{lodMasks, lodFades, 1}};
    for (int frame = 0; frame < kFrames; ++frame)
    {
        SCOPED_TRACE(frame);
        for (int op = 0; op < 800 && !alive.empty(); ++op)
        {
            // Made anew for each operation because destroying shrinks the list. The loop's empty
            // check keeps size() - 1 from wrapping round.
            std::uniform_int_distribution<size_t> pick(0, alive.size() - 1);
            const size_t at = pick(random);
            TestRenderer* r = alive[at];
            Transform& t = *r->GetGameObject().QueryComponentTransform();
            // Shares of the operations: 60% move, 15% new local box, 15% new layer, 4% destroy;
            // the remaining 6% change nothing.
            const float kind = unit(random);
            if (kind < 0.6f)
            {
                t.SetLocalPosition(Vector3f(position(random), position(random), position(random)));
                if (unit(random) < 0.3f)
                    t.SetLocalRotation(EulerToQuaternion(Vector3f(angle(random), angle(random), angle(random))));
                // Now and then x is scaled by -1.5, a mirroring that swaps the box's lower and
                // upper side on that axis.
                if (unit(random) < 0.2f)
                    t.SetLocalScale(Vector3f(unit(random) < 0.1f ? -1.5f : 0.5f + unit(random), 0.5f + unit(random), 0.5f + unit(random)));
            }
            else if (kind < 0.75f)
            {
                r->localBounds = randomBox();
                // Writing localBounds tells nobody; without this call a renderer that keeps its
                // local box would go on using the old one.
                r->BoundsChanged();
            }
            else if (kind < 0.9f)
                r->GetGameObject().SetLayer(layer(random));
            else if (kind < 0.94f)
            {
                DestroyObjectHighLevel(&r->GetGameObject());
                // The last entry fills the gap, which is cheap and harmless because the order of
                // the list doesn't matter. If the destroyed one was last, it is simply popped. r
                // and t must not be used after this.
                alive[at] = alive.back();
                alive.pop_back();
            }
        }
        Renderer::UpdateAllRenderersInternal(true);
        Scene().RecalculateDirtyBounds();

        ASSERT_EQ(Scene().GetRendererNodeCount(), int(alive.size()));
        // Mismatches are counted and only the first is described, so one broken rule doesn't print
        // thousands of failures.
        int wrongBoxes = 0;
        int wrongLayers = 0;
        std::ostringstream firstWrong;
        std::vector<const BaseRenderer*> expectedVisible;
        for (TestRenderer* r : alive)
        {
            ASSERT_TRUE(r->IsInScene());
            // The handle indexes the scene's arrays below, so its range is asserted before it is
            // used.
            ASSERT_LT(r->GetSceneHandle(), Scene().GetRendererNodeCount());
            const SceneNode& node = Scene().GetRendererNode(r->GetSceneHandle());
            // The node must point back at its renderer; a handle left stale when nodes change
            // places would show up here.
            ASSERT_EQ(node.renderer, static_cast<BaseRenderer*>(r));
            const AABB naive = NaiveWorldBox(*r);
            const AABB& stored = Scene().GetRendererAABB(r->GetSceneHandle());
            if (!NearWithinRounding(stored.GetCenter(), naive.GetCenter()) || !NearWithinRounding(stored.GetExtent(), naive.GetExtent()))
            {
                if (wrongBoxes++ == 0)
                    firstWrong << "box of handle " << r->GetSceneHandle() << ": centre " << stored.GetCenter().x << ","
                               << stored.GetCenter().y << "," << stored.GetCenter().z << " instead of " << naive.GetCenter().x << ","
                               << naive.GetCenter().y << "," << naive.GetCenter().z;
            }
            if (node.layer != uint32_t(r->GetGameObject().GetLayer()))
                ++wrongLayers;
            const int inside = NaiveInsideCullingBox(naive);
            // Skipped only after the box and layer checks, which apply to every renderer wherever
            // it lies.
            if (inside == -1)
                continue;
            if (inside == 1 && (kCullingMask & (1u << r->GetGameObject().GetLayer())) != 0)
                expectedVisible.push_back(r);
        }
        EXPECT_EQ(wrongBoxes, 0) << firstWrong.str();
        EXPECT_EQ(wrongLayers, 0);

        // The scene's own arrays through the culling filters.
        SceneCullingParameters p;
        SetBoxFrustum(p);
        p.cullingMask = kCullingMask;
        p.lodData = lod;
        const int count = Scene().GetRendererNodeCount();
        // One spare element keeps data() a usable pointer even if the count were 0.
        std::vector<int> storage(size_t(count) + 1);
        IndexList culled(storage.data(), 0, count);
        // The list starts empty with room for count indices. This filter fills it from the node
        // range and the plane filter then thins it, so their order matters.
        FilterNodesByMaskAndLOD(culled, p, Scene().GetRendererNodes(), 0, count);
        FilterNodesByPlanes(culled, p, Scene().GetBoundingBoxes());
        std::vector<const BaseRenderer*> visible;
        for (int i = 0; i < culled.size; ++i)
        {
            const BaseRenderer* r = Scene().GetRendererNode(culled[i]).renderer;
            // Those too close to a face to call are left out on both sides.
            if (NaiveInsideCullingBox(NaiveWorldBox(*static_cast<const TestRenderer*>(r))) != -1)
                visible.push_back(r);
        }
        // One list follows the scene's order and the other the order of alive, so both are sorted
        // by address before comparing.
        std::sort(visible.begin(), visible.end());
        std::sort(expectedVisible.begin(), expectedVisible.end());
        EXPECT_EQ(visible, expectedVisible);
        // Two empty lists would be equal as well, so this keeps the comparison from passing with
        // nothing to compare.
        ASSERT_FALSE(expectedVisible.empty());
    }
    // About 32 of 800 operations destroy, some 3200 in 100 frames, which leaves roughly 6800 of
    // 10000. Falling below half would mean the later frames tested far fewer renderers than
    // intended.
    EXPECT_GT(int(alive.size()), kCount / 2);
}

// A move re-reads the local box only of renderers that do not keep it; a
// changed mesh re-reads it always.
TEST_F(RendererTest, AMoveReReadsTheLocalBoxOnlyWhereItIsNotKept)
{
    for (bool kept : {false, true})
    {
        SCOPED_TRACE(kept);
        TestRenderer* r = NewRenderer("m");
        r->KeepLocalAABBOnMove(kept);
        Renderer::UpdateAllRenderersInternal(true);
        // The first update reads the local box once whether it is kept or not; later reads are
        // counted from here.
        const int first = r->localAABBUpdates;
        EXPECT_EQ(first, 1);
        r->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(3, 0, 0));
        // No renderer update runs between the move and this pass, so the pass alone has to pick up
        // the new position.
        Scene().RecalculateDirtyBounds();
        EXPECT_EQ(Scene().GetRendererAABB(r->GetSceneHandle()).GetCenter(), Vector3f(3, 0, 0));
        EXPECT_EQ(r->localAABBUpdates, kept ? first : first + 1);

        // A mesh change and a move are now pending together. The new centre is local 1 plus
        // position 5, which is 6; a kept old box would give 5.
        r->localBounds = AABB(Vector3f(1, 0, 0), Vector3f(2, 2, 2));
        r->BoundsChanged();
        r->GetGameObject().QueryComponentTransform()->SetLocalPosition(Vector3f(5, 0, 0));
        Scene().RecalculateDirtyBounds();
        EXPECT_EQ(Scene().GetRendererAABB(r->GetSceneHandle()).GetCenter(), Vector3f(6, 0, 0));
        EXPECT_EQ(Scene().GetRendererAABB(r->GetSceneHandle()).GetExtent(), Vector3f(2, 2, 2));
        DestroyObjectHighLevel(&r->GetGameObject());
    }
}

// Trees of renderers moved at every level, re-parented, given new meshes,
// switched off and on, added and destroyed in a fixed random order. After
// every frame's update the dirty list is empty, no node is flagged, and each
// renderer in the scene holds, bit for bit, the box the transform's own
// matrix makes of its local box, in the scene and in its transform info;
// each one switched off is out of the scene.
TEST_F(RendererTest, DirtyBoundsPassEqualsThePlainBoxOfEveryRendererInRandomTrees)
{
    constexpr int kRoots = 80;
    constexpr int kFrames = 60;
    std::mt19937 random(20270102u);
    std::uniform_real_distribution<float> position(-40.0f, 40.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    const auto randomBox = [&] {
        return AABB(Vector3f(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f),
                    Vector3f(0.1f + unit(random) * 2, 0.1f + unit(random) * 2, 0.1f + unit(random) * 2));
    };
    std::vector<TestRenderer*> alive;
    // Adds a renderer with a random box and placement, under father or at the top when it is null.
    // The new one is always alive.back(), which the tree building below relies on.
    const auto add = [&](Transform* father) {
        TestRenderer* r = NewRenderer("t", Vector3f(position(random), position(random), position(random)));
        r->localBounds = randomBox();
        r->KeepLocalAABBOnMove(unit(random) < 0.7f);
        Transform& t = *r->GetGameObject().QueryComponentTransform();
        t.SetLocalRotation(EulerToQuaternion(Vector3f(angle(random), angle(random), angle(random))));
        if (father != nullptr)
            t.SetParent(father);
        alive.push_back(r);
    };
    const auto transformOf = [](TestRenderer* r) -> Transform& { return *r->GetGameObject().QueryComponentTransform(); };
    for (int i = 0; i < kRoots; ++i)
    {
        add(nullptr);
        // Refers to the transform itself and not to an element of alive, so it stays valid while
        // the vector grows.
        Transform& root = transformOf(alive.back());
        // Gives each root 0 to 3 children, each with an even chance of one child of its own, so
        // trees start up to three levels deep.
        for (int c = int(unit(random) * 4); c > 0; --c)
        {
            add(&root);
            if (unit(random) < 0.5f)
                add(&transformOf(alive.back()));
        }
    }
    Renderer::UpdateAllRenderersInternal(true);
    Scene().RecalculateDirtyBounds();

    int checkedMoves = 0;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        SCOPED_TRACE(frame);
        for (int op = 0; op < 60; ++op)
        {
            std::uniform_int_distribution<size_t> pick(0, alive.size() - 1);
            const size_t at = pick(random);
            TestRenderer* r = alive[at];
            Transform& t = transformOf(r);
            // Shares: 45% move, 15% new local box, 10% switch on or off, 6% change whether the
            // local box is kept, 8% re-parent, 8% add, and 8% destroy where that is allowed.
            const float kind = unit(random);
            if (kind < 0.45f)
            {
                t.SetLocalPosition(Vector3f(position(random), position(random), position(random)));
                if (unit(random) < 0.4f)
                    t.SetLocalRotation(EulerToQuaternion(Vector3f(angle(random), angle(random), angle(random))));
                if (unit(random) < 0.3f)
                    t.SetLocalScale(Vector3f(unit(random) < 0.2f ? -1.5f : 0.5f + unit(random), 0.5f + unit(random), 0.5f + unit(random)));
            }
            else if (kind < 0.6f)
            {
                r->localBounds = randomBox();
                r->BoundsChanged();
            }
            else if (kind < 0.7f)
                r->SetEnabled(!r->GetEnabled());
            else if (kind < 0.76f)
                r->KeepLocalAABBOnMove(unit(random) < 0.5f);
            else if (kind < 0.84f)
            {
                // Under another tree (never its own), or back to the top.
                Transform& other = transformOf(alive[pick(random)]);
                // If other is t or lies below it, the new link would close a loop, so t goes to
                // the top instead.
                t.SetParent(IsChildOrSameTransform(other, t) || unit(random) < 0.3f ? nullptr : &other);
            }
            else if (kind < 0.92f)
                add(unit(random) < 0.6f ? &t : nullptr);
            else if (t.GetChildrenCount() == 0 && alive.size() > 20)
            {
                DestroyObjectHighLevel(&r->GetGameObject());
                alive[at] = alive.back();
                alive.pop_back();
            }
        }
        Renderer::UpdateAllRenderersInternal(true);
        Scene().RecalculateDirtyBounds();

        EXPECT_TRUE(Scene().GetDirtyRenderers().empty());
        for (int h = 0; h < Scene().GetRendererNodeCount(); ++h)
            EXPECT_FALSE(Scene().GetRendererNode(h).dirtyAABB) << "handle " << h;
        int inScene = 0;
        for (TestRenderer* r : alive)
        {
            // Renderers switched off stay in alive, so this covers both directions: leaving the
            // scene when disabled and coming back when enabled.
            ASSERT_EQ(r->IsInScene(), r->GetEnabled());
            if (!r->IsInScene())
                continue;
            ++inScene;
            ASSERT_EQ(Scene().GetRendererNode(r->GetSceneHandle()).renderer, static_cast<BaseRenderer*>(r));
            const Matrix4x4f matrix = transformOf(r).GetLocalToWorldMatrix();
            AABB plain;
            TransformAABB(r->localBounds, matrix, plain);
            const AABB& stored = Scene().GetRendererAABB(r->GetSceneHandle());
            const TransformInfo& info = r->GetTransformInfoDoNotUpdate();
            // Comparing bytes leaves no tolerance: a pass that reached the box by other arithmetic
            // would fail on the last bit, and even 0 and -0 count as different.
            ASSERT_EQ(std::memcmp(&stored, &plain, sizeof(AABB)), 0)
                << "handle " << r->GetSceneHandle() << ": centre " << stored.GetCenter().x << " instead of " << plain.GetCenter().x;
            ASSERT_EQ(std::memcmp(&info.worldAABB, &plain, sizeof(AABB)), 0) << "handle " << r->GetSceneHandle();
            ASSERT_EQ(std::memcmp(&info.worldMatrix, &matrix, sizeof(Matrix4x4f)), 0) << "handle " << r->GetSceneHandle();
            ASSERT_EQ(std::memcmp(&info.localAABB, &r->localBounds, sizeof(AABB)), 0) << "handle " << r->GetSceneHandle();
            if (Scene().GetRendererPlace(r->GetSceneHandle()) != nullptr)
                ++checkedMoves;
        }
        // Together with the per-renderer checks this rules out leftover nodes of destroyed or
        // disabled renderers.
        EXPECT_EQ(Scene().GetRendererNodeCount(), inScene);
    }
    // The kept-place path was the one mostly taken.
    EXPECT_GT(checkedMoves, kFrames * kRoots);
}
