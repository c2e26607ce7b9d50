// VelkaEngine.AudioClip on the real runtime over a stored clip on the
// loopback output: the values scripts read, loading and unloading on demand,
// and sample data written and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Fixtures/AudioClipFixtures.h"
#include "Runtime/Audio/Module/Tests/AudioScriptTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

namespace audioclipbindingstest
{
// Ties a newly made managed AudioClip to the native object so that a probe can take it as an
// argument. Because the function returns a value it cannot use ASSERT, so a missing class is
// recorded by EXPECT_NE and null is returned.
MonoObject* WrapperOf(Object& object)
{
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", "AudioClip");
    EXPECT_NE(klass, nullptr);
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}
} // namespace audioclipbindingstest

TEST(AudioClipBindings, ScriptsReadValuesLoadOnDemandAndExchangeSamples)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioClipBindings.ScriptsReadValuesLoadOnDemandAndExchangeSamples");
    using namespace audioclipbindingstest;
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);

    TemporaryFolder folder;
    AudioDataFolderScope dataFolder(folder.Path().string());
    AudioResourceFileWriter writer(folder.PathOf("clips.resS"));
    const AudioClipPayloadInfo info = MakeAudioClipPayload(kAudioClipPayloadWAV16, 22050, 2);
    // Add only hands back the reference that the clip's format will carry. The bytes reach the
    // disk in Write, which therefore has to succeed before anything loads the clip.
    const StreamedResource resource = writer.Add(info.bytes);
    ASSERT_TRUE(writer.Write());
    auto* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->SetName("Sine");
    clip->SetFormat(MakeAudioClipFormat(info, resource, kDecompressOnLoad, false));
    // Called once the format is in place. It leaves the sample data unloaded, which the first
    // probe relies on.
    clip->AwakeFromLoad(kDefaultAwakeFromLoad);

    void* arguments[] = {WrapperOf(*clip)};
    LogCapture log;
    // 22050 frames at 44100 Hz last 22050 / 44100 = 0.500 seconds.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioClipProbe", "Values", arguments), "2|44100|22050|0.500|Unloaded");
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioClipProbe", "LoadAndUnload", arguments), "True|False|Loaded|True|Unloaded|False");
    // The probe before this one ends with the clip unloaded, so it is loaded again before samples
    // are exchanged.
    ASSERT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioClipProbe", "Data", arguments), "True|True|0,0,-1,0.5");
    // Frame 3 of the stereo clip holds -1 on both sides, stored as -32768.
    std::vector<float> back(2);
    // One frame from frame 3 of a two-channel clip fills both floats. They must match the last two
    // values the Data probe answered, -1 and 0.5.
    ASSERT_TRUE(clip->GetData(back.data(), 1, 3));
    EXPECT_EQ(back[0], -1.0f);
    EXPECT_EQ(back[1], 0.5f);
    EXPECT_TRUE(log.Messages(LogType_Error).empty()) << log.Messages(LogType_Error).front();

    // AudioClip.Create with a reader: 10000 frames read through the managed callback.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioClipProbe", "Created", nullptr),
              "Made|10000|1|44100|10000|True|0.75,0,0.25,0.5,0.75");
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
    // Checked before the throwing reader runs, so the exception found below can only be that
    // reader's.
    EXPECT_EQ(log.Entries(LogType_Exception).size(), 0u);
    // The reader's exception does not reach the probe's caller: the probe still answers, and the
    // exception is found in the log.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioClipProbe", "CreatedWithThrowingReader", nullptr), "100|0");
    const std::vector<std::string> thrown = log.Messages(LogType_Exception);
    ASSERT_FALSE(thrown.empty());
    EXPECT_NE(thrown[0].find("reader failed"), std::string::npos) << thrown[0];
    StopAudioScripts();
    FinishNewTestProcess();
}
