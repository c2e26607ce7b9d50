// Reads a fuzzed mixer constant through the native and the byte-swapping
// streamed readers, builds it (which refuses counts and indices that leave
// their arrays), and for every constant it accepts makes the runtime on a
// loopback sound system, starts a transition and a weighted one, sets every
// exposed parameter, runs one update and mixes a block, where the
// sanitizers see any index the build let through.
// Input: one mode byte (0 native, 1 byte-swapped), then the stored bytes.
// Built with VELKA_AUDIO_MIXER_SEEDS it is instead the seed writer:
//   VelkaAudioMixerSeeds <dir>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Audio/Fixtures/AudioMixerFixtures.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

#ifdef VELKA_AUDIO_MIXER_SEEDS
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    std::vector<StoredAudioMixer> mixers = {MakeStoredAudioMixer(1), MakeStoredAudioMixer(3), MakeStoredAudioMixer(10)};
    StoredAudioMixer& effects = mixers[1];
    const uint32_t duck = AddStoredMixerEffect(effects, 2, kMixerEffectDuckVolume, {-10, 2, 0.1f, 0.3f, 0, 10, 1});
    const uint32_t receive = AddStoredMixerEffect(effects, 2, kMixerEffectReceive);
    AddStoredMixerEffect(effects, 1, kMixerEffectSend, {}, true);
    effects.constant.effects.back().sendTargetEffectIndex = duck;
    AddStoredMixerEffect(effects, 1, kMixerEffectSend);
    effects.constant.effects.back().sendTargetEffectIndex = receive;
    AddStoredMixerEffect(effects, 0, FMOD_DSP_TYPE_ECHO, {500, 50}, true);
    AddStoredMixerEffect(effects, 0, -7);
    effects.constant.pluginEffectNameBuffer = {'P', '\0'};
    AddStoredMixerEffect(effects, 0, kMixerEffectPluginFirst);
    effects.constant.numSideChainBuffers = 2;
    effects.constant.snapshots[1].transitionTypes = {4, 5};
    effects.constant.snapshots[1].transitionIndices = {0, 1};
    bool ok = true;
    for (size_t i = 0; i < mixers.size(); ++i)
        for (bool swap : {false, true})
        {
            SerializeByteArray bytes(1, uint8_t(swap ? 1 : 0));
            WriteToBytes(mixers[i].constant, bytes, swap);
            ok &= WriteSeedFile(argv[1], "mixer" + std::to_string(i) + (swap ? "-swapped" : ""), bytes);
        }
    return ok ? 0 : 1;
}
#else
namespace
{
FMOD::System* LoopbackSystem()
{
    static FMOD::System* system = [] {
        AddLogCallback([](LogType, const char*, va_list) { return true; });
        FMOD::System* made = nullptr;
        FMOD::System_Create(&made);
        made->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        made->init(32, FMOD_INIT_NORMAL, nullptr);
        made->setLoopbackTimeSource(nullptr, nullptr);
        return made;
    }();
    return system;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    FMOD::System* system = LoopbackSystem();
    SerializeByteArray bytes(data + 1, data + size);
    StoredAudioMixerConstant stored;
    ReadFromBytes(stored, bytes, (data[0] & 1) != 0);
    AudioMixerBlobAllocator allocator;
    AudioMixerConstant* constant = BuildAudioMixerConstant(stored, allocator, nullptr);
    if (constant == nullptr)
        return 0;
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, system, int(data[0] >> 1) - 1, (data[0] & 2) != 0);
    if (runtime != nullptr)
    {
        runtime->TransitionToSnapshot(constant->snapshotCount - 1, 0.5f);
        for (uint32_t x = 0; x < constant->exposedCount; ++x)
            runtime->SetExposedParameter(int(x), -6.0f);
        runtime->Update(0.1f, 1e-8f);
        std::vector<uint32_t> indices(constant->snapshotCount);
        std::vector<float> weights(constant->snapshotCount, 1.0f);
        for (uint32_t i = 0; i < constant->snapshotCount; ++i)
            indices[i] = i;
        runtime->TransitionToWeightedSnapshots(indices.data(), weights.data(), constant->snapshotCount, 0.0f);
        runtime->Update(0.1f, 1e-8f);
        std::vector<GUID> groups;
        AudioMixerRuntime::FindGroupsMatchingSubPath(*constant, "/", groups);
        for (const GUID& group : groups)
            (void)runtime->GetGroupChannelGroup(group);
        std::vector<float> block(256 * 2);
        system->renderLoopback(block.data(), 256);
        AudioMixerRuntime::Release(runtime, system);
    }
    ReleaseAudioMixerConstant(constant, allocator);
    return 0;
}
#endif
