// A humanoid animator with a base layer and an override layer that leaves
// the root alone: the evaluated pose the mass centre comes from is the base
// layer's unless the layers affect the mass centre.
#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Animator/Runtime/Clip/MuscleClipAccess.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/HumanPoseToSkeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"

namespace animatortests
{
namespace
{
// The two arm values lie far apart, so the value found in a pose tells which layer it came from.
constexpr int kArmMuscle = 37;
constexpr float kBaseArm = 0.5f;
constexpr float kLayerArm = -1.0f;

// A looping humanoid clip that holds the left upper arm's muscle at value,
// its root at height 1 (the root curves make it a human clip).
AnimationClip* NewArmMuscleClip(float value, std::vector<Object*>& owned)
{
    StoredAnimationClip stored;
    // There are no streamed curves, so value indices start at the constants: 0 is the muscle value
    // and 1 is the height.
    stored.muscle.constants = {value, 1.0f};
    stored.muscle.indices = {{clipaccess::kDoFIndex + kArmMuscle, 0}, {clipaccess::kRootIndex + 1, 1}};
    stored.muscle.loopTime = true;
    stored.muscleClipSize = 8192;
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    ReadFromBytes(*clip, MakeAnimationClipFile(stored, false, false).objects[0].data);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The clip is handed to the caller's list as well as returned.
    owned.push_back(clip);
    return clip;
}

// Layer 0 plays clip 0; layer 1 overrides with clip 1 at weight 1 under a
// body mask without the root.
ControllerConstant* TwoLayerArmController(BlobAllocator& storage)
{
    LayerConstant* layers[2];
    StateMachineConstant* machines[2];
    for (UInt32 l = 0; l < 2; ++l)
    {
        // The tree of layer l plays clip index l, so the order of the clips in the controller's
        // description decides which layer gets which clip.
        BlendTreeConstant* tree = CreateSingleClipBlendTree(l, storage);
        const UInt32 name = ComputeCRC32(l == 0 ? "Base Layer.Hold" : "Arm.Hold");
        StateConstant* state = CreateStateConstant(nullptr, 0, 1.0f, 0, false, true, false, 0, 0.0f, 0, &tree, 1, ComputeCRC32("Hold"),
                                                   name, name, 0, true, storage);
        machines[l] = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, storage);
        layers[l] = CreateLayerConstant(l, 0, storage);
        layers[l]->m_DefaultWeight = 1.0f;
        layers[l]->m_Binding = ComputeCRC32(l == 0 ? "Base Layer" : "Arm");
        layers[l]->m_IKPass = false;
        // Both layers start with the full body mask; the root is taken out of layer 1 afterwards,
        // so this has to run first.
        HumanPoseMaskAll(layers[l]->m_BodyMask);
        // The mask is built inside the storage like the rest of the controller, so the storage
        // must outlive what is made from it.
        layers[l]->m_SkeletonMask.Set(new (storage.Allocate(sizeof(SkeletonMask), alignof(SkeletonMask))) SkeletonMask());
    }
    // With the root masked out, the layers can differ only in the arm, which lets the test build
    // the expected pose by changing one muscle.
    layers[1]->m_BodyMask.set(human::kMaskRootIndex, false);
    return CreateControllerConstant(2, layers, 2, machines, MakeFixtureControllerValues(storage), MakeFixtureControllerDefaults(storage),
                                    storage);
}
} // namespace

// Runs one animator with the setting off and then on, and each time rebuilds the hips from the
// evaluated pose to compare them with the ones the animator produced.
TEST_F(AnimatorTest, TheMassCentreComesFromTheBaseLayersPoseUnlessTheLayersAffectIt)
{
    const AnimationHooks saved = GetAnimationHooks();
    AnimationHooks hooks = saved;
    hooks.evaluateClipMotion = &EvaluateClipSampleMotion;
    SetAnimationHooks(hooks);
    RuntimeAllocator blobs;
    // The avatar's constant data comes from this allocator, so it is released only after the
    // animator is gone.
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(fixture.constant, {});
    clips.insert(clips.begin(), avatar);
    AnimationClip* base = NewArmMuscleClip(kBaseArm, clips);
    AnimationClip* layer = NewArmMuscleClip(kLayerArm, clips);
    StoredAnimatorController description;
    description.name = "Arms";
    description.constant = TwoLayerArmController(controllerStorage);
    description.controllerSize = 4096;
    // Base clip first: index 0 is played by layer 0 and index 1 by the override layer.
    description.clips = {PPtr<AnimationClip>(base->GetInstanceID()), PPtr<AnimationClip>(layer->GetInstanceID())};
    AnimatorController* controller = ReadFixtureController(description);
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    clips.push_back(controller);

    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    animator->SetApplyRootMotion(false);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->IsHuman());
    const Human& human = *fixture.constant->m_Human;
    RuntimeAllocator scratch;
    SkeletonPose* local = CreateSkeletonPose(*human.m_Skeleton, scratch);
    SkeletonPose* global = CreateSkeletonPose(*human.m_Skeleton, scratch);
    std::vector<math::float4> hips;
    for (bool affect : {false, true})
    {
        SCOPED_TRACE(affect ? "layers affect the mass centre" : "the base layer's mass centre");
        // Set before the frame, so that frame's evaluation already follows it.
        animator->SetLayersAffectMassCenter(affect);
        Frame(0.1f);
        const AvatarOutput& output = *animator->GetAvatarOutput();
        // The override has weight 1, so the final pose holds -1 in both rounds; the setting
        // changes only the pose used for the mass centre.
        EXPECT_NEAR(output.m_HumanPose->m_DoFArray[kArmMuscle], kLayerArm, 1e-5f) << "the override layer's arm";
        // Gives 0.5 from the base layer in the first round and -1 from the override in the second.
        EXPECT_NEAR(output.m_EvaluatedHumanPose->m_DoFArray[kArmMuscle], affect ? kLayerArm : kBaseArm, 1e-5f);

        // The pose step's skeleton: the hips placed by the mass centre of the
        // evaluated pose, the muscles of every layer.
        HumanPose massPose, finalPose, work;
        HumanPoseCopy(massPose, *output.m_EvaluatedHumanPose);
        HumanPoseCopy(finalPose, *output.m_EvaluatedHumanPose);
        // The evaluated pose has the right root and differs from the final one at most in this
        // muscle. In the second round it is -1 already and the line changes nothing.
        finalPose.m_DoFArray[kArmMuscle] = kLayerArm;
        // The mass pose places the body while the final pose supplies the muscles, so in the first
        // round the two arguments hold different arms.
        HumanPoseToSkeletonPose(human, massPose, &finalPose, animator->GetAvatarMemory()->m_AvatarX, work, *local, *global);
        const SInt32 hipsNode = human.m_HumanBoneIndex[human::kHips];
        ASSERT_GE(hipsNode, 0);
        const math::float4 expected = local->m_X.Get()[hipsNode].t;
        const math::float4 actual = animator->GetAvatarWorkspace()->m_HumanLocalPose->m_X.Get()[hipsNode].t;
        EXPECT_NEAR(actual.x, expected.x, 1e-5f);
        EXPECT_NEAR(actual.y, expected.y, 1e-5f);
        EXPECT_NEAR(actual.z, expected.z, 1e-5f);
        hips.push_back(actual);
    }
    // The arm's mass moves the hips: the two sources of the mass centre differ.
    ASSERT_EQ(hips.size(), 2u);
    // The bound is ten times the tolerance of the per-axis checks. If both rounds gave the same
    // hips, those checks could pass with the wrong pose as the source.
    EXPECT_GT(std::abs(hips[0].x - hips[1].x) + std::abs(hips[0].y - hips[1].y) + std::abs(hips[0].z - hips[1].z), 1e-4f);

    DestroySkeletonPose(local, scratch);
    DestroySkeletonPose(global, scratch);
    // The animator is destroyed and an empty frame run before the fixture's data is released,
    // because the animator's avatar refers to that data.
    DestroyObjectHighLevel(animator, true);
    Frame(0);
    DestroyFixtureAvatar(fixture, blobs);
    // This test uses the plain fixture, which doesn't show a restore of its own, so it puts the
    // global hooks back itself.
    SetAnimationHooks(saved);
}
} // namespace animatortests
