// The director's phase dispatch over 1,000 players, and 1,000 mixers of three
// sources evaluated per frame against a plain weighted blend of the same
// arrays.
// 1,000 controller playables of one layer whose state plays a 1D blend tree
// of three clips, each prepared (the state machine's step) and evaluated
// (the graph down to its clip nodes, whose sampler copies each clip's values)
// per frame, against a plain loop doing the same blend-tree weights, state
// and clip times, clip sampling and masked weighted blend of the clips'
// arrays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Benchmarks/SceneBenchmarkStartUp.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Fixtures/ControllerFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"

namespace
{
constexpr int kPlayers = 1000;
constexpr UInt32 kValues = 32;

// Does next to nothing when prepared, so the time measured is mostly the dispatch itself and not
// the nodes' work.
class NativeNode : public director::Playable
{
public:
    void PrepareFrame(director::FrameData& frame, director::Playable*) override { benchmark::DoNotOptimize(frame.updateId); }
};

// Registers one phase callback that only looks at the number of entries it is handed, which keeps
// the consumer's side of the dispatch cheap.
class Consumer : public director::DirectorPlayerClient
{
public:
    void GetPhaseCallbacks(std::vector<PhaseCallback>& out) override
    {
        out.push_back(
            PhaseCallback{[](const std::vector<director::PlayerBindingEntry>& entries) { benchmark::DoNotOptimize(entries.size()); }, 2});
    }
};

void BM_DirectorPhaseDispatch(benchmark::State& state)
{
    // Players another benchmark left would be dispatched with these.
    if (!director::GetDirectorManager().GetUpdateTimeList().empty() || !director::GetDirectorManager().GetFixedTimeList().empty())
    {
        // The manager is shared by the whole process, so leftover players would be counted in this
        // result. The run is reported as skipped instead.
        state.SkipWithError("the director holds players of another benchmark");
        return;
    }
    // Holds 4 nodes per player, 4,000 in all. Because the vector stores unique_ptrs, it may
    // reallocate while growing and the raw root pointer, and those already connected, stay valid.
    std::vector<std::unique_ptr<NativeNode>> nodes;
    std::vector<director::DirectorPlayerState*> states;
    Consumer consumer;
    for (int i = 0; i < kPlayers; ++i)
    {
        NativeNode* root = nodes.emplace_back(std::make_unique<NativeNode>()).get();
        for (int k = 0; k < 3; ++k)
            director::Playable::Connect(nodes.emplace_back(std::make_unique<NativeNode>()).get(), root, -1, -1);
        // Each state is bound to its root and the shared consumer and then started. The states are
        // given up through Release after the loop, not deleted here.
        auto* s = new director::DirectorPlayerState();
        s->Bind(root, &consumer, -1, nullptr);
        s->Start();
        states.push_back(s);
    }
    director::DirectorManager& manager = director::GetDirectorManager();
    // The same snapshot is passed in each iteration, so the director sees a constant step.
    const director::DirectorTimeSnapshot time{1.0 / 60, 1.0 / 60, 0.02, 1.0f};
    for (auto _ : state)
    {
        // Time is advanced once, and then the phases run in ascending order, making one iteration
        // one whole frame for all players.
        manager.AdvanceUpdateTime(time);
        for (int phase = 0; phase < director::kDirectorPhaseCount; ++phase)
            manager.RunPhase(phase);
    }
    for (director::DirectorPlayerState* s : states)
        s->Release();
    // One more pass of phase 0 after the releases, run while the nodes and the consumer the
    // players were bound to still exist.
    manager.RunPhase(0);
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_DirectorPhaseDispatch);

// A leaf that ignores its context and input and writes base + i into value i. It also sets each
// mask entry, marking the whole output as written.
class ArraySource : public director::AnimationPlayable
{
public:
    explicit ArraySource(float base) : m_Base(base) {}
    void Evaluate(const director::AnimationEvaluationContext&, const director::AnimationEvaluationInput&,
                  director::AnimationNodeOutput& output) override
    {
        for (UInt32 i = 0; i < kValues; ++i)
        {
            output.values->m_FloatValues[i] = m_Base + float(i);
            output.mask->m_FloatValues[i] = true;
        }
    }

private:
    float m_Base;
};

// The mixers take turns with one output, so it must be cleared before each evaluation, or values
// and mask entries of the previous mixer would still be there. FinishNodeOutput follows while the
// output still belongs to this mixer.
void BM_MixerOfThreeSources(benchmark::State& state)
{
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, kValues, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    director::AnimationEvaluationContext context{constant, defaults};
    std::vector<std::unique_ptr<director::AnimationMixerPlayable>> mixers;
    std::vector<std::unique_ptr<ArraySource>> sources;
    for (int i = 0; i < kPlayers; ++i)
    {
        auto& mixer = mixers.emplace_back(std::make_unique<director::AnimationMixerPlayable>());
        for (int k = 0; k < 3; ++k)
            director::ConnectAnimationPlayables(sources.emplace_back(std::make_unique<ArraySource>(float(k))).get(), mixer.get(), -1, -1);
        // The weights sum to 1 and the sources' bases are 0, 1 and 2, so a weighted sum gives 0.3
        // + 1.0 + i = 1.3 + i for value i.
        mixer->SetInputWeight(0, 0.2f);
        mixer->SetInputWeight(1, 0.3f);
        mixer->SetInputWeight(2, 0.5f);
    }
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(*constant, allocator);
    for (auto _ : state)
        for (auto& mixer : mixers)
        {
            director::ClearNodeOutput(*output);
            mixer->Evaluate(context, director::AnimationEvaluationInput{}, *output);
            director::FinishNodeOutput(context, *output);
            benchmark::DoNotOptimize(output->values->m_FloatValues[0]);
        }
    // The playables go first, then the output and the arrays they were evaluated with; the
    // constant goes last because the other two were created from it.
    mixers.clear();
    sources.clear();
    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(constant, allocator);
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_MixerOfThreeSources);

// The same three weighted arrays summed by a plain loop.
void BM_PlainThreeWayBlend(benchmark::State& state)
{
    std::vector<float> inputs[3];
    for (int k = 0; k < 3; ++k)
        for (UInt32 i = 0; i < kValues; ++i)
            inputs[k].push_back(float(k) + float(i));
    // Same weights as the mixer's inputs. As they sum to 1, nothing has to be filled in from
    // defaults.
    const float weights[3] = {0.2f, 0.3f, 0.5f};
    std::vector<float> out(kValues);
    for (auto _ : state)
        for (int p = 0; p < kPlayers; ++p)
        {
            for (UInt32 i = 0; i < kValues; ++i)
                out[i] = weights[0] * inputs[0][i] + weights[1] * inputs[1][i] + weights[2] * inputs[2][i];
            // The inputs do not change between players, so without this barrier the compiler could
            // merge the 1,000 identical blends into one.
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_PlainThreeWayBlend);
} // namespace

namespace controllerplayablebench
{
constexpr int kControllers = 1000;
constexpr UInt32 kClipValues = 32;
constexpr float kFrame = 1.0f / 60.0f;
// One threshold per clip, in ascending order. The plain loop relies on that order and on there
// being three of them.
const std::vector<float> kThresholds = {0, 0.5f, 1};

// Speeds run from 0.1 to just under 0.9, inside the thresholds, so in general two neighbouring
// clips blend: 0 and 1 in the lower half of the players, 1 and 2 in the upper. Player 250 gets
// 0.3.
float SpeedOf(int player) { return 0.1f + 0.8f * float(player) / float(kControllers); }
// Gives each clip its own range, so a mix-up would show in the sums: clip 1, slot 5 is 25.
float ClipValue(int clip, UInt32 slot) { return float(clip + 1) * 10.0f + float(slot); }

// One clip's ready values. CopyingSampler also hands out pointers to these as its bindings.
struct ClipValues
{
    float values[kClipValues];
};

// Stands in for the animation set: each clip's values, already sampled.
class CopyingSampler final : public director::AnimationClipSampler
{
public:
    // m_Values has room for three clips, so the list must not be longer than that.
    explicit CopyingSampler(const std::vector<AnimationClip*>& clips) : m_Clips(clips)
    {
        for (size_t k = 0; k < clips.size(); ++k)
            for (UInt32 i = 0; i < kClipValues; ++i)
                m_Values[k].values[i] = ClipValue(int(k), i);
    }
    // The binding is the address of the sampler's own array entry, cast to the opaque binding
    // type. Nothing is allocated, so the sampler must outlive each binding and stay where it is in
    // memory. A clip that is not in the list gives null.
    director::AnimationClipBinding* BindClip(const void* clip, RuntimeAllocator&) const override
    {
        for (size_t k = 0; k < m_Clips.size(); ++k)
            if (m_Clips[k] == clip)
                return reinterpret_cast<director::AnimationClipBinding*>(const_cast<ClipValues*>(&m_Values[k]));
        return nullptr;
    }
    // Empty because a binding points into m_Values and owns nothing.
    void ReleaseClip(director::AnimationClipBinding*, RuntimeAllocator&) const override {}
    // Casts the binding back to what BindClip returned, so it accepts only bindings of this
    // sampler. It ignores the sample time and copies all 32 values, so the output needs room for
    // at least that many floats.
    void SampleClip(director::AnimationClipBinding& binding, const director::AnimationClipSample&,
                    const director::AnimationEvaluationContext&, const director::AnimationEvaluationInput&,
                    director::AnimationNodeOutput& output) const override
    {
        const ClipValues& clip = reinterpret_cast<const ClipValues&>(binding);
        std::copy(clip.values, clip.values + kClipValues, output.values->m_FloatValues.begin());
        std::fill(output.mask->m_FloatValues.begin(), output.mask->m_FloatValues.end(), true);
    }

private:
    std::vector<AnimationClip*> m_Clips;
    ClipValues m_Values[3];
};

// Lets ReadFromBytes fill an existing controller: it offers the type name and Transfer expected of
// a root and forwards the transfer to the controller. It holds a reference, so the controller must
// outlive it.
struct ControllerRoot
{
    AnimatorController& controller;
    static const char* GetTypeString() { return "AnimatorController"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        controller.VirtualRedirectTransfer(transfer);
    }
};

// The controller and its clips, made once per process.
struct Controller
{
    ChainedBlobAllocator storage;
    std::vector<AnimationClip*> clips;
    AnimatorController* controller = nullptr;

    // The order matters: the classes are registered before objects of them are produced, and the
    // clips exist before the stored controller that refers to them is written out.
    Controller()
    {
        StartSceneBenchmarks();
        // Another benchmark in the same process may have registered the class already, so it is
        // added only if it is absent.
        if (Object::ClassIDToRTTI(CLASS_ID(AnimationClip)) == nullptr)
            AddObjectModelClasses({&RegisterClass_AnimationClip});
        if (Object::ClassIDToRTTI(CLASS_ID(AnimatorController)) == nullptr)
            AddObjectModelClasses({&RegisterClass_RuntimeAnimatorController, &RegisterClass_AnimatorController});
        StoredAnimatorController stored;
        stored.name = "Blend";
        stored.controllerSize = 4096;
        stored.constant = MakeFixtureBlendController(kThresholds, storage);
        for (int k = 0; k < 3; ++k)
        {
            auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            clips.push_back(clip);
            stored.clips.emplace_back(clip);
        }
        // The controller is filled by serialization: the stored form is written to bytes and read
        // back into the produced object. AwakeFromLoad comes after the read, when the data is in
        // place.
        SerializeByteArray bytes;
        WriteToBytes(stored, bytes);
        controller =
            static_cast<AnimatorController*>(Object::Produce(CLASS_ID(AnimatorController), 0, kMemBaseObject, kObjectCreationLocked));
        ControllerRoot root{*controller};
        ReadFromBytes(root, bytes);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
};

// Built on the first call and then shared. The benchmark library may call a benchmark function
// several times to settle its iteration count, and those calls reuse the same controller.
Controller& GetController()
{
    static Controller c;
    return c;
}

void BM_ControllerPlayablesBlendTree(benchmark::State& state)
{
    Controller& c = GetController();
    RuntimeAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(kFloatType, kClipValues, allocator);
    ValueArray* defaults = CreateValueArray(*constant, allocator);
    CopyingSampler sampler(c.clips);
    // Holds plain pointers to the constant, the defaults and the sampler above, so all three must
    // live until the playables have been released.
    director::AnimationEvaluationContext context;
    context.valueConstant = constant;
    context.defaultValues = defaults;
    context.clipSampler = &sampler;
    std::vector<std::unique_ptr<AnimatorControllerPlayable>> playables;
    for (int i = 0; i < kControllers; ++i)
    {
        auto& playable = playables.emplace_back(std::make_unique<AnimatorControllerPlayable>());
        playable->SetAnimatorController(c.controller);
        playable->SetFloat(fixture::kSpeedID, SpeedOf(i));
    }
    director::AnimationNodeOutput* output = director::CreateAnimationNodeOutput(*constant, allocator);
    director::FrameData frame;
    float checksum = 0;
    for (auto _ : state)
    {
        ++frame.updateId;
        // The old time is saved before the new one is added; the other way round, the step between
        // the two would be zero.
        frame.previousTime = frame.time;
        frame.time.seconds += kFrame;
        for (auto& playable : playables)
        {
            playable->PrepareFrame(frame, nullptr);
            // The context is handed down and the evaluation prepared only when the graph reports a
            // change. This must follow PrepareFrame, which can alter the graph, and precede
            // Evaluate, which uses what was prepared.
            if (playable->HasGraphChanged())
            {
                director::SetEvaluationContextRecursive(playable.get(), context);
                playable->PrepareEvaluation(context, *output);
            }
            director::ClearNodeOutput(*output);
            playable->Evaluate(context, director::AnimationEvaluationInput(), *output);
            director::FinishNodeOutput(context, *output);
            // Summing the last value of each output makes the results observable, so the work
            // cannot be dropped.
            checksum += output->values->m_FloatValues[kClipValues - 1];
        }
        benchmark::DoNotOptimize(checksum);
    }
    // The graphs are released while the sampler, the context's arrays and the allocator still
    // exist, and before the playables themselves are destroyed.
    for (auto& playable : playables)
        director::ReleaseGraphRecursive(playable.get());
    playables.clear();
    director::DestroyAnimationNodeOutput(output, allocator);
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(constant, allocator);
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_ControllerPlayablesBlendTree)->Unit(benchmark::kMicrosecond);

// The same per player: the 1D weights of its speed, the state's time over
// the weighted duration and each clip's time from it, each weighted clip's
// values sampled (copied), and their weighted sum topped up from the defaults
// where the weights sum below 1.
void BM_PlainBlendTreeLoop(benchmark::State& state)
{
    ClipValues clips[3];
    for (int k = 0; k < 3; ++k)
        for (UInt32 i = 0; i < kClipValues; ++i)
            clips[k].values[i] = ClipValue(k, i);
    struct PlayerState
    {
        float speed = 0;
        float time = 0;
        float clipTimes[3] = {};
        float clipPreviousTimes[3] = {};
    };
    std::vector<PlayerState> players(kControllers);
    for (int i = 0; i < kControllers; ++i)
        players[size_t(i)].speed = SpeedOf(i);
    // All lengths are 1 and the weights sum to 1, so the duration stays at about 1 and the time
    // grows by about 1/60 a frame. The general formula is kept so that its cost is included.
    const float lengths[3] = {1, 1, 1};
    const float defaults[kClipValues] = {};
    float out[kClipValues], scratch[kClipValues];
    float checksum = 0;
    for (auto _ : state)
    {
        for (PlayerState& p : players)
        {
            float w[3] = {0, 0, 0};
            const float x = p.speed;
            // Speeds at or beyond the ends give one clip the full weight, which also keeps k + 1
            // within the array below. Otherwise the two neighbours share it: x = 0.3 gives k = 0,
            // f = 0.6 and weights 0.4, 0.6, 0. At exactly 0.5, k is 1 and f is 0, so clip 1 has it
            // all.
            if (x <= kThresholds[0])
                w[0] = 1;
            else if (x >= kThresholds[2])
                w[2] = 1;
            else
            {
                const size_t k = x < kThresholds[1] ? 0 : 1;
                const float f = (x - kThresholds[k]) / (kThresholds[k + 1] - kThresholds[k]);
                w[k] = 1 - f;
                w[k + 1] = f;
            }
            const float duration = w[0] * lengths[0] + w[1] * lengths[1] + w[2] * lengths[2];
            // Kept before the time advances, because the clips' previous times are worked out from
            // it.
            const float previous = p.time;
            p.time += kFrame / duration;
            for (int k = 0; k < 3; ++k)
            {
                p.clipTimes[k] = lengths[k] * p.time;
                p.clipPreviousTimes[k] = lengths[k] * previous;
            }
            // The fraction of the current cycle, 0.25 for a time of 2.25. It is computed for its
            // cost alone and feeds nothing further.
            const float n = p.time - std::floor(p.time);
            benchmark::DoNotOptimize(n);
            // Every clip writes every value: no masks are needed.
            std::fill(out, out + kClipValues, 0.0f);
            float summed = 0;
            for (int k = 0; k < 3; ++k)
            {
                const float wk = w[k];
                // Clips without weight are not sampled, so a player usually copies two arrays and
                // not three. Written this way, the test also skips a NaN weight.
                if (!(wk > 0))
                    continue;
                std::copy(clips[k].values, clips[k].values + kClipValues, scratch);
                // Forces the copy into scratch to take place; otherwise the compiler could read
                // the clip's array directly and the sampling step would cost nothing.
                benchmark::DoNotOptimize(scratch);
                for (UInt32 i = 0; i < kClipValues; ++i)
                    out[i] += wk * scratch[i];
                summed += wk;
            }
            // Weights such as 1 - f and f can round to just under 1, in which case the rest comes
            // from the defaults. Those are zero here, so the values do not change.
            if (summed < 1.0f)
                for (UInt32 i = 0; i < kClipValues; ++i)
                    out[i] += (1.0f - summed) * defaults[i];
            // The clip times are not used by the blend, so they are kept alive explicitly.
            benchmark::DoNotOptimize(p.clipTimes);
            checksum += out[kClipValues - 1];
        }
        benchmark::DoNotOptimize(checksum);
    }
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_PlainBlendTreeLoop)->Unit(benchmark::kMicrosecond);
} // namespace controllerplayablebench
