// The Animator component: its stored forms, its phases per update mode, the
// pose it writes from the playables played into it (checked against poses
// the test computes from the clips' samples and weights), culling, the
// controller checks, parameters, statistics, the recorder, and scripts that
// rebind or deactivate it from inside its callbacks.
#include "Runtime/Animation/AnimationInterface.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/Runtime/SkeletonOperations.h"
#include "Runtime/Animator/blobs/AvatarConstant.h"
#include "Runtime/Animator/controller/ControllerBuilders.h"

// A named namespace: the unity build joins the test files.
namespace animatortests
{
// A StoredAnimator is put into a serialized file description, and the object data is then read
// back into a fresh Animator and checked through its getters. Version 3 holds the update mode
// itself, so modes 0, 1 and 2 come back unchanged. Version 2 cases are told apart by the physics
// bool: true gives mode 1, false gives mode 0.
TEST_F(AnimatorTest, StoredAnimatorsReadInEveryFormAndVersionTwoConvertsTheOldPhysicsBool)
{
    struct Case
    {
        int version;
        int updateMode;
        bool animatePhysics;
        int expectedUpdateMode;
        // Set on the version 2 cases. An old layout can be matched to the present fields only with
        // the stored type tree at hand, so the loop passes over these cases in file forms without
        // trees.
        bool needsTypeTrees;
    };
    const Case cases[] = {
        {3, 0, false, 0, false}, {3, 1, false, 1, false}, {3, 2, false, 2, false}, {2, 0, true, 1, true}, {2, 0, false, 0, true},
    };
    for (const Case& c : cases)
        for (const ClipFileForm& form : kClipFileForms)
        {
            if (c.needsTypeTrees && !form.typeTrees)
                continue;
            SCOPED_TRACE(testing::Message() << "version " << c.version << " mode " << c.updateMode << " physics " << c.animatePhysics
                                            << " big " << form.bigEndian << " trees " << form.typeTrees);
            StoredAnimator stored;
            stored.version = c.version;
            stored.updateMode = c.updateMode;
            stored.animatePhysics = c.animatePhysics;
            // The values from here to the blending flag mix true and false, so a field read from
            // its neighbour's place can show up in one of the getter checks below. They are the
            // same in both versions, hence the expectations after the read don't depend on the
            // case.
            stored.cullingMode = 2;
            stored.applyRootMotion = true;
            stored.hasTransformHierarchy = false;
            stored.allowConstantClipSamplingOptimization = false;
            stored.linearVelocityBlending = true;
            SerializedFileDescription description;
            description.bigEndian = form.bigEndian;
            description.typeTrees = form.typeTrees;
            AddAnimatorToDescription(description, stored, 1);
            SerializeByteArray bytes;
            WriteSerializedFile(description, bytes);
            // Produced without a game object, since nothing but reading is tested. No fixture list
            // takes it, so this loop must destroy it itself at the end of each pass.
            auto* animator = static_cast<Animator*>(Object::Produce(CLASS_ID(Animator), 0, kMemBaseObject, kObjectCreationLocked));
            const SerializeByteArray& data = description.objects[0].data;
            // Two readers for two kinds of file. With trees the read is steered by the stored tree
            // of type 0, and the swap flag is passed when the form is big-endian. Without trees
            // the bytes are taken in the reader's own layout, which is why just the version 3
            // cases get here.
            if (form.typeTrees)
                SafeReadFromBytes(*animator, description.types[0].tree, data.data(), data.size(),
                                  form.bigEndian ? UInt32(kTransferSwapBytes) : 0u);
            else
                ReadFromBytes(*animator, data, form.bigEndian);
            // For the case {2, 0, true} the stored mode is 0 and the physics bool is true, so the
            // getter must answer 1. A reader that ignored the version and kept the stored mode
            // would answer 0 here.
            EXPECT_EQ(animator->GetUpdateMode(), c.expectedUpdateMode);
            EXPECT_EQ(animator->GetCullingMode(), 2);
            EXPECT_TRUE(animator->GetApplyRootMotion());
            EXPECT_TRUE(animator->GetLinearVelocityBlending());
            EXPECT_FALSE(animator->GetHasTransformHierarchy());
            EXPECT_FALSE(animator->GetAllowConstantClipSamplingOptimization());
            DestroySingleObject(animator);
        }
}

// One animator goes through the three modes. In each round the playable is played, the director's
// phase tables are searched for the animator's two passes, and the graph is stopped again. No
// animation frame is run, so the test is about registration, not about poses.
TEST_F(AnimatorTest, TheUpdateModeChoosesThePhasesAndTheTimeMode)
{
    struct Case
    {
        int mode;
        int firstPhase;
        int secondPhase;
        int timeMode;
    };
    // Normal and unscaled animators share phases 3 and 4 and differ in the time mode, 1 against 2.
    // Physics animators use phases 0 and 1 with time mode 1. The second pass sits in the phase
    // right after the first.
    const Case cases[] = {{kAnimatorNormal, 3, 4, 1}, {kAnimatorAnimatePhysics, 0, 1, 1}, {kAnimatorUnscaledTime, 3, 4, 2}};
    Animator* animator = AddAnimator(*root);
    SampledClipPlayable* playable = NewClipPlayable(*NewClip({{0, 1, 2}}), *animator);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        animator->SetUpdateMode(c.mode);
        EXPECT_EQ(animator->GetTimeUpdateMode(), c.timeMode);
        // Played after the mode is set, because the phases read below are the ones this graph is
        // registered in. The loop replays the same playable in each mode.
        animator->Play(playable, nullptr);
        const director::DirectorManager& manager = director::GetDirectorManager();
        for (int phase = 0; phase < director::kDirectorPhaseCount; ++phase)
        {
            // Both flags are gathered over the batches of one phase and then compared for
            // equality. That proves the presence of a pass in its own phase and its absence in the
            // others: in normal mode phase 3 must give (true, false), phase 4 (false, true) and
            // the remaining phases (false, false).
            bool first = false, second = false;
            for (const director::PhaseBatch& batch : manager.GetPhaseBatches(phase))
                for (const director::PlayerBindingEntry& entry : batch.entries)
                    if (static_cast<DirectorPlayerGraph*>(entry.player)->GetOwner() == animator)
                    {
                        // The batches reach the animator through this, without casts.
                        EXPECT_EQ(entry.owner, static_cast<void*>(animator));
                        // The callback's address is what tells the two passes apart; the entries
                        // themselves look alike. The results are or-ed in, because a later batch
                        // of the same phase that holds another callback must not clear an earlier
                        // hit.
                        first |= batch.callback == &Animator::FirstPassBatch;
                        second |= batch.callback == &Animator::SecondPassBatch;
                    }
            EXPECT_EQ(first, phase == c.firstPhase) << phase;
            EXPECT_EQ(second, phase == c.secondPhase) << phase;
        }
        // Physics animators keep the fixed-step clock.
        auto* graph = static_cast<DirectorPlayerGraph*>(animator->GetPlayerGraph());
        // The graph's own phase is that of the first pass: 0 for physics animators and 3 for the
        // other two modes.
        EXPECT_EQ(graph->phase, c.firstPhase == 0 ? 0 : 3);
        EXPECT_EQ(graph->timeMode, c.timeMode);
        animator->Stop();
        // The released state leaves the tables at the next phase.
        director::GetDirectorManager().RunPhase(6);
    }
}

// Two clips are mixed at 0.25 and 0.75 for six frames, and after each frame the arm is compared
// with the blend worked out from the samples. The mixer is played directly, so no controller takes
// part.
TEST_F(AnimatorTest, TheWrittenPoseIsTheWeightedBlendOfTheClipsSamples)
{
    const ArmClip a{{0, 1, 4}}, b{{10, 6, 2}};
    Animator* animator = AddAnimator(*root);
    auto* mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(nodes);
    playables.push_back(mixer);
    // NewClipPlayable also enters the playable in the fixture's list, as the erase below shows.
    // The two entries have to leave that list once the mixer owns their fate, or they would be
    // destroyed a second time.
    SampledClipPlayable* pa = NewClipPlayable(*NewClip(a), *animator);
    SampledClipPlayable* pb = NewClipPlayable(*NewClip(b), *animator);
    playables.erase(playables.end() - 2, playables.end()); // destroyed with the mixer's graph
    ASSERT_TRUE(director::ConnectAnimationPlayables(pa, mixer, -1, 0));
    ASSERT_TRUE(director::ConnectAnimationPlayables(pb, mixer, -1, 0));
    // The weights add up to 1, so the expected position is the plain weighted sum and needs no
    // division. For x samples of 4 and 8, for example, the arm would stand at 4 * 0.25 + 8 * 0.75
    // = 7.
    const float wa = 0.25f, wb = 0.75f;
    mixer->SetInputWeight(0, wa);
    mixer->SetInputWeight(1, wb);
    animator->Play(mixer, nullptr);

    const float dt = 0.2f;
    Transform& armTransform = *arm->QueryComponentTransform();
    for (int frame = 1; frame <= 6; ++frame)
    {
        SCOPED_TRACE(frame);
        // Cleared before each frame, so that finding it set afterwards proves a write in this
        // frame and not one left from the frame before.
        armTransform.SetChangedFlag(false);
        Frame(dt);
        ASSERT_TRUE(animator->IsInitialized());
        // The write's change is told by the end of the frame, whoever tells it.
        EXPECT_EQ(armTransform.GetPendingChangeMask(), 0);
        EXPECT_TRUE(armTransform.GetChangedFlag());
        // Both clips start at zero when played and advance with the frames, so frame 3 samples at
        // 0.6 seconds. The loop's time is computed from the frame number and is not read back from
        // the playables.
        const float t = frame * dt;
        const Vector3f ea = ExpectedArm(a, t), eb = ExpectedArm(b, t);
        ExpectNear(ArmPositionNow(), Vector3f(ea.x * wa + eb.x * wb, ea.y * wa + eb.y * wb, 0), "blend");
    }
    // Weight 1 on one input plays that clip alone.
    mixer->SetInputWeight(0, 0);
    // The new weights take effect at the next evaluation without playing the mixer again. The
    // clip's clock has run on through the six frames, so the seventh samples at 7 * 0.2 = 1.4
    // seconds and does not begin anew.
    mixer->SetInputWeight(1, 1);
    Frame(dt);
    ExpectNear(ArmPositionNow(), ExpectedArm(b, 7 * dt), "b alone");
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), nullptr);
    EXPECT_EQ(animator->GetRootPlayable(), mixer);
}

// Writes a fixed human pose (muscle 37) and a fixed step along z.
class HumanPoseNode final : public director::AnimationPlayable
{
public:
    HumanPoseNode(float muscle, float stepZ) : m_Muscle(muscle), m_StepZ(stepZ) {}
    // Without the human buffers the node returns before writing, because it would otherwise go
    // through null pointers. sawHuman is set anew at each call, so it tells about the latest
    // evaluation and lets the test stop early if the animator evaluated as generic.
    void Evaluate(const director::AnimationEvaluationContext& context, const director::AnimationEvaluationInput&,
                  director::AnimationNodeOutput& output) override
    {
        sawHuman = context.isHuman && output.humanPose != nullptr && output.motion != nullptr;
        if (!sawHuman)
            return;
        output.humanPose->m_DoFArray[37] = m_Muscle;
        // The graph sums steps; the animator turns them into velocities.
        output.motion->m_Velocity = math::float4(0, 0, m_StepZ, 0);
    }
    bool sawHuman = false;

private:
    float m_Muscle;
    float m_StepZ;
};

// Two nodes with known muscle and step values feed a mixer, and the animator's human pose,
// velocity and delta position are compared with their weighted sums. Root motion is not applied,
// yet the velocity and the delta must still be reported.
TEST_F(AnimatorTest, AHumanoidsPoseAndRootMotionAreTheGraphsBlend)
{
    RuntimeAllocator blobs;
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(fixture.constant, {});
    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    animator->SetApplyRootMotion(false);
    auto* mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(nodes);
    playables.push_back(mixer);
    // The nodes live on the stack and are not in the fixture's list. Their addresses go into the
    // graph, so they must be disconnected before this scope ends.
    HumanPoseNode a(0.4f, 0.3f), b(-0.2f, 0.1f);
    ASSERT_TRUE(director::ConnectAnimationPlayables(&a, mixer, -1, 0));
    ASSERT_TRUE(director::ConnectAnimationPlayables(&b, mixer, -1, 0));
    animator->Play(mixer, nullptr);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->IsHuman());
    EXPECT_TRUE(animator->GetEvaluationContext().isHuman);
    EXPECT_EQ(animator->GetEvaluationContext().hasLeftHand, fixture.constant->m_Human->m_HasLeftHand);
    // Root motion is computed in the avatar's normalised size. The animator multiplies it by this
    // scale, and the expectations below do the same.
    const float humanScale = fixture.constant->m_Human->m_Scale;

    struct Case
    {
        float wa, wb, dt;
    } cases[] = {{0.25f, 0.75f, 0.2f}, {1, 0, 0.1f}, {0.5f, 0.5f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.wa << " " << c.wb << " " << c.dt);
        mixer->SetInputWeight(0, c.wa);
        mixer->SetInputWeight(1, c.wb);
        Frame(c.dt);
        ASSERT_TRUE(a.sawHuman);
        // For weights 0.25 and 0.75 with a step time of 0.2 the muscle is 0.1 - 0.15 = -0.05 and
        // the step 0.075 + 0.075 = 0.15. The velocity is then 0.15 / 0.2 = 0.75 times the human
        // scale, while the delta position is 0.15 times that scale.
        const float muscle = c.wa * 0.4f + c.wb * -0.2f;
        const float step = c.wa * 0.3f + c.wb * 0.1f;
        EXPECT_NEAR(animator->GetAvatarOutput()->m_EvaluatedHumanPose->m_DoFArray[37], muscle, 1e-5f);
        // The delta time travels with the motion output. The velocity is the step divided by it,
        // so a wrong value here would also spoil the velocity check that follows.
        EXPECT_NEAR(animator->GetAvatarOutput()->m_MotionOutput->m_DeltaTime, c.dt, 1e-6f);
        EXPECT_NEAR(animator->GetVelocity().z, step / c.dt * humanScale, 1e-4f);
        EXPECT_NEAR(animator->GetDeltaPosition().z, step * humanScale, 1e-5f);
        EXPECT_NEAR(animator->GetDeltaPosition().x, 0.0f, 1e-6f);
    }
    // The nodes are the test's: out of the graph before the mixer goes.
    director::DisconnectAnimationInput(mixer, 1);
    // The higher input goes first, so index 0 still names the first node whether or not a
    // disconnect closes the gap in the input list.
    director::DisconnectAnimationInput(mixer, 0);
    animator->Stop();
    DestroyObjectHighLevel(root, true);
    // Cleared because the object it pointed to is gone; code that runs later with the fixture's
    // root must find null and not a dangling pointer. The avatar goes after the animator that used
    // it, and the fixture's blobs go last.
    root = nullptr;
    DestroySingleObject(avatar);
    DestroyFixtureAvatar(fixture, blobs);
}

// The controller's own clip nodes sample its clips: the blend tree's weights
// are the test's, linear between the neighbouring thresholds.
TEST_F(AnimatorTest, TheControllersBlendTreeWritesItsClipsBlendedByTheParameter)
{
    // Three clips sit at the thresholds 0, 1 and 2 of a blend tree driven by the parameter Speed.
    // The test works out the arm from the clips' samples and hand-written weights, so it checks
    // the tree's weights and the sampling together.
    const std::vector<ArmClip> arms = {{{0, 1, 4}}, {{10, 6, 2}}, {{-3, 5, 9}}};
    const std::vector<float> thresholds = {0, 1, 2};
    std::vector<AnimationClip*> treeClips;
    for (const ArmClip& samples : arms)
        treeClips.push_back(NewClip(samples));
    AnimatorController* controller = LoadBlendController(treeClips, thresholds);
    Animator* animator = AddAnimator(*root);
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_NE(animator->GetEvaluationContext().clipSampler, nullptr);

    struct Case
    {
        float speed;
        float weights[3];
    };
    // Between two thresholds the weights are linear: Speed 0.25 gives 0.75 to the first clip and
    // 0.25 to the second, and 1.5 splits evenly between the second and third. Outside the range
    // the end clip gets the full weight, so 2.5 acts like 2 and -1 like 0.
    const Case cases[] = {
        {0.0f, {1, 0, 0}}, {0.25f, {0.75f, 0.25f, 0}}, {1.0f, {0, 1, 0}}, {1.5f, {0, 0.5f, 0.5f}}, {2.5f, {0, 0, 1}}, {-1.0f, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.speed);
        animator->SetFloatString("Speed", c.speed);
        // Each case restarts the state at its beginning. Without this the normalised time would
        // grow over the eighteen frames of the loop, and the check below that the first pass
        // through the state isn't over would fail.
        animator->Play(ComputeCRC32("Base Layer.Move"), 0, 0.0f);
        for (int frame = 0; frame < 3; ++frame)
        {
            Frame(0.2f);
            AnimatorStateInfo info;
            ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
            ASSERT_LT(info.normalizedTime, 1.0f);
            // The sampling time is taken from the animator's own state info, normalised time times
            // length, so the test doesn't depend on how the state's length follows from the
            // blended clips.
            const float t = info.normalizedTime * info.length;
            Vector3f expected(0, 0, 0);
            for (size_t i = 0; i < arms.size(); ++i)
                expected += ExpectedArm(arms[i], t) * c.weights[i];
            ExpectNear(ArmPositionNow(), expected, "blend tree");
        }
    }

    // A rebind and a second controller rebind the clip nodes to the new
    // bindings (under the address sanitizer a stale binding shows).
    animator->Rebind();
    // Set again after the rebind and not taken over from the last case, which left Speed at -1.
    // With 1.0 the second clip alone must be seen.
    animator->SetFloatString("Speed", 1.0f);
    Frame(0.2f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    ExpectNear(ArmPositionNow(), ExpectedArm(arms[1], info.normalizedTime * info.length), "after Rebind");
    // The same clips in reverse order under the same thresholds. Speed 0 now selects the clip that
    // was third before, so a clip node that kept the former controller's order would put the arm
    // at the first clip's pose and fail.
    AnimatorController* reversed = LoadBlendController({treeClips[2], treeClips[1], treeClips[0]}, thresholds);
    animator->SetRuntimeAnimatorController(reversed);
    animator->SetFloatString("Speed", 0.0f);
    Frame(0.2f);
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    ExpectNear(ArmPositionNow(), ExpectedArm(arms[2], info.normalizedTime * info.length), "second controller");
}

// For each mix of culling mode, renderer and visibility the test counts the playable's evaluations
// and looks whether the arm was written. The two results are separate, because one of the modes
// goes on evaluating while it leaves the transforms alone.
TEST_F(AnimatorTest, CullingDecidesWhetherAnimatorsEvaluateAndWriteBack)
{
    struct Case
    {
        int cullingMode;
        bool withRenderer;
        bool visible;
        bool evaluates;
        bool writes;
    };
    // Always animating does both whatever is visible. Culling the transform update still evaluates
    // when invisible, but doesn't write. Culling completely does neither. A visible renderer
    // brings both back, and an animator with no renderer at all counts as invisible in the two
    // culling modes.
    const Case cases[] = {
        {kAnimatorAlwaysAnimate, true, false, true, true},     {kAnimatorCullUpdateTransforms, true, false, true, false},
        {kAnimatorCullCompletely, true, false, false, false},  {kAnimatorCullUpdateTransforms, true, true, true, true},
        {kAnimatorCullCompletely, true, true, true, true},     {kAnimatorCullUpdateTransforms, false, false, true, false},
        {kAnimatorCullCompletely, false, false, false, false},
    };
    const ArmClip clip{{0, 1, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "culling " << c.cullingMode << " renderer " << c.withRenderer << " visible " << c.visible);
        Animator* animator = AddAnimator(*root);
        Renderer* renderer = nullptr;
        if (c.withRenderer)
        {
            VelkaStr error;
            // The renderer is placed on the arm and not on the animator's own object, so finding
            // it shows that the search for renderers reaches down into the children.
            renderer = static_cast<Renderer*>(AddComponentWithRequirements(*arm, CLASS_ID(MeshRenderer), nullptr, &error));
            ASSERT_NE(renderer, nullptr) << error.c_str();
        }
        animator->SetCullingMode(c.cullingMode);
        // Renderers are tracked just while a culling mode needs them. With mode 0 the list stays
        // empty even when a renderer is there, and the animator answers visible regardless.
        EXPECT_EQ(animator->GetTrackedRenderers().size(), c.withRenderer && c.cullingMode != 0 ? 1u : 0u);
        EXPECT_EQ(animator->IsVisible(), c.cullingMode == 0) << "nothing is visible yet";
        SampledClipPlayable* playable = NewClipPlayable(*NewClip(clip), *animator);
        animator->Play(playable, nullptr);
        // The first evaluation runs even when culled.
        Frame(0.25f);
        if (c.visible)
            renderer->RendererBecameVisible();
        EXPECT_EQ(animator->IsVisible(), c.visible || c.cullingMode == 0);
        // The arm is pushed to a place the clip doesn't put it. If the next frame writes, the
        // sampled pose replaces it; if not, the arm still stands at (-1, -1, -1). The counter is
        // read after the first frame, so that uncullable evaluation doesn't enter the comparison.
        arm->QueryComponentTransform()->SetLocalPosition(Vector3f(-1, -1, -1));
        const int before = playable->evaluations;
        Frame(0.25f);
        EXPECT_EQ(playable->evaluations > before, c.evaluates);
        // Two frames of 0.25 have passed by now, so a written arm must show the clip at 0.5
        // seconds.
        if (c.writes)
            ExpectNear(ArmPositionNow(), ExpectedArm(clip, 0.5f), "written");
        else
            ExpectNear(ArmPositionNow(), Vector3f(-1, -1, -1), "left alone");
        if (renderer != nullptr)
        {
            // Invisible again: recomputed from the renderers left.
            renderer->RendererBecameInvisible();
            EXPECT_EQ(animator->IsVisible(), c.cullingMode == 0);
            DestroyObjectHighLevel(renderer, true);
            EXPECT_TRUE(animator->GetTrackedRenderers().empty());
        }
        // The animator goes at the end of each case, so the next one starts with a new animator
        // that owes its first evaluation again. The frame of length zero gives the director a run
        // in which to let go of the released graph.
        DestroyObjectHighLevel(animator, true);
        Frame(0);
    }
}

// A visible animator's first evaluation ends with the write of a frame that
// has a step: culled afterwards, it stops evaluating; after a paused first
// frame it still owes that evaluation.
TEST_F(AnimatorTest, AVisibleFirstEvaluationEndsOnlyWithAFrameThatSteps)
{
    // Both passes make the animator visible, run one frame, hide it and run another. They differ
    // in the length of the first frame: 0.25 counts as the first evaluation, 0 doesn't, so only
    // after the latter does the hidden animator evaluate once more.
    const ArmClip clip{{0, 1, 4}};
    for (const float firstStep : {0.25f, 0.0f})
    {
        SCOPED_TRACE(testing::Message() << "first step " << firstStep);
        Animator* animator = AddAnimator(*root);
        VelkaStr error;
        auto* renderer = static_cast<Renderer*>(AddComponentWithRequirements(*arm, CLASS_ID(MeshRenderer), nullptr, &error));
        ASSERT_NE(renderer, nullptr) << error.c_str();
        animator->SetCullingMode(kAnimatorCullCompletely);
        SampledClipPlayable* playable = NewClipPlayable(*NewClip(clip), *animator);
        animator->Play(playable, nullptr);
        // The renderer becomes visible after Play and before the first frame, so that frame both
        // evaluates and writes. This is the path under test; a first frame spent invisible is
        // covered by the culling table.
        renderer->RendererBecameVisible();
        Frame(firstStep);
        ExpectNear(ArmPositionNow(), ExpectedArm(clip, firstStep), "written while visible");
        renderer->RendererBecameInvisible();
        ASSERT_FALSE(animator->IsVisible());
        const int before = playable->evaluations;
        Frame(0.25f);
        // With a first step of 0.25 the counter must stand still, and with 0 it must grow. The one
        // comparison covers both, as its right side is false for the former and true for the
        // latter.
        EXPECT_EQ(playable->evaluations > before, firstStep == 0) << "a culled animator evaluates only while its first evaluation is owed";
        DestroyObjectHighLevel(renderer, true);
        DestroyObjectHighLevel(animator, true);
        Frame(0);
    }
}

// Bindings are costly to rebuild, so setters given the value already held must leave them. The
// test watches IsInitialized, first after repeated values, then after a real change, and last on
// an inactive game object.
TEST_F(AnimatorTest, SettersChangeOnlyWhatDiffersAndAnInactiveAnimatorStaysUnbound)
{
    Animator* animator = AddAnimator(*root);
    SampledClipPlayable* playable = NewClipPlayable(*NewClip({{0, 1, 2}}), *animator);
    animator->Play(playable, nullptr);
    Frame(0.1f);
    ASSERT_TRUE(animator->IsInitialized());
    // The same value again keeps the bindings.
    animator->SetAvatar(nullptr);
    animator->SetRuntimeAnimatorController(nullptr);
    animator->SetCullingMode(kAnimatorAlwaysAnimate);
    animator->SetUpdateMode(kAnimatorNormal);
    EXPECT_TRUE(animator->IsInitialized());
    // A hierarchy flag change drops them until the next evaluation.
    animator->SetHasTransformHierarchy(false);
    EXPECT_FALSE(animator->IsInitialized());
    // Setting the flag back doesn't bind by itself here; the frame after it does, when the
    // animator is evaluated.
    animator->SetHasTransformHierarchy(true);
    Frame(0.1f);
    EXPECT_TRUE(animator->IsInitialized());

    root->Deactivate(kNormalDeactivate);
    // Deactivating the game object releases the bindings at once, without a frame. The explicit
    // rebind that follows must not bring them back, or an inactive animator would hold on to its
    // transforms.
    EXPECT_FALSE(animator->IsInitialized());
    animator->Rebind();
    EXPECT_FALSE(animator->IsInitialized()) << "inactive: nothing is bound";
}

// Two separate rules share this test: the animator's stored root matches its transform after a
// direct change, and a rejected controller leaves the running graph as it was.
TEST_F(AnimatorTest, TheRootFollowsItsTransformAndAnOverrideWithoutBaseIsRefused)
{
    Animator* animator = AddAnimator(*root);
    SampledClipPlayable* playable = NewClipPlayable(*NewClip({{0, 1, 2}}), *animator);
    animator->Play(playable, nullptr);
    Frame(0.1f);
    ASSERT_TRUE(animator->IsInitialized());
    Transform& t = *root->QueryComponentTransform();
    t.SetPosition(Vector3f(1, 2, 3));
    t.SetLocalScale(Vector3f(2, 2, 2));
    // No frame runs between moving the transform and reading this, so the change must reach the
    // avatar memory on its own. The position lands in t and the scale in s, whose fourth component
    // stays 1.
    const math::xform& x = animator->GetAvatarMemory()->m_AvatarX;
    EXPECT_EQ(x.t.x, 1.0f);
    EXPECT_EQ(x.t.z, 3.0f);
    EXPECT_EQ(x.s.y, 2.0f);
    EXPECT_EQ(x.s.w, 1.0f);

    auto* empty = static_cast<RuntimeAnimatorController*>(Object::Produce(221, 0, kMemBaseObject, kObjectCreationLocked));
    empty->SetName("Hollow");
    LogCapture log;
    // The refusal comes before anything is torn down. The controller remains null, exactly one
    // error names the object, and the playing graph keeps its bindings; a setter that cleared
    // first and checked later would fail the last expectation.
    animator->SetRuntimeAnimatorController(empty);
    EXPECT_EQ(animator->GetRuntimeAnimatorController(), nullptr);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Could not set Runtime Animator Controller. The controller Hollow is an AnimatorOverrideController "
                                       "with no AnimatorController to override."});
    EXPECT_TRUE(animator->IsInitialized()) << "nothing changed";
    DestroySingleObject(empty);
}

// A disabled animator is left out by the director's phases but still answers a direct Update call.
// The evaluation counter tells the two ways apart.
TEST_F(AnimatorTest, UpdateEvaluatesADisabledAnimatorThatThePhasesSkip)
{
    const ArmClip clip{{0, 2, 4}};
    Animator* animator = AddAnimator(*root);
    SampledClipPlayable* playable = NewClipPlayable(*NewClip(clip), *animator);
    animator->Play(playable, nullptr);
    Frame(0.25f);
    ExpectNear(ArmPositionNow(), ExpectedArm(clip, 0.25f), "enabled");
    animator->SetEnabled(false);
    // Played again after disabling, so the animator has a graph to evaluate when Update is called
    // directly. The frame that follows shows that this alone doesn't put it back into the phases.
    animator->Play(playable, nullptr);
    const int before = playable->evaluations;
    Frame(0.25f);
    EXPECT_EQ(playable->evaluations, before) << "disabled: the phases skip it";
    // The clip's time is set by hand, and the three updates are all expected to show the pose at
    // 0.75. The step given to Update therefore doesn't move this playable's clock here, and a step
    // of NaN or zero still evaluates and writes, which the count of three confirms.
    playable->time = 0.75f;
    for (float dt : {0.1f, std::nanf(""), 0.0f})
    {
        animator->Update(dt);
        ExpectNear(ArmPositionNow(), ExpectedArm(clip, 0.75f), "Update");
    }
    EXPECT_EQ(playable->evaluations, before + 3);
}

TEST_F(AnimatorTest, ScriptsThatRebindOrDeactivateInOnAnimatorMoveLeaveTheRestOfTheFrameSafe)
{
    VelkaStr error;
    // The renderer is the component that receives OnAnimatorMove in these tests. Without a
    // receiver on the root the callback would not be called, and none of the scripts would run.
    ASSERT_NE(AddComponentWithRequirements(*root, CLASS_ID(MeshRenderer), nullptr, &error), nullptr) << error.c_str();
    struct Case
    {
        const char* name;
        std::function<void(Animator&)> script;
        bool initializedAfter;
    };
    // The last column tells whether the animator is bound after two frames. Destroying it from the
    // callback leaves it bound, because immediate destruction is disabled there; the object stays
    // alive and is destroyed by the loop itself. Deactivating does unbind it, and nothing rebinds
    // it while inactive.
    const Case cases[] = {
        {"nothing", [](Animator&) {}, true},
        {"rebinds", [](Animator& a) { a.Rebind(); }, true},
        // Unbound in the callback, bound again (optimised) by the second pass.
        {"drops its hierarchy flag", [](Animator& a) { a.SetHasTransformHierarchy(false); }, true},
        {"deactivates the game object", [](Animator& a) { a.GetGameObject().Deactivate(kNormalDeactivate); }, false},
        {"destroys it", [](Animator& a) { DestroyObjectHighLevel(&a, true); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The case that deactivates the game object leaves the root inactive, so each round
        // activates it before adding the next animator.
        root->Activate();
        Animator* animator = AddAnimator(*root);
        SampledClipPlayable* playable = NewClipPlayable(*NewClip({{0, 1, 2}}), *animator);
        animator->Play(playable, nullptr);
        int calls = 0;
        // The lambda captures locals by reference and sits in a global, so it has to be cleared
        // before this pass of the loop ends. It checks that the root motion flag is up and
        // destruction is held off at the moment the script runs.
        g_OnMove = [&](Object*) {
            EXPECT_NE(animator->GetFlags() & Animator::kInRootMotion, 0);
            EXPECT_TRUE(GetDisableImmediateDestruction());
            // The script acts in the first call alone. The second frame then runs with a callback
            // that does nothing, which shows that an animator changed in mid-frame goes on
            // normally afterwards.
            if (calls++ == 0)
                c.script(*animator);
        };
        LogCapture log;
        Frame(0.1f);
        Frame(0.1f);
        g_OnMove = nullptr;
        // Not an exact count: after a deactivation there is just the one call, while an animator
        // that stays active is called again in the second frame.
        EXPECT_GE(calls, 1);
        EXPECT_FALSE(GetDisableImmediateDestruction());
        EXPECT_EQ(animator->IsInitialized(), c.initializedAfter);
        // The flag raised around the callback must be down again on each way out, including those
        // on which the script unbound or deactivated the animator.
        EXPECT_EQ(animator->GetFlags(), 0);
        DestroyObjectHighLevel(animator, true);
        Frame(0);
    }
}

// Of several animators only the one with an "OnAnimatorMove" receiver calls
// it, once a frame, wherever it stands in the batch; the roots a script
// moves there, before and after it, are what every animator holds after.
TEST_F(AnimatorTest, OnlyAnAnimatorWithAMoveReceiverCallsItAndEveryRootHoldsWhatTheScriptMoved)
{
    // The animator with the receiver is tried in first, middle and last place among the three.
    // Animators handled before it in the batch have already finished their own move when the
    // script runs, so they are the ones that could miss a root moved later.
    for (int scriptedAt = 0; scriptedAt < 3; ++scriptedAt)
    {
        SCOPED_TRACE(scriptedAt);
        std::vector<Velka::GameObject*> gos;
        std::vector<Animator*> animators;
        for (int i = 0; i < 3; ++i)
        {
            gos.push_back(CreateGameObject("Walker", "Transform", nullptr));
            VelkaStr error;
            if (i == scriptedAt)
            {
                ASSERT_NE(AddComponentWithRequirements(*gos.back(), CLASS_ID(MeshRenderer), nullptr, &error), nullptr) << error.c_str();
            }
            animators.push_back(AddAnimator(*gos.back()));
            animators.back()->Play(NewClipPlayable(*NewClip({{0, 1, 2}}), *animators.back()), nullptr);
        }
        int calls = 0;
        float step = 0;
        // Each call moves the three roots to x = step, so after three frames they stand at 3. The
        // receiver is checked against the game object with the renderer, since a call from one of
        // the other two would also raise the count.
        g_OnMove = [&](Object* receiver) {
            ++calls;
            EXPECT_EQ(&static_cast<Velka::Component*>(receiver)->GetGameObject(), gos[size_t(scriptedAt)]);
            step += 1;
            for (Velka::GameObject* go : gos)
                go->QueryComponentTransform()->SetPosition(Vector3f(step, 0, 0));
        };
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        // Released before the vectors, the counter and the step it captures by reference go out of
        // scope.
        g_OnMove = nullptr;
        EXPECT_EQ(calls, 3);
        for (Animator* animator : animators)
        {
            // Read from the avatar memory and not from the transform: what counts is that the
            // animator's own copy of the root follows the script. A stale copy would hold 2 or
            // less here.
            EXPECT_EQ(animator->GetAvatarMemory()->m_AvatarX.t.x, 3.0f);
            EXPECT_EQ(animator->GetFlags(), 0);
        }
        for (Velka::GameObject* go : gos)
            DestroyObjectHighLevel(go, true);
        Frame(0);
    }
}

TEST_F(AnimatorTest, ParametersReachTheControllerWithTheirStatusAndFailuresAreReportedByName)
{
    using namespace fixture;
    // Null and the empty string both hash to 0, and other names go through the same CRC32 the
    // controller's constants are built with, so names and IDs meet.
    EXPECT_EQ(Animator::StringToHash(""), 0u);
    EXPECT_EQ(Animator::StringToHash(nullptr), 0u);
    EXPECT_EQ(Animator::StringToHash("Speed"), ComputeCRC32("Speed"));

    // No root playable: 64, and nothing is reported.
    Animator* animator = AddAnimator(*root);
    {
        LogCapture log;
        EXPECT_EQ(animator->SetFloatID(kSpeedID, 1), Animator::kNoRootPlayable);
        animator->SetFloatString("Speed", 1);
        // Starts at 5 to show that a getter that fails still writes its output: the caller gets 0
        // and not what the variable held before.
        float value = 5;
        EXPECT_EQ(animator->GetFloatID(kSpeedID, value), Animator::kNoRootPlayable);
        EXPECT_EQ(value, 0.0f);
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
    }
    // A played graph without controller playables: setters answer 0, silently.
    SampledClipPlayable* playable = NewClipPlayable(*NewClip({{0, 1, 2}}), *animator);
    animator->Play(playable, nullptr);
    Frame(0.1f);
    {
        LogCapture log;
        EXPECT_EQ(animator->SetFloatID(kSpeedID, 1), 0);
        animator->SetBoolString("Grounded", true);
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
    }

    // The controller replaces the played clip graph. Its playable becomes the root playable, which
    // is what makes the parameter calls below reach something.
    animator->SetRuntimeAnimatorController(LoadController());
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_NE(animator->GetControllerPlayable(), nullptr);
    EXPECT_EQ(animator->GetRootPlayable(), animator->GetControllerPlayable());
    EXPECT_EQ(animator->GetLayerCount(), 3);
    EXPECT_EQ(animator->GetLayerIndex("Base Layer"), 0);
    EXPECT_EQ(animator->GetParameters().size(), 5u);

    struct Case
    {
        const char* name;
        std::function<void(Animator&)> call;
        std::vector<std::string> warnings;
    };
    // A call by name reports the name, whether it is unknown or of the wrong type. A call by ID
    // has no name to show, so ReportParameterStatus prints the hash in its place. The cases run in
    // order on one animator and leave their values behind for the checks after the loop.
    const Case cases[] = {
        {"float set by name", [](Animator& a) { a.SetFloatString("Speed", 0.25f); }, {}},
        {"unknown bool", [](Animator& a) { EXPECT_FALSE(a.GetBoolString("Nope")); }, {"Parameter 'Nope' does not exist."}},
        {"wrong type by name", [](Animator& a) { a.SetIntegerString("Speed", 3); }, {"Parameter type 'Speed' does not match."}},
        {"wrong type by ID",
         [](Animator& a) { a.ReportParameterStatus(a.SetBoolID(kSpeedID, true), nullptr, kSpeedID); },
         {"Parameter type 'Hash " + std::to_string(int(kSpeedID)) + "' does not match."}},
        {"trigger", [](Animator& a) { a.SetTriggerString("Jump"); }, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        c.call(*animator);
        EXPECT_EQ(log.Messages(LogType_Warning), c.warnings);
    }
    // Still the 0.25 of the first case: setting Speed as an integer and as a bool was refused
    // without touching the float.
    EXPECT_EQ(animator->GetFloatString("Speed"), 0.25f);
    bool jump = false;
    // A trigger can be read like a bool. It is still set because no frame has run since the cases,
    // and so no transition could have consumed it.
    EXPECT_EQ(animator->GetBoolID(kJumpID, jump), kParameterDone);
    EXPECT_TRUE(jump);
    EXPECT_EQ(animator->ResetTriggerID(kJumpID), kParameterDone);
    EXPECT_FALSE(animator->GetBoolString("Jump"));

    // Damped: from 0.25 toward 1 by dt / (dt + damp) = 0.5; no damp time sets at once.
    EXPECT_EQ(animator->SetFloatIDDamp(kSpeedID, 1.0f, 0.5f, 0.5f), kParameterDone);
    // The step closes half of the distance: 0.25 + (1 - 0.25) * 0.5 = 0.625. The call below with a
    // damp time of 0 would give a factor of 1 and lands on its target at once.
    EXPECT_FLOAT_EQ(animator->GetFloatString("Speed"), 0.625f);
    EXPECT_EQ(animator->SetFloatIDDamp(kSpeedID, 0.0f, 0.0f, 0.5f), kParameterDone);
    EXPECT_EQ(animator->GetFloatString("Speed"), 0.0f);
    // NaN is accepted by the setter; the evaluation's steps stay finite.
    EXPECT_EQ(animator->SetFloatID(kSpeedID, std::nanf("")), kParameterDone);
    Frame(0.1f);
    EXPECT_TRUE(std::isfinite(ArmPositionNow().x));

    // The controller's states advance through the director.
    AnimatorStateInfo before, after;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, before));
    Frame(0.1f);
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, after));
    EXPECT_GT(after.normalizedTime, before.normalizedTime);
    EXPECT_EQ(animator->ResolveHash(ComputeCRC32("Base Layer.Walk")), "Base Layer.Walk");

    // Play jumps to a state, CrossFade goes there through a transition.
    const UInt32 walk = ComputeCRC32("Base Layer.Walk"), idle = ComputeCRC32("Base Layer.Idle");
    animator->SetFloatString("Speed", 0.5f); // walking pace: Walk stays
    // Play takes the layer and a normalised time. After the next frame the state is current and no
    // transition is running, whereas CrossFade below leaves Walk and Idle both active and shows
    // Idle as the next state.
    animator->Play(walk, 0, 0.25f);
    Frame(0.1f);
    AnimatorStateInfo played;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, played));
    EXPECT_EQ(UInt32(played.fullPathHash), walk);
    EXPECT_FALSE(animator->IsInTransition(0));
    animator->CrossFade(idle, 0.5f, 0, 0);
    Frame(0.1f);
    EXPECT_TRUE(animator->IsInTransition(0));
    AnimatorStateInfo next;
    ASSERT_TRUE(animator->GetNextAnimatorStateInfo(0, next));
    EXPECT_EQ(UInt32(next.fullPathHash), idle);
}

// The statistics are gathered from the clips in the played graph. The same clip is played twice,
// so the sums are double those of one clip and the percentages are the same as for one.
TEST_F(AnimatorTest, StatisticsSumTheClipsAndNeedAnInitializedAnimator)
{
    Animator* animator = AddAnimator(*root);
    root->Deactivate(kNormalDeactivate);
    // Checked on a deactivated root, where the animator has no bindings. The answer is a fixed
    // text and not a table of zeros.
    EXPECT_EQ(animator->GetStats(), "Not initialized");
    root->Activate();
    AnimationClip* a = NewClip({{0, 1, 2}});
    const AnimationClipStats s = a->GetStats();
    auto* mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(nodes);
    playables.push_back(mixer);
    SampledClipPlayable* pa = NewClipPlayable(*a, *animator);
    SampledClipPlayable* pb = NewClipPlayable(*a, *animator);
    playables.erase(playables.end() - 2, playables.end());
    director::ConnectAnimationPlayables(pa, mixer, -1, 0);
    director::ConnectAnimationPlayables(pb, mixer, -1, 0);
    animator->Play(mixer, nullptr);
    Frame(0.1f);
    // The ratio is guarded against a clip without curves. Doubling both the dense and the total
    // count leaves it unchanged, so it is computed from the one clip.
    const float dense = s.totalCurves > 0 ? float(s.denseCurves) / float(s.totalCurves) * 100.0f : 0.0f;
    const VelkaStr expected =
        Format("Clip Count: 2\nCurves Pos: %d Rot: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n"
               "Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n",
               2 * s.positionCurves, 2 * s.rotationCurves, 2 * s.scaleCurves, 2 * s.muscleCurves, 2 * s.genericCurves, 2 * s.pptrCurves,
               2 * s.totalCurves, 2 * s.constantCurves, 0.0, 2 * s.denseCurves, double(dense), 2 * s.streamedCurves, 0.0);
    // Keeps the comparison below from passing on zeros: the arm's position gives three dense
    // curves, so the expected text has to hold real counts.
    EXPECT_EQ(s.denseCurves, 3);
    EXPECT_EQ(animator->GetStats(), expected);
}

// The parts run on one animator and build on each other: the ring, the frame limit, the byte
// budget, playback in both directions, and last the release of the memory by a rebind. Each
// StartRecording begins a new recording, so earlier frames don't count in the next part.
TEST_F(AnimatorTest, TheRecorderKeepsARingOfFramesWithinItsBudgetAndPlaysThemBack)
{
    Animator* animator = AddAnimator(*root);
    animator->SetRuntimeAnimatorController(LoadController());
    ASSERT_TRUE(animator->IsInitialized());
    // A time of -1 stands for no recording or playback. It is a value real times don't take, as
    // these start at 0.
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);
    EXPECT_EQ(animator->GetRecorderStartTime(), -1.0f);
    animator->SetSpeed(-1);
    EXPECT_EQ(animator->GetSpeed(), 0.0f) << "outside recording a negative speed is 0";
    animator->SetSpeed(1);

    // A ring of 4: the oldest frames are overwritten.
    animator->StartRecording(4);
    EXPECT_EQ(animator->GetRecorderMode(), 2);
    // Six frames get the times 0, 0.1 and so on up to 0.5. With room for four, those at 0 and 0.1
    // are overwritten, which leaves a start of 0.2 and a stop of 0.5.
    for (int i = 0; i < 6; ++i)
        Frame(0.1f);
    EXPECT_EQ(animator->GetRecordedFrameCount(), 4);
    EXPECT_NEAR(animator->GetRecorderStartTime(), 0.2f, 1e-5f) << "frames 0 and 1 went";
    EXPECT_NEAR(animator->GetRecorderStopTime(), 0.5f, 1e-5f);
    EXPECT_GT(animator->GetRecordedBytes(), 0u);
    // A NaN speed records a frame that takes no time.
    animator->SetSpeed(std::nanf(""));
    Frame(0.1f);
    EXPECT_NEAR(animator->GetRecorderStopTime(), 0.5f, 1e-5f);
    animator->SetSpeed(1);

    // Beyond 10000 frames the recorder says so and keeps 10000.
    {
        LogCapture log;
        // The request is cut down and not refused, so recording goes on; the one warning tells the
        // caller about the smaller number.
        animator->StartRecording(20000);
        EXPECT_EQ(
            log.Messages(LogType_Warning),
            std::vector<std::string>{"Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated."});
    }
    // The byte budget: past it frames are dropped, reported once.
    const size_t oneFrame = [&] {
        animator->StartRecording(0);
        Frame(0.1f);
        return animator->GetRecordedBytes();
    }();
    ASSERT_GT(oneFrame, 0u);
    // Room for exactly three frames. Of the six that follow the first three are kept and the rest
    // dropped, unlike the ring, which drops the oldest. One warning is expected for the three
    // failures.
    Animator::SetRecorderByteBudget(3 * oneFrame);
    {
        LogCapture log;
        animator->StartRecording(0);
        for (int i = 0; i < 6; ++i)
            Frame(0.1f);
        EXPECT_EQ(animator->GetRecordedFrameCount(), 3);
        EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Could not record Animator. Frame allocation has failed."});
    }
    // The budget is set through a static function and is shared by animators, so it has to be put
    // back or the recordings below and in later tests would be cut at three frames.
    Animator::SetRecorderByteBudget(size_t(512) << 20);

    // Record 20 frames, then play back at half speed: each seek lands on the
    // frame at or before the time, with the state that frame had.
    animator->StartRecording(0);
    std::vector<float> recordedTimes;
    for (int i = 0; i < 20; ++i)
    {
        // The state's time is noted right after each frame, so recordedTimes[i] belongs to
        // recorded frame i. Both playback loops below look their expectations up in it.
        Frame(0.1f);
        AnimatorStateInfo info;
        animator->GetCurrentAnimatorStateInfo(0, info);
        recordedTimes.push_back(info.normalizedTime);
    }
    // A negative speed while recording goes back through the frames, recording none.
    animator->SetSpeed(-1);
    EXPECT_EQ(animator->GetSpeed(), -1.0f);
    for (int back = 1; back <= 3; ++back)
    {
        Frame(0.1f);
        AnimatorStateInfo info;
        animator->GetCurrentAnimatorStateInfo(0, info);
        EXPECT_NEAR(info.normalizedTime, recordedTimes[size_t(19 - back)], 1e-4f) << back;
    }
    EXPECT_EQ(animator->GetRecordedFrameCount(), 20);
    animator->SetSpeed(1);
    animator->StopRecording();
    // Recording has stopped, so the clamp is back and -1 becomes 0 again.
    animator->SetSpeed(-1);
    EXPECT_EQ(animator->GetSpeed(), 0.0f);
    animator->StartPlayback();
    EXPECT_EQ(animator->GetRecorderMode(), 1);
    for (int k = 0; k < 20; ++k)
    {
        // The times advance by half a recorded step, so most frames are hit twice. The extra 0.01
        // keeps the times off the frame borders: for k = 3 the time is 0.16, which belongs to
        // frame 1.
        const float t = 0.05f * float(k) + 0.01f;
        animator->SetPlaybackTime(t);
        EXPECT_EQ(animator->GetPlaybackTime(), t);
        Frame(0.1f);
        AnimatorStateInfo info;
        animator->GetCurrentAnimatorStateInfo(0, info);
        // Rounds down to the frame at or before the time. The small addition keeps a quotient that
        // float division left just under a whole number from falling one frame short.
        const int frame = int(std::floor(t / 0.1f + 1e-4f));
        EXPECT_NEAR(info.normalizedTime, recordedTimes[size_t(frame)], 1e-4f) << t;
    }
    animator->StopPlayback();
    EXPECT_EQ(animator->GetPlaybackTime(), -1.0f);

    // Rebinding frees the frames.
    EXPECT_GT(animator->GetRecordedBytes(), 0u);
    animator->Rebind();
    EXPECT_EQ(animator->GetRecordedBytes(), 0u);
    EXPECT_EQ(animator->GetRecordedFrameCount(), 0);
}

// The callback is recorded per layer, and the goals are set and read back inside it. After the
// frame the same calls are made outside the pass, where setting has no effect and reading gives
// zero and identity.
TEST_F(AnimatorTest, OnAnimatorIKRunsForEachLayerWithAnIKPassAndTheGoalsAreSetOnlyThere)
{
    RuntimeAllocator blobs;
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(fixture.constant, {});
    clips.insert(clips.begin(), avatar);
    VelkaStr error;
    // The renderer receives OnAnimatorIK here, as it receives OnAnimatorMove in other tests. It is
    // added once, and the animators of both cases use it.
    ASSERT_NE(AddComponentWithRequirements(*root, CLASS_ID(MeshRenderer), nullptr, &error), nullptr) << error.c_str();

    const Vector3f target(0.5f, 1.0f, -2.0f);
    // Normalised so that it can be compared with the rotation read back at a small tolerance; a
    // rotation of another length would differ by its scale alone.
    const Quaternionf turn = Normalize(Quaternionf(0.1f, 0.7f, 0.0f, 0.7f));
    struct Case
    {
        const char* name;
        bool deactivateInLayer0;
        std::vector<int> layers;
    };
    // The fixture's third layer has no IK pass.
    const Case cases[] = {{"plain", false, {0, 1}}, {"deactivated in layer 0", true, {0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        root->Activate();
        Animator* animator = AddAnimator(*root);
        animator->SetAvatar(avatar);
        animator->SetRuntimeAnimatorController(LoadController());
        ASSERT_TRUE(animator->IsInitialized());
        std::vector<int> layers;
        g_OnIK = [&](int layer) {
            layers.push_back(layer);
            EXPECT_TRUE(animator->CheckIfInIKPass());
            animator->SetIKPosition(2, target);
            animator->SetIKRotation(2, turn);
            animator->SetIKPositionWeight(2, 0.5f);
            // The goals live in the bound memory, so reading them back is checked only while the
            // animator is bound. The deactivation comes after these checks, which is why layer 0
            // still sees its values in the second case.
            if (animator->IsInitialized())
            {
                EXPECT_EQ(animator->GetIKPosition(2), target);
                EXPECT_TRUE(CompareApproximately(animator->GetIKRotation(2), turn, 1e-5f));
                EXPECT_EQ(animator->GetIKPositionWeight(2), 0.5f);
            }
            if (c.deactivateInLayer0 && layer == 0)
                animator->GetGameObject().Deactivate(kNormalDeactivate);
        };
        Frame(0.1f);
        g_OnIK = nullptr;
        EXPECT_EQ(layers, c.layers);
        // Outside the pass nothing is set or read.
        EXPECT_FALSE(animator->CheckIfInIKPass());
        // A different target from the one set in the pass. Reading back zero shows that neither
        // this value nor the earlier one is handed out once the pass is over.
        animator->SetIKPosition(2, Vector3f(9, 9, 9));
        EXPECT_EQ(animator->GetIKPosition(2), Vector3f(0, 0, 0));
        EXPECT_TRUE(CompareApproximately(animator->GetIKRotation(2), Quaternionf::identity(), 0));
        EXPECT_EQ(animator->IsInitialized(), !c.deactivateInLayer0);
        DestroyObjectHighLevel(animator, true);
        Frame(0);
    }
    DestroyFixtureAvatar(fixture, blobs);
}

// Swapping in an override of the controller already playing must not restart the states. The test
// compares the playable's address and the state's normalised time before and after each swap, with
// no frame in between.
TEST_F(AnimatorTest, AnOverrideOverThePlayedControllerKeepsTheControllerPlayableAndItsState)
{
    Animator* animator = AddAnimator(*root);
    AnimatorController* controller = LoadController();
    animator->SetRuntimeAnimatorController(controller);
    for (int i = 0; i < 3; ++i)
        Frame(0.1f);
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);
    AnimatorStateInfo before;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, before));
    // Guards the comparison below: if the time were still 0, a restart could not be told from a
    // state that went on.
    ASSERT_GT(before.normalizedTime, 0.0f);

    auto* over = static_cast<TestOverrideController*>(Object::Produce(221, 0, kMemBaseObject, kObjectCreationLocked));
    over->base = controller;
    clips.push_back(over);
    auto* other = static_cast<TestOverrideController*>(Object::Produce(221, 0, kMemBaseObject, kObjectCreationLocked));
    other->base = controller;
    clips.push_back(other);
    // Controller -> override -> another override over it: the same playable, the state goes on.
    for (RuntimeAnimatorController* next : {static_cast<RuntimeAnimatorController*>(over), static_cast<RuntimeAnimatorController*>(other)})
    {
        animator->SetRuntimeAnimatorController(next);
        EXPECT_EQ(animator->GetRuntimeAnimatorController(), next);
        EXPECT_EQ(animator->GetControllerPlayable(), playable);
        // The playable stays the same object but has to point at the new override, since the clips
        // it plays are chosen through it.
        EXPECT_EQ(playable->GetAnimatorController(), next);
        AnimatorStateInfo now;
        ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, now));
        // An exact comparison, because nothing has advanced: the value must be the very one read
        // before.
        EXPECT_EQ(now.normalizedTime, before.normalizedTime);
        EXPECT_TRUE(animator->IsInitialized());
    }
    // Back to the plain controller: rebound from the start.
    animator->SetRuntimeAnimatorController(controller);
    AnimatorStateInfo rebound;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, rebound));
    EXPECT_EQ(rebound.normalizedTime, 0.0f);
}

// The three avatars are set in turn on the same animator: none, a human one, and a generic one
// with a root motion node. The second part checks what the root getters answer while bound and
// after the object is deactivated.
TEST_F(AnimatorTest, AvatarQueriesAndTheRootAnswerTheirDefaultsWithoutAvatarOrBindings)
{
    RuntimeAllocator blobs;
    AvatarFixture human = MakeFixtureHumanAvatar(false, blobs);
    AvatarFixture rooted = MakeFixtureGenericAvatar(2, blobs);
    auto* humanAvatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    humanAvatar->SetAsset(human.constant, {});
    auto* rootedAvatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    rootedAvatar->SetAsset(rooted.constant, {});
    clips.insert(clips.begin(), {humanAvatar, rootedAvatar});

    Animator* animator = AddAnimator(*root);
    struct Case
    {
        Avatar* avatar;
        bool optimizable, isHuman, rootMotion;
        float humanScale;
    };
    // Without an avatar the answers are the defaults: not optimizable, not human, no root motion,
    // scale 1. The generic avatar still has root motion because its fixture names a root node, but
    // its human scale stays 1.
    const Case cases[] = {{nullptr, false, false, false, 1.0f},
                          {humanAvatar, true, true, true, humanAvatar->GetHumanScale()},
                          {rootedAvatar, true, false, true, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.avatar != nullptr ? (c.isHuman ? "human" : "root motion") : "none");
        animator->SetAvatar(c.avatar);
        EXPECT_EQ(animator->GetAvatar(), c.avatar);
        EXPECT_EQ(animator->IsOptimizable(), c.optimizable);
        EXPECT_EQ(animator->IsHuman(), c.isHuman);
        EXPECT_EQ(animator->HasRootMotion(), c.rootMotion);
        EXPECT_EQ(animator->GetHumanScale(), c.humanScale);
        EXPECT_EQ(animator->GetFeetBottomHeight(true), c.avatar != nullptr ? c.avatar->GetFeetBottomHeight(true) : 0.0f);
        // Setting an avatar rebinds at once on an active object, even with nothing to play.
        EXPECT_TRUE(animator->IsInitialized());
    }
    EXPECT_NE(humanAvatar->GetHumanScale(), 1.0f) << "the human case tells the avatar's scale from the default";

    // The root is read and written while bound; unbound it answers zero and identity.
    root->QueryComponentTransform()->SetPosition(Vector3f(4, 5, 6));
    EXPECT_EQ(animator->GetRootPosition(), Vector3f(4, 5, 6));
    animator->SetRootPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(animator->GetRootPosition(), Vector3f(1, 2, 3));
    EXPECT_FALSE(animator->IsRootPositionOrRotationControlledByCurves());
    root->Deactivate(kNormalDeactivate);
    // Sent to an unbound animator, so it must change nothing; the getter answers zero and neither
    // this value nor the last bound position.
    animator->SetRootPosition(Vector3f(7, 7, 7));
    EXPECT_EQ(animator->GetRootPosition(), Vector3f(0, 0, 0));
    EXPECT_TRUE(CompareApproximately(animator->GetRootRotation(), Quaternionf::identity(), 0));
    EXPECT_EQ(animator->GetGravityWeight(), 0.0f);
    root->Activate();
    DestroyFixtureAvatar(rooted, blobs);
    DestroyFixtureAvatar(human, blobs);
}

TEST_F(AnimatorTest, AnOptimisedHierarchyMovesItsExposedTransformsThroughTheSkeletonPose)
{
    // A generic avatar of two nodes: the root and "Arm", named for the exposed transforms.
    RuntimeAllocator blobs;
    Skeleton* skeleton = CreateSkeleton(2, 0, blobs);
    // Node 0 is the root, with parent -1 and ID 0, and node 1 hangs below it. The ID is the hash
    // of the path, and the name array holds the hash of the name; for a direct child of the root
    // such as Arm the two are equal.
    skeleton->m_Node.Get()[0].m_ParentId = -1;
    skeleton->m_Node.Get()[1].m_ParentId = 0;
    skeleton->m_ID.Get()[0] = 0;
    skeleton->m_ID.Get()[1] = ComputeCRC32("Arm");
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    UInt32 names[2] = {0, ComputeCRC32("Arm")};
    constant->m_SkeletonNameIDCount = 2;
    constant->m_SkeletonNameIDArray.Set(names);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(constant, {});
    clips.insert(clips.begin(), avatar);
    // The avatar is used for the rest of the test after these are destroyed, so the test relies on
    // SetAsset keeping no pointer to the constant, the pose or the skeleton.
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    DestroySkeleton(skeleton, blobs);

    const ArmClip clip{{0, 1, 4}};
    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    // Turns off the transform hierarchy, so the clip is evaluated into the skeleton pose and only
    // the exposed Arm is written back to the scene.
    animator->SetHasTransformHierarchy(false);
    root->QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    SampledClipPlayable* playable = NewClipPlayable(*NewClip(clip), *animator);
    animator->Play(playable, nullptr);
    for (int frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame(0.25f);
        ASSERT_TRUE(animator->IsInitialized());
        EXPECT_TRUE(animator->GetAvatarMemory()->m_SkeletonPoseOutputReady);
        // The clip gives a position below the root, and the root stands at x = 1. The arm's world
        // position is therefore the sample plus 1 in x, at 0.25, 0.5 and 0.75 seconds.
        const Vector3f e = ExpectedArm(clip, 0.25f * float(frame));
        ExpectNear(arm->QueryComponentTransform()->GetPosition(), Vector3f(1 + e.x, e.y, e.z), "exposed arm");
    }
}

namespace
{
// An avatar's stored form: name and size, then a stored constant as it is.
struct StoredAvatarHead
{
    std::string name;
    UInt32 size = 0;
    static const char* GetTypeString() { return "Avatar"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(size, "m_AvatarSize");
    }
};

// Lets ReadFromBytes work on an existing avatar: it offers the Transfer template such a reader
// calls and passes the transfer on to the avatar's virtual entry. It holds a reference, so the
// avatar must outlive it.
struct AvatarObjectRoot
{
    Avatar& avatar;
    static const char* GetTypeString() { return "Avatar"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        avatar.VirtualRedirectTransfer(transfer);
    }
};
} // namespace

// An avatar whose stored skeleton pose was cut off is refused when it is
// read; an animator given it binds nothing, says so once, and the clip it
// plays moves nothing, with or without the transform hierarchy.
TEST_F(AnimatorTest, AnAvatarRefusedAtLoadBindsNothingAndLeavesTheTransformsAlone)
{
    // Looks up one damaged form by its name. The assert on the search result comes before its use,
    // so a renamed or missing form ends the test and doesn't dereference the end iterator.
    const std::vector<AvatarBlobStream> damaged = MakeDamagedAvatarBlobStreams();
    const auto form = std::find_if(damaged.begin(), damaged.end(),
                                   [](const AvatarBlobStream& s) { return s.name == "AvatarDamagedPoseSizeMinus1-native-plain"; });
    ASSERT_NE(form, damaged.end());
    StoredAvatarHead head{"Armature", 4096};
    SerializeByteArray bytes;
    WriteToBytes(head, bytes);
    // The stored avatar is put together from two parts: the head written here, with name and size,
    // and then the damaged constant's bytes unchanged behind it. The order has to match the
    // avatar's own read order.
    bytes.insert(bytes.end(), form->fixture.data.begin(), form->fixture.data.end());
    for (bool hierarchy : {true, false})
    {
        SCOPED_TRACE(hierarchy ? "hierarchy" : "optimised");
        auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
        clips.insert(clips.begin(), avatar);
        {
            LogCapture log;
            AvatarObjectRoot target{*avatar};
            ReadFromBytes(target, bytes);
            // Searches for the one message and doesn't compare the whole list, as the read may
            // report more than this error.
            const std::vector<std::string> errors = log.Messages(LogType_Error);
            EXPECT_NE(std::find(errors.begin(), errors.end(),
                                "Avatar 'Armature' is damaged: the skeleton pose holds 0 transforms for 7 skeleton nodes"),
                      errors.end());
        }
        ASSERT_FALSE(avatar->IsValid());

        const Vector3f before(0.5f, 0.25f, 0);
        arm->QueryComponentTransform()->SetLocalPosition(before);
        Animator* animator = AddAnimator(*root);
        // Opened before the avatar is set and kept to the end, so it also catches warnings from
        // the setters, from Play and from the three rebinds. The exact list below shows that the
        // refusal is reported a single time.
        LogCapture log;
        animator->SetAvatar(avatar);
        animator->SetHasTransformHierarchy(hierarchy);
        SampledClipPlayable* playable = NewClipPlayable(*NewClip({{0, 1, 4}}), *animator);
        animator->Play(playable, nullptr);
        for (int frame = 1; frame <= 3; ++frame)
        {
            Frame(0.25f);
            // Forces a new attempt to bind after each frame. Each fails for the same reason, which
            // would repeat the warning if it weren't remembered.
            animator->Rebind();
        }
        EXPECT_FALSE(animator->IsInitialized());
        ExpectNear(ArmPositionNow(), before, "the arm stays");
        EXPECT_EQ(log.Messages(LogType_Warning),
                  std::vector<std::string>{"The Animator on 'Root' does not play: its Avatar 'Armature' is not valid."});
        DestroyObjectHighLevel(animator);
    }
}

// An optimised skinned renderer takes its matrices from the animator's
// skeleton: bone "Arm" relative to the root node, times its bind pose.
TEST_F(AnimatorTest, AnOptimisedRendererSkinsFromTheAnimatorSkeletonAndBadBonesAreReported)
{
    RuntimeAllocator blobs;
    Skeleton* skeleton = CreateSkeleton(2, 0, blobs);
    skeleton->m_Node.Get()[0].m_ParentId = -1;
    skeleton->m_Node.Get()[1].m_ParentId = 0;
    skeleton->m_ID.Get()[0] = 0;
    skeleton->m_ID.Get()[1] = ComputeCRC32("Arm");
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    pose->m_X.Get()[1].t = math::float4(0, 2, 0, 0); // the default pose's arm
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    UInt32 names[2] = {0, ComputeCRC32("Arm")};
    constant->m_SkeletonNameIDCount = 2;
    constant->m_SkeletonNameIDArray.Set(names);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(constant, {});
    avatar->SetName("Armature");
    clips.insert(clips.begin(), avatar);
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    DestroySkeleton(skeleton, blobs);

    // GetIAnimation and the renderer's path to the animator need the interface installed. It is
    // global, so the test takes it out again at its end.
    InstallAnimationInterface();
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    clips.insert(clips.begin(), mesh);
    Matrix4x4f bindposes[2];
    bindposes[0].SetTranslate(Vector3f(0, 0, -3));
    bindposes[1].SetIdentity();
    mesh->SetBindposes(bindposes, 2);
    // The mesh lists Arm first and the root second, the reverse of the skeleton's nodes. A mapping
    // that merely counted up would give {0, 1}, while the right one is {1, 0}.
    const uint32_t boneHashes[2] = {ComputeCRC32("Arm"), 0};
    mesh->SetBoneNameHashes(boneHashes, 2);
    VelkaStr error;
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*arm, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    renderer->SetMesh(mesh);

    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    uint16_t indices[2] = {};
    EXPECT_FALSE(GetIAnimation()->GetBoneSkeletonIndices(animator, boneHashes, 2, indices)) << "bones are still transforms";
    EXPECT_EQ(FindSkinAnimator(*renderer), nullptr);
    // Turning the flag off is what makes the animator the source of the matrices. With it on, the
    // bones are transforms of their own and both the mapping and FindSkinAnimator answer with
    // nothing.
    animator->SetHasTransformHierarchy(false);
    EXPECT_EQ(FindSkinAnimator(*renderer), animator);

    struct Case
    {
        std::vector<uint32_t> hashes;
        bool mapped;
        std::vector<uint16_t> nodes;
    };
    // An empty list maps without a message. The second list follows the mesh order. The third
    // holds one known and one unknown hash, so a single missing bone must fail the whole mapping
    // and give the message once.
    const Case cases[] = {{{}, true, {}}, {{ComputeCRC32("Arm"), 0}, true, {1, 0}}, {{0, ComputeCRC32("Leg")}, false, {}}};
    for (const Case& c : cases)
    {
        LogCapture log;
        // Filled with 7, an index the two-node skeleton doesn't have, so an entry the call left
        // unwritten can't pass for a right one.
        uint16_t out[2] = {7, 7};
        EXPECT_EQ(GetIAnimation()->GetBoneSkeletonIndices(animator, c.hashes.data(), int(c.hashes.size()), out), c.mapped);
        for (size_t i = 0; i < c.nodes.size(); ++i)
            EXPECT_EQ(out[i], c.nodes[i]);
        const std::vector<std::string> expected =
            c.mapped ? std::vector<std::string>{}
                     : std::vector<std::string>{
                           "The input bones do not match the skeleton of the Avatar(Armature).\nPlease check if the Avatar "
                           "is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer."};
        EXPECT_EQ(log.Messages(), expected);
    }

    // Bone 0 is expected at the arm's offset times its bind pose; for the default pose that is a
    // shift by (0, 2, 0) and then (0, 0, -3). Bone 1 is the root relative to itself with an
    // identity bind pose, so its matrix is the identity.
    auto expectMatrices = [&](const Vector3f& armOffset, const char* what) {
        SCOPED_TRACE(what);
        Matrix4x4f out[2];
        ASSERT_TRUE(CalculateRendererAnimatorSkinMatrices(*renderer, out, 2));
        Matrix4x4f arm0;
        arm0.SetTranslate(armOffset);
        const Matrix4x4f expected[2] = {arm0 * bindposes[0], Matrix4x4f::identity};
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 16; ++k)
                EXPECT_NEAR(out[b].m_Data[k], expected[b].m_Data[k], 1e-4f) << "bone " << b << " element " << k;
    };
    // Unbound, it offers no pose; bound but not evaluated, the default
    // pose placed at the root.
    {
        Matrix4x4f out[2];
        EXPECT_FALSE(animator->IsInitialized());
        EXPECT_FALSE(CalculateRendererAnimatorSkinMatrices(*renderer, out, 2));
        // With no output and a count of 0 the call is a question: does a skeleton drive this
        // renderer? The answer is no while unbound and yes after the rebind below.
        EXPECT_FALSE(CalculateRendererAnimatorSkinMatrices(*renderer, nullptr, 0)) << "no skeleton drives it";
    }
    // The root is moved, yet the expected matrices don't hold the 1 in x. They are relative to the
    // root, and this shows that its world position has been taken out.
    root->QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    animator->Rebind();
    EXPECT_TRUE(CalculateRendererAnimatorSkinMatrices(*renderer, nullptr, 0)) << "the animator's skeleton drives it";
    expectMatrices(Vector3f(0, 2, 0), "default pose");

    const ArmClip clip{{0, 1, 4}};
    SampledClipPlayable* playable = NewClipPlayable(*NewClip(clip), *animator);
    animator->Play(playable, nullptr);
    for (int frame = 1; frame <= 3; ++frame)
    {
        Frame(0.25f);
        ASSERT_TRUE(animator->GetAvatarMemory()->m_SkeletonPoseOutputReady);
        expectMatrices(ExpectedArm(clip, 0.25f * float(frame)), "evaluated");
    }

    // A mesh bone the skeleton lacks: no matrices, the message once more.
    const uint32_t badHashes[2] = {ComputeCRC32("Leg"), 0};
    mesh->SetBoneNameHashes(badHashes, 2);
    {
        LogCapture log;
        Matrix4x4f out[2];
        EXPECT_FALSE(CalculateRendererAnimatorSkinMatrices(*renderer, out, 2));
        // One message and no matrices: the mesh's changed hashes have to be mapped anew, since the
        // earlier mapping would still give a result for bones that are no longer named.
        EXPECT_EQ(log.Messages().size(), 1u);
    }
    UninstallAnimationInterface();
}

// Root / Hips / Spine / Hand is the avatar's skeleton; Body (a skinned
// renderer over the three bones, rooted at Hips) and Spine/Prop (a mesh
// filter) are not bones.
TEST_F(AnimatorTest, OptimisingKeepsTheExposedAndComponentTransformsAndDeoptimisingRestoresTheBones)
{
    // The test builds a skeleton and a matching scene, optimises with Hand exposed, checks which
    // transforms went, stayed or moved, and then restores the hierarchy. It also runs each of the
    // two operations a second time, where they must change nothing.
    const char* bonePaths[3] = {"Hips", "Hips/Spine", "Hips/Spine/Hand"};
    RuntimeAllocator blobs;
    Skeleton* skeleton = CreateSkeleton(4, 0, blobs);
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    TOSVector tos;
    skeleton->m_Node.Get()[0].m_ParentId = -1;
    skeleton->m_ID.Get()[0] = 0;
    for (int i = 1; i < 4; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = i - 1;
        // AddToTOS stores the path in the table and returns the ID used for the node. The avatar
        // is given this table, which lets the restore create and find bones by path.
        skeleton->m_ID.Get()[i] = AddToTOS(tos, bonePaths[i - 1]);
        // The default pose puts node i at y = i, that is at 1, 2 and 3, while the scene below uses
        // 1 for each bone. After the restore the two can be told apart for Spine and Hand.
        pose->m_X.Get()[i].t = math::float4(0, float(i), 0, 0);
    }
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(constant, tos);
    clips.insert(clips.begin(), avatar);
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    DestroySkeleton(skeleton, blobs);

    Transform& top = *root->QueryComponentTransform();
    auto child = [](const char* name, Transform& parent, Vector3f local) {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetParent(&parent, Transform::kLocalPositionStays);
        go->QueryComponentTransform()->SetLocalPosition(local);
        return go->QueryComponentTransform();
    };
    Transform* hips = child("Hips", top, Vector3f(0, 1, 0));
    Transform* spine = child("Spine", *hips, Vector3f(0, 1, 0));
    Transform* hand = child("Hand", *spine, Vector3f(0.5f, 1, 0));
    Transform* prop = child("Prop", *spine, Vector3f(0, 0, 1));
    VelkaStr error;
    ASSERT_NE(AddComponentWithRequirements(prop->GetGameObject(), CLASS_ID(MeshFilter), nullptr, &error), nullptr) << error.c_str();
    Transform* body = child("Body", top, Vector3f(0, 0, 0));
    auto* renderer = static_cast<SkinnedMeshRenderer*>(
        AddComponentWithRequirements(body->GetGameObject(), CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    clips.insert(clips.begin(), mesh);
    // The mesh's bone order is Hips, Hand, Spine, not the order of the chain. The renderer's bone
    // list below follows the mesh, and the restored list has to do so as well.
    const uint32_t boneHashes[3] = {ComputeCRC32("Hips"), ComputeCRC32("Hips/Spine/Hand"), ComputeCRC32("Hips/Spine")};
    mesh->SetBoneNameHashes(boneHashes, 3);
    mesh->SetRootBonePathHash(ComputeCRC32("Hips"));
    renderer->SetMesh(mesh);
    dynamic_array<PPtr<Transform>> bones;
    for (Transform* t : {hips, hand, spine})
        bones.push_back(PPtr<Transform>(t->GetInstanceID()));
    renderer->SetBones(bones);
    renderer->SetRootBone(hips);
    // IDs are kept because optimising destroys transforms: a lookup by ID answers null for a
    // destroyed one, while the pointer to Hips must not be used after that.
    const int handID = hand->GetInstanceID(), spineID = spine->GetInstanceID(), hipsID = hips->GetInstanceID();
    const Vector3f handWorld = hand->GetPosition();

    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    const char* exposed[1] = {"Hips/Spine/Hand"};
    // Hand is exposed and Spine carries Prop, so these two survive, while Hips has nothing to keep
    // it. Hand is at (0.5, 3, 0) in the world before and after, though its parent changes from
    // Spine to the root.
    OptimizeTransformHierarchy(*root, exposed, 1);
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    EXPECT_EQ(Object::IDToPointer(hipsID), nullptr) << "a bare bone goes";
    ASSERT_EQ(Object::IDToPointer(handID), hand);
    EXPECT_EQ(hand->GetParent(), &top) << "an exposed bone moves under the root";
    ExpectNear(hand->GetPosition(), handWorld, "the exposed bone keeps its world pose");
    ASSERT_EQ(Object::IDToPointer(spineID), spine) << "Spine holds Prop, which has a component";
    EXPECT_EQ(prop->GetParent(), spine);
    // The bone list and the root bone are cleared, since they would point at transforms that are
    // gone. The renderer then finds its bones through the mesh's hashes.
    EXPECT_EQ(renderer->GetBoneCount(), 0);
    EXPECT_EQ(renderer->GetRootBone(), nullptr);
    ExpectNear(body->GetPosition(), Vector3f(0, 1, 0), "the renderer moved to its root bone");

    // A second call finds no hierarchy to optimise.
    const int childCount = top.GetChildrenCount();
    // The hierarchy flag is already off, so this returns without work. If it ran again with no
    // exposed paths, Hand would be in danger of being removed, which the ID check rules out.
    OptimizeTransformHierarchy(*root, nullptr, 0);
    EXPECT_EQ(top.GetChildrenCount(), childCount);
    EXPECT_EQ(Object::IDToPointer(handID), hand);

    DeoptimizeTransformHierarchy(*root);
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    // The destroyed Hips comes back as a new transform, so it is looked up by path and compared
    // with the renderer's entries. Spine and Hand must be the former objects, put back in their
    // places.
    Transform* newHips = FindRelativeTransformWithPath(top, "Hips");
    ASSERT_NE(newHips, nullptr);
    EXPECT_EQ(FindRelativeTransformWithPath(top, "Hips/Spine"), spine) << "Spine is found by name";
    EXPECT_EQ(FindRelativeTransformWithPath(top, "Hips/Spine/Hand"), hand) << "Hand is found by name";
    EXPECT_EQ(prop->GetParent(), spine);
    // The restored bones take the avatar's default pose and not the positions they had in the
    // scene: Spine comes back at y = 2 where it was at 1, and Hand loses its 0.5 in x.
    for (const auto& [t, y] : {std::pair{newHips, 1.0f}, {spine, 2.0f}, {hand, 3.0f}})
        ExpectNear(t->GetLocalPosition(), Vector3f(0, y, 0), "default pose");
    ASSERT_EQ(renderer->GetBoneCount(), 3);
    EXPECT_EQ(renderer->GetBones()[0].GetInstanceID(), newHips->GetInstanceID());
    EXPECT_EQ(renderer->GetBones()[1].GetInstanceID(), hand->GetInstanceID());
    EXPECT_EQ(renderer->GetBones()[2].GetInstanceID(), spine->GetInstanceID());
    EXPECT_EQ(renderer->GetRootBone(), newHips);

    // A second restore finds the hierarchy there.
    EXPECT_EQ(top.GetChildrenCount(), 2);
    DeoptimizeTransformHierarchy(*root);
    EXPECT_EQ(top.GetChildrenCount(), 2);
    EXPECT_EQ(FindRelativeTransformWithPath(top, "Hips"), newHips);
}

// "Arm" moves linearly from (0, 0, 0) to (2, 4, 0) over one second and
// holds an unnormalised rotation; "Missing" names no transform.
TEST_F(AnimatorTest, SamplingAClipPosesTheHierarchyAtTheWrappedTime)
{
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clips.push_back(clip);
    // Marks the clip as one sampled by its plain curves and not by compiled muscle data. The
    // curves are written straight into it, so it is told of the change and woken up before it is
    // sampled.
    clip->SetLegacy(true);
    const Vector3f slope(2, 4, 0);
    for (const char* path : {"Arm", "Missing"})
    {
        Vector3Curve position;
        position.path = path;
        // Both tangents equal the difference between the keys, and the keys are one second apart,
        // so the curve is a straight line: at 0.5 seconds it gives (1, 2, 0).
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0), slope, slope));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, slope, slope, slope));
        clip->GetPositionCurves().push_back(position);
    }
    QuaternionCurve rotation;
    rotation.path = "Arm";
    // Sampling has to normalise this: divided by its length of 2 it becomes (0, 0, 0.6, 0.8), the
    // values expected for z and w in each case.
    const Quaternionf stored(0, 0, 1.2f, 1.6f); // length 2
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, stored));
    rotation.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, stored));
    clip->GetRotationCurves().push_back(rotation);
    clip->ClipWasModified();
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);

    struct Case
    {
        float time;
        int wrapMode;
        float expectedT;
    };
    // The clip is one second long. Looping takes 1.25 to 0.25 and -0.5 to 0.5, and clamping holds
    // 1.25 at the end. The position is then the slope times that time, for example (0.5, 1, 0) at
    // 0.25.
    const Case cases[] = {
        {0.5f, kWrapDefault, 0.5f}, {1.25f, kWrapLoop, 0.25f}, {1.25f, kWrapClampForever, 1.0f}, {-0.5f, kWrapLoop, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << " wrap " << c.wrapMode);
        // Put somewhere the clip doesn't reach, so a sampling call that wrote nothing can't pass
        // with the result of the case before.
        arm->QueryComponentTransform()->SetLocalPosition(Vector3f(9, 9, 9));
        arm->QueryComponentTransform()->SetLocalRotation(Quaternionf::identity());
        SampleAnimationClip(*root, *clip, c.time, c.wrapMode);
        ExpectNear(ArmPositionNow(), slope * c.expectedT, "position");
        const Quaternionf q = arm->QueryComponentTransform()->GetLocalRotation();
        EXPECT_NEAR(q.z, 0.6f, 1e-4f);
        EXPECT_NEAR(q.w, 0.8f, 1e-4f);
    }
}

// A root position set by the script is the move under test, and who carries it to the transform
// depends on the case: the built-in motion, a script that takes over, or a component that may
// claim the move. The clip itself moves only the arm.
TEST_F(AnimatorTest, BuiltinRootMotionMovesTheRootUnlessAScriptOrAComponentTakesTheMove)
{
    struct Case
    {
        const char* name;
        bool applyRootMotion;
        int receiver; // 0 none, 1 "OnAnimatorMove", 2 "OnAnimatorMoveBuiltin" applying it, 3 the same not applying it
        bool moved;
        int builtinMessages;
    };
    // An OnAnimatorMove receiver takes the move over, so nothing moves and no built-in message is
    // sent. The other receiver gets its message first: if it reports having applied the motion,
    // the built-in move is skipped; if not, the root goes to (5, 0, 0).
    const Case cases[] = {
        {"applied", true, 0, true, 0},
        {"not applied", false, 0, false, 0},
        {"a script moves", true, 1, false, 0},
        {"a component applies it", true, 2, false, 1},
        {"a component passes", true, 3, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Velka::GameObject* go = CreateGameObject("Mover", "Transform", nullptr);
        VelkaStr error;
        if (c.receiver == 1)
        {
            // The renderer acts as the OnAnimatorMove receiver and the mesh filter as the one for
            // the built-in message. They must be there before the animator is added and played.
            ASSERT_NE(AddComponentWithRequirements(*go, CLASS_ID(MeshRenderer), nullptr, &error), nullptr) << error.c_str();
        }
        if (c.receiver >= 2)
        {
            ASSERT_NE(AddComponentWithRequirements(*go, CLASS_ID(MeshFilter), nullptr, &error), nullptr) << error.c_str();
        }
        Animator* animator = AddAnimator(*go);
        animator->SetApplyRootMotion(c.applyRootMotion);
        SampledClipPlayable* playable = NewClipPlayable(*NewClip({{0, 1, 2}}), *animator);
        animator->Play(playable, nullptr);
        // One frame passes before the message handler is set, so the count below belongs to the
        // single frame that follows the new root position.
        Frame(0.1f);
        int builtin = 0;
        g_OnMoveBuiltin = [&](RootMotionData& data) {
            ++builtin;
            EXPECT_EQ(data.deltaPosition, Vector3f(0, 0, 0));
            EXPECT_TRUE(CompareApproximately(data.deltaRotation, Quaternionf::identity(), 1e-6f)) << "the root's rotation";
            // The component's answer, written into the data it was handed. It decides whether the
            // animator goes on with its own move.
            data.didApply = c.receiver == 2;
        };
        // A script's root position reaches the transform through the built-in move.
        animator->SetRootPosition(Vector3f(5, 0, 0));
        Frame(0.1f);
        g_OnMoveBuiltin = nullptr;
        EXPECT_EQ(builtin, c.builtinMessages);
        EXPECT_EQ(go->QueryComponentTransform()->GetPosition(), c.moved ? Vector3f(5, 0, 0) : Vector3f(0, 0, 0));
        // Outside the move the built-in motion does nothing.
        animator->SetRootPosition(Vector3f(8, 0, 0));
        animator->ApplyBuiltinRootMotion();
        EXPECT_NE(go->QueryComponentTransform()->GetPosition(), Vector3f(8, 0, 0));
        DestroyObjectHighLevel(go, true);
        Frame(0);
    }
}
} // namespace animatortests

namespace animatortests
{
// The clips carry only their compiled curves, so the one-off binding of
// the clip sampler finds nothing: what reaches "Arm" came through the animator.
TEST_F(AnimatorTest, AnAnimatorWithAControllerSamplesAClipThroughItsOwnBindingsAndLeavesItsEvaluationAlone)
{
    // Clip b is sampled while the controller plays a. The test shows which calls go through the
    // animator's bindings, that the result is right at wrapped times, and that the running
    // evaluation picks up undisturbed.
    const ArmClip first{{0, 1, 4}}, second{{10, 6, 2}};
    AnimationClip* a = NewClip(first);
    AnimationClip* b = NewClip(second);
    Transform& armTransform = *arm->QueryComponentTransform();
    const Vector3f away(9, 9, 9);

    // No animator, and an animator without a controller: the plain binding.
    armTransform.SetLocalPosition(away);
    // The arm stays at (9, 9, 9), which proves that the plain path can't move it with these clips.
    // Without this check the later results could not be credited to the animator.
    SampleAnimationClip(*root, *b, 0.25f, kWrapDefault);
    ExpectNear(ArmPositionNow(), away, "without an animator");
    Animator* animator = AddAnimator(*root);
    EXPECT_FALSE(animator->SampleClipPose(*b, 0.25f)) << "no controller";

    // Both clips belong to the controller. Speed starts where the first clip has the full weight,
    // so evaluated frames show a while sampling shows b.
    AnimatorController* controller = LoadBlendController({a, b, a}, {0, 1, 2});
    animator->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(animator->IsInitialized());
    // Kept to compare the address after the samples. Sampling that rebuilt or swapped the bindings
    // would give another pointer and might restart the states.
    const ControllerBindingSet* set = animator->GetBindingSet();
    Frame(0.2f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    const float evaluatedAt = info.normalizedTime * info.length;
    ExpectNear(ArmPositionNow(), ExpectedArm(first, evaluatedAt), "evaluated");

    struct Case
    {
        float time;
        int wrapMode;
        float expectedT;
    };
    // Looping turns 1.25 into 0.25, and clamping holds 1.75 at 1, the end of the clip. The default
    // wrap leaves times within the clip as they are.
    const Case cases[] = {
        {0.25f, kWrapDefault, 0.25f}, {0.8f, kWrapDefault, 0.8f}, {1.25f, kWrapLoop, 0.25f}, {1.75f, kWrapClampForever, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << " wrap " << c.wrapMode);
        armTransform.SetLocalPosition(away);
        SampleAnimationClip(*root, *b, c.time, c.wrapMode);
        ExpectNear(ArmPositionNow(), ExpectedArm(second, c.expectedT), "sampled");
    }
    EXPECT_EQ(animator->GetBindingSet(), set) << "the evaluation keeps its bindings";
    ASSERT_TRUE(animator->IsInitialized());
    Frame(0.2f);
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    ExpectNear(ArmPositionNow(), ExpectedArm(first, info.normalizedTime * info.length), "the next frame evaluates as before");

    // A legacy clip is the plain binding's, even with a controller.
    b->SetLegacy(true);
    EXPECT_FALSE(animator->SampleClipPose(*b, 0.25f));
    armTransform.SetLocalPosition(away);
    SampleAnimationClip(*root, *b, 0.25f, kWrapDefault);
    ExpectNear(ArmPositionNow(), away, "legacy");
}

// Skeleton nodes "Hips" and "Hips/Spine" (paths and names) below a root node.
TEST_F(AnimatorTest, TheAvatarRootIsTheTransformTheSkeletonFitsBest)
{
    // Several branches under the root fit the skeleton more or less well, and the search must
    // return the best one. It can compare paths below a candidate or just the names of its
    // children; the table tries both, and the last part goes through an animator.
    RuntimeAllocator blobs;
    Skeleton* skeleton = CreateSkeleton(3, 0, blobs);
    const char* paths[2] = {"Hips", "Hips/Spine"};
    skeleton->m_Node.Get()[0].m_ParentId = -1;
    skeleton->m_ID.Get()[0] = 0;
    for (int i = 1; i < 3; ++i)
    {
        skeleton->m_Node.Get()[i].m_ParentId = i - 1;
        skeleton->m_ID.Get()[i] = ComputeCRC32(paths[i - 1]);
    }
    // One name hash per skeleton node, in node order. The skeleton's own IDs are hashes of whole
    // paths, so Spine is known there as Hips/Spine and here as plain Spine.
    const UInt32 names[3] = {ComputeCRC32("Root"), ComputeCRC32("Hips"), ComputeCRC32("Spine")};

    auto child = [](const char* name, Transform& parent) {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetParent(&parent, Transform::kLocalPositionStays);
        return go->QueryComponentTransform();
    };
    Transform& top = *root->QueryComponentTransform();
    // Root/Arm (no match); Root/Model/Hips/Spine (both paths below Model);
    // Root/Flat/{Hips, Spine} (both names among Flat's children);
    // Root/Half/Hips (one path, one name).
    Transform* model = child("Model", top);
    child("Spine", *child("Hips", *model));
    Transform* flat = child("Flat", top);
    child("Hips", *flat);
    child("Spine", *flat);
    Transform* half = child("Half", top);
    child("Hips", *half);

    struct Case
    {
        const char* what;
        bool hierarchical;
        Transform* start;
        Transform* expected;
    };
    // By paths Model wins with two hits, and by names Flat does, as both bones are its direct
    // children. Starting at Model's Hips gives null by paths, since the search only looks from the
    // start downwards and no Hips lies below it. Half fits with one name and is returned as
    // nothing below it fits better.
    const Case cases[] = {
        {"paths", true, &top, model},
        {"names", false, &top, flat},
        {"paths below the one that fits", true, &model->GetChild(0), nullptr},
        {"names with no better branch", false, half, half},
        {"nothing matches", true, arm->QueryComponentTransform(), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindAvatarRootByNames(*skeleton, names, *c.start, c.hierarchical), c.expected);
    }

    // The animator binds below the root its avatar fits.
    Animator* animator = AddAnimator(*root);
    EXPECT_EQ(animator->GetAvatarRoot(), &top) << "without an avatar";
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, blobs);
    AvatarConstant* constant = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, -1, math::xform(), blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    clips.insert(clips.begin(), avatar);
    avatar->SetAsset(constant, {});
    DestroyAvatarConstant(constant, blobs);
    DestroySkeletonPose(pose, blobs);
    animator->SetAvatar(avatar);
    // With the hierarchy in place the avatar's root is found by paths, hence Model. Turning the
    // hierarchy off switches to names, for which this avatar has no data, and the answer falls
    // back to the animator's own transform.
    EXPECT_EQ(animator->GetAvatarRoot(), model);
    animator->SetHasTransformHierarchy(false);
    EXPECT_EQ(animator->GetAvatarRoot(), &top) << "an optimised hierarchy matches by names; the avatar stored none";
    DestroySkeleton(skeleton, blobs);
}
} // namespace animatortests

namespace animatortests
{
// Idle and Walk loop, Jump does not; the states play for one second.
TEST_F(AnimatorTest, MatchRequestsTakeTheirWindowFromTheCurrentLoopAndEndOnInterruptOrTransition)
{
    RuntimeAllocator blobs;
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(fixture.constant, {});
    clips.insert(clips.begin(), avatar);
    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    animator->SetRuntimeAnimatorController(LoadController());
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->IsHuman());
    const Vector3f position(1, 0, 2);
    const Quaternionf rotation = Quaternionf::identity();
    const Vector3f all(1, 1, 1);
    // Brings the layer to a known normalised time. The pending request is dropped at once, and the
    // frame of length zero lets Play take effect without moving time on. An ASSERT that fails in
    // here leaves the lambda, not the test.
    auto playAt = [&](const char* state, float normalizedTime) {
        animator->InterruptMatchTarget(false);
        animator->Play(ComputeCRC32(state), 0, normalizedTime);
        Frame(0);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
        ASSERT_NEAR(info.normalizedTime, normalizedTime, 1e-5f) << state;
    };

    struct Case
    {
        const char* state;
        float at;
        int target;
        float start, end;
        // -1: ignored.
        float expectedStart, expectedEnd;
    };
    // At time 2.4 the state is in its third loop, so a window from 0.5 to 0.9 becomes 2.5 to 2.9.
    // If the start has passed but the end hasn't, matching starts now, at 2.4. If both have
    // passed, a looping state waits for the next loop, 3.1 to 3.3, and one that doesn't loop
    // ignores the request.
    const Case cases[] = {
        {"Base Layer.Idle", 2.4f, 2, 0.5f, 0.9f, 2.5f, 2.9f},
        {"Base Layer.Idle", 2.4f, 3, 0.2f, 0.9f, 2.4f, 2.9f},
        {"Base Layer.Idle", 2.4f, 4, 0.1f, 0.3f, 3.1f, 3.3f},
        // Ends before it starts: the end is in the next loop.
        {"Base Layer.Idle", 2.4f, 5, 0.8f, 0.3f, 2.8f, 3.3f},
        {"Base Layer.Idle", 2.4f, 6, 0.5f, 0.9f, -1, 0},
        {"Base Layer.Jump", 0.4f, 1, 0.5f, 0.9f, 0.5f, 0.9f},
        // A state that does not loop has no next loop to match in.
        {"Base Layer.Jump", 0.4f, 1, 0.2f, 0.3f, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.state << " target " << c.target << " " << c.start << "-" << c.end);
        playAt(c.state, c.at);
        animator->MatchTarget(position, rotation, c.target, all, 1, c.start, c.end);
        // An ignored request must leave no match active. The target index 6 lands here too, as the
        // valid ones run from 0 to 5.
        if (c.expectedStart < 0)
        {
            EXPECT_FALSE(animator->IsMatchingTarget());
            continue;
        }
        ASSERT_TRUE(animator->IsMatchingTarget());
        EXPECT_NEAR(animator->GetMatchStartTime(), c.expectedStart, 1e-5f);
        EXPECT_EQ(animator->GetAvatarInput()->m_TargetIndex, c.target);
        EXPECT_NEAR(animator->GetAvatarInput()->m_TargetNormalizedTime, c.expectedEnd, 1e-5f);
    }

    // One request at a time; a frame before its start leaves it waiting.
    playAt("Base Layer.Idle", 0.1f);
    animator->MatchTarget(position, rotation, 2, all, 1, 0.5f, 0.9f);
    // Refused because the first request is still pending: the start stays at 0.5 and isn't
    // replaced by 0.2. The frame after it takes the state to about 0.2, well before the window, so
    // the request must survive it.
    animator->MatchTarget(position, rotation, 3, all, 1, 0.2f, 0.3f);
    EXPECT_NEAR(animator->GetMatchStartTime(), 0.5f, 1e-5f);
    Frame(0.1f);
    EXPECT_TRUE(animator->IsMatchingTarget());
    // Completing ends it at the next evaluation.
    animator->InterruptMatchTarget(true);
    EXPECT_TRUE(animator->IsMatchingTarget());
    Frame(0);
    EXPECT_FALSE(animator->IsMatchingTarget());

    // Entering a transition completes it; in a transition no request is taken.
    playAt("Base Layer.Idle", 0.1f);
    animator->MatchTarget(position, rotation, 2, all, 1, 0.5f, 0.9f);
    ASSERT_TRUE(animator->IsMatchingTarget());
    // Speed 1 makes the controller leave Idle. The match belonged to Idle's time, which is of no
    // use once another state is coming in, so it ends with the transition.
    animator->SetFloatString("Speed", 1.0f);
    Frame(0.05f);
    ASSERT_TRUE(animator->IsInTransition(0));
    EXPECT_FALSE(animator->IsMatchingTarget());
    animator->MatchTarget(position, rotation, 2, all, 1, 0.5f, 0.9f);
    EXPECT_FALSE(animator->IsMatchingTarget());

    // SetTarget names the evaluated target, within the six there are.
    animator->SetTarget(4, 0.75f);
    EXPECT_EQ(animator->GetAvatarInput()->m_TargetIndex, 4);
    EXPECT_EQ(animator->GetAvatarInput()->m_TargetNormalizedTime, 0.75f);
    // An index outside the range leaves the former target in place, so the getter still answers 4.
    animator->SetTarget(6, 0.25f);
    EXPECT_EQ(animator->GetAvatarInput()->m_TargetIndex, 4);
    // The animator is unbound before the fixture's avatar data is freed, so it holds nothing that
    // points into it.
    root->Deactivate(kNormalDeactivate);
    DestroyFixtureAvatar(fixture, blobs);
}
} // namespace animatortests

namespace animatortests
{
// A humanoid whose clips carry no root motion walks to a matched target by
// the correction alone: each frame moves the root by the frame's share of
// what is left (the time step over the time to the end of the window) of
// the gap between the request and the root, scaled by the position
// weights, and at the window's end the fully weighted axes are there.
TEST_F(AnimatorTest, TargetMatchingMovesTheRootByItsShareOfTheRemainingGap)
{
    // The test recomputes the expected root position each frame from the position before it, the
    // weights and the time left, so an error shows in the frame where it happens and not just at
    // the end.
    RuntimeAllocator blobs;
    AvatarFixture fixture = MakeFixtureHumanAvatar(true, blobs);
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    avatar->SetAsset(fixture.constant, {});
    clips.insert(clips.begin(), avatar);
    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    animator->SetApplyRootMotion(true);
    animator->SetRuntimeAnimatorController(LoadController());
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->IsHuman());
    Transform& transform = *root->QueryComponentTransform();
    transform.SetPosition(Vector3f(0.5f, 0, -1));

    struct Case
    {
        const char* what;
        Vector3f weights;
        float dt;
    };
    // The second case has a weight of one half on x and 0 on the other axes, and a time step that
    // doesn't divide the window evenly, so the last frame passes the window's end and doesn't land
    // on it.
    const Case cases[] = {{"every axis", Vector3f(1, 1, 1), 0.1f}, {"x only, at half", Vector3f(0.5f, 0, 0), 0.07f}};
    const Vector3f request(2, 0.5f, 3);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        animator->InterruptMatchTarget(false);
        animator->Play(ComputeCRC32("Base Layer.Idle"), 0, 0.1f);
        // Lets Play take effect before the request, whose window is worked out from the current
        // state's time. With the state at 0.1 and a window from 0.1 to 0.8, matching begins with
        // the next frame.
        Frame(0);
        animator->MatchTarget(request, Quaternionf::identity(), 0, c.weights, 0, 0.1f, 0.8f);
        ASSERT_TRUE(animator->IsMatchingTarget());
        const float end = animator->GetAvatarInput()->m_TargetNormalizedTime;
        bool done = false;
        const Vector3f start = transform.GetPosition();
        // The cap of 100 frames keeps a match that doesn't end from hanging the test; the assert
        // after the loop then reports it.
        for (int frame = 0; frame < 100 && !done; ++frame)
        {
            SCOPED_TRACE(frame);
            const Vector3f before = transform.GetPosition();
            Frame(c.dt);
            AnimatorStateInfo info;
            ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
            const float remaining = end - info.normalizedTime;
            // The state lasts one second, so the first frame of 0.1 ends at 0.2 with 0.6 left, and
            // the share is 1/6. The next ones are 1/5, 1/4 and so on, which with full weights
            // gives equal steps: x goes 0.5, 0.75, 1.0 up to 2. Past the end the share is 1.
            const float share = remaining > 0 ? std::min(c.dt / info.length / remaining, 1.0f) : 1.0f;
            // Without root motion the root goal stays where the root is.
            const Vector3f gap = request - before;
            const Vector3f expected = before + Vector3f(c.weights.x * gap.x, c.weights.y * gap.y, c.weights.z * gap.z) * share;
            ExpectNear(transform.GetPosition(), expected, "moved by its share");
            done = share >= 1.0f;
        }
        ASSERT_TRUE(done) << "the window ended";
        EXPECT_FALSE(animator->IsMatchingTarget());
        // A weight of 1 reaches the request; 0 leaves the axis.
        const Vector3f arrived = transform.GetPosition();
        for (int axis = 0; axis < 3; ++axis)
        {
            // The address of x is used as an array of three, which needs x, y and z to lie one
            // after the other in the vector. An axis with a weight between 0 and 1 is left out, as
            // it ends somewhere short of the request.
            if ((&c.weights.x)[axis] == 1)
            {
                EXPECT_NEAR((&arrived.x)[axis], (&request.x)[axis], 1e-4f) << "axis " << axis;
            }
            else if ((&c.weights.x)[axis] == 0)
            {
                EXPECT_NEAR((&arrived.x)[axis], (&start.x)[axis], 1e-5f) << "axis " << axis;
            }
        }
        // Back to the starting place, so the second case has the same gap to close as the first.
        transform.SetPosition(Vector3f(0.5f, 0, -1));
    }
    root->Deactivate(kNormalDeactivate);
    DestroyFixtureAvatar(fixture, blobs);
}
} // namespace animatortests

namespace animatortests
{
// An animator without its hierarchy samples a clip into its avatar's
// skeleton: the exposed "Arm" goes where the clip puts it below the root,
// and the optimised renderer skins from the sampled pose until the next
// evaluation.
TEST_F(AnimatorTest, SamplingAClipPosesAnOptimisedHierarchysSkeletonAndItsExposedTransforms)
{
    // An avatar of a root with Arm below it, whose default pose has the arm at (0, 2, 0). Neither
    // clip nor curve is expected to leave it there, so a result taken from the default pose would
    // show.
    Avatar* avatar = MakeChainAvatar("Armature", {"Arm"}, {Vector3f(0, 2, 0)});
    clips.insert(clips.begin(), avatar);
    const ArmClip evaluated{{0, 1, 4}}, sampled{{-6, 3, 8}};
    AnimationClip* a = NewClip(evaluated);
    AnimationClip* b = NewClip(sampled);
    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    animator->SetHasTransformHierarchy(false);
    // The tree holds just clip a, at the three thresholds, so the parameter doesn't matter. Clip b
    // isn't part of this controller, and sampling it still has to pose the skeleton.
    animator->SetRuntimeAnimatorController(LoadBlendController({a, a, a}, {0, 1, 2}));
    ASSERT_TRUE(animator->IsInitialized());
    root->QueryComponentTransform()->SetPosition(Vector3f(1, 0, 0));
    Frame(0.2f);

    InstallAnimationInterface();
    auto* mesh = static_cast<Mesh*>(Object::Produce(CLASS_ID(Mesh), 0, kMemBaseObject, kObjectCreationLocked));
    clips.insert(clips.begin(), mesh);
    Matrix4x4f bindposes[1];
    bindposes[0].SetIdentity();
    mesh->SetBindposes(bindposes, 1);
    const uint32_t boneHashes[1] = {ComputeCRC32("Arm")};
    mesh->SetBoneNameHashes(boneHashes, 1);
    VelkaStr error;
    Velka::GameObject* body = CreateGameObject("Body", "Transform", nullptr);
    body->QueryComponentTransform()->SetParent(root->QueryComponentTransform(), Transform::kLocalPositionStays);
    auto* renderer = static_cast<SkinnedMeshRenderer*>(AddComponentWithRequirements(*body, CLASS_ID(SkinnedMeshRenderer), nullptr, &error));
    ASSERT_NE(renderer, nullptr) << error.c_str();
    renderer->SetMesh(mesh);

    const struct
    {
        float time;
        int wrapMode;
        float expectedT;
    } cases[] = {{0.25f, kWrapDefault, 0.25f}, {0.8f, kWrapDefault, 0.8f}, {1.25f, kWrapLoop, 0.25f}, {1.75f, kWrapClampForever, 1.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << " wrap " << c.wrapMode);
        arm->QueryComponentTransform()->SetPosition(Vector3f(9, 9, 9));
        SampleAnimationClip(*root, *b, c.time, c.wrapMode);
        // The sample is the arm's place below the root. The exposed transform is compared in the
        // world and adds the root's 1 in x; the skin matrix is relative to the root and, with an
        // identity bind pose, has the sample itself as its position.
        const Vector3f e = ExpectedArm(sampled, c.expectedT);
        ExpectNear(arm->QueryComponentTransform()->GetPosition(), Vector3f(1 + e.x, e.y, e.z), "exposed arm");
        Matrix4x4f skin[1];
        ASSERT_TRUE(CalculateRendererAnimatorSkinMatrices(*renderer, skin, 1));
        ExpectNear(skin[0].GetPosition(), e, "skinned from the sample");
    }
    // A clip of plain curves has no muscle data to bind: its "Arm" curve
    // poses the skeleton node the skinning reads; a curve on no node is skipped.
    auto* curves = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clips.push_back(curves);
    for (const char* path : {"Arm", "Armature/Nowhere"})
    {
        Vector3Curve position;
        position.path = path;
        // From (0, 1, 0) to (4, 3, 0) in one second with matching tangents: at 0.25 seconds the
        // line gives (1, 1.5, 0). The exposed arm stands at x = 2 because of the root's offset.
        const Vector3f slope(4, 2, 0);
        position.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 1, 0), slope, slope));
        position.curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(4, 3, 0), slope, slope));
        curves->GetPositionCurves().push_back(position);
    }
    curves->ClipWasModified();
    curves->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Makes sure that the clip takes the curve path. With compiled data it would be sampled like
    // clip b, and this part would test nothing new.
    ASSERT_EQ(curves->GetMuscleClip(), nullptr);
    SampleAnimationClip(*root, *curves, 0.25f, kWrapDefault);
    Matrix4x4f curveSkin[1];
    ASSERT_TRUE(CalculateRendererAnimatorSkinMatrices(*renderer, curveSkin, 1));
    ExpectNear(curveSkin[0].GetPosition(), Vector3f(1, 1.5f, 0), "skinned from the curve");
    ExpectNear(arm->QueryComponentTransform()->GetPosition(), Vector3f(2, 1.5f, 0), "the exposed arm");
    // The next frame evaluates the controller as before.
    Frame(0.2f);
    // The state's own time is used again, as sampling must not have moved it. The arm returns to
    // clip a's pose with no rebind.
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    const Vector3f e = ExpectedArm(evaluated, info.normalizedTime * info.length);
    ExpectNear(arm->QueryComponentTransform()->GetPosition(), Vector3f(1 + e.x, e.y, e.z), "evaluated again");
    UninstallAnimationInterface();
}

// Layer 0 plays clip 0, layer 1 overrides it at full weight with clip 1
// under a skeleton mask of the given paths (none: no mask at all).
ControllerConstant* MaskedOverrideController(const std::vector<const char*>& paths, BlobAllocator& storage)
{
    // Builds both layers in one loop: the index l picks the clip, the state machine and the layer
    // alike. The memory comes from the given storage and is not freed here, so the storage has to
    // outlive the controller description that uses the result.
    LayerConstant* layers[2];
    StateMachineConstant* machines[2];
    for (UInt32 l = 0; l < 2; ++l)
    {
        BlendTreeConstant* tree = CreateSingleClipBlendTree(l, storage);
        const UInt32 name = ComputeCRC32(l == 0 ? "Base Layer.Hold" : "Over.Hold");
        StateConstant* state = CreateStateConstant(nullptr, 0, 1.0f, 0, false, true, false, 0, 0.0f, 0, &tree, 1, ComputeCRC32("Hold"),
                                                   name, name, 0, true, storage);
        machines[l] = CreateStateMachineConstant(&state, 1, 0, nullptr, 0, nullptr, 0, 1, storage);
        layers[l] = CreateLayerConstant(l, 0, storage);
        layers[l]->m_DefaultWeight = 1.0f;
        layers[l]->m_Binding = ComputeCRC32(l == 0 ? "Base Layer" : "Over");
        layers[l]->m_IKPass = false;
        // The body mask lets everything through on both layers, so a difference in the result can
        // come only from the skeleton mask.
        HumanPoseMaskAll(layers[l]->m_BodyMask);
        // Made in the storage by placement new, since the blob holds its parts there. Both layers
        // get a mask object; without paths its list stays empty, which counts as no mask and
        // doesn't shut everything out.
        auto* mask = new (storage.Allocate(sizeof(SkeletonMask), alignof(SkeletonMask))) SkeletonMask();
        if (l == 1 && !paths.empty())
        {
            auto* elements = static_cast<SkeletonMaskElement*>(
                storage.Allocate(paths.size() * sizeof(SkeletonMaskElement), alignof(SkeletonMaskElement)));
            // A listed path gets the weight 1. A path that isn't listed is shut out as soon as the
            // list has entries, which is how a mask naming just Other keeps the layer off the arm.
            for (size_t i = 0; i < paths.size(); ++i)
                elements[i] = SkeletonMaskElement{ComputeCRC32(paths[i]), 1.0f};
            mask->m_Data.Set(elements, UInt32(paths.size()));
        }
        layers[l]->m_SkeletonMask.Set(mask);
    }
    return CreateControllerConstant(2, layers, 2, machines, MakeFixtureControllerValues(storage), MakeFixtureControllerDefaults(storage),
                                    storage);
}

// Rebound from one controller to the next, the one animator's override
// layer replaces the base layer's arm unless its mask leaves the arm out.
TEST_F(AnimatorTest, AnOverrideLayersSkeletonMaskDecidesWhetherItReplacesTheArm)
{
    // The samples of each clip are all equal, so the arm's place doesn't depend on time. This
    // permits the exact comparison below: x is 2.0 where the override layer wins and 0.5 where the
    // base layer shows through.
    AnimationClip* base = NewClip({{0.5f, 0.5f, 0.5f}});
    AnimationClip* over = NewClip({{2, 2, 2}});
    struct Case
    {
        const char* name;
        std::vector<const char*> paths;
        bool replaced;
    };
    // The order matters, as one animator goes through the cases. The mask that shuts the arm out
    // comes between two cases that let it through, and the last case has no mask again, so a mask
    // kept from the former controller would be noticed.
    const Case cases[] = {
        {"no mask", {}, true},
        {"a mask without the arm", {"Other"}, false},
        {"a mask with the arm", {"Other", "Arm"}, true},
        {"no mask again", {}, true},
    };
    Animator* animator = AddAnimator(*root);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StoredAnimatorController description;
        description.name = "Masked";
        description.constant = MaskedOverrideController(c.paths, controllerStorage);
        description.controllerSize = 4096;
        // The clips are listed in the order the layers use them: index 0 for the base layer and 1
        // for the override.
        description.clips = {PPtr<AnimationClip>(base->GetInstanceID()), PPtr<AnimationClip>(over->GetInstanceID())};
        AnimatorController* controller = ReadFixtureController(description);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        clips.push_back(controller);
        animator->SetRuntimeAnimatorController(controller);
        ASSERT_TRUE(animator->IsInitialized());
        // Two frames, so that both the first evaluation after the rebind and an ordinary one are
        // seen with the new mask.
        for (int frame = 0; frame < 2; ++frame)
        {
            Frame(0.1f);
            EXPECT_EQ(ArmPositionNow().x, c.replaced ? 2.0f : 0.5f) << "frame " << frame;
        }
    }
    DestroyObjectHighLevel(animator, true);
    Frame(0);
}
} // namespace animatortests
