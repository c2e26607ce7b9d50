// Colliders: the scaled dimensions handed to the engine, the capsule axis,
// frames with their centres, the refusal of non-finite frames, contact
// report flags, the ignore list, materials, and every kind's stored forms.
#include <cmath>
#include <limits>

#include "Runtime/Physics/ColliderGeometry.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Starts the scene and the collider classes but neither the physics SDK nor a physics scene. The
// tests built on it check what the components work out and store themselves: dimensions, frames,
// ignore lists and materials.
class ColliderSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Collider, &RegisterClass_BoxCollider, &RegisterClass_SphereCollider,
                    &RegisterClass_CapsuleCollider, &RegisterClass_PhysicMaterial});
    }
    void TearDown() override
    {
        // The colliders refer to materials, so the scene's objects go before the engine materials
        // are released.
        ResetScene();
        ReleaseAllEngineMaterials();
    }

    // Creates the game object together with its collider by class name, then sets the scale. The
    // scale therefore changes after the component exists, and the dimensions read later must take
    // the Transform's current value.
    template<class T>
    static T* Make(const char* name, const Vector3f& scale = Vector3f(1, 1, 1))
    {
        Velka::GameObject* go = CreateGameObject(name, T::GetClassStringStatic(), nullptr);
        EXPECT_NE(go, nullptr);
        go->QueryComponentTransform()->SetLocalScale(scale);
        return go->template QueryComponent<T>();
    }
    static Transform& TransformOf(const Collider& c) { return *c.GetGameObject().QueryComponentTransform(); }
};

// Compares each axis by itself within eps, for frames whose rotation and scale products carry
// rounding error.
void ExpectNear(const Vector3f& a, const Vector3f& b, float eps = 1e-5f)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

// Checks the pure scaling functions without a scene. They take signed or zero sizes and scales but
// must hand out strictly positive dimensions, so mirrored input loses its sign and a collapsed
// axis gets a small floor value.
TEST(ColliderGeometryTest, ScaledDimensions)
{
    struct BoxCase
    {
        Vector3f size, scale, halfExtents;
    } boxes[] = {
        {{2, 4, 6}, {1, -2, 0.5f}, {1, 4, 1.5f}},
        {{0, 1, 1}, {1, 1, 1}, {1.1920929e-7f, 0.5f, 0.5f}},
        {{-2, 1, 1}, {1, 0, 1}, {1, 1.1920929e-7f, 0.5f}},
    };
    // Half extents are |size * scale| / 2 per axis: size 4 with scale -2 gives 4. An axis that
    // comes to 0, by its size or by its scale, gets the tiny floor while the other axes keep their
    // values.
    for (const BoxCase& c : boxes)
        EXPECT_EQ(ScaledBoxHalfExtents(c.size, c.scale), c.halfExtents);

    const std::tuple<float, Vector3f, float> spheres[] = {
        {1.0f, {1, 3, -2}, 3.0f}, {0.0f, {1, 1, 1}, 1e-5f}, {-0.5f, {1, 1, 1}, 0.5f}, {0.5f, {0, 0, 0}, 1e-5f}};
    // The radius is multiplied by the largest absolute scale axis, so 1 with (1, 3, -2) gives 3. A
    // radius or scale of 0 gives the floor 1e-5, and a negative radius counts as positive.
    for (const auto& [radius, scale, expected] : spheres)
        EXPECT_EQ(ScaledSphereRadius(radius, scale), expected) << radius;

    struct CapsuleCase
    {
        float radius, height;
        int direction;
        Vector3f scale;
        float expectedRadius, expectedLength;
    } capsules[] = {
        {0.5f, 2.0f, 1, {2, 1, 1}, 1.0f, 1e-5f}, {0.5f, 2.0f, 1, {1, 1, 1}, 0.5f, 1.0f},   {0.25f, 2.0f, 1, {1, 1, 1}, 0.25f, 1.5f},
        {0.5f, 4.0f, 0, {2, 1, 3}, 1.5f, 5.0f},  {0.5f, 4.0f, 2, {1, 2, -3}, 1.0f, 10.0f}, {0.0f, 0.0f, 1, {1, 1, 1}, 1e-5f, 1e-5f},
    };
    // The radius takes the larger absolute scale of the two axes across the direction, the height
    // takes the scale along it, and the cylinder is what remains between the caps. For radius 0.5,
    // height 4, direction 0 and scale (2, 1, 3): radius 0.5 * 3 = 1.5, length 4 * 2 - 2 * 1.5 = 5.
    // Where the caps use up the whole height, as in the first case with 2 - 2 * 1 = 0, the length
    // is 1e-5.
    for (const CapsuleCase& c : capsules)
    {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.height << " " << c.direction);
        const CapsuleDimensions d = ScaledCapsuleDimensions(c.radius, c.height, c.direction, c.scale);
        EXPECT_EQ(d.radius, c.expectedRadius);
        EXPECT_FLOAT_EQ(d.cylinderLength, c.expectedLength);
    }
}

TEST(ColliderGeometryTest, CapsuleAxisTurnsTheEngineXAxisOntoTheDirection)
{
    const Vector3f axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Only the absolute components are compared: a capsule looks the same from both ends, so an
    // axis turned onto -y serves as well as +y. The exact signs are fixed by the quaternions
    // below.
    for (int d = 0; d < 3; ++d)
    {
        const Vector3f turned = RotateVectorByQuat(CapsuleAxisRotation(d), Vector3f(1, 0, 0));
        EXPECT_NEAR(std::fabs(turned.x), std::fabs(axes[d].x), 1e-6f) << d;
        EXPECT_NEAR(std::fabs(turned.y), std::fabs(axes[d].y), 1e-6f) << d;
        EXPECT_NEAR(std::fabs(turned.z), std::fabs(axes[d].z), 1e-6f) << d;
    }
    // Direction 2 is +90 degrees about y, direction 1 -90 degrees about z.
    const float h = std::sin(0.7853982f);
    // A quaternion holds the sine and cosine of half the angle, so a 90 degree turn uses
    // 0.7853982, a quarter of pi.
    EXPECT_EQ(CapsuleAxisRotation(2), Quaternionf(0, h, 0, std::cos(0.7853982f)));
    EXPECT_EQ(CapsuleAxisRotation(1), Quaternionf(0, 0, -h, std::cos(0.7853982f)));
    EXPECT_EQ(CapsuleAxisRotation(0), Quaternionf(0, 0, 0, 1));
    // A direction outside 0 to 2 gives no rotation, the same as direction 0.
    EXPECT_EQ(CapsuleAxisRotation(7), Quaternionf(0, 0, 0, 1));
}

TEST(ColliderGeometryTest, ReportFlagsFollowTheScriptsMessages)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0},
                                                   {kSupportsCollisionStay, 0x21C},
                                                   {kSupportsCollisionEnterExit, 0x214},
                                                   {kSupportsCollisionStay | kSupportsCollisionEnterExit, 0x21C},
                                                   {kSupportsTriggerStay, 0},
                                                   {~3u, 0}};
    // A request for stay alone already yields the enter and exit flags: 0x21C is 0x214 with 0x8
    // added, so asking for both changes nothing. Trigger messages request no contact reports, and
    // neither does any bit above the lowest two.
    for (auto [messages, flags] : cases)
        EXPECT_EQ(ContactReportFlags(messages), flags) << std::hex << messages;
}

TEST_F(ColliderSceneTest, ComponentsScaleTheirDimensionsByTheTransform)
{
    BoxCollider* box = Make<BoxCollider>("Box", Vector3f(1, -2, 0.5f));
    box->SetSize(Vector3f(2, 4, 6));
    EXPECT_EQ(box->GetScaledHalfExtents(), Vector3f(1, 4, 1.5f));
    // The argument is a further factor on top of the Transform's scale, not a replacement: x
    // becomes 2 * 1 * 2 / 2 = 2, while y and z stay at 4 and 1.5.
    EXPECT_EQ(box->GetScaledHalfExtents(Vector3f(2, 1, 1)), Vector3f(2, 4, 1.5f));

    SphereCollider* sphere = Make<SphereCollider>("Sphere", Vector3f(1, 3, -2));
    sphere->SetRadius(1.0f);
    EXPECT_FLOAT_EQ(sphere->GetScaledRadius(), 3.0f);

    CapsuleCollider* capsule = Make<CapsuleCollider>("Capsule", Vector3f(2, 1, 1));
    capsule->SetHeight(2.0f);
    const CapsuleDimensions d = capsule->GetScaledDimensions();
    EXPECT_FLOAT_EQ(d.radius, 1.0f);
    // The x scale of 2 doubles the radius to 1, so the two caps fill the height of 2 and the
    // cylinder falls to its floor.
    EXPECT_EQ(d.cylinderLength, 1e-5f);
}

TEST_F(ColliderSceneTest, CentresFollowPositionRotationAndScale)
{
    BoxCollider* box = Make<BoxCollider>("Box", Vector3f(1, 3, 1));
    TransformOf(*box).SetLocalPosition(Vector3f(5, 0, 0));
    box->SetCenter(Vector3f(0, 1, 0));
    Matrix4x4f frame;
    ASSERT_TRUE(box->GetStaticPoseMatrix(frame));
    // The centre is in local space and is scaled before the position is added: y = 1 * 3 + 0 = 3,
    // x = 5. Without the scale the result would be (5, 1, 0).
    ExpectNear(frame.GetPosition(), Vector3f(5, 3, 0));
    // The frame carries no scale.
    ExpectNear(frame.MultiplyVector3(Vector3f(0, 1, 0)), Vector3f(0, 1, 0));

    CapsuleCollider* capsule = Make<CapsuleCollider>("Capsule");
    capsule->SetDirection(2);
    // The engine's capsule lies along its own x axis, so the world matrix includes the turn for
    // the direction. For direction 2, +90 degrees about y takes x to -z.
    ExpectNear(capsule->GetWorldMatrix().MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 0, -1));
}

// Covers a collider on a child of the body's Transform. The relative frame is measured from the
// body's position and rotation only, because the pose of a body in the engine has no scale to
// undo.
TEST_F(ColliderSceneTest, RelativeFrameOnABodyDropsTheBodysScale)
{
    Velka::GameObject* body = CreateGameObject("Body", "Transform", nullptr);
    Transform& bodyTransform = *body->QueryComponentTransform();
    bodyTransform.SetLocalPosition(Vector3f(0, 10, 0));
    bodyTransform.SetLocalScale(Vector3f(2, 2, 2));
    SphereCollider* child = Make<SphereCollider>("Child");
    TransformOf(*child).SetParentInternal(&bodyTransform);
    child->GetGameObject().TransformParentHasChanged();
    // Set after parenting, so the position is read in the parent's space: the child ends up at (2,
    // 10, 0) in the world. Less the body's (0, 10, 0) that is (2, 0, 0); a full inverse of the
    // body's matrix would divide by the scale and give (1, 0, 0).
    TransformOf(*child).SetLocalPosition(Vector3f(1, 0, 0));
    Matrix4x4f relative;
    ASSERT_TRUE(child->GetRelativeMatrix(bodyTransform, relative));
    // One local unit of the parent is two world units.
    ExpectNear(relative.GetPosition(), Vector3f(2, 0, 0));
}

TEST_F(ColliderSceneTest, NonFiniteFramesAreRefusedWithTheScenePath)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Velka::GameObject* root = CreateGameObject("Root", "Transform", nullptr);
    Transform& rootTransform = *root->QueryComponentTransform();
    // Both kinds of non-finite value have to be caught, and on different axes, so a check of x
    // alone or for NaN alone would fail here.
    for (Vector3f bad : {Vector3f(nan, 0, 0), Vector3f(0, inf, 0)})
    {
        BoxCollider* box = Make<BoxCollider>("Crate");
        TransformOf(*box).SetParentInternal(&rootTransform);
        box->GetGameObject().TransformParentHasChanged();
        box->SetCenter(bad);
        const std::string expected = "Infinity or NaN floating point numbers appear when calculating the transform matrix for a Collider. "
                                     "Scene hierarchy path \"Root/Crate\"";
        // Capturing starts after the bad centre is set, so the two entries expected below come
        // from the two frame calls, one each.
        LogCapture log;
        Matrix4x4f frame;
        EXPECT_FALSE(box->GetStaticPoseMatrix(frame));
        EXPECT_FALSE(box->GetRelativeMatrix(rootTransform, frame));
        const auto entries = log.Entries(LogType_Error);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].message, expected);
        EXPECT_EQ(entries[1].message, expected);
        box->SetCenter(Vector3f(0, 0, 0));
        // The refusal leaves nothing behind in the collider: once the centre is finite again the
        // same object gives a frame.
        EXPECT_TRUE(box->GetStaticPoseMatrix(frame));
    }
}

// Covers the rules of the ignore list: a pair is listed once however often it is set, a collider
// never ignores itself, and deactivation clears the pair for both sides.
TEST_F(ColliderSceneTest, IgnoreListsStaySortedWithoutDuplicatesAndEmptyOnDeactivation)
{
    BoxCollider* a = Make<BoxCollider>("A");
    SphereCollider* b = Make<SphereCollider>("B");
    CapsuleCollider* c = Make<CapsuleCollider>("C");
    a->SetIgnoreCollision(*c, true);
    a->SetIgnoreCollision(*b, true);
    a->SetIgnoreCollision(*b, true);
    a->SetIgnoreCollision(*a, true);
    b->SetIgnoreCollision(*a, true);
    // Five calls leave two entries, B and C: the repeated B, A itself, and the same pair set again
    // from B's side add nothing to A's list.
    EXPECT_EQ(a->GetIgnoredCount(), 2u);
    EXPECT_TRUE(a->IsIgnoring(*b));
    EXPECT_TRUE(a->IsIgnoring(*c));
    EXPECT_FALSE(a->IsIgnoring(*a));
    a->SetIgnoreCollision(*c, false);
    EXPECT_FALSE(a->IsIgnoring(*c));
    EXPECT_TRUE(a->IsIgnoring(*b));
    a->Deactivate(kNormalDeactivate);
    EXPECT_EQ(a->GetIgnoredCount(), 0u);
    // B had set the pair itself, yet it no longer ignores A. Deactivating one collider must clear
    // the other side too, or B would go on holding an entry for a collider that has left.
    EXPECT_FALSE(b->IsIgnoring(*a));
}

TEST_F(ColliderSceneTest, ReportFlagsJoinTheBodysGameObject)
{
    BoxCollider* box = Make<BoxCollider>("Box");
    // No scripts: nothing requested on either side.
    EXPECT_EQ(box->GetContactReportFlags(nullptr), 0u);
    // The argument is the body's game object and may be null when there is no body. Passing the
    // collider's own object must work as well.
    EXPECT_EQ(box->GetContactReportFlags(&box->GetGameObject()), 0u);
}

TEST_F(ColliderSceneTest, MaterialGetterMakesOneInstancePerCollider)
{
    BoxCollider* box = Make<BoxCollider>("Box");
    PhysicMaterial* first = box->GetInstantiatedMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "Default (Instance)");
    // The getter writes the new instance back into the collider's own reference. That is how the
    // second call finds it and returns the same object instead of making another.
    EXPECT_EQ(box->GetMaterialReference().GetInstanceID(), first->GetInstanceID());
    EXPECT_EQ(box->GetInstantiatedMaterial(), first);

    SphereCollider* sphere = Make<SphereCollider>("Sphere");
    // The sphere now refers to the instance made for the box. Its getter must still make a copy,
    // or a change through one collider would alter the other; the copy's name gets a second
    // "(Instance)".
    sphere->SetMaterial(PPtr<PhysicMaterial>(first));
    PhysicMaterial* copy = sphere->GetInstantiatedMaterial();
    EXPECT_NE(copy, first);
    EXPECT_STREQ(copy->GetName(), "Default (Instance) (Instance)");
}

TEST_F(ColliderSceneTest, ResetsFromCodeWithoutRendererTakeTheDefaults)
{
    BoxCollider* box = Make<BoxCollider>("Box");
    box->SetSize(Vector3f(3, 3, 3));
    // The size was first moved away from its default, so the check fails if the reset does
    // nothing.
    box->SmartReset();
    EXPECT_EQ(box->GetSize(), Vector3f(1, 1, 1));
    CapsuleCollider* capsule = Make<CapsuleCollider>("Capsule");
    capsule->SetDirection(0);
    capsule->SetRadius(2.0f);
    capsule->SmartReset();
    EXPECT_EQ(capsule->GetDirection(), 1);
    EXPECT_EQ(capsule->GetRadius(), 0.5f);
    // The height was never changed here, so this checks that the reset leaves it at its default of
    // 1.
    EXPECT_EQ(capsule->GetHeight(), 1.0f);
}

namespace
{
// Adds nothing to PhysicsTest; it gives the tests of stored forms a suite name of their own.
class StoredColliderTest : public PhysicsTest
{
};
} // namespace

TEST_F(StoredColliderTest, EveryKindLoadsAtEveryStoredVersionInEveryFileForm)
{
    // Goes through the byte orders and the files with and without type trees, since each
    // combination is read differently but must give the same component.
    for (const PhysicsFileForm& form : kPhysicsFileForms)
    {
        SCOPED_TRACE(testing::Message() << "big " << form.bigEndian << " trees " << form.typeTrees);
        for (int version : {1, 2})
        {
            if (version == 1 && !form.typeTrees)
                continue; // half sizes are told apart by name only
            StoredCollider stored;
            // The class ID has to go with the type asked of LoadDescription: 65 for the box, 135
            // for the sphere and 136 for the capsule further down.
            stored.classID = 65;
            stored.version = version;
            stored.isTrigger = true;
            // Set against the usual value, so the check below shows that the flag was read from
            // the file. The sphere covers the other case: it leaves the flag alone and expects an
            // enabled collider.
            stored.enabled = false;
            stored.size = Vector3f(2, 4, 6);
            stored.center = Vector3f(1, 2, 3);
            BoxCollider* box = LoadDescription<BoxCollider>(MakeColliderFile(stored, form.bigEndian, form.typeTrees));
            ASSERT_NE(box, nullptr);
            // The full size is expected from both versions, so the half sizes of version 1 have to
            // be doubled on loading.
            EXPECT_EQ(box->GetSize(), Vector3f(2, 4, 6)) << version;
            EXPECT_EQ(box->GetCenter(), Vector3f(1, 2, 3));
            EXPECT_TRUE(box->GetIsTrigger());
            EXPECT_FALSE(box->GetEnabled());
        }
        // The sphere and the capsule are outside the version loop and load once per file form,
        // with the version StoredCollider starts with.
        StoredCollider sphere;
        sphere.classID = 135;
        sphere.radius = 2.5f;
        sphere.center = Vector3f(0, -1, 0);
        SphereCollider* s = LoadDescription<SphereCollider>(MakeColliderFile(sphere, form.bigEndian, form.typeTrees));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetRadius(), 2.5f);
        EXPECT_EQ(s->GetCenter(), Vector3f(0, -1, 0));
        EXPECT_TRUE(s->GetEnabled());

        StoredCollider capsule;
        capsule.classID = 136;
        capsule.radius = 0.75f;
        capsule.height = 3.0f;
        // Direction 2 differs from the default of 1, so a field that was skipped or read out of
        // place would show up in the checks below.
        capsule.direction = 2;
        capsule.center = Vector3f(4, 5, 6);
        CapsuleCollider* c = LoadDescription<CapsuleCollider>(MakeColliderFile(capsule, form.bigEndian, form.typeTrees));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetRadius(), 0.75f);
        EXPECT_EQ(c->GetHeight(), 3.0f);
        EXPECT_EQ(c->GetDirection(), 2);
        EXPECT_EQ(c->GetCenter(), Vector3f(4, 5, 6));
    }
}
