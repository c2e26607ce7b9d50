// The animation bindings from a C# loop against the same work in C++, each
// pair in the same run: animator.SetFloat(id, v) with the hash of the
// controller's "Speed" against Animator::SetFloatID with that hash, and
// AnimationCurve.Evaluate of a 16-key curve the script made against the
// native Evaluate of that same curve at the same times. The real scripting
// runtime starts once, with the test scripts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Fixtures/AnimatorControllerFixtures.h"
#include "Runtime/Animation/animator/Animator.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"
#include "Runtime/Animator/Runtime/BlobAllocators.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/ScriptComponentTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectUtility.h"

namespace
{
// Times calls that cross from managed code into the engine, and the same calls made directly from
// C++. Started builds one animator and one curve on first use, and the four benchmarks share them,
// so both sides of a pair work on the same native object. Each benchmark calls Started before its
// timed loop, which keeps the setup out of the measurement. The managed side enters a script
// method once per iteration and lets it make 10,000 calls, so the cost of entering is spread over
// them. After timing, three of the benchmarks check the outcome and report an error if it is
// wrong.
constexpr int kCallsPerLoop = 10000;
constexpr int kCurveKeys = 16;

// Setup errors end the process, since there would be nothing meaningful to time. As it does not
// return, the code after a failed check can use the checked pointer freely.
[[noreturn]] void Fail(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// Each wrapper is the managed object handed to the script loops, and the pointer beside it is the
// native object the C++ loops use. Nothing here frees them: they are kept for the rest of the
// process.
struct Scripted
{
    Animator* animator = nullptr;
    MonoObject* animatorWrapper = nullptr;
    UInt32 speedHash = 0;
    MonoObject* curveWrapper = nullptr;
    AnimationCurve* curve = nullptr;
};

const Scripted& Started()
{
    // A function-local static runs the lambda exactly once, whichever benchmark is run first or
    // selected by a filter.
    static const Scripted s_Scripted = [] {
        // The thread that first gets here is recorded as the main thread before any engine object
        // is created.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        if (!ScriptComponentTest::SetUp({&RegisterAnimationModuleClasses}))
            Fail("the script test game did not start");
        // Bound after the runtime is up and before the first script method is called below.
        RegisterAnimationModuleInternalCalls();

        // The fixture's locomotion controller over empty clips.
        std::vector<int> clipIDs;
        for (int i = 0; i < 16; ++i)
        {
            auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
            clip->SetName(("Clip" + std::to_string(i)).c_str());
            clip->AwakeFromLoad(kDefaultAwakeFromLoad);
            // IDs are gathered in creation order, so position i in the list is the clip named
            // "Clip" followed by i.
            clipIDs.push_back(clip->GetInstanceID());
        }
        // Static because the controller made from this data is used long after the lambda has
        // returned.
        static ChainedBlobAllocator s_Storage;
        StoredAnimatorController stored = MakeFixtureStoredController(s_Storage, clipIDs);
        AnimatorController* controller = ReadFixtureController(stored);
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);

        Scripted scripted;
        VelkaStr error;
        Velka::GameObject* go = ScriptComponentTest::NewGameObject("Walker");
        scripted.animator = static_cast<Animator*>(AddComponentWithRequirements(*go, CLASS_ID(Animator), nullptr, &error));
        if (scripted.animator == nullptr)
            Fail(error.c_str());
        scripted.animator->SetRuntimeAnimatorController(controller);
        // Checked after the controller is assigned, since the parameter calls below need an
        // animator that is ready.
        if (!scripted.animator->IsInitialized())
            Fail("the animator did not initialize");
        scripted.animatorWrapper = Scripting::ScriptingWrapperFor(scripted.animator);
        scripted.speedHash = Animator::StringToHash("Speed");
        // Proves that the hash names a float of this controller. Otherwise both loops would be
        // timing a rejected call.
        if (scripted.animator->SetFloatID(scripted.speedHash, 0.5f) != kParameterDone)
            Fail("the controller has no float \"Speed\"");

        int keys = kCurveKeys;
        void* arguments[] = {&keys};
        scripted.curveWrapper = MonoTestRuntime::CallStatic("AnimationBindingLoops", "Curve", arguments);
        if (scripted.curveWrapper == nullptr)
            Fail("the script made no curve");
        // A pointer held in native static data does not by itself keep a managed object alive. The
        // handle does, and with it the curve used by both evaluate benchmarks.
        scripting_gchandle_new(scripted.curveWrapper);
        scripted.curve = WrapperNativeValue<AnimationCurve>(scripted.curveWrapper);
        if (scripted.curve == nullptr || scripted.curve->GetKeyCount() != kCurveKeys)
            Fail("the script's curve has the wrong keys");
        return scripted;
    }();
    return s_Scripted;
}

void BM_AnimatorSetFloatByID_CSharpLoop(benchmark::State& state)
{
    const Scripted& scripted = Started();
    // The script side takes a signed int, and the cast keeps the same 32 bits of the hash.
    int id = int(scripted.speedHash);
    int count = kCallsPerLoop;
    // Objects are passed as the pointer itself and integers by address, so id and count have to
    // outlive the calls.
    void* arguments[] = {scripted.animatorWrapper, &id, &count};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoTestRuntime::CallStatic("AnimationBindingLoops", "SetFloatLoop", arguments, &exception);
        if (exception != nullptr)
            state.SkipWithError("the loop threw");
    }
    // Starts at a value that is not expected, so a read that leaves it untouched fails the
    // comparison too.
    float speed = -1.0f;
    scripted.animator->GetFloatID(scripted.speedHash, speed);
    if (speed != 0.5f)
        state.SkipWithError("the loop did not leave its last value");
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_AnimatorSetFloatByID_CSharpLoop);

void BM_AnimatorSetFloatByID_NativeLoop(benchmark::State& state)
{
    const Scripted& scripted = Started();
    Animator& animator = *scripted.animator;
    int codes = 0;
    for (auto _ : state)
        for (int i = 0; i < kCallsPerLoop; ++i)
            codes |= animator.SetFloatID(scripted.speedHash, float(i & 1) * 0.5f);
    if (codes != kParameterDone)
        state.SkipWithError("a set failed");
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_AnimatorSetFloatByID_NativeLoop);

// Shared by the native benchmark and by the check of the script's result. The mask cycles through
// 1024 times from 0 up to 1023/1024: i = 1500 gives 476/1024 = 0.46484375. Dividing by a power of
// two makes these times exact in a float.
float NativeEvaluateLoop(const AnimationCurve& curve)
{
    float sum = 0.0f;
    for (int i = 0; i < kCallsPerLoop; ++i)
        sum += curve.Evaluate(float(i & 1023) * (1.0f / 1024.0f));
    return sum;
}

void BM_AnimationCurveEvaluate_CSharpLoop(benchmark::State& state)
{
    const Scripted& scripted = Started();
    int count = kCallsPerLoop;
    void* arguments[] = {scripted.curveWrapper, &count};
    float sum = 0.0f;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* result = MonoTestRuntime::CallStatic("AnimationBindingLoops", "EvaluateLoop", arguments, &exception);
        if (exception != nullptr || result == nullptr)
            state.SkipWithError("the loop threw");
        else
            sum = *static_cast<float*>(monoapi::mono_object_unbox(result));
    }
    // An exact comparison of floats holds only if both sides evaluate the same times and add them
    // in the same order and precision. A change to the times in NativeEvaluateLoop needs the same
    // change in the script.
    if (sum != NativeEvaluateLoop(*scripted.curve))
        state.SkipWithError("the script's values differ from the native curve's");
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_AnimationCurveEvaluate_CSharpLoop);

void BM_AnimationCurveEvaluate_NativeLoop(benchmark::State& state)
{
    const AnimationCurve& curve = *Started().curve;
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeEvaluateLoop(curve));
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
}
BENCHMARK(BM_AnimationCurveEvaluate_NativeLoop);
} // namespace
