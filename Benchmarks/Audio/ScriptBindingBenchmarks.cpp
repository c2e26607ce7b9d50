// The audio bindings from a C# loop against the same work done in C++:
// AudioClip.GetData of 4,096 stereo frames an item beside the clip's own
// sample copy, and audioSource.volume written an item beside the source's
// setter, each pair in the same run. The real scripting runtime starts
// once, with the test scripts; the clip plays on the loopback output.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Module/AudioBindings.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

// Started builds the shared state once: object model, scripting runtime, audio manager, one clip,
// one source and their managed wrappers. The C# benchmarks pack wrappers and a call count into an
// argument array, and CallLoop invokes a static method of AudioBindingLoops with it. The native
// benchmarks make the same number of calls straight on the clip or source behind those wrappers.
// Each benchmark calls Started before its timed loop, so the cost of startup stays out of the
// figures.
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();
void RegisterClass_AudioBehaviour();
void RegisterClass_AudioSource();

namespace
{
constexpr int kFrames = 4096;
// One iteration covers this many calls, which spreads the cost of entering managed code over a
// thousand of them. The native loops use the same count, so items per second compare directly.
constexpr int kCallsPerLoop = 1000;

// Holds the native objects beside their managed counterparts. Nothing here is freed; the pointers
// are used until the process ends.
struct Scripted
{
    AudioClip* clip = nullptr;
    AudioSource* source = nullptr;
    MonoObject* clipWrapper = nullptr;
    MonoObject* sourceWrapper = nullptr;
    MonoArray* buffer = nullptr;
};

// Creates the managed object without running a constructor and ties it to the native one. Returns
// null if the class is not in the engine image; Started checks for that.
MonoObject* Wrap(const char* className, Object* object)
{
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", className);
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), object) : nullptr;
}

const Scripted& Started()
{
    // A function-local static runs the lambda on the first call and returns the same result
    // afterwards, so the order in which benchmarks run or are filtered does not matter.
    static const Scripted s_Scripted = [] {
        // Declares the calling thread the main thread before any engine object is made.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartObjectModel({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                          &RegisterClass_SampleClip, &RegisterClass_AudioClip, &RegisterClass_AudioBehaviour, &RegisterClass_AudioSource});
        if (!MonoTestRuntime::Start())
        {
            fprintf(stderr, "the scripting runtime did not start\n");
            abort();
        }
        // Connects the C# declarations to their native functions. This has to happen before a
        // script loop calls one of them.
        RegisterInternalCallTable(kAudioBindings);
        // Output choice and time source are set before InitFMOD, which starts the sound system.
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
        auto* manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
        Scripted scripted;
        scripted.clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        scripted.clip->Reset();
        scripted.source = static_cast<AudioSource*>(Object::Produce(CLASS_ID(AudioSource), 0, kMemBaseObject, kObjectCreationLocked));
        scripted.source->Reset();
        // The order matters: the clip's sound is created only once the sound system has started,
        // as the second test is skipped when the first fails. The clip holds 4,096 stereo frames,
        // as many as one GetData call asks for.
        if (!manager->InitFMOD() || !scripted.clip->CreateUserSound("Bench", kFrames, 2, 44100, false))
        {
            fprintf(stderr, "no sound system or clip\n");
            abort();
        }
        scripted.clipWrapper = Wrap("AudioClip", scripted.clip);
        scripted.sourceWrapper = Wrap("AudioSource", scripted.source);
        // 8,192 floats, enough for 4,096 frames of two channels. The same array is filled again on
        // each call, so the loop does not measure array allocation.
        scripted.buffer = scripting_array_new(monoapi::mono_get_single_class(), int(sizeof(float)), kFrames * 2);
        if (scripted.clipWrapper == nullptr || scripted.sourceWrapper == nullptr || scripted.buffer == nullptr)
        {
            fprintf(stderr, "no wrappers\n");
            abort();
        }
        // Kept for the process: the collector must not take them.
        scripting_gchandle_new(scripted.clipWrapper);
        scripting_gchandle_new(scripted.sourceWrapper);
        scripting_gchandle_new(reinterpret_cast<MonoObject*>(scripted.buffer));
        return scripted;
    }();
    return s_Scripted;
}

// Arguments follow Mono's invoke convention: managed objects are passed as they are, value types
// by address. The count handed to the script must equal kCallsPerLoop, or the items reported below
// would be wrong.
void CallLoop(benchmark::State& state, const char* method, void** arguments)
{
    for (auto _ : state)
    {
        // Cleared for each iteration, so a non-null value afterwards means that this call threw.
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("AudioBindingLoops", method, arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}

void BM_AudioClipGetData4096Stereo_CSharpLoop(benchmark::State& state)
{
    const Scripted& scripted = Started();
    // Passed by address, so it must stay alive until CallLoop returns, which a local of the caller
    // does.
    int count = kCallsPerLoop;
    void* arguments[] = {scripted.clipWrapper, scripted.buffer, &count};
    CallLoop(state, "GetDataLoop", arguments);
}
BENCHMARK(BM_AudioClipGetData4096Stereo_CSharpLoop);

void BM_AudioClipGetData4096Stereo_NativeLoop(benchmark::State& state)
{
    const Scripted& scripted = Started();
    std::vector<float> buffer(size_t(kFrames) * 2);
    // Copies the full clip from offset 0 each time, into a buffer allocated once. ClobberMemory
    // makes the compiler treat the written samples as read, so the copies are not dropped.
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
        {
            benchmark::DoNotOptimize(scripted.clip->GetData(buffer.data(), kFrames, 0));
            benchmark::ClobberMemory();
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_AudioClipGetData4096Stereo_NativeLoop);

void BM_AudioSourceVolume_CSharpLoop(benchmark::State& state)
{
    const Scripted& scripted = Started();
    int count = kCallsPerLoop;
    void* arguments[] = {scripted.sourceWrapper, &count};
    CallLoop(state, "VolumeLoop", arguments);
}
BENCHMARK(BM_AudioSourceVolume_CSharpLoop);

void BM_AudioSourceVolume_NativeLoop(benchmark::State& state)
{
    // Fetched before the loop, so the loop times the setter and not the lookup of the static.
    AudioSource& source = *Started().source;
    // Volume alternates between 0 and 0.5. A loop ends on 0.5 at i = 999 and the next begins with
    // 0, so each write differs from the one before it.
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
            source.SetVolume(float(i & 1) * 0.5f);
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_AudioSourceVolume_NativeLoop);
} // namespace
