// A humanoid's clip sampled outside the director: the bones take the pose
// the evaluation gives at the same time, through the avatar's muscle steps,
// and the root stays where it is.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/Fixtures/MuscleClipFixtures.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Animator/Fixtures/HumanoidFixtures.h"
#include "Runtime/Animator/Runtime/Clip/ClipRootMotion.h"
#include "Runtime/Animator/Runtime/Clip/MuscleClipAccess.h"
#include "Runtime/Animator/Runtime/HumanTrait.h"
#include "Runtime/Animator/avatar/AvatarBuilder.h"

// A named namespace: the unity build joins the test files.
namespace animatortests
{

// Builds a humanoid from plain transforms and a clip that drives its muscles, so a test can
// compare the pose the evaluation writes with the one SampleClipPose writes.
class AnimatorHumanSamplingTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        // The hooks are global. The whole set is kept and only the clip motion entry is replaced,
        // so the other hooks stay as they were and TearDown can put everything back.
        m_Saved = GetAnimationHooks();
        AnimationHooks hooks = m_Saved;
        hooks.evaluateClipMotion = &EvaluateClipSampleMotion;
        SetAnimationHooks(hooks);
    }
    void TearDown() override
    {
        SetAnimationHooks(m_Saved);
        AnimatorTest::TearDown();
    }

    // The local position is set after parenting, so it is the final offset from the parent
    // whatever the parenting did to it. A null parent leaves the object without one.
    Velka::GameObject* Node(const std::string& name, Velka::GameObject* parent, const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObject(name.c_str(), "Transform", nullptr);
        if (parent != nullptr)
        {
            go->QueryComponentTransform()->SetParentInternal(parent->QueryComponentTransform());
            go->TransformParentHasChanged();
        }
        go->QueryComponentTransform()->SetLocalPosition(position);
        return go;
    }

    // "Armature" below the fixture's root, then the 24 body bones named as
    // the human bones, up the spine, down the legs and out along the arms.
    void MakeHumanoid()
    {
        Velka::GameObject* armature = Node("Armature", root, Vector3f(0, 0.01f, 0));
        bones.assign(human::kLastBone, nullptr);
        // A parent must have a lower index than its children: its slot in bones is read here and
        // would still be null otherwise. A bone with no body parent hangs from the armature.
        for (int b = 0; b < human::kLastBone; ++b)
        {
            const int parent = human::BodyBoneParent(b);
            bones[size_t(b)] =
                Node(human::kBodyBoneName[b], parent < 0 ? armature : bones[size_t(parent)]->GetGameObjectPtr(), FixtureBodyBoneOffset(b))
                    ->QueryComponentTransform();
        }
    }

    // Maps each human bone to the transform of the same name, so it fits only a hierarchy whose
    // nodes are named as MakeHumanoid names them.
    static HumanDescription Describe()
    {
        HumanDescription d;
        for (int b = 0; b < human::kLastBone; ++b)
        {
            HumanBoneMapping m;
            m.m_HumanBoneName = human::kBodyBoneName[b];
            m.m_TransformName = human::kBodyBoneName[b];
            d.m_HumanBoneMappings.push_back(m);
        }
        return d;
    }

    // The body rises 2 along z over the clip's second at height 1; the
    // left arm's muscle 37 swings 0.5 -> -0.5 and the right leg's muscle 21
    // 0 -> 0.8.
    AnimationClip* NewHumanClip()
    {
        StoredAnimationClip stored;
        // Each entry is a curve index followed by cubic coefficients from the highest power down,
        // so the last two are slope and start value. Curve 1 is 0.5 - t, giving 0.2 at 0.3
        // seconds, and curve 2 is 0.8t, giving 0.24. The key at infinity carries no curves and
        // ends the stream.
        stored.muscle.streamedWords = MakeStreamedWords(
            {{0.0f, {{0, 0, 0, 2, 0}, {1, 0, 0, -1, 0.5f}, {2, 0, 0, 0.8f, 0}}}, {std::numeric_limits<float>::infinity(), {}}});
        stored.muscle.streamedCurveCount = 3;
        stored.muscle.constants = {1.0f};
        stored.muscle.loopTime = true;
        // Pairs a target with a value index. Streamed curves take indices 0 to 2 and the constants
        // follow, so index 3 is the constant 1.0 that holds the height. Adding a streamed curve
        // would shift that index.
        stored.muscle.indices = {{clipaccess::kRootIndex + 1, 3},
                                 {clipaccess::kRootIndex + 2, 0},
                                 {clipaccess::kDoFIndex + 37, 1},
                                 {clipaccess::kDoFIndex + 21, 2}};
        stored.muscleClipSize = 8192;
        auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        SerializedFileDescription file = MakeAnimationClipFile(stored, false, false);
        // The clip gets its content from serialised bytes, as a loaded asset would, so
        // AwakeFromLoad has to come after the read.
        ReadFromBytes(*clip, file.objects[0].data);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        clips.push_back(clip);
        return clip;
    }

    // Local values in the order of bones, so entry b of two poses is the same bone.
    struct Pose
    {
        std::vector<Vector3f> positions;
        std::vector<Quaternionf> rotations;
    };
    Pose BonePose() const
    {
        Pose pose;
        for (Transform* bone : bones)
        {
            pose.positions.push_back(bone->GetLocalPosition());
            pose.rotations.push_back(bone->GetLocalRotation());
        }
        return pose;
    }

    // Indexed by human bone number. Optimising the hierarchy removes transforms, so after that
    // step only the size of this list and the separately kept hand pointer are used.
    std::vector<Transform*> bones;
    AnimationHooks m_Saved;
};

// Runs the evaluation first and notes its times and poses, then spoils the bones and samples the
// same times, so agreement can't come from values left behind.
TEST_F(AnimatorHumanSamplingTest, SamplingAHumanoidClipPosesTheBonesAsTheEvaluationDoesAndLeavesTheRoot)
{
    MakeHumanoid();
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    clips.insert(clips.begin(), avatar);
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, Describe(), kHumanoid, true, false), "");
    AnimationClip* walk = NewHumanClip();
    ASSERT_NE(walk->GetMuscleClip(), nullptr);
    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    // With root motion off the evaluation leaves the root alone too, although the clip's body
    // moves 2 per second along z.
    animator->SetApplyRootMotion(false);
    // The same clip at every threshold makes the blend equal to that clip whatever Speed is, so a
    // sample of the single clip is comparable.
    animator->SetRuntimeAnimatorController(LoadBlendController({walk, walk, walk}, {0, 1, 2}));
    ASSERT_TRUE(animator->IsInitialized());
    ASSERT_TRUE(animator->IsHuman());
    Transform& rootTransform = *root->QueryComponentTransform();
    // A place away from the origin, so a sample that reset the root to zero would be noticed.
    rootTransform.SetPosition(Vector3f(3, 0, -2));

    std::vector<Pose> evaluated;
    std::vector<float> times;
    for (int frame = 0; frame < 2; ++frame)
    {
        Frame(0.3f);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
        // The time in seconds is taken from the state itself, so the sample uses the time the
        // evaluation reached and not an assumed sum of frame steps.
        times.push_back(info.normalizedTime * info.length);
        evaluated.push_back(BonePose());
    }

    std::vector<Pose> sampledPoses;
    for (size_t k = 0; k < times.size(); ++k)
    {
        SCOPED_TRACE(testing::Message() << "time " << times[k]);
        // A unit quaternion, a turn of 120 degrees about the diagonal. A bone that the sample
        // failed to write would keep it and miss the evaluated rotation.
        for (Transform* bone : bones)
            bone->SetLocalRotation(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
        ASSERT_TRUE(animator->SampleClipPose(*walk, times[k]));
        sampledPoses.push_back(BonePose());
        const Pose& sampled = sampledPoses.back();
        for (size_t b = 0; b < bones.size(); ++b)
        {
            SCOPED_TRACE(human::kBodyBoneName[b]);
            // q and -q are the same rotation, so the sign of the dot product is dropped; equal
            // rotations give 1.
            EXPECT_NEAR(std::abs(Dot(sampled.rotations[b], evaluated[k].rotations[b])), 1.0f, 1e-5f);
            ExpectNear(sampled.positions[b], evaluated[k].positions[b], "local position");
        }
        ExpectNear(rootTransform.GetPosition(), Vector3f(3, 0, -2), "the root stays");
    }
    // The muscle curves reach their bones: the left arm (muscle 37) and the
    // left lower leg (muscle 21) turn between the two times.
    for (int b : {int(human::kLeftUpperArm), int(human::kLeftLowerLeg)})
    {
        SCOPED_TRACE(human::kBodyBoneName[b]);
        // The dot product is the cosine of half the angle between them, so staying below 0.9999
        // asks for a turn of more than about 1.6 degrees. Without this check, a clip that moved
        // nothing could pass the comparisons above.
        EXPECT_LT(std::abs(Dot(sampledPoses[0].rotations[size_t(b)], sampledPoses[1].rotations[size_t(b)])), 1.0f - 1e-4f);
    }
}

// Optimised, the humanoid's skeleton pose (what the skinning and the
// exposed hand read) is the world pose its bones had before, whether the
// evaluation or a sample made it.
TEST_F(AnimatorHumanSamplingTest, AnOptimisedHumanoidPosesItsSkeletonAsItsBonesWereWhenEvaluatedAndWhenSampled)
{
    MakeHumanoid();
    auto* avatar = static_cast<Avatar*>(Object::Produce(CLASS_ID(Avatar), 0, kMemBaseObject, kObjectCreationLocked));
    clips.insert(clips.begin(), avatar);
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, *root, Describe(), kHumanoid, true, false), "");
    AnimationClip* walk = NewHumanClip();
    Animator* animator = AddAnimator(*root);
    animator->SetAvatar(avatar);
    animator->SetApplyRootMotion(false);
    animator->SetRuntimeAnimatorController(LoadBlendController({walk, walk, walk}, {0, 1, 2}));
    ASSERT_TRUE(animator->IsHuman());
    Transform& rootTransform = *root->QueryComponentTransform();
    rootTransform.SetPosition(Vector3f(3, 0, -2));
    Frame(0.3f);

    // The bones' world poses at two times, sampled while they still exist.
    const float times[2] = {0.2f, 0.7f};
    // World space, unlike Pose, because the skeleton output it is compared with is in world space
    // too.
    struct World
    {
        std::vector<Vector3f> positions;
        std::vector<Quaternionf> rotations;
    };
    std::vector<World> expected(2);
    std::vector<UInt32> ids;
    // The path hashes are how a bone is found in the skeleton later. They must be taken now, since
    // the paths can't be read from transforms that optimising removes.
    for (Transform* bone : bones)
        ids.push_back(ComputeCRC32(CalculateTransformPath(*bone, &rootTransform).c_str()));
    // Kept in a named string because the exposed list below holds a bare pointer into it.
    const VelkaStr handPath = CalculateTransformPath(*bones[human::kLeftHand], &rootTransform);
    // The left hand is the one transform named as exposed, so this pointer is still used after the
    // optimisation.
    Transform* hand = bones[human::kLeftHand];
    for (int k = 0; k < 2; ++k)
    {
        ASSERT_TRUE(animator->SampleClipPose(*walk, times[k]));
        for (Transform* bone : bones)
        {
            expected[size_t(k)].positions.push_back(bone->GetPosition());
            expected[size_t(k)].rotations.push_back(bone->GetRotation());
        }
    }
    const char* exposed[1] = {handPath.c_str()};
    OptimizeTransformHierarchy(*root, exposed, 1);
    ASSERT_FALSE(animator->GetHasTransformHierarchy());
    // The animator binds anew in its next frame.
    Frame(0.3f);
    ASSERT_TRUE(animator->IsInitialized());
    const Skeleton& skeleton = *animator->GetAvatarConstant()->m_AvatarSkeleton;

    // A failed ASSERT in here returns from the lambda only; the test itself goes on with its next
    // step.
    auto expectSkeletonPose = [&](const World& world, const char* what) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(animator->GetAvatarMemory()->m_SkeletonPoseOutputReady);
        const math::xform* x = animator->GetAvatarOutput()->m_SkeletonPose->m_X.Get();
        for (size_t b = 0; b < bones.size(); ++b)
        {
            SCOPED_TRACE(human::kBodyBoneName[b]);
            // The output is ordered by skeleton node and not by human bone, so each bone is looked
            // up by its hash. The result is checked before it indexes the array, as a missing node
            // would be negative.
            const SInt32 node = FindSkeletonNode(skeleton, ids[b]);
            ASSERT_GE(node, 0);
            ExpectNear(Vector3f(x[node].t.x, x[node].t.y, x[node].t.z), world.positions[b], "position");
            const Quaternionf q(x[node].q.x, x[node].q.y, x[node].q.z, x[node].q.w);
            EXPECT_NEAR(std::abs(Dot(q, world.rotations[b])), 1.0f, 1e-4f);
        }
        // The exposed hand is a real transform, so the pose must be written to it as well as to
        // the skeleton output.
        ExpectNear(hand->GetPosition(), world.positions[human::kLeftHand], "the exposed hand");
    };
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE(testing::Message() << "sampled at " << times[k]);
        ASSERT_TRUE(animator->SampleClipPose(*walk, times[k]));
        expectSkeletonPose(expected[size_t(k)], "sample");
    }

    // The evaluation's pose at its own time is the sample's at that time.
    Frame(0.3f);
    // Copied out because the next sample writes to the same output pose; keeping the pointer would
    // compare the sample with itself.
    std::vector<math::xform> evaluated(animator->GetAvatarOutput()->m_SkeletonPose->m_X.Get(),
                                       animator->GetAvatarOutput()->m_SkeletonPose->m_X.Get() + skeleton.m_Count);
    const Vector3f evaluatedHand = hand->GetPosition();
    ASSERT_TRUE(animator->GetAvatarMemory()->m_SkeletonPoseOutputReady);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetCurrentAnimatorStateInfo(0, info));
    // Samples at the time the evaluation just reached, so both poses come from the same point of
    // the clip.
    ASSERT_TRUE(animator->SampleClipPose(*walk, info.normalizedTime * info.length));
    World sampled;
    const math::xform* x = animator->GetAvatarOutput()->m_SkeletonPose->m_X.Get();
    for (size_t b = 0; b < bones.size(); ++b)
    {
        const SInt32 node = FindSkeletonNode(skeleton, ids[b]);
        ASSERT_GE(node, 0);
        sampled.positions.push_back(Vector3f(x[node].t.x, x[node].t.y, x[node].t.z));
        sampled.rotations.push_back(Quaternionf(x[node].q.x, x[node].q.y, x[node].q.z, x[node].q.w));
        ExpectNear(Vector3f(evaluated[size_t(node)].t.x, evaluated[size_t(node)].t.y, evaluated[size_t(node)].t.z), sampled.positions[b],
                   human::kBodyBoneName[b]);
    }
    ExpectNear(evaluatedHand, sampled.positions[human::kLeftHand], "the evaluation moved the exposed hand");
    // The arm's muscle turns it between the sampled times: the pose is the clip's.
    EXPECT_LT(std::abs(Dot(expected[0].rotations[human::kLeftUpperArm], expected[1].rotations[human::kLeftUpperArm])), 1.0f - 1e-4f);
}
} // namespace animatortests
