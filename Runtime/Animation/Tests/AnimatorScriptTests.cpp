// The Animator from scripts on the real runtime: parameters, states, clip
// and transition records, behaviours by type, the body, bones and hints of
// a humanoid, and the hierarchy optimisation and clip sampling calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Tests/AnimationScriptTestSupport.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animation/legacy/AnimationState.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

// A named namespace: the unity build joins the test files.
namespace animatortests::scripts
{

// Each test runs in its own process, starts the script runtime, builds an Animator from fixtures
// and calls static methods of the script class AnimatorProbe. Probe hands over the wrapped object
// and returns one line of text, which is compared with fixed values or with what the native
// Animator reports. RunDirectorUpdateFrame moves the animation on between the calls, so the
// expected texts depend on the frames run before them. At the end the game object goes first, then
// comes a frame of zero length, then the assets it used, and FinishNewTestProcess is last.
AnimationClip* NewClip(const char* name)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->SetName(name);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    return clip;
}

// The locomotion controller over sixteen empty clips and the behaviours.
AnimatorController* LoadController(BlobAllocator& storage, const std::vector<AnimationClip*>& clips,
                                   const std::vector<MonoBehaviour*>& behaviours)
{
    // The stored form refers to clips and behaviours by instance ID, so they must exist before the
    // controller is built. Empty lists are allowed, as in the humanoid test.
    std::vector<int> clipIDs, behaviourIDs;
    for (AnimationClip* clip : clips)
        clipIDs.push_back(clip->GetInstanceID());
    for (MonoBehaviour* behaviour : behaviours)
        behaviourIDs.push_back(behaviour->GetInstanceID());
    StoredAnimatorController stored = MakeFixtureStoredController(storage, clipIDs, behaviourIDs);
    AnimatorController* controller = ReadFixtureController(stored);
    // Waking comes after reading, so the controller wakes with its stored data in place.
    controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    return controller;
}

// EXPECT only records a failure and still returns the null pointer, so callers need their own
// ASSERT_NE before they use the result.
Animator* AddAnimator(Velka::GameObject& go)
{
    VelkaStr error;
    auto* animator = static_cast<Animator*>(AddComponentWithRequirements(go, CLASS_ID(Animator), nullptr, &error));
    EXPECT_NE(animator, nullptr) << error.c_str();
    return animator;
}


// Fits static probe methods that take one object and return a string. Methods with more arguments,
// such as SetBone and Sample, are called directly.
std::string Probe(const char* method, Object* object)
{
    void* arguments[] = {Scripting::ScriptingWrapperFor(object)};
    return MonoTestRuntime::CallStaticString("AnimatorProbe", method, arguments);
}

TEST(AnimatorScript, ParametersStatesClipsTransitionsAndBehavioursAnswerThroughTheScriptCalls)
{
    // The string repeats the names of the suite and the test, so renaming the test means changing
    // it as well.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorScript.ParametersStatesClipsTransitionsAndBehavioursAnswerThroughTheScriptCalls");
    ASSERT_TRUE(StartAnimationScripts());
    std::vector<AnimationClip*> clips;
    // Clip0 to Clip15, one for each of the sixteen slots, so no slot is empty while states play.
    for (int i = 0; i < 16; ++i)
        clips.push_back(NewClip(("Clip" + std::to_string(i)).c_str()));
    ChainedBlobAllocator storage;
    AnimatorController* controller = LoadController(storage, clips, {MakeJournalBehaviour("StateLogger")});
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Walker");
    Animator* animator = AddAnimator(*go);
    ASSERT_NE(animator, nullptr);

    // Without a controller every query answers its default and nothing is reported.
    {
        LogCapture log;
        EXPECT_EQ(Probe("States", animator), "False False False False False 0 True");
        EXPECT_EQ(Probe("Behaviours", animator), "0 0 True 0");
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
    }

    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    {
        LogCapture log;
        // The probe asks for a missing parameter once by name and once by hash, and each gives one
        // warning. The hash is printed as a signed number, hence the cast to int: an unsigned
        // value above 2147483647 would give different text.
        EXPECT_EQ(Probe("Parameters", animator), "0.5 0.75 1.25 False False True Speed 3 Synced 2");
        const std::vector<std::string> expected = {"Parameter 'Nope' does not exist.",
                                                   "Parameter 'Hash " + std::to_string(int(ComputeCRC32("Nope"))) + "' does not exist."};
        EXPECT_EQ(log.Messages(LogType_Warning), expected);
    }

    RunDirectorUpdateFrame(0.1f);
    // Idle plays its clips with weights summing to one; nothing comes next.
    EXPECT_EQ(Probe("States", animator), "True False True True True 0 True");
    // Raising Speed and running one more frame starts the transition to Walk. The check on the
    // next call stops the test if layer 0 is not in a transition.
    animator->SetFloatString("Speed", 1.0f);
    RunDirectorUpdateFrame(0.1f);
    // The transition record reaches the script field by field.
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(animator->GetAnimatorTransitionInfo(0, transition));
    // The record keeps the hash as a signed int, so it is cast back before the comparison with the
    // unsigned CRC.
    EXPECT_EQ(UInt32(transition.nameHash), ComputeCRC32("Transition1")) << "the transition to Walk";
    char text[64];
    // The time depends on the frames run, so the expected text is made from the native record.
    // Nine significant digits are enough to tell any two floats apart, so rounding cannot hide a
    // difference.
    std::snprintf(text, sizeof text, "%.9g", transition.normalizedTime);
    EXPECT_EQ(Probe("Transition", animator), "True True True " + std::to_string(transition.nameHash) + " " +
                                                 std::to_string(transition.fullPathHash) + " " + std::to_string(transition.userNameHash) +
                                                 " " + text + " False");

    // Behaviours are the animator's copies, found by their class or a base.
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    // The controller was loaded with a single behaviour, so the animator has a single copy.
    ASSERT_EQ(playable->GetBehaviourInstances().size(), 1u);
    void* arguments[] = {Scripting::ScriptingWrapperFor(animator)};
    MonoObject* found = MonoTestRuntime::CallStatic("AnimatorProbe", "Behaviour", arguments);
    // The ID is that of the animator's copy. Had the script been given the behaviour stored in the
    // controller, the IDs would differ.
    EXPECT_EQ(Scripting::GetInstanceIDFromScriptingWrapper(found), playable->GetBehaviourInstances()[0]);
    EXPECT_EQ(Probe("Behaviours", animator), "1 1 True 0");

    // A generic animator ignores body and hint writes; a negative speed
    // outside recording is stopped.
    EXPECT_EQ(Probe("Defaults", animator), "0 -1 Offline False 0,0,0 0,0,0,1 0,0,0 0");
    EXPECT_EQ(animator->GetSpeed(), 1.0f);

    // The animator still uses the controller, so its game object is destroyed first and the
    // controller after the closing frame.
    DestroyObjectHighLevel(go, true);
    RunDirectorUpdateFrame(0);
    DestroySingleObject(controller);
    FinishNewTestProcess();
}

TEST(AnimatorScript, AHumanoidTakesItsBodyBoneRotationsAndHintsOnlyWhereTheyBelong)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorScript.AHumanoidTakesItsBodyBoneRotationsAndHintsOnlyWhereTheyBelong");
    ASSERT_TRUE(StartAnimationScripts());
    ChainedBlobAllocator storage;
    RuntimeAllocator blobs;
    // The fixture keeps its constant in blobs, and both live until DestroyFixtureAvatar at the
    // end, after the avatar that was given the constant.
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(fixture.constant, {});
    AnimatorController* controller = LoadController(storage, {}, {});
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Human");
    Animator* animator = AddAnimator(*go);
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->IsHuman());
    RunDirectorUpdateFrame(0.1f);

    // The body's rotation is normalised, and one of no length is refused.
    EXPECT_EQ(Probe("Body", animator), "0.5,1,-2 0,0,0,1 0,0,0,1");

    // Turns human bone 0 into its node in the skeleton. A negative result would mean no node and
    // could not be used as an index below.
    const int hipsNode = avatar->GetHumanBoneSkeletonIndex(0);
    ASSERT_GE(hipsNode, 0);
    // Gives the test the native pose, so it can see what a script call wrote without going through
    // a script getter.
    const AvatarWorkspace* workspace = animator->GetAvatarWorkspace();
    ASSERT_NE(workspace, nullptr);
    ASSERT_NE(workspace->m_HumanLocalPose, nullptr);
    // The runtime takes objects as they are but value arguments by address, so bone and the two
    // floats have to stay in place until the call returns.
    auto setBone = [&](int bone, float z, float w) {
        float zw[2] = {z, w};
        void* arguments[] = {Scripting::ScriptingWrapperFor(animator), &bone, &zw[0], &zw[1]};
        MonoTestRuntime::CallStatic("AnimatorProbe", "SetBone", arguments);
    };
    // 0.36 + 0.64 = 1, so the rotation already has unit length and both components can be compared
    // exactly.
    setBone(0, 0.6f, 0.8f);
    const math::float4 q = workspace->m_HumanLocalPose->m_X.Get()[hipsNode].q;
    EXPECT_EQ(q.z, 0.6f);
    EXPECT_EQ(q.w, 0.8f);
    // Bones past the human ones and negative ones name no node.
    std::vector<float> before;
    // Takes the z of every node, not only the hips, so a write that lands on the wrong node shows
    // up as well. The rejected calls pass z = 1, unlike the 0.6 now on the hips.
    for (UInt32 i = 0; i < workspace->m_HumanLocalPose->m_Count; ++i)
        before.push_back(workspace->m_HumanLocalPose->m_X.Get()[i].q.z);
    for (int bone : {-1, 54, 1000})
        setBone(bone, 1.0f, 0.0f);
    for (UInt32 i = 0; i < workspace->m_HumanLocalPose->m_Count; ++i)
        EXPECT_EQ(workspace->m_HumanLocalPose->m_X.Get()[i].q.z, before[i]) << i;

    // A match request from a script reaches the avatar input and is dropped again.
    EXPECT_EQ(Probe("Match", animator), "True False");
    // Read after the probe has returned: the target index and time are still in the avatar input
    // although the match itself has been dropped.
    EXPECT_EQ(animator->GetAvatarInput()->m_TargetIndex, 4);
    EXPECT_NEAR(animator->GetAvatarInput()->m_TargetNormalizedTime, 0.75f, 1e-5f);

    // Hints are written and read inside each IK pass, and not outside it.
    ASSERT_NE(ScriptComponentTest::AddScript(*go, "IKHintSetter"), nullptr);
    {
        // Opened after the script is added, so it holds only the messages of this one frame. The
        // list is compared whole, so a missing, repeated or reordered hint line fails.
        LogCapture log;
        RunDirectorUpdateFrame(0.1f);
        const std::vector<std::string> expected = {"hint 0 0,2,3 0.25", "hint 1 1,2,3 0.25"};
        EXPECT_EQ(log.Messages(LogType_Log), expected);
    }
    // The same hint reads as zero once the frame is over, although the script set it during the
    // pass.
    EXPECT_EQ(Probe("HintOutside", animator), "0,0,0 0");

    DestroyObjectHighLevel(go, true);
    RunDirectorUpdateFrame(0);
    DestroySingleObject(controller);
    DestroySingleObject(avatar);
    // Last of the assets, since it releases the blobs the avatar was built from.
    DestroyFixtureAvatar(fixture, blobs);
    FinishNewTestProcess();
}

// A generic avatar of "Hips" and "Hips/Hand"; "Hand" is exposed.
TEST(AnimatorScript, ScriptsOptimiseAndRestoreTheHierarchyAndSampleAClipAtItsOwnWrapMode)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AnimatorScript.ScriptsOptimiseAndRestoreTheHierarchyAndSampleAClipAtItsOwnWrapMode");
    ASSERT_TRUE(StartAnimationScripts());
    const char* bonePaths[2] = {"Hips", "Hips/Hand"};
    RuntimeAllocator blobs;
    // Three nodes for two paths: node 0 is the root, with parent -1 and ID 0, node 1 is "Hips" and
    // node 2 is "Hips/Hand".
    Skeleton* skeleton = CreateSkeleton(3, 0, blobs);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    TOSVector tos;
    skeleton->m_Node.Get()[0].m_ParentId = -1;
    skeleton->m_ID.Get()[0] = 0;
    for (int i = 1; i < 3; ++i)
    {
        // A single chain: node 1 hangs from node 0 and node 2 from node 1. The path index is one
        // lower because the root has no entry in bonePaths.
        skeleton->m_Node.Get()[i].m_ParentId = i - 1;
        // Adds the path to the table and uses the returned value as the node's ID, so the table
        // given to SetAsset can turn IDs back into paths.
        skeleton->m_ID.Get()[i] = AddToTOS(tos, bonePaths[i - 1]);
        pose->m_X.Get()[i].t = math::float4(0, float(i), 0, 0);
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(constant, tos);
    // The avatar is used until the end of the test while the pieces it was built from go here, so
    // this relies on SetAsset having taken its own copy. They are released in the reverse order of
    // their making.
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    DestroySkeleton(skeleton, blobs);

    Velka::GameObject* root = ScriptComponentTest::NewGameObject("Root");
    Transform& top = *root->QueryComponentTransform();
    // The names must spell the skeleton's paths below the root: "Hips" under Root and "Hand" under
    // Hips give "Hips/Hand".
    auto child = [](const char* name, Transform& parent) {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetParent(&parent, Transform::kLocalPositionStays);
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(0, 1, 0));
        return go->QueryComponentTransform();
    };
    Transform* hips = child("Hips", top);
    Transform* hand = child("Hand", *hips);
    // Optimising destroys the Hips transform, so its ID is kept to ask whether the object still
    // exists. The hips pointer must not be used after that call.
    const int hipsID = hips->GetInstanceID();
    Animator* animator = AddAnimator(*root);
    ASSERT_NE(animator, nullptr);
    animator->SetAvatar(avatar);

    // With the skeleton's paths right below it, the animator is its own avatar root.
    EXPECT_EQ(Probe("Settings", animator), "False True True True");

    void* optimize[] = {Scripting::ScriptingWrapperFor(root), scripting_string_new("Hips/Hand")};
    MonoTestRuntime::CallStatic("AnimatorProbe", "Optimize", optimize);
    // Hips is gone, while Hand, as the exposed bone, lives on directly below the root.
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_EQ(Object::IDToPointer(hipsID), nullptr);
    EXPECT_EQ(hand->GetParent(), &top) << "the exposed path reached the call";

    void* deoptimize[] = {Scripting::ScriptingWrapperFor(root)};
    MonoTestRuntime::CallStatic("AnimatorProbe", "Deoptimize", deoptimize);
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    // Restoring makes a new Hips, so it has to be found by path. Hand is the same object
    // throughout and is only moved back under it.
    Transform* newHips = FindRelativeTransformWithPath(top, "Hips");
    ASSERT_NE(newHips, nullptr);
    EXPECT_EQ(hand->GetParent(), newHips);

    // "Hips/Hand" moves along x over one second; the clip loops, so 1.25 samples 0.25.
    AnimationClip* clip = NewClip("Reach");
    clip->SetLegacy(true);
    clip->SetWrapMode(kWrapLoop);
    Vector3Curve position;
    position.path = "Hips/Hand";
    // Key values of 0 and 4 one second apart with a slope of 4 at both ends make a straight line,
    // x = 4t. Time 1.25 wraps to 0.25, which gives x = 1.
    const Vector3f slope(4, 0, 0);
    position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), slope, slope));
    position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, slope, slope, slope));
    clip->GetPositionCurves().push_back(position);
    // NewClip woke the clip while it was empty, so after the curve is added the clip is marked as
    // modified and woken again.
    clip->ClipWasModified();
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    float time = 1.25f;
    void* sample[] = {Scripting::ScriptingWrapperFor(clip), Scripting::ScriptingWrapperFor(root), &time};
    MonoTestRuntime::CallStatic("AnimatorProbe", "Sample", sample);
    const Vector3f sampled = hand->GetLocalPosition();
    EXPECT_NEAR(sampled.x, 1.0f, 1e-4f);
    // The curve drives the whole position, so y follows its 0 and not the offset Hand was created
    // with.
    EXPECT_NEAR(sampled.y, 0.0f, 1e-4f);

    // The root goes before the clip and the avatar, because its animator still refers to the
    // avatar.
    DestroyObjectHighLevel(root, true);
    RunDirectorUpdateFrame(0);
    DestroySingleObject(clip);
    DestroySingleObject(avatar);
    FinishNewTestProcess();
}
} // namespace animatortests::scripts
