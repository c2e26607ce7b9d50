// A script filter on a thread of its own, as on an output device's mixer
// thread: a second thread pulls the loopback output while the main thread
// runs audio frames and changes the source's volume. The script calls the
// audio bindings from that thread and writes what they answered as its
// signal, so the output shows both that the signal arrived and what the
// calls saw.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Module/Tests/AudioScriptTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/GameObject.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

// Under the thread sanitizer: its reports in this test's own process do not
// change the process's exit status (the process ends with _exit), so the
// test counts them through the sanitizer's report hook and fails on any.
std::atomic<int> g_FilterThreadSanitizerReports{0};
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_on_report(const void*) { g_FilterThreadSanitizerReports.fetch_add(1); }
#endif

namespace
{
const unsigned kFilterThreadBlock = 1024;

// Frames of one value pair in a row, as the output held them.
struct OutputRun
{
    float left, right;
    size_t frames;
    bool operator==(const OutputRun&) const = default;
};

std::string ThreadCallerSeen()
{
    MonoClass* klass = ScriptComponentTest::Class("AudioThreadCaller");
    ScriptingMethodMono seen =
        klass != nullptr ? FindScriptingMethod(klass, "Seen", 0, kScriptingStaticMethodsOnly) : ScriptingMethodMono();
    if (seen.IsNull())
        return "no AudioThreadCaller.Seen";
    MonoObject* thrown = nullptr;
    MonoObject* result = scripting_method_invoke(seen, nullptr, nullptr, &thrown);
    return thrown != nullptr ? "Seen threw" : scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str();
}

TEST(AudioFilterThreads, AScriptOnTheMixerThreadHearsTheMainThreadsVolumeAndItsSignalReachesTheOutput)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioFilterThreads.AScriptOnTheMixerThreadHearsTheMainThreadsVolumeAndItsSignalReachesTheOutput");
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);
    FMOD::System* system = manager->GetFMODSystem();
    MonoObject* clip = MonoTestRuntime::CallStatic("AudioClipFactory", "Tone", nullptr);
    ASSERT_NE(clip, nullptr);
    void* clipArgument[] = {clip};
    MonoObject* wrapper = MonoTestRuntime::CallStatic("AudioThreadProbe", "Source", clipArgument);
    auto* source = NativeOf<AudioSource>(wrapper);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(ScriptComponentTest::AddScript(source->GetGameObject(), "AudioThreadCaller"), nullptr);
    void* sourceArgument[] = {wrapper};
    MonoTestRuntime::CallStatic("AudioThreadProbe", "Play", sourceArgument);
    GetIAudio()->Update();
    const double startTime = manager->GetDSPTime();

    LogCapture log;
    std::atomic<unsigned> rendered{0};
    std::atomic<bool> quieter{false}, heardQuieter{false}, stop{false};
    std::vector<OutputRun> runs; // the mixing thread's until it is joined
    std::thread mixer([&] {
        std::vector<float> out(size_t(kFilterThreadBlock) * 2);
        while (!stop.load() && !heardQuieter.load())
        {
            // Read before the block: a block rendered after the change was seen.
            const bool changed = quieter.load();
            if (system->renderLoopback(out.data(), kFilterThreadBlock) != FMOD_OK)
                break;
            for (size_t i = 0; i < out.size(); i += 2)
            {
                if (runs.empty() || runs.back().left != out[i] || runs.back().right != out[i + 1])
                    runs.push_back({out[i], out[i + 1], 0});
                ++runs.back().frames;
            }
            rendered.fetch_add(1);
            if (changed && out[out.size() - 2] == 0.25f)
                heardQuieter = true;
        }
        ScriptingThreadDetach(); // the filter attached this thread
    });
    // The main thread's frames go on while the mix runs.
    const bool mixed = WaitUntil([&] {
        GetIAudio()->Update();
        return rendered.load() >= 4;
    });
    MonoTestRuntime::CallStatic("AudioThreadProbe", "Quieter", sourceArgument);
    quieter = true;
    const bool heard = WaitUntil([&] {
        GetIAudio()->Update();
        return heardQuieter.load();
    });
    stop = true;
    mixer.join();
    ASSERT_TRUE(mixed) << "the mixing thread rendered " << rendered.load() << " blocks";
    ASSERT_TRUE(heard) << "the script never read the main thread's new volume";
    EXPECT_EQ(source->GetVolume(), 0.25f);

    // Every frame holds what the calls answered: the volume the main thread
    // set (half, then a quarter from the change on) and the output rate
    // (48000 / 192000); nothing else reached the output.
    ASSERT_EQ(runs.size(), 2u) << (runs.empty() ? std::string("no output")
                                                : "the first run " + std::to_string(runs[0].left) + "," + std::to_string(runs[0].right));
    EXPECT_EQ(runs[0].left, 0.5f);
    EXPECT_EQ(runs[0].right, 0.25f);
    EXPECT_GE(runs[0].frames, size_t(kFilterThreadBlock) * 4);
    EXPECT_EQ(runs[1].left, 0.25f);
    EXPECT_EQ(runs[1].right, 0.25f);
    const unsigned blocks = rendered.load();
    EXPECT_EQ(runs[0].frames + runs[1].frames, size_t(blocks) * kFilterThreadBlock);

    // The script saw each block in order on the clock: as many blocks as
    // were rendered, two channels, no step off, the last block's clock
    // where the frames put it, and the source's tone in its input.
    const std::string seen = ThreadCallerSeen();
    const std::string expected = std::to_string(blocks) + ",2," + std::to_string(kFilterThreadBlock * 2) + ",0|";
    ASSERT_EQ(seen.substr(0, expected.size()), expected) << seen;
    double first = 0.0, last = 0.0;
    float peak = 0.0f;
    char failure[64] = {};
    ASSERT_EQ(std::sscanf(seen.c_str() + expected.size(), "%lf,%lf|%f|%63s", &first, &last, &peak, failure), 4) << seen;
    EXPECT_EQ(first, startTime);
    EXPECT_NEAR(last, startTime + double(blocks - 1) * kFilterThreadBlock / 48000.0, 1e-9);
    // Half the clip's 0.5 at the centre of a constant-power pan.
    EXPECT_NEAR(peak, 0.25f / std::sqrt(2.0f), 0.0025f) << "the array held the source's tone at the volume first set";
    EXPECT_STREQ(failure, "none");
    EXPECT_TRUE(log.Entries(LogType_Exception).empty());
    EXPECT_TRUE(log.Entries(LogType_Error).empty());
    StopAudioScripts(); // releases the filter: its lock against the mix's
    EXPECT_EQ(g_FilterThreadSanitizerReports.load(), 0) << "the thread sanitizer reported (see above)";
    FinishNewTestProcess();
}
} // namespace
