// Animators evaluated in jobs on several workers while the main thread
// changes their parameters and blend weights between frames: every pose
// written is the one the test computes for that frame.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/controller/ParameterLock.h"
#include "Runtime/Animation/legacy/AnimatorUtility.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Math/Matrix4x4.h"

// A named namespace: the unity build joins the test files.
namespace animatortests
{
class AnimatorThreads : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        CreateJobQueue(4);
    }
    void TearDown() override
    {
        // Inner characters first: an outer one's destruction takes its subtree.
        for (auto it = characters.rbegin(); it != characters.rend(); ++it)
            DestroyObjectHighLevel(it->root, true);
        for (Character& c : characters)
            c.mixer->DestroyGraph(*c.nodes);
        characters.clear();
        DestroyJobQueue();
        AnimatorTest::TearDown();
    }

    struct Character
    {
        Velka::GameObject* root;
        Velka::GameObject* arm;
        Animator* animator;
        // One allocator per graph: the jobs of different animators never share one.
        std::unique_ptr<RuntimeAllocator> nodes;
        director::AnimationMixerPlayable* mixer;
    };
    std::vector<Character> characters;

    // A root with an arm; the rest is the caller's.
    static Character NewArm()
    {
        Character c;
        c.root = CreateGameObject("Root", "Transform", nullptr);
        c.arm = CreateGameObject("Arm", "Transform", nullptr);
        c.arm->QueryComponentTransform()->SetParentInternal(c.root->QueryComponentTransform());
        c.arm->TransformParentHasChanged();
        return c;
    }

    // count characters on the controller, each a root with an arm; with
    // nested, every second one rides on the one before's arm.
    void AddCharacters(AnimatorController* controller, int count, bool nested = false)
    {
        for (int i = 0; i < count; ++i)
        {
            Character c = NewArm();
            if (nested && i % 2 == 1)
            {
                c.root->QueryComponentTransform()->SetParentInternal(characters.back().arm->QueryComponentTransform());
                c.root->TransformParentHasChanged();
            }
            c.animator = AddAnimator(*c.root);
            c.animator->SetRuntimeAnimatorController(controller);
            ASSERT_TRUE(c.animator->IsInitialized());
            // The fixture's tear-down destroys a graph per character.
            c.nodes = std::make_unique<RuntimeAllocator>();
            c.mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(*c.nodes);
            characters.push_back(std::move(c));
        }
    }
};

TEST_F(AnimatorThreads, AnimatorsEvaluateInJobsWhileParametersChangeBetweenFrames)
{
    const ArmClip a{{0, 1, 4}}, b{{10, 6, 2}};
    AnimationClip* clipA = NewClip(a);
    AnimationClip* clipB = NewClip(b);
    AnimatorController* controller = LoadController();
    constexpr int kCount = 24;
    for (int i = 0; i < kCount; ++i)
    {
        Character c = NewArm();
        c.animator = AddAnimator(*c.root);
        c.nodes = std::make_unique<RuntimeAllocator>();
        c.mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(*c.nodes);
        auto* pa =
            new (c.nodes->Allocate(sizeof(SampledClipPlayable), alignof(SampledClipPlayable))) SampledClipPlayable(*clipA, *c.animator);
        auto* pb =
            new (c.nodes->Allocate(sizeof(SampledClipPlayable), alignof(SampledClipPlayable))) SampledClipPlayable(*clipB, *c.animator);
        auto* states = director::AnimationPlayable::Create<AnimatorControllerPlayable>(*c.nodes);
        states->SetAnimatorController(controller);
        ASSERT_TRUE(director::ConnectAnimationPlayables(pa, c.mixer, -1, 0));
        ASSERT_TRUE(director::ConnectAnimationPlayables(pb, c.mixer, -1, 0));
        ASSERT_TRUE(director::ConnectAnimationPlayables(states, c.mixer, -1, 0));
        c.mixer->SetInputWeight(2, 0);
        c.animator->Play(c.mixer, nullptr);
        characters.push_back(std::move(c));
    }
    const float dt = 0.05f;
    for (int frame = 1; frame <= 12; ++frame)
    {
        // Between frames, on the main thread.
        for (int i = 0; i < kCount; ++i)
        {
            const float w = float((i + frame) % 5) / 4.0f;
            characters[size_t(i)].mixer->SetInputWeight(0, w);
            characters[size_t(i)].mixer->SetInputWeight(1, 1 - w);
            if (frame > 1)
            {
                EXPECT_EQ(characters[size_t(i)].animator->SetFloatID(fixture::kSpeedID, w), kParameterDone);
            }
        }
        Frame(dt);
        const float t = float(frame) * dt;
        const Vector3f ea = ExpectedArm(a, t), eb = ExpectedArm(b, t);
        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " animator " << i);
            const float w = float((i + frame) % 5) / 4.0f;
            ExpectNear(characters[size_t(i)].arm->QueryComponentTransform()->GetLocalPosition(),
                       Vector3f(ea.x * w + eb.x * (1 - w), ea.y * w + eb.y * (1 - w), 0), "blend");
            if (frame > 1)
            {
                EXPECT_FLOAT_EQ(characters[size_t(i)].animator->GetFloatString("Speed"), float((i + frame) % 5) / 4.0f);
            }
        }
    }
}

// Two hundred animators, each playing the 1D blend controller through its
// own controller playable, while the main thread sets every "Speed" between
// frames: each frame's pose is the blend of the clips at the weights the
// speed gives, for every animator.
TEST_F(AnimatorThreads, TwoHundredControllerAnimatorsEvaluateInJobsWhileScriptsSetParameters)
{
    const std::vector<ArmClip> arms = {{{0, 1, 4}}, {{10, 6, 2}}, {{-3, 5, 9}}};
    std::vector<AnimationClip*> treeClips;
    for (const ArmClip& samples : arms)
        treeClips.push_back(NewClip(samples));
    AnimatorController* controller = LoadBlendController(treeClips, {0, 1, 2});
    // Speed -> weights of the three clips.
    struct Step
    {
        float speed;
        float weights[3];
    };
    const Step steps[] = {{0, {1, 0, 0}}, {0.5f, {0.5f, 0.5f, 0}}, {1, {0, 1, 0}}, {1.5f, {0, 0.5f, 0.5f}}, {2, {0, 0, 1}}};
    constexpr int kCount = 200;
    // Every second character rides on the one before's arm: the outer pose
    // job meets the inner animator's subtree, which its own job tells.
    ASSERT_NO_FATAL_FAILURE(AddCharacters(controller, kCount, true));
    for (int frame = 0; frame < 10; ++frame)
    {
        for (int i = 0; i < kCount; ++i)
            characters[size_t(i)].animator->SetFloatString("Speed", steps[(i + frame) % 5].speed);
        Frame(0.05f);
        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " animator " << i);
            Animator& animator = *characters[size_t(i)].animator;
            AnimatorStateInfo info;
            ASSERT_TRUE(animator.GetCurrentAnimatorStateInfo(0, info));
            const float t = info.normalizedTime * info.length;
            Vector3f expected(0, 0, 0);
            for (size_t k = 0; k < arms.size(); ++k)
                expected += ExpectedArm(arms[k], t) * steps[(i + frame) % 5].weights[k];
            const Transform& written = *characters[size_t(i)].arm->QueryComponentTransform();
            ExpectNear(written.GetLocalPosition(), expected, "blend");
            EXPECT_EQ(written.GetPendingChangeMask(), 0) << "told";
        }
    }
}
// Animators evaluated in groups of jobs (more than a group a thread, the
// last group short) write, bit for bit, the poses and state times the same
// animators write evaluated one after another without a queue, frame after
// frame of random speeds.
TEST_F(AnimatorThreads, AnimatorsInGroupsOfJobsWriteWhatTheyWriteWithoutAQueue)
{
    const std::vector<ArmClip> arms = {{{0, 1, 4}}, {{10, 6, 2}}, {{-3, 5, 9}}};
    std::vector<AnimationClip*> treeClips;
    for (const ArmClip& samples : arms)
        treeClips.push_back(NewClip(samples));
    AnimatorController* controller = LoadBlendController(treeClips, {0, 1, 2});
    constexpr int kCount = 350;
    constexpr int kFrames = 6;
    struct Written
    {
        Vector3f arm;
        float normalizedTime;
    };
    std::vector<Written> written[2];
    for (int run = 0; run < 2; ++run)
    {
        if (run == 1)
            DestroyJobQueue();
        ASSERT_NO_FATAL_FAILURE(AddCharacters(controller, kCount));
        std::mt19937 random(11);
        for (int frame = 0; frame < kFrames; ++frame)
        {
            for (Character& c : characters)
                c.animator->SetFloatString("Speed", std::uniform_real_distribution<float>(-0.2f, 2.2f)(random));
            Frame(0.04f);
            for (const Character& c : characters)
            {
                AnimatorStateInfo info;
                ASSERT_TRUE(c.animator->GetCurrentAnimatorStateInfo(0, info));
                written[run].push_back(Written{c.arm->QueryComponentTransform()->GetLocalPosition(), info.normalizedTime});
            }
        }
        for (auto it = characters.rbegin(); it != characters.rend(); ++it)
            DestroyObjectHighLevel(it->root, true);
        for (Character& c : characters)
            c.mixer->DestroyGraph(*c.nodes);
        characters.clear();
    }
    CreateJobQueue(4);
    ASSERT_EQ(written[0].size(), written[1].size());
    for (size_t i = 0; i < written[0].size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "frame " << i / kCount << " animator " << i % kCount);
        EXPECT_EQ(std::memcmp(&written[0][i].arm, &written[1][i].arm, sizeof(Vector3f)), 0);
        EXPECT_EQ(written[0][i].normalizedTime, written[1][i].normalizedTime);
        if (HasFailure())
            break;
    }
}

// A clip of many bones whose "Arm" comes last, far into its curves: the
// others are bound to nothing and hold values no arm ever takes.
void GiveWideArmCurves(AnimationClip& clip, const ArmClip& arm, int bones)
{
    StoredAnimationClip stored;
    stored.muscle.denseFrameCount = 3;
    stored.muscle.denseCurveCount = UInt32(3 * bones);
    stored.muscle.denseSampleRate = 2;
    for (int f = 0; f < 3; ++f)
        for (int b = 0; b < bones; ++b)
        {
            if (b + 1 < bones)
                stored.muscle.denseSamples.insert(stored.muscle.denseSamples.end(), {1000.0f + float(b), 1000.0f, 1000.0f});
            else
                stored.muscle.denseSamples.insert(stored.muscle.denseSamples.end(), {arm.x[f], float(f), 0.0f});
            GenericBinding binding = ArmPosition();
            if (b + 1 < bones)
                binding.path = ComputeCRC32(("Unbound" + std::to_string(b)).c_str());
            if (f == 0)
                stored.bindings.genericBindings.push_back(binding);
        }
    stored.muscle.stopTime = 1;
    stored.muscleClipSize = 16384;
    SerializedFileDescription file = MakeAnimationClipFile(stored, false, false);
    ReadFromBytes(clip, file.objects[0].data);
}

// Animators of two controllers, whose trees mix narrow clips with wide ones
// (more curves than a job keeps on its stack), each animator at its own
// playback speed and "Speed": every job samples other animators' clips at
// other times in between, and every arm still takes its own clips' blend.
TEST_F(AnimatorThreads, AnimatorsSamplingWideAndNarrowClipsAtTheirOwnTimesWriteTheirOwnBlend)
{
    const std::vector<ArmClip> arms[2] = {{{{0, 1, 4}}, {{10, 6, 2}}, {{-3, 5, 9}}}, {{{7, -2, 3}}, {{-8, 4, 1}}, {{2, 2, -6}}}};
    // Bones a clip; one is a narrow clip of the arm alone.
    const int bones[2][3] = {{1, 90, 1}, {120, 1, 100}};
    AnimatorController* controllers[2];
    for (int k = 0; k < 2; ++k)
    {
        std::vector<AnimationClip*> treeClips;
        for (int c = 0; c < 3; ++c)
        {
            AnimationClip* clip = nullptr;
            if (bones[k][c] > 1)
            {
                clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
                GiveWideArmCurves(*clip, arms[k][size_t(c)], bones[k][c]);
                clip->AwakeFromLoad(kDefaultAwakeFromLoad);
                clips.push_back(clip);
            }
            else
                clip = NewClip(arms[k][size_t(c)]);
            treeClips.push_back(clip);
        }
        controllers[k] = LoadBlendController(treeClips, {0, 1, 2});
    }
    constexpr int kCount = 96;
    for (int i = 0; i < kCount; ++i)
    {
        ASSERT_NO_FATAL_FAILURE(AddCharacters(controllers[i % 2], 1));
        characters.back().animator->SetSpeed(0.5f + 0.25f * float(i % 7));
    }
    std::mt19937 random(5);
    for (int frame = 0; frame < 8; ++frame)
    {
        std::vector<float> speeds;
        for (Character& c : characters)
        {
            speeds.push_back(std::uniform_real_distribution<float>(-0.2f, 2.2f)(random));
            c.animator->SetFloatString("Speed", speeds.back());
        }
        Frame(0.04f);
        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " animator " << i);
            Animator& animator = *characters[size_t(i)].animator;
            AnimatorStateInfo info;
            ASSERT_TRUE(animator.GetCurrentAnimatorStateInfo(0, info));
            const float t = info.normalizedTime * info.length;
            const float s = std::clamp(speeds[size_t(i)], 0.0f, 2.0f);
            const float weights[3] = {std::max(0.0f, 1 - s), 1 - std::abs(s - 1), std::max(0.0f, s - 1)};
            Vector3f expected(0, 0, 0);
            for (size_t c = 0; c < 3; ++c)
                expected += ExpectedArm(arms[i % 2][c], t) * weights[c];
            ExpectNear(characters[size_t(i)].arm->QueryComponentTransform()->GetLocalPosition(), expected, "blend");
            if (HasFailure())
                return;
        }
    }
}

// A script thread sets and reads "Speed" through the animators' controller
// playables and through the animators' own calls, by hash and by name, while
// the main thread runs frames whose jobs step the state machines and
// evaluate; afterwards every animator plays the speed set last.
TEST_F(AnimatorThreads, ParametersSetFromAnotherThreadWhileTheJobsRunAreKept)
{
    const std::vector<ArmClip> arms = {{{0, 1, 4}}, {{10, 6, 2}}, {{-3, 5, 9}}};
    std::vector<AnimationClip*> treeClips;
    for (const ArmClip& samples : arms)
        treeClips.push_back(NewClip(samples));
    AnimatorController* controller = LoadBlendController(treeClips, {0, 1, 2});
    constexpr int kCount = 16;
    std::vector<AnimatorControllerPlayable*> controllerPlayables;
    ASSERT_NO_FATAL_FAILURE(AddCharacters(controller, kCount));
    for (const Character& c : characters)
    {
        ASSERT_NE(c.animator->GetControllerPlayable(), nullptr);
        controllerPlayables.push_back(c.animator->GetControllerPlayable());
    }
    Frame(0.05f);
    // The ways a script reaches a parameter, by index.
    const auto set = [&](int route, size_t i, float speed) {
        Animator& animator = *characters[i].animator;
        switch (route)
        {
        case 0: return controllerPlayables[i]->SetFloat(fixture::kSpeedID, speed) == kParameterDone;
        case 1: return animator.SetFloatID(fixture::kSpeedID, speed) == kParameterDone;
        default: animator.SetFloatString("Speed", speed); return true;
        }
    };
    const auto get = [&](int route, size_t i, float& read) {
        Animator& animator = *characters[i].animator;
        switch (route)
        {
        case 0: return controllerPlayables[i]->GetFloat(fixture::kSpeedID, read) == kParameterDone;
        case 1: return animator.GetFloatID(fixture::kSpeedID, read) == kParameterDone;
        default: read = animator.GetFloatString("Speed"); return true;
        }
    };
    constexpr int kRoutes = 3;
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread script([&] {
        for (int round = 0; round < 200; ++round)
            for (size_t i = 0; i < controllerPlayables.size(); ++i)
            {
                const float speed = float(round % 5) * 0.5f;
                float read = -1;
                if (!set(round % kRoutes, i, speed) || !get((round + 1) % kRoutes, i, read) || read < 0 || read > 2)
                    failures.fetch_add(1);
            }
        // Last: speed 1 for the even animators, 2 for the odd ones.
        for (size_t i = 0; i < controllerPlayables.size(); ++i)
            set(int(i) % kRoutes, i, i % 2 == 0 ? 1.0f : 2.0f);
        done = true;
    });
    int frames = 0;
    while (!done && frames < 100000)
    {
        Frame(0.05f);
        ++frames;
    }
    script.join();
    EXPECT_EQ(failures.load(), 0);
    Frame(0.05f);
    for (int i = 0; i < kCount; ++i)
    {
        SCOPED_TRACE(testing::Message() << "animator " << i);
        Animator& animator = *characters[size_t(i)].animator;
        EXPECT_EQ(animator.GetFloatString("Speed"), i % 2 == 0 ? 1.0f : 2.0f);
        AnimatorStateInfo info;
        ASSERT_TRUE(animator.GetCurrentAnimatorStateInfo(0, info));
        const ArmClip& played = arms[i % 2 == 0 ? 1 : 2];
        ExpectNear(characters[size_t(i)].arm->QueryComponentTransform()->GetLocalPosition(),
                   ExpectedArm(played, info.normalizedTime * info.length), "the last speed's clip");
    }
}

// Optimised animators whose skin matrices are computed in jobs once their
// own jobs are done: every task gives, bit for bit, what the same task
// computed on the main thread gives, and a task naming a node past the
// skeleton fails in the job as it does inline.
TEST_F(AnimatorThreads, SkinMatricesInJobsEqualTheMainThreadsAndRefuseBadNodesAlike)
{
    const std::vector<ArmClip> arms = {{{0, 1, 4}}, {{10, 6, 2}}, {{-3, 5, 9}}};
    std::vector<AnimationClip*> treeClips;
    for (const ArmClip& samples : arms)
        treeClips.push_back(NewClip(samples));
    AnimatorController* controller = LoadBlendController(treeClips, {0, 1, 2});
    Avatar* avatar = MakeChainAvatar("Arm", {"Arm"}, {Vector3f(0, 2, 0)});
    clips.insert(clips.begin(), avatar);
    constexpr int kCount = 64;
    for (int i = 0; i < kCount; ++i)
    {
        Character c;
        c.root = CreateGameObject("Root", "Transform", nullptr);
        c.arm = nullptr;
        c.root->QueryComponentTransform()->SetPosition(Vector3f(float(i), 0, 0));
        c.animator = AddAnimator(*c.root);
        c.animator->SetAvatar(avatar);
        c.animator->SetHasTransformHierarchy(false);
        c.animator->SetRuntimeAnimatorController(controller);
        c.animator->SetFloatString("Speed", float(i % 5) * 0.5f);
        ASSERT_TRUE(c.animator->IsInitialized());
        c.nodes = std::make_unique<RuntimeAllocator>();
        c.mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(*c.nodes);
        characters.push_back(std::move(c));
    }
    Matrix4x4f bindposes[2];
    bindposes[0].SetTranslate(Vector3f(0, 0, -3));
    bindposes[1].SetScale(Vector3f(2, 2, 2));
    const uint16_t goodNodes[2] = {1, 0};
    const uint16_t badNodes[2] = {1, 2};
    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame(0.2f);
        std::vector<CalculateSkinMatricesTask> tasks(kCount);
        std::vector<Matrix4x4f> inJobs(2 * kCount), onMain(2 * kCount);
        for (int i = 0; i < kCount; ++i)
        {
            CalculateSkinMatricesTask& task = tasks[size_t(i)];
            task.animatorSource = characters[size_t(i)].animator;
            task.boneIndices = i % 7 == 3 ? badNodes : goodNodes;
            task.rootBoneIndex = i % 2;
            task.boneCount = 2;
            task.bindposes = i % 3 == 0 ? nullptr : bindposes;
            task.output = &inJobs[size_t(2 * i)];
        }
        std::unique_ptr<bool[]> results(new bool[kCount]);
        JobFence fence;
        ScheduleAnimatorSkinMatrices(fence, tasks.data(), results.get(), kCount);
        SyncFence(fence);
        for (int i = 0; i < kCount; ++i)
        {
            SCOPED_TRACE(i);
            CalculateSkinMatricesTask task = tasks[size_t(i)];
            task.output = &onMain[size_t(2 * i)];
            const bool expected = CalculateAnimatorSkinMatrices(task);
            EXPECT_EQ(expected, i % 7 != 3);
            ASSERT_EQ(results[size_t(i)], expected);
            if (!expected)
                continue;
            for (int b = 0; b < 2; ++b)
                for (int k = 0; k < 16; ++k)
                    EXPECT_EQ(inJobs[size_t(2 * i + b)].m_Data[k], onMain[size_t(2 * i + b)].m_Data[k]) << "bone " << b;
        }
        // The arm's node is the blend the speed gives, which the jobs saw too.
        AnimatorStateInfo info;
        ASSERT_TRUE(characters[1].animator->GetCurrentAnimatorStateInfo(0, info));
        const Vector3f e =
            (ExpectedArm(arms[0], info.normalizedTime * info.length) + ExpectedArm(arms[1], info.normalizedTime * info.length)) * 0.5f;
        // Animator 1: root bone 1 (the arm), so bone 0 (the arm) is the identity times its bind pose.
        Matrix4x4f armTask;
        CalculateSkinMatricesTask task = tasks[1];
        task.rootBoneIndex = 0;
        task.bindposes = nullptr;
        task.output = &armTask;
        task.boneCount = 1;
        ASSERT_TRUE(CalculateAnimatorSkinMatrices(task));
        EXPECT_NEAR(armTask.Get(0, 3), e.x, 1e-4f);
        EXPECT_NEAR(armTask.Get(1, 3), e.y, 1e-4f);
    }
}
// Threads that take the lock (nested, as a step's script calls do) and then
// make a read-modify-write no other holder may interleave: none is lost.
TEST(ParameterLockThreads, NestedHoldsOnSeveralThreadsExcludeEachOther)
{
    ParameterLock lock;
    constexpr int kThreads = 4, kRounds = 20000;
    int counter = 0;
    int inside = 0;
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int r = 0; r < kRounds; ++r)
            {
                ParameterLock::AutoLock outer(lock);
                if (++inside != 1)
                    overlapped = true;
                {
                    ParameterLock::AutoLock nested(lock);
                    const int read = counter;
                    std::this_thread::yield();
                    counter = read + 1;
                }
                // Still held after the nested hold ends.
                const int read = counter;
                counter = read + 1;
                --inside;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(counter, 2 * kThreads * kRounds);
}
} // namespace animatortests
