// The director's phase dispatch over 1,000 players, and 1,000 mixers of three
// sources evaluated per frame against a plain weighted blend of the same
// arrays.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Animator/playables/AnimationPlayables.h"

namespace
{
constexpr int kPlayers = 1000;
constexpr UInt32 kValues = 32;

class NativeNode : public director::Playable
{
public:
    void PrepareFrame(director::FrameData& frame, director::Playable*) override { benchmark::DoNotOptimize(frame.updateId); }
};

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
    std::vector<std::unique_ptr<NativeNode>> nodes;
    std::vector<director::DirectorPlayerState*> states;
    Consumer consumer;
    for (int i = 0; i < kPlayers; ++i)
    {
        NativeNode* root = nodes.emplace_back(std::make_unique<NativeNode>()).get();
        for (int k = 0; k < 3; ++k)
            director::Playable::Connect(nodes.emplace_back(std::make_unique<NativeNode>()).get(), root, -1, -1);
        auto* s = new director::DirectorPlayerState();
        s->Bind(root, &consumer, -1, nullptr);
        s->Start();
        states.push_back(s);
    }
    director::DirectorManager& manager = director::GetDirectorManager();
    const director::DirectorTimeSnapshot time{1.0 / 60, 1.0 / 60, 0.02, 1.0f};
    for (auto _ : state)
    {
        manager.AdvanceUpdateTime(time);
        for (int phase = 0; phase < director::kDirectorPhaseCount; ++phase)
            manager.RunPhase(phase);
    }
    for (director::DirectorPlayerState* s : states)
        s->Release();
    manager.RunPhase(0);
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_DirectorPhaseDispatch);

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
    const float weights[3] = {0.2f, 0.3f, 0.5f};
    std::vector<float> out(kValues);
    for (auto _ : state)
        for (int p = 0; p < kPlayers; ++p)
        {
            for (UInt32 i = 0; i < kValues; ++i)
                out[i] = weights[0] * inputs[0][i] + weights[1] * inputs[1][i] + weights[2] * inputs[2][i];
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kPlayers);
}
BENCHMARK(BM_PlainThreeWayBlend);
} // namespace
