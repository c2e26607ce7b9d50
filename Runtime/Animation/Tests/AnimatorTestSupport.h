/*
 * Supplies a fixture that builds a small scene with a root and an arm, and the clips, controllers,
 * playables and avatars to animate it. Clips are filled by serializing a description and reading
 * it back, and ExpectedArm computes the same motion independently for comparison. A test adds an
 * animator, advances it with Frame and reads the arm's local position. Messages to renderer and
 * filter components end in global callbacks, which a test may set and the fixture clears. The
 * fixture owns what its New and Load helpers make and destroys it in reverse order, after the
 * scene objects that use it.
 */
#pragma once
// Shared by the animator tests: an "Arm" below a "Root", clips of dense
// "Arm" positions with the poses they give, a script-side playable that
// samples a clip into the animator's values, a test class 221, and a scene
// with the animation classes and the director component's graph record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/Fixtures/AnimatorFixtures.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animator/Fixtures/AvatarFixtures.h"
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/blobs/AvatarRuntime.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/RootMotionData.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "TestSupport/LogCapture.h"

namespace animatortests
{
// Three frames of "Arm" positions, two samples a second: (x0, x1, x2) on x,
// the frame index on y, 0 on z.
struct ArmClip
{
    // One value for each frame, at 0, 0.5 and 1 second.
    float x[3];
};

// The path is relative to the animated root, so the binding finds a direct child called "Arm". One
// binding covers all three dense curves: x, y and z.
inline GenericBinding ArmPosition()
{
    GenericBinding b;
    b.path = ComputeCRC32("Arm");
    b.attribute = 1;
    b.classID = 4;
    return b;
}

// Goes through the serialized form, so the clip gets its data by the ordinary read. The caller
// still has to call AwakeFromLoad afterwards, as NewClip does.
inline void GiveArmCurves(AnimationClip& clip, const ArmClip& arm)
{
    StoredAnimationClip stored;
    stored.muscle.denseFrameCount = 3;
    stored.muscle.denseCurveCount = 3;
    stored.muscle.denseSampleRate = 2;
    // Samples are stored frame by frame with the three curves side by side: x values 0, 1, 2 give
    // 0 0 0, then 1 1 0, then 2 2 0. Frame 2 lies at 2 / 2 = 1 second, which is the stop time set
    // below.
    for (int f = 0; f < 3; ++f)
        stored.muscle.denseSamples.insert(stored.muscle.denseSamples.end(), {arm.x[f], float(f), 0.0f});
    stored.muscle.stopTime = 1;
    stored.muscleClipSize = 1024;
    stored.bindings.genericBindings = {ArmPosition()};
    SerializedFileDescription file = MakeAnimationClipFile(stored, false, false);
    ReadFromBytes(clip, file.objects[0].data);
}

// What the dense frames give at time t (held past the last frame).
inline Vector3f ExpectedArm(const ArmClip& arm, float t)
{
    // Clamped at both ends, so a negative time gives frame 0 and a time past one second gives
    // frame 2.
    const float frame = std::clamp(t * 2.0f, 0.0f, 2.0f);
    // At most 1, so f + 1 stays inside the three samples. At the last frame f is 1 and u is 1,
    // which gives exactly x[2].
    const int f = std::min(int(frame), 1);
    const float u = frame - float(f);
    // With x values 0, 1, 4 and t = 0.75 the frame is 1.5, f is 1 and u is 0.5, so x is 1 + 3 *
    // 0.5 = 2.5 and y is 1.5.
    return Vector3f(arm.x[f] + (arm.x[f + 1] - arm.x[f]) * u, float(f) + u, 0);
}

// A script-side playable: samples its clip at the graph's time into the
// animator's value layout, the way a clip node does, through the animator's
// own binding set and clip memories.
class SampledClipPlayable final : public director::AnimationPlayable
{
public:
    // Holds plain pointers to both, so the clip and the animator have to outlive each evaluation.
    SampledClipPlayable(AnimationClip& c, Animator& a) : clip(&c), animator(&a) {}
    // Evaluate samples at the time kept here, so without a PrepareFrame before it the clip is
    // sampled at 0 or at the time of an earlier frame.
    void PrepareFrame(director::FrameData& frame, director::Playable*) override { time = float(frame.time.seconds); }
    // Reports the clip to whoever gathers the graph's clips. Evaluate looks it up in the
    // animator's set and writes nothing if it is not there.
    void CollectAnimationClips(std::vector<AnimationClip*>& clips) override { clips.push_back(clip); }
    void Evaluate(const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput&,
                  director::AnimationNodeOutput& output) override
    {
        // Counts every call, also one in which the clip is not found, so a test can tell whether
        // the node was evaluated at all.
        ++evaluations;
        const AnimationSet& set = *animator->GetBindingSet()->m_AnimationSet;
        // The entry's index also picks the clip's own memory, so the search cannot simply stop at
        // the pointer.
        for (UInt32 i = 0; i < set.m_ClipCount; ++i)
            if (set.m_ClipConstant[i].m_Clip == clip)
            {
                // Each clip has its own memory but the output buffer is shared by the set, so the
                // curves have to be turned into values before another clip is sampled.
                AnimationSetMemory& memory = *animator->GetAnimationSetMemory();
                SampleClip(*clip->GetMuscleClip()->m_Clip, time, *memory.m_ClipMemory[i], *memory.m_ClipOutput);
                ValueArrayFromCurves(*context.defaultValues, *memory.m_ClipOutput, set.m_ClipConstant[i], set.m_ObjectReferenceElementSize,
                                     *output.values, *output.mask, false);
            }
    }

    AnimationClip* clip;
    Animator* animator;
    float time = 0;
    int evaluations = 0;
};

// Empty unless a test sets it, and the handler then does nothing. Being global it outlives the
// test, so TearDown has to clear it.
inline std::function<void(int)> g_OnIK;
inline void OnIK(Object*, int, MessageData& data)
{
    if (g_OnIK)
        g_OnIK(int(data.m_Data));
}
inline std::function<void(RootMotionData&)> g_OnMoveBuiltin;
inline void OnMoveBuiltin(Object*, int, MessageData& data)
{
    // The type is checked before the cast, since the data is only a number that holds a pointer
    // here. The callback gets a reference to the sender's own record and can change it.
    if (g_OnMoveBuiltin && data.m_Type == kMessageDataRootMotion)
        g_OnMoveBuiltin(*reinterpret_cast<RootMotionData*>(data.m_Data));
}
inline std::function<void(Object*)> g_OnMove;
// Counts every move message, whether or not a callback is set. SetUp puts it back to 0 for each
// test.
inline int g_Moves = 0;
inline void OnMove(Object* receiver, int, MessageData&)
{
    ++g_Moves;
    if (g_OnMove)
        g_OnMove(receiver);
}

// An override controller as far as the animator sees one: a class 221 that
// may lack the controller it overrides.
class TestOverrideController final : public RuntimeAnimatorController
{
public:
    TestOverrideController(MemLabelId label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(221); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        // Allocated under the object's memory label at 16 byte alignment and then constructed in
        // place, only if the allocation succeeded.
        void* memory = operator new(sizeof(TestOverrideController), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) TestOverrideController(label, mode) : nullptr;
    }
    static void Register()
    {
        // Registered as a child of RuntimeAnimatorController, so that class has to be known first;
        // SetUp lists this registration last.
        Object::RegisterClass(ClassIDType(221), CLASS_ID(RuntimeAnimatorController), "AnimatorOverrideController",
                              int(sizeof(TestOverrideController)), &Produce, false, false);
    }
    // This and the queries below pass the question on to base. Without one they answer null, 0 or
    // empty, which is the state of an override controller that has nothing to override.
    const ControllerConstant* GetControllerConstant() const override { return base ? base->GetControllerConstant() : nullptr; }
    UInt32 GetControllerConstantVersion() const override { return base ? base->GetControllerConstantVersion() : 0; }
    ControllerClipTable GetClipTable() const override { return base ? base->GetClipTable() : ControllerClipTable(); }
    // Returns a reference, so the answer without a base has to be a member and not a temporary.
    // The same holds for the behaviours and their description.
    const AnimationClipVector& GetAnimationClips() const override { return base ? base->GetAnimationClips() : clips; }
    VelkaStr StringFromID(UInt32 id) const override { return base ? base->StringFromID(id) : VelkaStr(); }
    const StateMachineBehaviourVector& GetBehaviours() const override { return base ? base->GetBehaviours() : behaviours; }
    const StateMachineBehaviourVectorDescription& GetBehaviourDescription() const override
    {
        return base ? base->GetBehaviourDescription() : description;
    }
    // Empty even when base is set, unlike the other queries.
    std::vector<int> GetDependencyClips() const override { return {}; }

    // Not owned: whoever sets it keeps it alive for as long as this object is asked.
    RuntimeAnimatorController* base = nullptr;
    AnimationClipVector clips;
    StateMachineBehaviourVector behaviours;
    StateMachineBehaviourVectorDescription description;

protected:
    ~TestOverrideController() override = default;
};

class AnimatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Taken anew for each test, before any object is made, so the thread running the test
        // counts as the main thread.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ResetObjectModel();
        StartScene({&RegisterSceneClasses, &RegisterClass_Motion, &RegisterClass_AnimationClip, &RegisterClass_RuntimeAnimatorController,
                    &RegisterClass_AnimatorController, &RegisterClass_Avatar, &RegisterClass_Animator, &RegisterClass_Mesh,
                    &RegisterClass_Renderer, &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer, &RegisterClass_SkinnedMeshRenderer,
                    [] { RegisterInitializeClassCallback(221, &TestOverrideController::Register, nullptr, nullptr, nullptr); }},
                   {nullptr, [] {
                        // Mesh renderers and mesh filters stand in for scripts: a test adds one
                        // beside the animator to receive its move and IK messages. The built-in
                        // move goes to the filter, so the two kinds of move can be observed
                        // separately.
                        Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kAnimatorMove, &OnMove, 0);
                        Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshRenderer), kAnimatorIK, &OnIK, kMessageDataInt);
                        Velka::GameObject::RegisterMessageHandler(CLASS_ID(MeshFilter), kAnimatorMoveBuiltin, &OnMoveBuiltin,
                                                                  kMessageDataRootMotion);
                    }});
        InstallHookRows(DirectorPlayerHookRows());
        g_Moves = 0;
        g_OnMove = nullptr;
        root = CreateGameObject("Root", "Transform", nullptr);
        arm = CreateGameObject("Arm", "Transform", nullptr);
        arm->QueryComponentTransform()->SetParentInternal(root->QueryComponentTransform());
        // Sent by hand after the parent is set, since SetParentInternal is the bare operation used
        // here to build the pair.
        arm->TransformParentHasChanged();
    }
    void TearDown() override
    {
        // The callbacks go first: the test body has returned, so whatever they captured by
        // reference is gone, and the destruction below could still send messages.
        g_OnMove = nullptr;
        g_OnIK = nullptr;
        g_OnMoveBuiltin = nullptr;
        // A test that destroys the root itself has to set this to null. The arm goes with its
        // parent.
        if (root != nullptr)
            DestroyObjectHighLevel(root, true);
        // Only after the animators are gone, and through the allocator that the nodes were placed
        // in.
        for (director::AnimationPlayable* p : playables)
            p->DestroyGraph(nodes);
        // Drains the released player states.
        director::GetDirectorManager().RunPhase(3);
        UninstallHookRows(DirectorPlayerHookRows());
        // Backwards, so a controller, which is added after its clips, is destroyed before them. A
        // test must not destroy anything on this list itself.
        for (auto it = clips.rbegin(); it != clips.rend(); ++it)
            DestroySingleObject(*it);
        ResetScene();
    }

    Animator* AddAnimator(Velka::GameObject& go)
    {
        VelkaStr error;
        auto* animator = static_cast<Animator*>(AddComponentWithRequirements(go, CLASS_ID(Animator), nullptr, &error));
        EXPECT_NE(animator, nullptr) << error.c_str();
        return animator;
    }
    // The clip belongs to the fixture from here on and lives until TearDown.
    AnimationClip* NewClip(const ArmClip& samples)
    {
        auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        GiveArmCurves(*clip, samples);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        clips.push_back(clip);
        return clip;
    }
    SampledClipPlayable* NewClipPlayable(AnimationClip& clip, Animator& animator)
    {
        // Placed in the fixture's allocator and never deleted directly; TearDown ends it through
        // DestroyGraph.
        auto* p = new (nodes.Allocate(sizeof(SampledClipPlayable), alignof(SampledClipPlayable))) SampledClipPlayable(clip, animator);
        playables.push_back(p);
        return p;
    }
    // One frame of the player loop's director slots for the normal update.
    static void Frame(float dt)
    {
        director::DirectorTimeSnapshot time;
        time.deltaTime = dt;
        time.unscaledDeltaTime = dt;
        // Time is advanced before the phases run, so they see the new time. Phases 2, 3 and 4 then
        // follow in rising order, and leaving one out would give a partial frame.
        director::GetDirectorManager().AdvanceUpdateTime(time);
        director::GetDirectorManager().RunPhase(2);
        director::GetDirectorManager().RunPhase(3);
        director::GetDirectorManager().RunPhase(4);
    }
    // The locomotion controller (Speed, Direction, Jump, Grounded, Mode) over 16 clips of its own.
    AnimatorController* LoadController()
    {
        std::vector<int> ids;
        // Every clip has the same motion, so a test can't tell from the arm's position which of
        // them is playing.
        for (int i = 0; i < 16; ++i)
            ids.push_back(NewClip({{0, 1, 2}})->GetInstanceID());
        StoredAnimatorController description = MakeFixtureStoredController(controllerStorage, ids);
        AnimatorController* controller = ReadFixtureController(description);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Shares the list with the clips and is added after them, which the reverse order of
        // destruction relies on.
        clips.push_back(controller);
        return controller;
    }
    // One looping state "Move": a 1D blend tree over "Speed", one clip per threshold.
    AnimatorController* LoadBlendController(const std::vector<AnimationClip*>& treeClips, const std::vector<float>& thresholds)
    {
        StoredAnimatorController description;
        description.name = "Blend";
        description.constant = MakeFixtureBlendController(thresholds, controllerStorage);
        description.controllerSize = 4096;
        // The controller itself holds only hashes, so each name a test or script might ask for is
        // listed here, the state both by its short name and by its full path.
        for (const char* name : {"Base Layer", "Move", "Base Layer.Move", "Speed"})
            description.tos.emplace_back(ComputeCRC32(name), name);
        // Pairs sort by hash first, so the table ends up in order of the hashes and not of the
        // names.
        std::sort(description.tos.begin(), description.tos.end());
        // Clip i belongs to threshold i, so both lists need the same length and order.
        for (AnimationClip* clip : treeClips)
            description.clips.emplace_back(clip->GetInstanceID());
        AnimatorController* controller = ReadFixtureController(description);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        clips.push_back(controller);
        return controller;
    }
    Vector3f ArmPositionNow() const { return arm->QueryComponentTransform()->GetLocalPosition(); }

    Velka::GameObject* root = nullptr;
    Velka::GameObject* arm = nullptr;
    RuntimeAllocator nodes;
    ChainedBlobAllocator controllerStorage;
    std::vector<director::AnimationPlayable*> playables;
    std::vector<Object*> clips;
};

// A generic avatar named name whose skeleton is a root (id 0) and one node a
// path, each below the one before, at the given default local positions;
// the path hashes are the node IDs and the last segments the names.
inline Avatar* MakeChainAvatar(const char* name, const std::vector<std::string>& paths, const std::vector<Vector3f>& positions)
{
    // Used only to build the avatar; everything taken from it is given back before the function
    // returns.
    RuntimeAllocator blobs;
    // One more than the paths, for the root. positions needs an entry for each path.
    const UInt32 count = UInt32(paths.size() + 1);
    Skeleton* skeleton = CreateSkeleton(count, 0, blobs);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    std::vector<UInt32> names(count, 0);
    skeleton->m_Node.Get()[0].m_ParentId = -1;
    skeleton->m_ID.Get()[0] = 0;
    for (UInt32 i = 1; i < count; ++i)
    {
        const std::string& path = paths[i - 1];
        skeleton->m_Node.Get()[i].m_ParentId = SInt32(i - 1);
        // The ID is the hash of the whole path, while the name below is only its last segment:
        // "Hip/Leg" is named "Leg". A path without a slash is its own name, as rfind then returns
        // npos and npos + 1 is 0.
        skeleton->m_ID.Get()[i] = ComputeCRC32(path.c_str());
        names[i] = ComputeCRC32(path.substr(path.rfind('/') + 1).c_str());
        const Vector3f& p = positions[i - 1];
        pose->m_X.Get()[i].t = math::float4(p.x, p.y, p.z, 0);
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    constant->m_SkeletonNameIDCount = count;
    // Points into the local vector, which has to live until SetAsset has read the constant.
    constant->m_SkeletonNameIDArray.Set(names.data());
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(constant, {});
    avatar->SetName(name);
    // Can go at once, because the avatar does not depend on the constant after SetAsset. The pose
    // and skeleton it was built from follow in reverse order of creation.
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    DestroySkeleton(skeleton, blobs);
    // Not added to any list, so the caller has to destroy it.
    return avatar;
}

inline void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    // An absolute tolerance, suited to the small positions used here; what names the failing
    // comparison, since the line reported is this one.
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace animatortests
