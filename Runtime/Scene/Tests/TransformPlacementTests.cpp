/*
 * Checks how a transform's local position, rotation and scale turn into world placement, change
 * masks, reparented values and renderer bounds. The tests build small chains with Node, set local
 * values, and compare the results with numbers worked out by hand or with a product of local
 * matrices. The world matrix is reached by two routes that must agree: CalculateTransformMatrix,
 * which leaves caches behind, and CalculateTransformMatrixIterative. Several tests run one
 * sequence on the same transform, so an expected value can depend on the steps before it. Near
 * absorbs rounding; EXPECT_EQ and memcmp are for exact results.
 */
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>

#include "Runtime/Math/Simd/MatrixSimd.h"
#include "Runtime/Scene/SceneObjectBounds.h"
#include "Runtime/Scene/Tests/TransformTestSupport.h"

namespace
{
using Strings = std::vector<std::string>;

// Builds the quaternion (0, sin h, 0, cos h), where h is half the angle in radians. AboutY(90) is
// about (0, 0.7071, 0, 0.7071); it turns +x to -z and +z to +x, which the expected positions below
// rely on.
Quaternionf AboutY(float degrees)
{
    const float half = degrees * 0.5f * 3.14159265f / 180.0f;
    return Quaternionf(0, std::sin(half), 0, std::cos(half));
}

::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b, float epsilon = 1e-4f)
{
    // A NaN in either vector makes its comparison false, so the result is a failure and not a
    // silent pass.
    if (std::fabs(a.x - b.x) <= epsilon && std::fabs(a.y - b.y) <= epsilon && std::fabs(a.z - b.z) <= epsilon)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z
                                         << ")";
}

::testing::AssertionResult Near(const Matrix4x4f& a, const Matrix4x4f& b, float epsilon = 1e-4f)
{
    // The test is a negated <= so that a NaN element fails too; a plain > epsilon would let it
    // through. The first element that is off ends the loop and is named in the message.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= epsilon))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}
} // namespace

TEST_F(TransformTest, LocalAndWorldTransformTypes)
{
    // The expected type is a set of bits: 0 for a scale that counts as one, 1 for uniform, 2 for
    // non-uniform, plus 4 when an odd number of axes is negative. So (-1, 1, 1) gives 2 + 4 = 6,
    // and (-1, -1, 1) gives 2. Equal negative axes are not reported as uniform: (-2, -2, -2) is 6.
    // The rows also bracket the tolerance: 5e-5 off still counts as equal, 2e-4 off does not.
    struct Case
    {
        Vector3f scale;
        int local;
    };
    const Case locals[] = {
        {{1, 1, 1}, 0},
        {{1.00005f, 1.00005f, 1.00005f}, 0},
        {{2, 2, 2}, 1},
        {{2, 2, 3}, 2},
        {{-1, 1, 1}, 6},
        {{-1, -1, 1}, 2},
        {{-1, -1, -1}, 6},
        {{1, 1, 1.0002f}, 2},
        {{0.5f, 0.50005f, 0.5f}, 1},
        {{-2, -2, -2}, 6},
    };
    Transform* t = Node("t", nullptr, false);
    // One transform takes each scale in turn, so a type left over from the row before would show
    // up as a mismatch.
    for (const Case& c : locals)
    {
        t->SetLocalScale(c.scale);
        EXPECT_EQ(t->GetInternalTransformType(), c.local) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }

    struct WorldCase
    {
        Vector3f father, child;
        int world;
    };
    // The world type folds the types along the chain. Non-uniform wins over uniform, and the
    // mirror bit toggles: father 6 with child 6 gives 2, father 6 with child 0 stays 6.
    const WorldCase worlds[] = {
        {{2, 2, 3}, {2, 2, 2}, 2},   // uniform under non-uniform
        {{-1, 1, 1}, {-1, 1, 1}, 2}, // two mirrors cancel
        {{-1, 1, 1}, {1, 1, 1}, 6},  {{2, 2, 2}, {1, 1, 1}, 1}, {{1, 1, 1}, {1, 1, 1}, 0},
    };
    for (const WorldCase& c : worlds)
    {
        Transform* father = Node("father", nullptr, false);
        Transform* child = Node("child", father, false);
        father->SetLocalScale(c.father);
        child->SetLocalScale(c.child);
        Matrix4x4f m;
        EXPECT_EQ(child->CalculateTransformMatrix(m), c.world);
        Vector3f p;
        Quaternionf q;
        EXPECT_EQ(child->GetPositionAndRotationWithTransformType(p, q), c.world);
        // Dropped so that the loop form cannot simply hand back what the first call cached on the
        // child.
        child->SetCacheDirty();
        EXPECT_EQ(child->CalculateTransformMatrixIterative(m), c.world);
    }
}

TEST_F(TransformTest, WorldPlacementUnderAScaledTurnedFather)
{
    // The child's local (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2), then moved by the
    // father's position to (1, 0, -2). The order scale, turn, move matters: moving first would
    // give another point.
    Transform* father = Node("father", nullptr, false);
    father->SetLocalPosition(Vector3f(1, 0, 0));
    father->SetLocalRotation(AboutY(90));
    father->SetLocalScale(Vector3f(2, 2, 2));
    Transform* child = Node("child", father, false);
    child->SetLocalPosition(Vector3f(1, 0, 0));

    EXPECT_TRUE(Near(child->GetPosition(), Vector3f(1, 0, -2)));
    EXPECT_TRUE(Near(child->GetLocalToWorldMatrix().GetPosition(), Vector3f(1, 0, -2)));
    EXPECT_TRUE(Near(child->TransformPoint(Vector3f(0, 1, 0)), Vector3f(1, 2, -2)));
    // A vector takes the turn and the scale but no position, so (1, 0, 0) becomes (0, 0, -2). A
    // direction takes the turn alone and keeps its length, giving (0, 0, -1). The two inverse
    // calls undo exactly these.
    EXPECT_TRUE(Near(child->TransformVector(Vector3f(1, 0, 0)), Vector3f(0, 0, -2)));
    EXPECT_TRUE(Near(child->TransformDirection(Vector3f(1, 0, 0)), Vector3f(0, 0, -1)));
    EXPECT_TRUE(Near(child->InverseTransformDirection(Vector3f(0, 0, -1)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(child->InverseTransformVector(Vector3f(0, 0, -2)), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(child->GetWorldScaleLossy(), Vector3f(2, 2, 2)));
    EXPECT_TRUE(Near(child->GetWorldToLocalMatrix() * child->GetLocalToWorldMatrix(), Matrix4x4f::identity));
    EXPECT_TRUE(Near(child->TransformPointWithLocalOffset(Vector3f(5, 5, 5), Vector3f::zero), Vector3f(5, 5, 5)));

    // Points make the round trip while no scale is tiny; a zero scale
    // component gives 0 back on that axis.
    const Vector3f points[] = {{0, 0, 0}, {3, -2, 7}, {-0.5f, 100, 2}};
    for (const Vector3f& p : points)
        EXPECT_TRUE(Near(child->InverseTransformPoint(child->TransformPoint(p)), p)) << p.x;
    // The point is (4, 4, 5) in the father's space, and the zero scale wipes out its y before the
    // turn. The 4 cannot be recovered, so the inverse has to give 0 there and not the result of a
    // division by zero.
    father->SetLocalScale(Vector3f(2, 0, 2));
    EXPECT_TRUE(Near(child->InverseTransformPoint(child->TransformPoint(Vector3f(3, 4, 5))), Vector3f(3, 0, 5)));
}

TEST_F(TransformTest, NearUnitScaleCountsAsOneInMatricesOnly)
{
    Transform* t = Node("t", nullptr, false);
    t->SetLocalScale(Vector3f(1.00005f, 1.00005f, 1.00005f));
    // Type 0 lets the matrix drop the scale, so its first element is exactly 1, while
    // TransformPoint and GetWorldRotationAndScale still show 1.00005. The comparisons have to be
    // exact: the default epsilon of Near, 1e-4, would accept either value.
    ASSERT_EQ(t->GetInternalTransformType(), 0);
    const Matrix4x4f m = t->GetLocalToWorldMatrix();
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(t->TransformPoint(Vector3f(1, 0, 0)).x, 1.00005f);
    EXPECT_EQ(t->InverseTransformPoint(Vector3f(1, 0, 0)).x, 1.0f);
    EXPECT_EQ(t->GetWorldRotationAndScale().Get(0, 0), 1.00005f);
}

TEST_F(TransformTest, ALongChainCachesItsNearestLevels)
{
    std::vector<Transform*> chain;
    // The reference result: local matrices multiplied from the root down, father on the left.
    // Every tenth link has a non-uniform scale under turned fathers, so the product holds skew
    // that one position, rotation and scale could not express.
    Matrix4x4f product = Matrix4x4f::identity;
    for (int i = 0; i < 100; ++i)
    {
        Transform* t = Node("link", chain.empty() ? nullptr : chain.back(), false);
        t->SetLocalPosition(Vector3f(0.5f, float(i % 3), -0.25f));
        t->SetLocalRotation(NormalizeSafeIdentity(Quaternionf(0.05f, 0.1f * float(i % 4), 0, 1)));
        t->SetLocalScale(i % 10 == 0 ? Vector3f(1.01f, 0.99f, 1.0f) : Vector3f(1, 1, 1));
        Matrix4x4f local;
        t->CalculateLocalTransformMatrix(local);
        product = product * local;
        chain.push_back(t);
    }
    Matrix4x4f m;
    chain.back()->CalculateTransformMatrix(m);
    // A hundred products add up rounding, so the tolerance is twenty times the default one.
    EXPECT_TRUE(Near(m, product, 2e-3f));
    // One request at the end of the chain fills the caches of the 31 nearest levels, chain[99] up
    // to chain[69].
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(chain[99 - i]->HasCachedTransformMatrix()) << i;
    EXPECT_TRUE(Near(chain.back()->GetPosition(), product.GetPosition(), 2e-3f));

    // Computed again from the caches, and in the loop form: the same matrix.
    Matrix4x4f again, iterative;
    chain.back()->CalculateTransformMatrix(again);
    // Compares raw bits, since starting from a cached level must not change the result even in the
    // last digit.
    EXPECT_EQ(memcmp(again.GetPtr(), m.GetPtr(), sizeof(m)), 0);
    chain[50]->SetCacheDirty();
    chain.back()->CalculateTransformMatrixIterative(iterative);
    EXPECT_TRUE(Near(iterative, product, 2e-3f));
}

TEST_F(TransformTest, SettersCompareExactlyAndSendTheirMasks)
{
    Transform* t = Node("t");
    const Vector3f p(1, 2, 3);
    struct Case
    {
        const char* what;
        std::function<void()> run;
        Strings messages;
    };
    // The cases are one running sequence on t, so their order matters: a "same" case is silent
    // only because the case before it stored that value. In the masks 0x1 is position and 0x2
    // rotation; a scale change sends 0xb, which contains both. "world both" repeats the placement
    // already set and still sends 0x3, so that setter does not skip equal values as SetPosition
    // does.
    const Case cases[] = {
        {"local position", [&] { t->SetLocalPosition(p); }, {"t changed 0x1"}},
        {"same local position", [&] { t->SetLocalPosition(p); }, {}},
        {"one bit off", [&] { t->SetLocalPosition(Vector3f(1, 2, std::nextafter(3.0f, 4.0f))); }, {"t changed 0x1"}},
        {"local rotation", [&] { t->SetLocalRotation(AboutY(30)); }, {"t changed 0x2"}},
        {"same local rotation", [&] { t->SetLocalRotation(AboutY(30)); }, {}},
        {"local scale", [&] { t->SetLocalScale(Vector3f(2, 2, 2)); }, {"t changed 0xb"}},
        {"same local scale", [&] { t->SetLocalScale(Vector3f(2, 2, 2)); }, {}},
        {"euler angles", [&] { t->SetLocalEulerAngles(Vector3f(0, 90, 0)); }, {"t changed 0x2"}},
        {"position and rotation", [&] { t->SetLocalPositionAndRotation(p, AboutY(90)); }, {"t changed 0x3"}},
        {"TRS keeping the scale", [&] { t->SetLocalTRS(Vector3f(0, 0, 0), AboutY(10), Vector3f(2, 2, 2)); }, {"t changed 0x3"}},
        {"TRS with a scale", [&] { t->SetLocalTRS(Vector3f(0, 0, 0), AboutY(10), Vector3f(1, 1, 1)); }, {"t changed 0xb"}},
        {"TRS the same", [&] { t->SetLocalTRS(Vector3f(0, 0, 0), AboutY(10), Vector3f(1, 1, 1)); }, {}},
        {"world position", [&] { t->SetPosition(Vector3f(4, 4, 4)); }, {"t changed 0x1"}},
        {"same world position", [&] { t->SetPosition(Vector3f(4, 4, 4)); }, {}},
        {"world rotation", [&] { t->SetRotation(AboutY(45)); }, {"t changed 0x2"}},
        {"world both", [&] { t->SetPositionAndRotation(Vector3f(4, 4, 4), AboutY(45)); }, {"t changed 0x3"}},
        {"world both, safe", [&] { t->SetPositionAndRotationSafe(Vector3f(4, 4, 4), AboutY(45)); }, {"t changed 0x3"}},
        {"world rotation and scale", [&] { t->SetWorldRotationAndScale(t->GetWorldRotationAndScale()); }, {"t changed 0xb"}},
        {"rotate about a local axis", [&] { t->RotateAroundLocal(Vector3f(0, 1, 0), 0.5f); }, {"t changed 0x2"}},
        {"rotate about a world axis", [&] { t->RotateAround(Vector3f(1, 0, 0), 0.5f); }, {"t changed 0x2"}},
        {"safe rotation, zero axis", [&] { t->RotateAroundSafe(Vector3f(0, 0, 0), 0.5f); }, {}},
        {"safe local rotation, short axis", [&] { t->RotateAroundLocalSafe(Vector3f(0.001f, 0, 0), 0.5f); }, {}},
        {"safe local rotation", [&] { t->RotateAroundLocalSafe(Vector3f(0, 3, 0), 0.5f); }, {"t changed 0x2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.run();
        // Messages also empties the journal, so each case sees just what its own call sent.
        EXPECT_EQ(Messages(), c.messages);
    }
}

TEST_F(TransformTest, CompareAndSafeRules)
{
    Transform* t = Node("t");
    const Quaternionf q = AboutY(40);
    t->SetLocalRotation(q);
    t->SetLocalPosition(Vector3f(1, 1, 1));
    Messages();

    // q and -q are the same rotation; a difference within 1e-5 is none.
    t->SetLocalRotationOnCompareWithoutNotification(-q);
    EXPECT_EQ(t->GetLocalRotation(), q);
    // The ordinary setters above have left nothing pending, so the bits seen from here on come
    // from the setters without notification. They add up: 0x1 from the position, then 0x3 once the
    // rotation differs too.
    EXPECT_EQ(t->GetPendingChangeMask(), 0);
    t->SetLocalPositionOnCompareWithoutNotification(Vector3f(1.000005f, 1, 1));
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(1, 1, 1));
    t->SetLocalPositionOnCompareWithoutNotification(Vector3f(1.0001f, 1, 1));
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(1.0001f, 1, 1));
    t->SetLocalScaleOnCompareWithoutNotification(Vector3f(1, 1, 1.000001f));
    // The scale is off by about 1e-6, inside the tolerance, so no scale bit joins the position's
    // 0x1.
    EXPECT_EQ(t->GetPendingChangeMask(), 0x1);
    t->SetLocalRotationOnCompareWithoutNotification(AboutY(41));
    EXPECT_EQ(t->GetPendingChangeMask(), 0x3);

    // Zero rotations become the identity in the safe setters.
    t->SetRotationSafe(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
    // The safe setter also normalizes: (0, 0, 0, 2) is stored as (0, 0, 0, 1).
    t->SetLocalRotationSafe(Quaternionf(0, 0, 0, 2));
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf::identity());
    t->SetLocalRotation(Quaternionf(0, 0, 0, 2)); // the plain setter keeps it
    EXPECT_EQ(t->GetLocalRotation(), Quaternionf(0, 0, 0, 2));

    // Euler angles come back in degrees.
    t->SetLocalEulerAngles(Vector3f(0, 90, 0));
    EXPECT_TRUE(Near(t->GetLocalEulerAngles(), Vector3f(0, 90, 0), 1e-3f));

    // Values that only look off by rounding are put straight.
    t->SetLocalPositionWithoutNotification(Vector3f(2.999999f, -1.0000001f, 0.5f));
    t->SetLocalScaleWithoutNotification(Vector3f(1e-9f, 4.0000001f, 3e7f));
    t->MakeEditorValuesLookNice();
    EXPECT_EQ(t->GetLocalPosition(), Vector3f(3, -1, 0.5f));
    EXPECT_EQ(t->GetLocalScale(), Vector3f(0, 4, 3e7f));
}

TEST_F(TransformTest, WorldRotationAndScaleFromAMatrix)
{
    Transform* father = Node("father", nullptr, false);
    father->SetLocalRotation(AboutY(30));
    father->SetLocalScale(Vector3f(2, 3, 4));
    Transform* child = Node("child", father, false);
    child->SetLocalScale(Vector3f(0.5f, 2, 1));
    // Writing back the matrix just read must leave the local scale as it was, although the father
    // is turned and scaled unevenly.
    child->SetWorldRotationAndScale(child->GetWorldRotationAndScale());
    EXPECT_TRUE(Near(child->GetLocalScale(), Vector3f(0.5f, 2, 1)));

    // The diagonal of W^-1 * M: twice the world matrix doubles the scale.
    Matrix3x3f doubled = child->GetWorldRotationAndScale();
    // Per axis the world scale is father times child: (2 * 0.5, 3 * 2, 4 * 1) = (1, 6, 4). Doubled
    // it is (2, 12, 8), and divided by the father's (2, 3, 4) it gives the child (1, 4, 2).
    doubled *= 2.0f;
    child->SetWorldRotationAndScale(doubled);
    EXPECT_TRUE(Near(child->GetLocalScale(), Vector3f(1, 4, 2)));

    // A singular father makes the scale zero.
    father->SetLocalScale(Vector3f(0, 0, 0));
    child->SetWorldRotationAndScale(doubled);
    EXPECT_EQ(child->GetLocalScale(), Vector3f(0, 0, 0));
}

TEST_F(TransformTest, ReparentingKeepsOrDropsTheWorldPlacement)
{
    Transform* father = Node("father", nullptr, false);
    father->SetLocalPosition(Vector3f(10, 0, 0));
    father->SetLocalRotation(AboutY(90));
    father->SetLocalScale(Vector3f(2, 2, 2));
    Transform* child = Node("child", father, false);
    child->SetLocalPosition(Vector3f(1, 2, 3));
    child->SetLocalScale(Vector3f(1, 3, 1));
    // Taken before the reparenting, because the child's world values are the reference for what
    // must survive it. The position here is (16, 4, -2).
    const Vector3f worldPosition = child->GetPosition();
    const Quaternionf worldRotation = child->GetRotation();
    const Matrix3x3f worldRS = child->GetWorldRotationAndScale();

    // To a root, world values stay: they become the local ones.
    ASSERT_TRUE(child->SetParent(nullptr, Transform::kWorldPositionStays));
    EXPECT_TRUE(Near(child->GetLocalPosition(), worldPosition));
    EXPECT_TRUE(Near(child->GetPosition(), worldPosition));
    // Compares components, so a rotation stored as -q would fail although it turns the same way.
    EXPECT_LT(SqrMagnitude(child->GetLocalRotation() - worldRotation), 1e-8f);
    // The scale is the diagonal of the rotation's inverse times the old world
    // rotation-and-scale: the father's 2 times the child's own.
    Matrix3x3f unrotate;
    // For a unit quaternion the conjugate is the inverse, which spares a matrix inversion.
    QuaternionToMatrix(Conjugate(worldRotation), unrotate);
    const Matrix3x3f expected = unrotate * worldRS;
    EXPECT_TRUE(Near(child->GetLocalScale(), Vector3f(expected.Get(0, 0), expected.Get(1, 1), expected.Get(2, 2))));
    EXPECT_TRUE(Near(child->GetLocalScale(), Vector3f(2, 6, 2)));

    // Back under the father, local values kept: the world placement follows.
    child->SetLocalPosition(Vector3f(1, 0, 0));
    ASSERT_TRUE(child->SetParent(father, Transform::kLocalPositionStays));
    EXPECT_EQ(child->GetLocalPosition(), Vector3f(1, 0, 0));
    // The father's turn and scale apply again: (1, 0, 0) becomes (0, 0, -2), plus the father's
    // (10, 0, 0).
    EXPECT_TRUE(Near(child->GetPosition(), Vector3f(10, 0, -2)));

    // Under another father with the world placement kept.
    Transform* other = Node("other", nullptr, false);
    other->SetLocalPosition(Vector3f(0, 5, 0));
    other->SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    // Keeping the world point (10, 0, -2) under a father at (0, 5, 0) with scale 0.5 needs the
    // local position (20, -10, -4).
    ASSERT_TRUE(child->SetParent(other, Transform::kWorldPositionStays));
    EXPECT_TRUE(Near(child->GetPosition(), Vector3f(10, 0, -2)));
}

namespace
{
// A renderer with fixed local bounds, placed by its game object's transform.
class BoundsRenderer : public TestComponent<23>, public IRendererBounds
{
public:
    using TestComponent<23>::TestComponent;
    // Moves the centre by the world matrix but passes the extent on as it is, which is enough for
    // an object that is neither turned nor scaled, as in the test below.
    void GetWorldAABB(AABB& out) override
    {
        const RendererBoundsInfo& info = GetTransformInfo();
        out = AABB(info.worldMatrix.MultiplyPoint3(info.localAABB.GetCenter()), info.localAABB.GetExtent());
    }
    const RendererBoundsInfo& GetTransformInfo() override
    {
        // Read afresh on each call, so the bounds follow the transform. The caller gets a
        // reference to m_Info, whose matrix the next call overwrites.
        m_Info.worldMatrix = GetGameObject().QueryComponentTransform()->GetLocalToWorldMatrix();
        return m_Info;
    }
    RendererBoundsInfo m_Info;
};
} // namespace

TEST_F(TransformTest, BoundsOfARealGameObject)
{
    Transform* t = Node("t", nullptr, false);
    t->SetLocalPosition(Vector3f(10, 0, 0));
    SceneObjectBounds bounds(t->GetGameObject());
    AABB out;
    EXPECT_FALSE(CalculateWorldAABB(bounds, out)); // no renderer
    EXPECT_TRUE(Near(bounds.GetWorldToLocalMatrix().MultiplyPoint3(Vector3f(10, 0, 0)), Vector3f(0, 0, 0)));

    // The renderer is put together by hand: memory under its label, construction in place, then
    // class ID and instance ID, all before the game object receives it.
    void* memory = operator new(sizeof(BoundsRenderer), kMemBaseObject, false, 16, __FILE__, __LINE__);
    auto* renderer = new (memory) BoundsRenderer(kMemBaseObject, kObjectCreationLocked);
    Object::CalculateCachedClassID(renderer);
    Object::AllocateAndAssignInstanceID(renderer);
    renderer->m_Info.localAABB = AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3));
    t->GetGameObject().AddComponentInternal(renderer);
    // The bounds object was made before the renderer existed and has already answered false once;
    // that answer must not stick. The centre is 10 from the transform plus 1 from the local
    // bounds.
    ASSERT_TRUE(CalculateWorldAABB(bounds, out));
    EXPECT_TRUE(Near(out.GetCenter(), Vector3f(11, 0, 0)));
    // In local space the object's own position drops out again, leaving the bounds as they were
    // set.
    ASSERT_TRUE(CalculateLocalAABB(bounds, out));
    EXPECT_TRUE(Near(out.GetCenter(), Vector3f(1, 0, 0)));
    EXPECT_TRUE(Near(out.GetExtent(), Vector3f(1, 2, 3)));
}

// The cached walk and the loop form build the same bits for every kind of
// scale, whichever transform of a chain is asked first, with the four-wide
// product and with the scalar one.
TEST_F(TransformTest, CachedAndIterativeMatricesAgreeBitForBit)
{
    // The switch is global, so its value is kept and put back at the end. The checks in between
    // are EXPECT and not ASSERT, so a failure does not leave the test before that.
    const bool simd = g_MathUseSimd;
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    // One scale for each path: exactly one, uniform, non-uniform, close enough to one to count as
    // it, and mirrored.
    const Vector3f scales[] = {Vector3f(1, 1, 1), Vector3f(2, 2, 2), Vector3f(1.5f, 0.5f, 2), Vector3f(1.00001f, 1, 1), Vector3f(-1, 1, 1)};
    int compared = 0;
    // The random stream runs on, so the two passes see different chains. Each pass compares the
    // two routes with each other, not SIMD with scalar results.
    for (bool useSimd : {true, false})
    {
        g_MathUseSimd = useSimd;
        // Depth 30 fits into the 31 levels that one request caches, as the long chain test shows;
        // depth 40 goes past them.
        for (int depth : {1, 2, 30, 40})
            for (bool deepestFirst : {false, true})
            {
                std::vector<Transform*> chain;
                for (int i = 0; i < depth; ++i)
                {
                    Transform* t = Node("link", chain.empty() ? nullptr : chain.back(), false);
                    t->SetLocalPosition(Vector3f(unit(random), unit(random), unit(random)) * 10.0f);
                    t->SetLocalRotation(NormalizeSafeIdentity(Quaternionf(unit(random), unit(random), unit(random), unit(random))));
                    t->SetLocalScale(scales[random() % std::size(scales)]);
                    chain.push_back(t);
                }
                std::vector<int> order(chain.size());
                // For three links this is 0, 1, 2 or 2, 1, 0. Deepest first, the fathers are asked
                // after a walk through them may have filled their caches; root first, each walk
                // can start from its father's.
                for (size_t i = 0; i < order.size(); ++i)
                    order[i] = deepestFirst ? int(order.size() - 1 - i) : int(i);
                for (int index : order)
                {
                    SCOPED_TRACE(testing::Message() << "simd " << useSimd << " depth " << depth << " index " << index);
                    Matrix4x4f cached, iterative;
                    chain[size_t(index)]->CalculateTransformMatrix(cached);
                    chain[size_t(index)]->CalculateTransformMatrixIterative(iterative);
                    EXPECT_EQ(memcmp(cached.GetPtr(), iterative.GetPtr(), sizeof(cached)), 0);
                    ++compared;
                }
            }
    }
    g_MathUseSimd = simd;
    // 2 modes times 2 orders times 73 links is 292; it guards against loops that compare nothing.
    EXPECT_EQ(compared, 2 * 2 * (1 + 2 + 30 + 40));
}
