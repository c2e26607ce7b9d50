// Audio sources on the loopback output. The 3D update of 256 playing
// sources (distance, rolloff, blend, spread and reverb curves, pan, volume
// and attributes to each channel) against a plain loop that computes the
// same attenuation and pan and hands the same values to the same layer
// channels; and 64 playing 3D sources mixed through the layer for 10 s of
// output against OpenAL Soft's loopback driven directly with 64 sources.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Benchmarks/Audio/DirectOpenALLoopback.h"
#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Fixtures/AudioClipFixtures.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "TestSupport/TemporaryFolder.h"

// Two pairs of benchmarks run here, and each pair puts the same workload through the engine's
// audio layer and through a hand-written form. Three of the four build a SpatialScene, which
// starts the scene, the audio manager and the playing sources and takes them down again in its
// destructor. The fourth drives OpenAL itself and borrows the ring of positions from SpatialScene.
// Set-up stays outside the timed loops, and a scene whose ok flag is false makes its benchmark
// skip.
void RegisterClass_AudioManager();

namespace
{
const int kSpatialRate = 48000;
const unsigned kSpatialBlock = 1024;

// Reports a listener at the origin, so a source's distance is simply the length of its position.
// The plain loop relies on this when it takes Magnitude(p) as the distance.
bool SpatialBenchListener(AudioSourceListenerView& view)
{
    view.present = true;
    view.position = Vector3f(0.0f, 0.0f, 0.0f);
    return true;
}

// The audio manager on the loopback with `count` 3D sources playing a looping 440 Hz clip.
class SpatialScene
{
public:
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, and every call builds a new scene. Old managers are therefore cleared
    // first, and the file system is made only when there is none.
    explicit SpatialScene(int count)
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        ClearManagerTable();
        StartScene({&RegisterSceneClasses, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                    &RegisterClass_SampleClip, &RegisterClass_AudioClip, &RegisterClass_AudioListener, &RegisterClass_AudioSource});
        InitializeManagerContext();
        // Has to be set before InitFMOD opens the output below. The preference outlives this
        // object, so the destructor switches it off again.
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
        AudioSourceHooks hooks = DefaultAudioSourceHooks();
        hooks.listener = &SpatialBenchListener;
        SetAudioSourceHooks(hooks);
        manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->m_SampleRate = kSpatialRate;
        manager->m_RealVoiceCount = 255;
        manager->m_VirtualVoiceCount = 512;
        SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
        ok = manager->InitFMOD();
        // Returning here still leaves a complete object with no clip and no sources, so the
        // destructor runs and undoes the hooks, managers and output preference.
        if (!ok)
            return;
        const AudioClipPayloadInfo info = MakeAudioClipPayload(kAudioClipPayloadWAV16, 44100, 1);
        AudioResourceFileWriter writer(folder.PathOf("tone.resS"));
        // Add hands back the StreamedResource that the clip's format needs below, while Write puts
        // the bytes on disk. A failed write doesn't stop the set-up, but it leaves ok false and
        // the benchmark skips.
        const StreamedResource resource = writer.Add(info.bytes);
        ok = writer.Write();
        clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->SetName("Tone");
        clip->SetFormat(MakeAudioClipFormat(info, resource, 0));
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < count; ++i)
        {
            Velka::GameObject* go = CreateGameObject("Speaker", "Transform", nullptr);
            go->QueryComponentTransform()->SetPosition(Position(i, 0));
            VelkaStr error;
            auto* source = static_cast<AudioSource*>(AddComponentWithRequirements(*go, CLASS_ID(AudioSource), nullptr, &error));
            // Play on awake is off so that the explicit Play below starts the source, once clip,
            // loop, blend and volume are set.
            source->SetPlayOnAwake(false);
            source->SetClip(clip);
            source->SetLoop(true);
            source->SetSpatialBlend(1.0f);
            // The same 0.05 is written out in the plain loop's setVolume and in the direct OpenAL
            // gain, so the three must change together.
            source->SetVolume(0.05f);
            source->Play();
            sources.push_back(source);
        }
        // Play leaves the starts pending until this update. The plain loop asks each source for
        // its main channel straight after construction, so the update can't be left to the
        // benchmark.
        manager->Update(); // the scheduled starts
    }
    ~SpatialScene()
    {
        for (AudioSource* source : sources)
            DestroyObjectHighLevel(&source->GetGameObject(), true);
        SetAudioSourceHooks(DefaultAudioSourceHooks());
        DeleteAllObjects();
        ClearManagerTable();
        ResetScene();
        AudioManager::SetPreferLoopbackOutput(false);
    }
    // Sources on a ring around the listener, drifting with the frame.
    static Vector3f Position(int i, int frame)
    {
        // Neighbours are 0.37 radians apart and the radius runs from 2 to 17, so a source is never
        // at the listener. Source 0 at frame 0 is at (2, 0, 0); source 17 has radius 2 + 1 = 3.
        const float angle = float(i) * 0.37f + float(frame) * 0.01f;
        const float radius = 2.0f + float(i % 16);
        return Vector3f(radius * std::cos(angle), 0.0f, radius * std::sin(angle));
    }

    AudioManager* manager = nullptr;
    AudioClip* clip = nullptr;
    std::vector<AudioSource*> sources;
    // Must stay declared before dataFolder, which is built from its path. Members are destroyed in
    // reverse order, so the scope ends before the folder goes.
    TemporaryFolder folder{"velka-spatial-bench"};
    AudioDataFolderScope dataFolder{folder.Path().string()};
    bool ok = false;
};

void BM_SourcesUpdate3D256(benchmark::State& state)
{
    SpatialScene scene(256);
    if (!scene.ok)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // The moves are timed as well as the updates. The plain loop also sets every transform
        // inside its timed loop, so both sides pay for it.
        for (size_t i = 0; i < scene.sources.size(); ++i)
            scene.sources[i]->GetGameObject().QueryComponentTransform()->SetPosition(SpatialScene::Position(int(i), frame));
        for (AudioSource* source : scene.sources)
            source->Update3D();
    }
    state.counters["sources/s"] =
        benchmark::Counter(double(scene.sources.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SourcesUpdate3D256)->Unit(benchmark::kMicrosecond);

// The same attenuation (logarithmic, min 1), blend, spread, pan, reverb send
// and volume, computed inline and set on the same channels.
void BM_PlainLoopUpdate3D256(benchmark::State& state)
{
    SpatialScene scene(256);
    if (!scene.ok)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    // Channels are fetched once, before timing, so the loop measures the channel calls without the
    // lookup.
    std::vector<FMOD::Channel*> channels;
    for (AudioSource* source : scene.sources)
        channels.push_back(source->GetMainChannel()->GetFMODChannel());
    int frame = 0;
    std::vector<Vector3f> last(channels.size());
    for (auto _ : state)
    {
        ++frame;
        for (size_t i = 0; i < channels.size(); ++i)
        {
            Transform* transform = scene.sources[i]->GetGameObject().QueryComponentTransform();
            transform->SetPosition(SpatialScene::Position(int(i), frame));
            const Vector3f p = transform->GetPosition();
            // Velocity is the step since the last frame times 50. A source at radius 2 moves about
            // 0.02 per frame, which gives a speed of about 1. The first frame measures from the
            // zero vector instead.
            const Vector3f v = (p - last[i]) * 50.0f;
            last[i] = p;
            const float d = Magnitude(p);
            // Distance 2 gives 0.5 and distance 17 gives about 0.059; anything nearer than 1 is
            // held at full gain. The inner max keeps a zero distance from dividing by zero.
            const float gain = std::clamp(1.0f / std::max(d, 0.000001f), 0.0f, 1.0f);
            benchmark::DoNotOptimize(gain); // the rolloff callback's answer
            const FMOD_VECTOR position{p.x, p.y, p.z}, velocity{v.x, v.y, v.z};
            FMOD::Channel* channel = channels[i];
            channel->set3DAttributes(&position, &velocity);
            channel->set3DPanLevel(1.0f);
            channel->set3DSpread(0.0f);
            channel->setPan(0.0f);
            // The properties are read first so that writing them back changes Room and leaves the
            // other fields as the channel had them.
            FMOD_REVERB_CHANNELPROPERTIES props{};
            channel->getReverbProperties(&props);
            props.Room = 0;
            channel->setReverbProperties(&props);
            channel->setVolume(0.05f);
        }
    }
    state.counters["sources/s"] = benchmark::Counter(double(channels.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLoopUpdate3D256)->Unit(benchmark::kMicrosecond);

const unsigned kSpatialMixFrames = 10 * kSpatialRate;

void BM_SourcesMix64(benchmark::State& state)
{
    SpatialScene scene(64);
    if (!scene.ok)
    {
        state.SkipWithError("no loopback system");
        return;
    }
    std::vector<float> block(kSpatialBlock * 2);
    for (auto _ : state)
    {
        // Rounds up to whole blocks: 468 blocks make 479,232 frames, so a 469th is rendered to
        // reach 480,000. The sources loop, so later iterations carry on from where the last one
        // stopped.
        for (unsigned done = 0; done < kSpatialMixFrames; done += kSpatialBlock)
            scene.manager->GetFMODSystem()->renderLoopback(block.data(), kSpatialBlock);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(kSpatialMixFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SourcesMix64)->Unit(benchmark::kMillisecond);

void BM_DirectOpenALMix64(benchmark::State& state)
{
    const int voices = 64;
    DirectOpenALLoopback loopback;
    if (!loopback.Open(kSpatialRate, voices))
    {
        state.SkipWithError("no loopback device");
        return;
    }
    // One second at 440 Hz holds 440 whole cycles, so the looping buffer joins end to start
    // without a jump.
    const std::vector<float> sine = MakeSine(44100, 1, 44100, 440.0, 0.5);
    std::vector<int16_t> pcm(sine.size());
    for (size_t i = 0; i < sine.size(); ++i)
        pcm[i] = int16_t(std::lround(sine[i] * 32767.0f));
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * 2), 44100);
    std::vector<ALuint> sources(static_cast<size_t>(voices));
    alGenSources(voices, sources.data());
    for (int v = 0; v < voices; ++v)
    {
        const ALuint source = sources[size_t(v)];
        const Vector3f p = SpatialScene::Position(v, 0);
        const float d = Magnitude(p);
        alSourcei(source, AL_BUFFER, ALint(buffer));
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSourcei(source, AL_LOOPING, AL_TRUE);
        // The source is placed one unit away in the right direction, where OpenAL's default
        // distance model leaves the gain alone, and the attenuation goes into AL_GAIN instead.
        // Voice 0 at (2, 0, 0) becomes position (1, 0, 0) with gain 0.025.
        alSource3f(source, AL_POSITION, p.x / d, 0.0f, p.z / d);
        alSourcef(source, AL_GAIN, 0.05f / d);
        alSourcePlay(source);
    }
    std::vector<float> block(kSpatialBlock * 2);
    for (auto _ : state)
    {
        for (unsigned done = 0; done < kSpatialMixFrames; done += kSpatialBlock)
            loopback.render(loopback.device, block.data(), kSpatialBlock);
        benchmark::DoNotOptimize(block.data());
    }
    state.counters["frames/s"] = benchmark::Counter(double(kSpatialMixFrames) * double(state.iterations()), benchmark::Counter::kIsRate);
    // Sources go first, because OpenAL refuses to delete a buffer that is still attached to a
    // source. Both need the context, so Close comes last.
    alDeleteSources(voices, sources.data());
    alDeleteBuffers(1, &buffer);
    loopback.Close();
}
BENCHMARK(BM_DirectOpenALMix64)->Unit(benchmark::kMillisecond);
} // namespace
