// A curve's key calls and a clip's events from scripts: each row's answer
// or exception and the native keys and events behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Tests/AnimationScriptTestSupport.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/legacy/Animation.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "TestSupport/LogCapture.h"

// A named namespace: the unity build joins the test files.
namespace curveeventtests
{
const AnimationCurve* NativeCurve(MonoObject* curve)
{
    return *reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(curve) + kMonoObjectHeaderSize);
}

std::string Times(const AnimationCurve& curve)
{
    std::string s;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        s += (s.empty() ? "" : " ") + std::to_string(int(curve.GetKey(i).time * 100));
    return s;
}

TEST(CurveEventScripts, CurveKeyCallsCheckTheirIndicesKeepKeysSortedAndAReleasedCurveRaises)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CurveEventScripts.CurveKeyCallsCheckTheirIndicesKeepKeysSortedAndAReleasedCurveRaises");
    ASSERT_TRUE(StartAnimationScripts());
    const struct
    {
        const char* row;
        const char* expected;
        const char* nativeTimes; // in hundredths
    } rows[] = {
        {"get key 3", "IndexOutOfRangeException: GetKey", "0 100 200"},
        {"get key -1", "IndexOutOfRangeException: GetKey", "0 100 200"},
        {"get key 1", "1=1", "0 100 200"},
        {"remove key 3", "IndexOutOfRangeException: RemoveKey", "0 100 200"},
        {"move key -1", "IndexOutOfRangeException: MoveKey", "0 100 200"},
        {"smooth 3", "IndexOutOfRangeException: SmoothTangents", "0 100 200"},
        {"add at existing time", "-1 3: 0=0 1=1 2=0", "0 100 200"},
        {"add key", "2 4: 0=0 1=1 1.5=4 2=0", "0 100 150 200"},
        {"remove key 0", "2: 1=1 2=0", "100 200"},
        {"set keys unsorted", "3: 0=0 1=10 2=20", "0 100 200"},
        {"set keys empty", "0: 0", ""},
        {"set keys null", "0:", ""},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.row);
        MonoObject* curve = MonoTestRuntime::CallStatic("CurveEventProbe", "Make", nullptr);
        ASSERT_NE(curve, nullptr);
        void* arguments[] = {curve, scripting_string_new(row.row)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("CurveEventProbe", "Row", arguments), row.expected);
        ASSERT_NE(NativeCurve(curve), nullptr);
        EXPECT_EQ(Times(*NativeCurve(curve)), row.nativeTimes);
    }

    // A wrap mode set after an evaluation is not hidden by the cache: past
    // the end the curve clamps to 0 first, then loops.
    MonoObject* curve = MonoTestRuntime::CallStatic("CurveEventProbe", "Make", nullptr);
    AnimationCurve looping = *NativeCurve(curve);
    looping.SetPostInfinity(kCurveWrapLoop);
    void* wrap[] = {curve, scripting_string_new("wrap modes")};
    const std::string answer = MonoTestRuntime::CallStaticString("CurveEventProbe", "Row", wrap);
    float before = -1, after = -1;
    char pre[16] = {}, post[16] = {};
    ASSERT_EQ(std::sscanf(answer.c_str(), "%f %f %15s %15s", &before, &after, pre, post), 4) << answer;
    EXPECT_EQ(before, 0.0f);
    EXPECT_FLOAT_EQ(after, looping.Evaluate(2.5f));
    EXPECT_NE(after, 0.0f);
    EXPECT_EQ(std::string(pre) + " " + post, "PingPong Loop");
    EXPECT_EQ(NativeCurve(curve)->GetPostInfinity(), kCurveWrapLoop);
    EXPECT_EQ(NativeCurve(curve)->GetPreInfinity(), kCurveWrapPingPong);

    // Released: a second release leaves the null curve alone, and a call raises.
    void* release[] = {curve, scripting_string_new("released")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("CurveEventProbe", "Row", release), "NullReferenceException: GetRef");
    EXPECT_EQ(NativeCurve(curve), nullptr);
    FinishNewTestProcess();
}

// Events cross field by field with their object's instance ID; an array
// with a null element is refused by its index and leaves the events alone.
TEST(CurveEventScripts, ClipEventsCrossWithTheirObjectsAndANullElementLeavesThemAlone)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CurveEventScripts.ClipEventsCrossWithTheirObjectsAndANullElementLeavesThemAlone");
    ASSERT_TRUE(StartAnimationScripts());
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    auto* reference = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    reference->AwakeFromLoad(kDefaultAwakeFromLoad);
    void* arguments[] = {Scripting::ScriptingWrapperFor(clip), Scripting::ScriptingWrapperFor(reference)};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("CurveEventProbe", "Events", arguments),
              "Element 2 is null|0.25 Land text 7 0.5 null False|0.5 Step text 7 0.5 same False");
    const auto& events = clip->GetEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].functionName, "Land");
    EXPECT_EQ(events[0].objectReferenceParameter.GetInstanceID(), 0);
    EXPECT_EQ(events[1].functionName, "Step");
    EXPECT_EQ(events[1].objectReferenceParameter.GetInstanceID(), reference->GetInstanceID());
    EXPECT_EQ(events[1].intParameter, 7);
    DestroySingleObject(reference);
    DestroySingleObject(clip);
    FinishNewTestProcess();
}
} // namespace curveeventtests

namespace curveeventtests
{
// The legacy component's calls from a script: states by index within the
// count only, zero local bounds whatever is set, null clips and mixing
// transforms refused, culling types 2 and 3 kept as 1, a state of weight
// 0.0001 not sampled, a curve on a script class without its asset refused.
TEST(CurveEventScripts, TheLegacyComponentChecksIndicesNullArgumentsAndKeepsZeroBounds)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("CurveEventScripts.TheLegacyComponentChecksIndicesNullArgumentsAndKeepsZeroBounds");
    ASSERT_TRUE(StartAnimationScripts());
    auto* clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->SetLegacy(true);
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    Velka::GameObject* go = ScriptComponentTest::NewGameObject("Legacy");
    VelkaStr error;
    auto* animation = static_cast<Animation*>(AddComponentWithRequirements(*go, CLASS_ID(Animation), nullptr, &error));
    ASSERT_NE(animation, nullptr) << error.c_str();
    const struct
    {
        const char* row;
        const char* expected;
    } rows[] = {
        {"add clips", "2 True True"},
        {"state at -1", "VelkaException: Animation State out of bounds!"},
        {"state at count", "VelkaException: Animation State out of bounds!"},
        {"state at 1", "Run"},
        {"add null clip", "NullReferenceException: "},
        {"bounds", "0 0 0"},
        {"mix null", "NullReferenceException: "},
        {"play missing", "False"},
        {"play", "True True True False"},
        {"culling", "BasedOnRenderers True AlwaysAnimate"},
        // Logged, and the clip keeps no curve.
        {"curve of a script without its asset", "set"},
        {"sample at the weight threshold", "0 True"},
    };
    LogCapture log;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.row);
        void* arguments[] = {Scripting::ScriptingWrapperFor(animation), Scripting::ScriptingWrapperFor(clip),
                             scripting_string_new(row.row)};
        const std::string answer = MonoTestRuntime::CallStaticString("LegacyAnimationProbe", "Row", arguments);
        EXPECT_EQ(answer.substr(0, std::string(row.expected).size()), row.expected) << answer;
    }
    EXPECT_EQ(animation->GetClips().size(), 3u);
    EXPECT_EQ(animation->GetCullingType(), 0);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "The script class couldn't be found"), 1) << ::testing::PrintToString(errors);
    EXPECT_EQ(clip->GetFloatCurves().size(), 0u);
    DestroyObjectHighLevel(go, true);
    DestroySingleObject(clip);
    FinishNewTestProcess();
}
} // namespace curveeventtests
