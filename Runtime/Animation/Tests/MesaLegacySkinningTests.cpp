// A skinned 4 x 4 grid on two bones, deformed on the OpenGL core device
// through EGL while a legacy clip bends the second bone: the vertices read
// back from the driver equal the pose computed from the clip's keys (the
// Hermite of the rotation, then the cross-fade's blend), skinned by hand.
// EGL must start: this test fails, it never skips, when it does not.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Animation/legacy/AnimationEvents.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Renderers/TestSupport/MesaSkinningTest.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

// A named namespace: the unity build joins the test files.
namespace mesalegacyskinningtests
{
constexpr uint32_t kGridSide = kMesaGridSide;
constexpr uint32_t kGridVertices = kMesaGridVertices;
constexpr float kPi = 3.14159265358979f;

Quaternionf AboutZ(float degrees)
{
    // A quaternion takes half the angle, in radians, hence the division by 360: 90 degrees gives
    // the sine and cosine of 45 degrees, so z and w are both about 0.7071.
    const float half = degrees * kPi / 360.0f;
    return Quaternionf(0, 0, std::sin(half), std::cos(half));
}

// Hermite of a two-key segment with flat slopes.
float Flat(float t, float v0, float v1)
{
    // The two weights add up to 1 at every t. The second value weighs 0.15625 at t = 0.25, 0.5 at
    // t = 0.5 and 0.84375 at t = 0.75.
    const float s2 = t * t, s3 = s2 * t;
    return (2 * s3 - 3 * s2 + 1) * v0 + (-2 * s3 + 3 * s2) * v1;
}

// The clip's rotation of "Bone0/Bone1" at t in [0, 1], key by key.
Quaternionf Sampled(float t, float degrees)
{
    const Quaternionf end = AboutZ(degrees);
    // z and w are interpolated separately, so between the keys the result is shorter than a unit
    // quaternion: 90 degrees at t = 0.5 gives z 0.3536 and w 0.8536, length 0.924. It stays raw
    // because the cross-fade's expected value blends raw samples; callers normalise last.
    return Quaternionf(0, 0, Flat(t, 0, end.z), Flat(t, 1, end.w));
}

Quaternionf Normalised(const Quaternionf& q)
{
    // The length must not be zero. The rotations built here keep w positive, so it never is.
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quaternionf(q.x / l, q.y / l, q.z / l, q.w / l);
}

// Bone 1 at (0, 3, 0) under bone 0 at the origin, turned by q; its bind
// pose moves the grid's top row to its origin. Vertex (x, y) has weight
// y / 3 on bone 1.
Vector3f Skinned(uint32_t v, const Quaternionf& q)
{
    // Vertices run row by row: vertex 13 is x = 1, y = 3.
    const float x = float(v % kGridSide), y = float(v / kGridSide);
    const float top = y / float(kGridSide - 1);
    const Vector3f local(x, y - 3.0f, 0.0f);
    // Taking 3 off y before the turn and adding it back after makes bone 1 turn the vertex about
    // (0, 3, 0). For a 90 degree turn, vertex 15 at (3, 3) has local (3, 0, 0), which turns to (0,
    // 3, 0) and ends at (0, 6, 0).
    const Vector3f turned = RotateVectorByQuat(q, local) + Vector3f(0, 3, 0);
    // Bone 0 keeps its rest pose, so its share is the undeformed position. Row 0 therefore never
    // moves, and row 1 takes a third of the turned position.
    return Vector3f(x, y, 0) * (1.0f - top) + turned * top;
}

// Makes a one-second legacy clip that turns from the identity to the given angle. The caller
// destroys it.
AnimationClip* BendClip(const char* name, float degrees, bool withEvent)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapClampForever);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    QuaternionCurve curve;
    // The path starts below the object that holds the Animation component, so it must match the
    // names the tests give the two bones.
    curve.path = "Bone0/Bone1";
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    // Sampled repeats these two keys by hand: the expected poses hold only while the keys stay at
    // 0 and 1 second with flat slopes.
    curve.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, AboutZ(degrees)));
    clip->GetRotationCurves().push_back(curve);
    if (withEvent)
    {
        AnimationEvent event;
        // Falls between the start and the first update at 0.5, so that update has to pass it.
        event.time = 0.25f;
        event.functionName = "Halfway";
        clip->GetEvents().push_back(event);
    }
    // The curve and the event went straight into the clip's containers after it was woken. The
    // clip caches its range, so it has to be told of the change.
    clip->ClipWasModified();
    return clip;
}

std::vector<std::string> g_Events;
void RecordEvent(const AnimationEvent& event, AnimationState*) { g_Events.push_back(event.functionName.c_str()); }

// Adds a clock the tests set by hand and an event recorder to the Mesa device fixture. Time moves
// only when a test calls At.
class MesaLegacySkinning : public MesaSkinningTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(
            StartMesaSkinning({&RegisterClass_Motion, &RegisterClass_AnimationClip, &RegisterClass_Animation, &RegisterClass_TimeManager}))
            << "EGL with Mesa must start for this test";
        // Comes after StartMesaSkinning, which is handed the registration of TimeManager that
        // Produce relies on.
        m_Time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, m_Time);
        g_Events.clear();
        SetAnimationEventObserverForTests(&RecordEvent);
    }
    void TearDown() override
    {
        SetAnimationEventObserverForTests(nullptr);
        // GoogleTest calls TearDown even after a failed assertion in SetUp. Without a device SetUp
        // stopped before it made the time manager, so there is nothing to destroy.
        if (m_Device == nullptr)
            return;
        // The context lets go of the pointer before the object is destroyed, so it never holds a
        // dead manager.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(m_Time);
        StopMesaSkinning();
    }

    std::vector<float> SkinAndReadBack(SkinnedMeshRenderer& renderer)
    {
        SkinnedMeshRenderer::UpdateAllSkinnedMeshes(SkinnedMeshRenderer::kUpdateNormal);
        // Each vertex is six floats, and the test compares the first three, the position.
        return ReadBackVertices(renderer.GetSkinnedVertexBuffer(), kGridVertices * 6);
    }

    TimeManager* m_Time = nullptr;

    // The game time scripts and the manager see.
    void At(double time) { TimeManagerTestAccess::SetClocks(*m_Time, time, time, time, int(time * 100)); }
};

TEST_F(MesaLegacySkinning, TheGridFollowsTheBonesTheClipBendsAndCrossFades)
{
    ASSERT_TRUE(gGraphicsCaps.hasGPUSkinning);
    Mesh* grid = MakeSkinnedGrid();
    Velka::GameObject* root = CreateGameObject("Character", "Transform", nullptr);
    Velka::GameObject* bone0 = CreateGameObject("Bone0", "Transform", nullptr);
    Velka::GameObject* bone1 = CreateGameObject("Bone1", "Transform", nullptr);
    bone0->QueryComponentTransform()->SetParentInternal(root->QueryComponentTransform());
    bone0->TransformParentHasChanged();
    bone1->QueryComponentTransform()->SetParentInternal(bone0->QueryComponentTransform());
    bone1->TransformParentHasChanged();
    // The same offset that Skinned adds back after the turn; changing one without the other breaks
    // the expected vertices.
    bone1->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 3, 0));
    VelkaStr error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*root, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    dynamic_array<PPtr<Transform>> bones;
    // The order matters: a bone's place in this array is the index the mesh's weights use, so bone
    // 0 goes first.
    bones.push_back(PPtr<Transform>(bone0->QueryComponentTransform()->GetInstanceID()));
    bones.push_back(PPtr<Transform>(bone1->QueryComponentTransform()->GetInstanceID()));
    renderer->SetBones(bones);
    renderer->SetQuality(2);
    renderer->SetMesh(grid);
    ASSERT_TRUE(renderer->DoesQualifyForGPUSkinning());
    renderer->RendererBecameVisible();

    auto* animation = static_cast<Animation*>(AddComponentWithRequirements(*root, CLASS_ID(Animation), nullptr, &error));
    ASSERT_NE(animation, nullptr) << error;
    AnimationClip* bend = BendClip("Bend", 90, true);
    // Turns the other way and carries no event, so a recorded event can only come from the bend.
    AnimationClip* wave = BendClip("Wave", -45, false);
    animation->SetClips({PPtr<AnimationClip>(bend), PPtr<AnimationClip>(wave)});

    struct Step
    {
        double time;
        Quaternionf expected;
    };
    // 0.5: the bend alone. 0.75, a quarter second into a half-second
    // cross-fade: both at weight 0.5, the bend at 0.75 s and the wave at 0.25 s.
    const Quaternionf blended = Normalised(Quaternionf(0, 0, 0.5f * Sampled(0.75f, 90).z + 0.5f * Sampled(0.25f, -45).z,
                                                       0.5f * Sampled(0.75f, 90).w + 0.5f * Sampled(0.25f, -45).w));
    // The blend in numbers: z is (0.5966 - 0.0598) / 2 = 0.2684 and w is (0.7529 + 0.9881) / 2 =
    // 0.8705, which normalise to about 0.2947 and 0.9556.
    const Step steps[] = {{0.5, Normalised(Sampled(0.5f, 90))}, {0.75, blended}};
    At(0.0);
    animation->Play("Bend", kStopSameLayer);
    EXPECT_TRUE(animation->IsInManagerList());
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.time);
        if (step.time == 0.75)
        {
            At(0.5);
            // Begins while the clock still reads 0.5, so at 0.75 the fade has run 0.25 of its 0.5
            // seconds and both weights are 0.5.
            animation->CrossFade("Wave", 0.5f, kStopSameLayer);
        }
        At(step.time);
        // Has to run before the skinning, which takes the bones' poses as this leaves them.
        Animation::UpdateAll();
        const Quaternionf q = bone1->QueryComponentTransform()->GetLocalRotation();
        EXPECT_NEAR(q.z, step.expected.z, 1e-5f);
        EXPECT_NEAR(q.w, step.expected.w, 1e-5f);
        const std::vector<float> device = SkinAndReadBack(*renderer);
        for (uint32_t v = 0; v < kGridVertices; ++v)
        {
            // Computed from the expected rotation, not from q, so the device result is checked
            // independently of what the component wrote to the bone.
            const Vector3f expected = Skinned(v, step.expected);
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(device[v * 6 + size_t(a)], (&expected.x)[a], 1e-4f) << "vertex " << v << " axis " << a;
        }
    }
    // Once only: the first update passes 0.25, and the second starts from 0.5.
    EXPECT_EQ(g_Events, (std::vector<std::string>{"Halfway"}));

    DestroyObjectHighLevel(root);
    // The clips and the mesh are separate objects outside root's hierarchy, so they are destroyed
    // one by one, after the components that refer to them.
    DestroySingleObject(bend);
    DestroySingleObject(wave);
    DestroySingleObject(grid);
}
// Checks the manager list and the state's time rather than vertices; no mesh or bones are set on
// the renderer.
TEST_F(MesaLegacySkinning, InvisibleRenderersTakeTheComponentOutOfItsListUntilOneShows)
{
    Velka::GameObject* root = CreateGameObject("Character", "Transform", nullptr);
    Velka::GameObject* bone0 = CreateGameObject("Bone0", "Transform", nullptr);
    Velka::GameObject* bone1 = CreateGameObject("Bone1", "Transform", nullptr);
    bone0->QueryComponentTransform()->SetParentInternal(root->QueryComponentTransform());
    bone0->TransformParentHasChanged();
    bone1->QueryComponentTransform()->SetParentInternal(bone0->QueryComponentTransform());
    bone1->TransformParentHasChanged();
    VelkaStr error;
    // The renderer sits below the component, on a child.
    auto* renderer =
        static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*bone0, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error;
    auto* animation = static_cast<Animation*>(AddComponentWithRequirements(*root, CLASS_ID(Animation), nullptr, &error));
    ASSERT_NE(animation, nullptr) << error;
    AnimationClip* bend = BendClip("Bend", 90, false);
    animation->SetClips({PPtr<AnimationClip>(bend)});
    At(0.0);
    animation->Play("Bend", kStopSameLayer);
    // Set after Play, so the change of culling type itself must take the playing component out of
    // the list.
    animation->SetCullingType(kCullingBasedOnRenderers);
    ASSERT_EQ(animation->GetRenderers().size(), 1u);
    EXPECT_FALSE(animation->IsVisible());
    EXPECT_FALSE(animation->IsInManagerList());
    At(0.25);
    Animation::UpdateAll();
    EXPECT_EQ(animation->GetState("Bend")->GetTime(), 0.0) << "not updated while nothing shows";

    // Becoming visible updates at once, with the current time.
    At(0.4);
    renderer->RendererBecameVisible();
    EXPECT_TRUE(animation->IsVisible());
    EXPECT_TRUE(animation->IsInManagerList());
    // No UpdateAll runs after the clock moves to 0.4, so this time can only come from the
    // renderer's call. The state goes from 0 to 0.4 in one step.
    EXPECT_NEAR(animation->GetState("Bend")->GetTime(), 0.4, 1e-6);
    const Quaternionf q = bone1->QueryComponentTransform()->GetLocalRotation();
    // At t = 0.4 the end key weighs 0.352, so z is 0.2489 and w 0.8969, and the normalised z is
    // about 0.2674.
    EXPECT_NEAR(q.z, Normalised(Sampled(0.4f, 90)).z, 1e-5f);

    renderer->RendererBecameInvisible();
    EXPECT_FALSE(animation->IsVisible());
    // A renderer that goes is forgotten.
    DestroyObjectHighLevel(renderer);
    EXPECT_TRUE(animation->GetRenderers().empty());
    EXPECT_FALSE(animation->IsInManagerList());
    // With this culling type the component returns to the list though it has no renderer left.
    animation->SetCullingType(kCullingAlwaysAnimate);
    EXPECT_TRUE(animation->IsInManagerList());

    DestroyObjectHighLevel(root);
    DestroySingleObject(bend);
}
} // namespace mesalegacyskinningtests
