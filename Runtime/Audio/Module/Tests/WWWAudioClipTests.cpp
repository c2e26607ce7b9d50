// VelkaEngine.WWW's audio clip on the real runtime with the audio module:
// a WAV downloaded from the tests' HTTP server becomes a clip of its
// channels, rate and length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "Runtime/Audio/Module/Tests/AudioScriptTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "TestSupport/HttpTestServer.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace wwwaudioclipstest
{
// Fetches a generated WAV from a local HTTP server through the managed class WWWProbe and checks
// the audio clip the script is given. The test starts the download, polls until it is done, reads
// the clip and then disposes, in that order, and stops the server only afterwards.
std::string Call(const char* method, const std::string& argument = {})
{
    void* values[] = {scripting_string_new(argument.c_str())};
    // With an empty argument the method is called with no arguments at all.
    return MonoTestRuntime::CallStaticString("WWWProbe", method, argument.empty() ? nullptr : values);
}
} // namespace wwwaudioclipstest

TEST(WWWAudioClip, ADownloadedWAVBecomesAClipOfItsChannelsRateAndLength)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("WWWAudioClip.ADownloadedWAVBecomesAClipOfItsChannelsRateAndLength");
    using namespace wwwaudioclipstest;
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);
    // 4800 frames at 48000 a second last 0.100 s, the length the clip must report.
    const std::vector<uint8_t> wav = WriteWAVFile(MakeSine(4800, 2, 48000), 2, 48000, 16);
    HttpTestServer server;
    server.Route("/tone.wav", HttpTestServer::Respond(200, "OK", std::string(wav.begin(), wav.end()), {"Content-Type: audio/wav"}));
    ASSERT_TRUE(server.Start());

    LogCapture log;
    EXPECT_EQ(Call("Start", server.Url("/tone.wav")), "started");
    ASSERT_TRUE(WaitUntil([] { return Call("Done") == "True"; }));
    EXPECT_EQ(Call("Clip"), "2|48000|4800|0.100");
    // front() is evaluated only when the check fails, so it never runs on an empty list.
    EXPECT_TRUE(log.Messages(LogType_Error).empty()) << log.Messages(LogType_Error).front();
    EXPECT_EQ(Call("Dispose"), "disposed");
    server.Stop();
    StopAudioScripts();
    FinishNewTestProcess();
}
