// Animators in the director's phases: 1,000 generic characters, each a
// chain of six bones animated by an Animator playing a 1D blend tree of
// three clips (dense position curves) over "Speed", evaluated in one job per
// animator on 1, 2 and 8 workers. The reference, in the same run, is a plain
// loop on one thread that samples the same dense frames, blends the three
// clips by the same weights and writes the same transforms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Animation/Fixtures/AnimationClipFixtures.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/avatar/Avatar.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

// A named namespace: the unity build joins the benchmark files.
namespace animatorbenchmarks
{
constexpr int kCharacters = 1000;
constexpr int kBones = 6;
constexpr int kFrames = 3;
constexpr float kSampleRate = 2;
constexpr float kStep = 1.0f / 60.0f;
const std::vector<float> kThresholds = {0, 1, 2};

// Bone b of clip k at frame f: x moves, y is the bone's height.
float SampleX(int k, int b, int f) { return float((k + 1) * (f + 1)) * 0.1f + float(b) * 0.01f; }

std::string BonePath(int b)
{
    std::string path = "B0";
    for (int i = 1; i <= b; ++i)
        path += "/B" + std::to_string(i);
    return path;
}

void GiveBoneCurves(AnimationClip& clip, int k)
{
    StoredAnimationClip stored;
    stored.muscle.denseFrameCount = kFrames;
    stored.muscle.denseCurveCount = 3 * kBones;
    stored.muscle.denseSampleRate = kSampleRate;
    for (int f = 0; f < kFrames; ++f)
        for (int b = 0; b < kBones; ++b)
            stored.muscle.denseSamples.insert(stored.muscle.denseSamples.end(), {SampleX(k, b, f), float(b), 0.0f});
    stored.muscle.stopTime = 1;
    stored.muscleClipSize = 4096;
    for (int b = 0; b < kBones; ++b)
    {
        GenericBinding binding;
        binding.path = ComputeCRC32(BonePath(b).c_str());
        binding.attribute = 1;
        binding.classID = 4;
        stored.bindings.genericBindings.push_back(binding);
    }
    SerializedFileDescription file = MakeAnimationClipFile(stored, false, false);
    ReadFromBytes(clip, file.objects[0].data);
}

// The 1D tree's weights of the three clips at speed.
void TreeWeights(float speed, float out[3])
{
    const float s = std::clamp(speed, 0.0f, 2.0f);
    out[0] = std::max(0.0f, 1.0f - s);
    out[1] = 1.0f - std::abs(s - 1.0f);
    out[2] = std::max(0.0f, s - 1.0f);
}

struct Character
{
    Velka::GameObject* root = nullptr;
    Transform* bones[kBones] = {};
    Animator* animator = nullptr;
};

Character MakeCharacter()
{
    Character c;
    c.root = CreateGameObject("Character", "Transform", nullptr);
    Transform* parent = c.root->QueryComponentTransform();
    for (int b = 0; b < kBones; ++b)
    {
        Velka::GameObject* go = CreateGameObject(("B" + std::to_string(b)).c_str(), "Transform", nullptr);
        c.bones[b] = go->QueryComponentTransform();
        c.bones[b]->SetParent(parent, Transform::kLocalPositionStays);
        parent = c.bones[b];
    }
    return c;
}

// The classes and hooks are added once a process; the clips, controller and
// characters are made for each benchmark and destroyed when it ends, so no
// animator of it stays in the director's lists for another benchmark.
void AddAnimatorClassesOnce()
{
    static const bool added = [] {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartSceneBenchmarks();
        if (Object::ClassIDToRTTI(CLASS_ID(AnimationClip)) == nullptr)
            AddObjectModelClasses({&RegisterClass_Motion, &RegisterClass_AnimationClip});
        if (Object::ClassIDToRTTI(CLASS_ID(AnimatorController)) == nullptr)
            AddObjectModelClasses({&RegisterClass_RuntimeAnimatorController, &RegisterClass_AnimatorController});
        if (Object::ClassIDToRTTI(CLASS_ID(Renderer)) == nullptr)
            AddObjectModelClasses({&RegisterClass_Renderer});
        AddObjectModelClasses({&RegisterClass_Avatar, &RegisterClass_Animator});
        Animator::InitializeClass();
        InstallHookRows(DirectorPlayerHookRows());
        return true;
    }();
    (void)added;
}

struct World
{
    ChainedBlobAllocator storage;
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = nullptr;
    std::vector<Character> animated;
    std::vector<Character> plain;

    World()
    {
        AddAnimatorClassesOnce();
        for (int k = 0; k < 3; ++k)
        {
            auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
            GiveBoneCurves(*clip, k);
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            clips.push_back(clip);
        }
        StoredAnimatorController stored;
        stored.name = "Blend";
        stored.constant = MakeFixtureBlendController(kThresholds, storage);
        stored.controllerSize = 4096;
        for (const char* name : {"Base Layer", "Move", "Base Layer.Move", "Speed"})
            stored.tos.emplace_back(ComputeCRC32(name), name);
        std::sort(stored.tos.begin(), stored.tos.end());
        for (AnimationClip* clip : clips)
            stored.clips.emplace_back(clip->GetInstanceID());
        controller = ReadFixtureController(stored);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < kCharacters; ++i)
        {
            Character c = MakeCharacter();
            VelkaStr error;
            c.animator = static_cast<Animator*>(AddComponentWithRequirements(*c.root, CLASS_ID(Animator), nullptr, &error));
            c.animator->SetRuntimeAnimatorController(controller);
            c.animator->SetFloatString("Speed", float(i % 5) * 0.5f);
            animated.push_back(c);
            plain.push_back(MakeCharacter());
        }
    }
    ~World()
    {
        for (const std::vector<Character>* list : {&animated, &plain})
            for (const Character& c : *list)
                DestroyObjectHighLevel(c.root);
        DestroySingleObject(controller);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
        // The released players leave the director's lists at its next phase.
        director::GetDirectorManager().RunPhase(0);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;
};

void Frame(float dt)
{
    director::DirectorTimeSnapshot time;
    time.deltaTime = dt;
    time.unscaledDeltaTime = dt;
    director::GetDirectorManager().AdvanceUpdateTime(time);
    director::GetDirectorManager().RunPhase(2);
    director::GetDirectorManager().RunPhase(3);
    director::GetDirectorManager().RunPhase(4);
}

void BM_AnimatorsInJobs(benchmark::State& state)
{
    const World world;
    CreateJobQueue(int(state.range(0)));
    // The first frame builds every animator's graph (about 25 frames' worth);
    // the row is the cost of a frame after it.
    Frame(kStep);
    for (auto _ : state)
        Frame(kStep);
    DestroyJobQueue();
    // A figure of animators that wrote nothing would measure nothing.
    const Vector3f last = world.animated[1].bones[kBones - 1]->GetLocalPosition();
    if (!(last.y == float(kBones - 1) && last.x > 0))
        state.SkipWithError("the animators wrote no pose");
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_AnimatorsInJobs)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sampling, blend and writes, one character after another.
void BM_PlainBlendLoop(benchmark::State& state)
{
    World world;
    float time = 0;
    for (auto _ : state)
    {
        time += kStep;
        const float loop = time - float(int(time));
        const float frame = std::clamp(loop * kSampleRate, 0.0f, float(kFrames - 1));
        const int f = std::min(int(frame), kFrames - 2);
        const float u = frame - float(f);
        for (int i = 0; i < kCharacters; ++i)
        {
            float weights[3];
            TreeWeights(float(i % 5) * 0.5f, weights);
            Character& c = world.plain[size_t(i)];
            for (int b = 0; b < kBones; ++b)
            {
                Vector3f blended(0, 0, 0);
                for (int k = 0; k < 3; ++k)
                {
                    const float x = SampleX(k, b, f) + (SampleX(k, b, f + 1) - SampleX(k, b, f)) * u;
                    blended += Vector3f(x, float(b), 0) * weights[k];
                }
                c.bones[b]->SetLocalPosition(blended);
            }
        }
    }
    benchmark::DoNotOptimize(world.plain[0].bones[kBones - 1]->GetLocalPosition());
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_PlainBlendLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace animatorbenchmarks
