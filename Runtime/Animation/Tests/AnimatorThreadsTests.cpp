// Animators evaluated in jobs on several workers while the main thread
// changes their parameters and blend weights between frames: every pose
// written is the one the test computes for that frame.
#include <memory>

#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Core/Jobs/JobQueue.h"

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
        for (Character& c : characters)
            DestroyObjectHighLevel(c.root, true);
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
        Character c;
        c.root = CreateGameObject("Root", "Transform", nullptr);
        c.arm = CreateGameObject("Arm", "Transform", nullptr);
        c.arm->QueryComponentTransform()->SetParentInternal(c.root->QueryComponentTransform());
        c.arm->TransformParentHasChanged();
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
    for (int i = 0; i < kCount; ++i)
    {
        Character c;
        c.root = CreateGameObject("Root", "Transform", nullptr);
        c.arm = CreateGameObject("Arm", "Transform", nullptr);
        c.arm->QueryComponentTransform()->SetParentInternal(c.root->QueryComponentTransform());
        c.arm->TransformParentHasChanged();
        c.animator = AddAnimator(*c.root);
        c.animator->SetRuntimeAnimatorController(controller);
        ASSERT_TRUE(c.animator->IsInitialized());
        // The fixture's tear-down destroys a graph per character.
        c.nodes = std::make_unique<RuntimeAllocator>();
        c.mixer = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(*c.nodes);
        characters.push_back(std::move(c));
    }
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
            ExpectNear(characters[size_t(i)].arm->QueryComponentTransform()->GetLocalPosition(), expected, "blend");
        }
    }
}
} // namespace animatortests
