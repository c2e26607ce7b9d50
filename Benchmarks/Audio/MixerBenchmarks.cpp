// One update of a 32-group mixer with a running transition and 16 exposed
// parameters set, against a plain loop doing the same interpolation,
// override and decibel arithmetic over the same values; and 10 s of output
// of a mixer's graph (3 groups with their faders, a send, a receive and a
// ducking compressor) with 4 voices on the loopback, against the same
// voices in plain channel groups.
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/Fixtures/AudioMixerFixtures.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

namespace
{
// Two pairs of benchmarks share the helpers here. The update pair starts from the same stored
// mixer made by UpdateMixer: one side runs it through AudioMixerRuntime, the other repeats the
// arithmetic on plain vectors. The output pair plays the same four voices and renders them with
// Render10s, once through a mixer's groups and effects and once through two bare channel groups.
// In the mixer benchmarks the built constant has to outlive the runtime made from it, and the
// system is released last.
const int kBenchRate = 48000;
const unsigned kBlock = 1024;

// Returns null when init fails, having released the system already. Otherwise the caller owns the
// result and must release it.
FMOD::System* MakeSystem()
{
    FMOD::System* system = nullptr;
    FMOD::System_Create(&system);
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    system->setSoftwareFormat(kBenchRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
    system->setLoopbackTimeSource(nullptr, nullptr);
    if (system->init(32, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        system->release();
        return nullptr;
    }
    return system;
}

// Both update benchmarks read this one description, so their values and exposed parameters agree.
StoredAudioMixer UpdateMixer()
{
    StoredAudioMixer mixer = MakeStoredAudioMixer(32);
    StoredAudioMixerConstant& c = mixer.constant;
    for (uint32_t x = 0; x < 16; ++x)
    {
        c.exposedParameterNames.push_back(StoredMixerNameHash("P" + std::to_string(x)));
        // Indices 0, 4, 8 up to 60. The plain loop reads group g's volume at index g * 2, so these
        // are the volumes of the even-numbered groups.
        c.exposedParameterIndices.push_back(x * 4);
    }
    // Gives the target snapshot values from 0 down to -39, repeating every 40 parameters:
    // parameter 41 gets -1.
    for (size_t p = 0; p < c.snapshots[1].values.size(); ++p)
        c.snapshots[1].values[p] = -float(p % 40);
    return mixer;
}

void BM_MixerUpdate32Groups(benchmark::State& state)
{
    FMOD::System* system = MakeSystem();
    if (system == nullptr)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    const StoredAudioMixer stored = UpdateMixer();
    // The constant is built from this allocator and has to be given back to the same one.
    AudioMixerBlobAllocator allocator;
    AudioMixerConstant* constant = BuildAudioMixerConstant(stored.constant, allocator, nullptr);
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, system, 0, false);
    // Overrides every exposed parameter once; in the loop just parameter 0 changes again.
    for (int x = 0; x < 16; ++x)
        runtime->SetExposedParameter(x, -3.0f);
    // A transition that never ends, so every update interpolates every parameter.
    runtime->TransitionToSnapshot(1, 1e9f);
    // Goes 0, -1, 0, -1 and so on, so two successive overrides never match.
    float flip = 0.0f;
    for (auto _ : state)
    {
        // Advances by one frame at 60 updates a second. The override set after it is seen by the
        // next update, so the first pass still uses -3.
        runtime->Update(1.0f / 60.0f, 0.0f);
        flip = -flip - 1.0f; // an override that changes keeps every group's push live
        runtime->SetExposedParameter(0, flip);
        benchmark::DoNotOptimize(runtime->GetCurrentValue(0));
    }
    // The runtime goes before the constant it was created from, and both before the system.
    AudioMixerRuntime::Release(runtime, system);
    ReleaseAudioMixerConstant(constant, allocator);
    system->release();
}
BENCHMARK(BM_MixerUpdate32Groups);

// The arithmetic of one update without the mixer: interpolate, override, compare, convert.
void BM_PlainInterpolation32Groups(benchmark::State& state)
{
    const StoredAudioMixer stored = UpdateMixer();
    // Must be at least 63, since the gain loop reads up to index 62 and the overrides write up to
    // index 60.
    const size_t parameters = stored.constant.snapshots[0].values.size();
    std::vector<float> source = stored.constant.snapshots[0].values, target = stored.constant.snapshots[1].values;
    // No finite value equals minus infinity, so the first pass treats each finite parameter as
    // changed and fills the gains.
    std::vector<float> current(parameters), applied(parameters, -INFINITY), overrides(16, -3.0f), gains(32);
    std::vector<uint8_t> changed(parameters);
    double progress = 0.0;
    float flip = 0.0f;
    for (auto _ : state)
    {
        // Each step is about 1.7e-11 of the transition. A double keeps adding such steps as
        // progress grows, where a float would soon round them away.
        progress = std::min(1.0, progress + (1.0 / 60.0) / 1e9);
        const float t = float(progress);
        for (size_t p = 0; p < parameters; ++p)
            current[p] = MixerTransitionCurve(0, source[p], target[p], t);
        // Written after the interpolation so that an override replaces the blended value. Override
        // x lands at index x * 4, as in UpdateMixer.
        for (size_t x = 0; x < overrides.size(); ++x)
            current[x * 4] = overrides[x];
        // Written as a negated equality, so a NaN also counts as changed.
        for (size_t p = 0; p < parameters; ++p)
            changed[p] = !(current[p] == applied[p]);
        // Converts decibels just for volumes that moved. From the second pass on, group 0 is
        // converted each time, because its override keeps alternating.
        for (size_t g = 0; g < gains.size(); ++g)
            if (changed[g * 2])
                gains[g] = MixerDecibelsToLinear(current[g * 2]);
        applied = current;
        flip = -flip - 1.0f;
        overrides[0] = flip;
        benchmark::DoNotOptimize(gains.data());
    }
}
BENCHMARK(BM_PlainInterpolation32Groups);

// Four looping one-second mono tones at 220, 270, 320 and 370 Hz. The caller releases the sounds.
std::vector<FMOD::Sound*> Voices(FMOD::System* system)
{
    std::vector<FMOD::Sound*> sounds;
    for (int v = 0; v < 4; ++v)
    {
        const std::vector<uint8_t> file = WriteWAVFile(MakeSine(kBenchRate, 1, kBenchRate, 220.0 + 50.0 * v, 0.2), 1, kBenchRate, 16);
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(file.size());
        FMOD::Sound* sound = nullptr;
        system->createSound(reinterpret_cast<const char*>(file.data()), FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_2D,
                            &exinfo, &sound);
        sounds.push_back(sound);
    }
    return sounds;
}

// Each iteration renders 469 blocks of 1,024 frames to cover 480,000 frames. The item count uses
// the 480,000, so items per second reads as frames per second for both callers.
void Render10s(benchmark::State& state, FMOD::System* system)
{
    std::vector<float> block(size_t(kBlock) * 2);
    for (auto _ : state)
        for (unsigned done = 0; done < unsigned(10 * kBenchRate); done += kBlock)
        {
            system->renderLoopback(block.data(), kBlock);
            benchmark::DoNotOptimize(block.data());
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * 10 * kBenchRate);
}

void BM_MixerGraph10s(benchmark::State& state)
{
    FMOD::System* system = MakeSystem();
    if (system == nullptr)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    StoredAudioMixer stored = MakeStoredAudioMixer(3);
    // AddStoredMixerEffect's result is kept here because the sends need the index of the effect
    // they feed.
    const uint32_t duck = AddStoredMixerEffect(stored, 2, kMixerEffectDuckVolume, {-20, 4, 0.05f, 0.2f, 0, 10, 1});
    const uint32_t receive = AddStoredMixerEffect(stored, 2, kMixerEffectReceive);
    AddStoredMixerEffect(stored, 1, kMixerEffectSend);
    // back() is the send added just above, so this has to be set before the next effect is added.
    stored.constant.effects.back().sendTargetEffectIndex = duck;
    AddStoredMixerEffect(stored, 1, kMixerEffectSend);
    stored.constant.effects.back().sendTargetEffectIndex = receive;
    // One buffer for each of the two effects that receive a send: the ducking compressor and the
    // receive.
    stored.constant.numSideChainBuffers = 2;
    AudioMixerBlobAllocator allocator;
    AudioMixerConstant* constant = BuildAudioMixerConstant(stored.constant, allocator, nullptr);
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, system, 0, false);
    FMOD::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    // Routes the mixer's output into the master group, which is what the loopback renders.
    runtime->ConnectOutput(master);
    std::vector<FMOD::Sound*> sounds = Voices(system);
    for (size_t v = 0; v < sounds.size(); ++v)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sounds[v], true, &channel);
        // Voices 0 and 2 go to the group with 0x101 in its GUID, voices 1 and 3 to the one with
        // 0x102. The plain version splits them the same way.
        channel->setChannelGroup(runtime->GetGroupChannelGroup(GUID(1, 0x100u + uint32_t(1 + v % 2), 0xABCDu, 0x1234u)));
        channel->setPaused(false);
    }
    // The one update of this benchmark, with no time elapsed. The timed loop only renders, so the
    // cost of updating is left to the update pair.
    runtime->Update(0.0f, 0.0f);
    Render10s(state, system);
    AudioMixerRuntime::Release(runtime, system);
    ReleaseAudioMixerConstant(constant, allocator);
    for (FMOD::Sound* sound : sounds)
        sound->release();
    system->release();
}
BENCHMARK(BM_MixerGraph10s)->Unit(benchmark::kMillisecond);

void BM_PlainGroups10s(benchmark::State& state)
{
    FMOD::System* system = MakeSystem();
    if (system == nullptr)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    FMOD::ChannelGroup* groups[2] = {};
    system->createChannelGroup("A", &groups[0]);
    system->createChannelGroup("B", &groups[1]);
    std::vector<FMOD::Sound*> sounds = Voices(system);
    for (size_t v = 0; v < sounds.size(); ++v)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD_CHANNEL_FREE, sounds[v], true, &channel);
        // Voices 0 and 2 go to A, 1 and 3 to B, which gives two voices per group as in the mixer
        // graph.
        channel->setChannelGroup(groups[v % 2]);
        channel->setPaused(false);
    }
    Render10s(state, system);
    // Sounds and groups are released while their system still exists.
    for (FMOD::Sound* sound : sounds)
        sound->release();
    groups[0]->release();
    groups[1]->release();
    system->release();
}
BENCHMARK(BM_PlainGroups10s)->Unit(benchmark::kMillisecond);
} // namespace
