// The audio module's first internal-call table on the real runtime: its
// names against the engine assembly's internal methods, and each class's
// rows run from a script (the managed answers, the exact log lines, and the
// state the engine objects and the sound layer hold), with audio on and with
// the project setting that disables it. Each test runs in a process of its
// own.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Module/AudioBindings.h"
#include "Runtime/Audio/Module/Tests/AudioScriptTestSupport.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Shortens the call for tests that only need to know whether a type of line is absent.
std::vector<std::string> Lines(const LogCapture& log, LogType type) { return log.Messages(type); }

// Every capture's lines of one type, each expected text found in order.
void ExpectLines(const LogCapture& log, LogType type, const std::vector<std::string>& expected)
{
    // The capture is cumulative, so the list holds all lines of this type since the capture began
    // or was last cleared.
    const std::vector<std::string> lines = Lines(log, type);
    // The counts must agree, so an extra line fails the test as surely as a missing one. The
    // assertion also protects the indexing below; being inside a helper, it leaves only the helper
    // and the calling test goes on.
    ASSERT_EQ(lines.size(), expected.size()) << (lines.empty() ? std::string("no lines") : lines.front());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << lines[i];
}

// Cuts a full call name at the double colon, so VelkaEngine.AudioClip::name gives
// VelkaEngine.AudioClip. A name without a double colon comes back whole.
std::string ClassOf(const std::string& name) { return name.substr(0, name.find("::")); }

// Checks the table twice: its order and row counts against a fixed list, then its names against
// what the engine assembly declares. A call added on just one side fails here.
TEST(AudioBindings, TheTableHoldsItsClassesInOrderAndBindsEachOfTheirInternalMethods)
{
    // The string repeats the suite and test name, as it does in the other tests, so a renamed test
    // needs its string changed too.
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.TheTableHoldsItsClassesInOrderAndBindsEachOfTheirInternalMethods");
    ASSERT_TRUE(MonoTestRuntime::Start());
    // The class order matters as well as the counts. Together the twelve classes have 213 rows.
    const std::vector<std::pair<std::string, int>> expected = {
        {"VelkaEngine.AudioSettings", 10},      {"VelkaEngine.AudioClip", 15},
        {"VelkaEngine.AudioListener", 8},       {"VelkaEngine.AudioSource", 72},
        {"VelkaEngine.AudioReverbZone", 34},    {"VelkaEngine.AudioLowPassFilter", 6},
        {"VelkaEngine.AudioHighPassFilter", 4}, {"VelkaEngine.AudioDistortionFilter", 2},
        {"VelkaEngine.AudioEchoFilter", 8},     {"VelkaEngine.AudioChorusFilter", 16},
        {"VelkaEngine.AudioReverbFilter", 32},  {"VelkaEngine.Microphone", 6}};
    std::vector<std::pair<std::string, int>> runs;
    std::set<std::string> names;
    // The table has no length field; a null name marks its end, and names and functions are read
    // in step by the same index.
    for (int i = 0; kAudioBindings.names[i] != nullptr; ++i)
    {
        const std::string name = kAudioBindings.names[i];
        EXPECT_NE(kAudioBindings.functions[i], nullptr) << name;
        // The set's insert reports false for a name already present, which exposes a duplicate
        // row.
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        // A new run starts whenever the class differs from that of the previous row. If a class's
        // rows were split into two places, it would appear twice in runs and the comparison would
        // fail.
        if (runs.empty() || runs.back().first != ClassOf(name))
            runs.emplace_back(ClassOf(name), 0);
        ++runs.back().second;
    }
    EXPECT_EQ(runs, expected);
    EXPECT_STREQ(kAudioBindings.names[0], "VelkaEngine.AudioSettings::get_driverCapabilities");

    // Each internal method of those managed classes has its row, and no row lacks its method.
    constexpr uint32_t kInternalCallFlag = 0x1000;
    std::set<std::string> declared;
    for (const auto& [klassName, count] : expected)
    {
        // The class lookup takes namespace and name separately, so VelkaEngine.AudioClip is
        // reduced to AudioClip.
        const std::string shortName = klassName.substr(klassName.find('.') + 1);
        MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine", shortName.c_str());
        ASSERT_NE(klass, nullptr) << klassName;
        // Mono keeps its place in this pointer. It has to start as null for each class, and the
        // loop ends when the call answers null.
        void* iterator = nullptr;
        while (MonoMethod* method = monoapi::mono_class_get_methods(klass, &iterator))
        {
            uint32_t flags = 0;
            // The out parameter receives the implementation flags, where the internal-call bit is
            // found. The return value holds the ordinary method attributes and is not needed.
            monoapi::mono_method_get_flags(method, &flags);
            if ((flags & kInternalCallFlag) != 0)
                declared.insert(klassName + "::" + monoapi::mono_method_get_name(method));
        }
    }
    // Comparing whole sets covers both directions: a declared method without a row, and a row
    // without a declared method.
    EXPECT_EQ(declared, names);
    FinishNewTestProcess();
}

// Follows one script run that reads the settings and then uses the three deprecated setters. The
// setters must warn yet still take effect, in both the managed answers and the manager's fields.
TEST(AudioBindings, SettingsAnswerTheSystemAndTheDeprecatedSettersWarnThenReset)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.SettingsAnswerTheSystemAndTheDeprecatedSettersWarnThenReset");
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);
    unsigned length = 0;
    int count = 0;
    // The buffer sizes are read before the script runs, because the script changes them. They
    // become part of the expected text instead of being fixed numbers.
    ASSERT_EQ(manager->GetFMODSystem()->getDSPBufferSize(&length, &count), FMOD_OK);
    const std::string caps = std::to_string(int(manager->GetControlPanelSpeakerMode()));

    // Created after the start-up, so that only the script's own lines are counted.
    LogCapture log;
    // The first fields show the state at the start, with a rate of 48000. The last ones show it
    // after the setters: 44100, Mono and 512.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "Settings", nullptr),
              "48000|2|" + caps + "|" + std::to_string(length) + "," + std::to_string(count) + "|44100,44100|Mono|512");
    ExpectLines(log, LogType_Warning,
                {"Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project settings and the "
                 "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                 "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project settings and the "
                 "AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                 "SetDSPBufferSize is deprecated and has been replaced by audio project settings and the "
                 "AudioSettings.GetConfiguration/AudioSettings.Reset API."});
    EXPECT_TRUE(Lines(log, LogType_Error).empty());
    // The same three changes seen from the native side. The managed answer Mono corresponds to the
    // stored speaker mode 1.
    EXPECT_EQ(manager->m_SampleRate, 44100);
    EXPECT_EQ(manager->GetActiveConfiguration().speakerMode, 1);
    EXPECT_EQ(manager->m_DSPBufferSize, 512);
    EXPECT_NE(manager->GetFMODSystem(), nullptr) << "each reset started the system again";
    StopAudioScripts();
    FinishNewTestProcess();
}

// Here the manager exists but has no FMOD system, a different case from having no manager. Queries
// must log the reason and answer with neutral values.
TEST(AudioBindings, WithAudioDisabledTheSettingsSayWhyAndAnswerNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.WithAudioDisabledTheSettingsSayWhyAndAnswerNothing");
    // The argument starts the scripts with the project's audio switched off.
    AudioManager* manager = StartAudioScripts(true);
    ASSERT_NE(manager, nullptr);
    LogCapture log;
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "SettingsWithoutAudio", nullptr), "0|-1,-1|0,0,0,0,0|False|0");
    // The capture must hold exactly four errors, one for each refused query, in the order the
    // script makes them.
    ExpectLines(log, LogType_Error,
                {"Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio project settings.",
                 "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.",
                 "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.",
                 "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings."});
    // The deprecated setter warns twice: first that it is deprecated, then that the change failed,
    // as there is no system to restart.
    ExpectLines(log, LogType_Warning,
                {"Setting AudioSettings.outputSampleRate is deprecated", "Setting AudioSettings.outputSampleRate failed"});
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);

    // The microphone needs the system: refused starts say nothing.
    log.Clear();
    // Clearing first keeps the earlier errors out of the check, so an empty list proves that the
    // refused microphone starts were silent.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "RefusedMicrophones", nullptr), "True,True,True");
    EXPECT_TRUE(Lines(log, LogType_Error).empty());
    StopAudioScripts();
    FinishNewTestProcess();
}

// Runs the clip probe and compares its whole report. Groups are divided by bars, so a mismatch
// shows which step of the script went wrong.
TEST(AudioBindings, ClipsExchangeWholeFramesWithinTheirLengthAndRefuseBadWrites)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.ClipsExchangeWholeFramesWithinTheirLengthAndRefuseBadWrites");
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);
    LogCapture log;
    // Bad writes are refused in two ways: an ArgumentException naming either the offset or the
    // data, and a NullReferenceException in the two last answers.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "Clip", nullptr),
              "True|2,1000,44100,DecompressOnLoad,True,False,True"
              "|True,True,True"
              "|True,True,True"
              "|True,True,True,1,1"
              "|True,True,True,True"
              "|ArgumentException:AudioClip.SetData failed; invalid offsetSamples"
              "|ArgumentException:AudioClip.SetData failed; invalid offsetSamples"
              "|ArgumentException:AudioClip.SetData failed; invalid data"
              "|ArgumentException:AudioClip.SetData failed; invalid data"
              "|False,False,False"
              "|NullReferenceException,NullReferenceException");
    // A script-made clip is pre-loaded.
    ExpectLines(log, LogType_Error, {"Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData()."});
    StopAudioScripts();
    FinishNewTestProcess();
}

// Covers range limits, rejected numbers, curves and clip assignment on one source, then repeats
// some of the calls on a destroyed source to fix which check comes first.
TEST(AudioBindings, SourcesClampCheckCurvesAndKeepTheirClipWhenTheSameOneIsSet)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.SourcesClampCheckCurvesAndKeepTheirClipWhenTheSameOneIsSet");
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);
    // Two separate clips from the same factory call, so the script can tell setting the same clip
    // again from setting another one.
    MonoObject* clip = MonoTestRuntime::CallStatic("AudioClipFactory", "Tone", nullptr);
    MonoObject* other = MonoTestRuntime::CallStatic("AudioClipFactory", "Tone", nullptr);
    ASSERT_NE(clip, nullptr);

    LogCapture log;
    // The entries follow the managed method's parameter order. Objects are passed as their own
    // pointers, following Mono's invoke convention.
    void* arguments[] = {clip, other};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "Source", arguments), "1,1,1,1"
                                                                                           "|-1,1,1.1,360,5,256,0"
                                                                                           "|0,0"
                                                                                           "|True,True"
                                                                                           "|False,False"
                                                                                           "|True,True,False,True");
    // Infinite and NaN pitches are ignored with warnings, whereas the volume and minimum distance
    // checked further down report errors.
    ExpectLines(log, LogType_Warning,
                {"Attempt to set pitch to infinite value from script ignored!", "Attempt to set pitch to NaN value from script ignored!"});
    // The curves read back are copies owned by their managed objects.
    const AnimationCurve* rolloff =
        WrapperNativeValue<AnimationCurve>(MonoTestRuntime::CallStatic("AudioBindingProbe", "FirstCurve", nullptr));
    // The probe left its curves in managed objects, so they are fetched by separate calls and
    // their native values are inspected directly.
    const AnimationCurve* spread =
        WrapperNativeValue<AnimationCurve>(MonoTestRuntime::CallStatic("AudioBindingProbe", "SecondCurve", nullptr));
    ASSERT_NE(rolloff, nullptr);
    ASSERT_NE(spread, nullptr);
    EXPECT_EQ(rolloff->GetKeyCount(), 2);
    EXPECT_EQ(spread->GetKeyCount(), 1);
    // The spread curve stores a fraction of the full circle, so 360 degrees is kept as 360 / 360 =
    // 1.
    EXPECT_EQ(spread->GetKey(0).value, 1.0f) << "360 degrees";
    // Checked after the two curve calls, so those must not log errors either. Nine lines are
    // expected, in the order of the script's calls.
    ExpectLines(log, LogType_Error,
                {"AudioSource.volume must be a finite number; the value was ignored.",
                 "AudioSource.minDistance must be a finite number; the value was ignored.",
                 "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                 "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                 "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                 "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.",
                 "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                 "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                 "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."});

    // The destroyed source: the pitch and curve checks and the removed
    // members answer before the object is looked at.
    log.Clear();
    // The word none means that a call returned without an exception. Only the second and last of
    // the six calls get as far as the missing native object and throw.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "DestroyedSource", nullptr),
              "none,NullReferenceException,none,none,none,NullReferenceException");
    ExpectLines(log, LogType_Warning, {"Attempt to set pitch to NaN value from script ignored!"});
    ExpectLines(log, LogType_Error,
                {"AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                 "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead."});
    StopAudioScripts();
    FinishNewTestProcess();
}

// Measures the delay in rendered audio rather than in wall-clock time, so a slow machine cannot
// change the result.
TEST(AudioBindings, PlayWithASampleDelayWarnsAndStartsOneSecondLater)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.PlayWithASampleDelayWarnsAndStartsOneSecondLater");
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);
    MonoObject* clip = MonoTestRuntime::CallStatic("AudioClipFactory", "Tone", nullptr);
    ASSERT_NE(clip, nullptr);
    LogCapture log;
    void* arguments[] = {clip};
    // The script returns the source it started, and the native object behind it is used below to
    // watch the play position.
    auto* source = NativeOf<AudioSource>(MonoTestRuntime::CallStatic("AudioBindingProbe", "DelayedSource", arguments));
    ASSERT_NE(source, nullptr);
    ExpectLines(log, LogType_Warning, {"Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"});

    // Rendered in tenths of a second: nothing has played before the second is up.
    std::vector<float> out(4800 * 2);
    // Counts the blocks rendered until the position leaves 0. A block is 4800 frames, a tenth of a
    // second at 48000 Hz, and the vector holds two channels of it. The limit of 30 blocks ends the
    // loop after three seconds even if the source never starts.
    int tenths = 0;
    for (; tenths < 30 && source->GetTimeSamples() == 0; ++tenths)
    {
        // Rendering advances the mixer clock, and the update afterwards lets the engine catch up
        // before the position is read again.
        manager->GetFMODSystem()->renderLoopback(out.data(), 4800);
        GetIAudio()->Update();
    }
    // Ten blocks are 48000 frames, exactly one second. The upper limit of 12 leaves room for the
    // start to be noticed a block or two late; a source that never starts ends at 30 and fails
    // there.
    EXPECT_GE(tenths, 10) << "started before its second";
    EXPECT_LE(tenths, 12) << "started long after its second";
    StopAudioScripts();
    FinishNewTestProcess();
}

// Checks that a listener read returns what was really mixed, by looking for the tone's frequency
// in the spectrum, and that a bad channel raises an exception.
TEST(AudioBindings, TheListenerReadsTheMixAndRefusesAChannelOutsideIt)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.TheListenerReadsTheMixAndRefusesAChannelOutsideIt");
    AudioManager* manager = StartAudioScripts();
    ASSERT_NE(manager, nullptr);
    MonoObject* clip = MonoTestRuntime::CallStatic("AudioClipFactory", "Tone", nullptr);
    ASSERT_NE(clip, nullptr);
    void* arguments[] = {clip};
    auto* source = NativeOf<AudioSource>(MonoTestRuntime::CallStatic("AudioBindingProbe", "PlayingSource", arguments));
    ASSERT_NE(source, nullptr);
    // Shared by both reads below, since the refusals must be the same before and after the
    // one-shot test.
    const std::string refused = "|ArgumentException:AudioListener.GetOutputDataHelper failed; invalid channel"
                                "|ArgumentException:AudioListener.GetSpectrumDataHelper failed; invalid channel|none";
    // The audio update puts the tap on the master group, so the script's
    // first read already hears what was mixed after it.
    std::vector<float> out(4800 * 2);
    for (int i = 0; i < 3; ++i)
    {
        // The update must come before the render. In the opposite order the first block would be
        // mixed before the tap existed and would be lost to the reads.
        GetIAudio()->Update();
        // Three blocks give 14400 frames, well above the 2048 needed for one spectrum.
        manager->GetFMODSystem()->renderLoopback(out.data(), 4800);
    }
    // Band 19 is centred at 19 x 23.4375 = 445.3 Hz, and band 18 at 421.9 Hz, so a 440 Hz tone
    // peaks in band 19.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "ListenerOutput", nullptr), "True,19" + refused);
    EXPECT_GT(source->GetTimeSamples(), 0u) << "the negative delay started at once";
    // Runs between the two listener reads, so the second one also shows that the exceptions left
    // the mix working.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "DestroyedDuringOneShot", arguments),
              "NullReferenceException,NullReferenceException");
    // Renders a fresh block after the exceptions, so the second read does not rest on old samples
    // alone.
    manager->GetFMODSystem()->renderLoopback(out.data(), 4800);
    GetIAudio()->Update();
    // 440 Hz in bands of 48000 / 2048 Hz: band 19 (18.8).
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "ListenerOutput", nullptr), "True,19" + refused);
    StopAudioScripts();
    FinishNewTestProcess();
}

// A short check of one stored property on a live listener, followed by an access to a destroyed
// one.
TEST(AudioBindings, ListenersStoreTheirVelocityModeAndDestroyedOnesThrow)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.ListenersStoreTheirVelocityModeAndDestroyedOnesThrow");
    // The manager itself is not needed later, so it is only checked for null.
    ASSERT_NE(StartAudioScripts(), nullptr);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "Listener", nullptr), "Dynamic|NullReferenceException");
    StopAudioScripts();
    FinishNewTestProcess();
}

// Runs the filter probe and then the reverb zone probe in one process. Both are compared with the
// same preset row.
TEST(AudioBindings, FiltersStoreConvertAndLoadPresetsAndZonesClampEverySetting)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioBindings.FiltersStoreConvertAndLoadPresetsAndZonesClampEverySetting");
    ASSERT_NE(StartAudioScripts(), nullptr);
    // The expected preset values are taken from the engine's own table, so the test checks that
    // the preset is loaded, not the numbers in it.
    const FMOD_REVERB_PROPERTIES& cave = GetReverbPresetRow(9);
    auto text = [](float value) {
        char buffer[64];
        // The %g format drops trailing zeros, so 1.0 becomes 1 and 0.5 stays 0.5, which is how the
        // script's report writes its numbers.
        std::snprintf(buffer, sizeof(buffer), "%g", double(value));
        return std::string(buffer);
    };

    LogCapture log;
    // A report in groups, one filter after another. The room value inserted near the end comes
    // from the preset row, and the final pair are calls on destroyed objects.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "Filters", nullptr),
              "True,22000,3"
              "|800,1"
              "|0.75"
              "|500,0.25"
              "|0,0.5"
              "|-500,Cave," +
                  std::to_string(cave.Room) + "|NullReferenceException,NullReferenceException");
    ExpectLines(log, LogType_Error,
                {"AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.",
                 "AudioHighPassFilter property must be a finite number; the value was ignored.",
                 "AudioEchoFilter property must be a finite number; the value was ignored."});

    // The cutoff's one key, and the set curve rescaled to end at time 1.
    const AnimationCurve* cutoff =
        WrapperNativeValue<AnimationCurve>(MonoTestRuntime::CallStatic("AudioBindingProbe", "FirstCurve", nullptr));
    // The first curve comes from the cutoff and the second from a custom curve set by the script,
    // so they are checked for different things.
    const AnimationCurve* custom =
        WrapperNativeValue<AnimationCurve>(MonoTestRuntime::CallStatic("AudioBindingProbe", "SecondCurve", nullptr));
    ASSERT_NE(cutoff, nullptr);
    ASSERT_NE(custom, nullptr);
    ASSERT_EQ(cutoff->GetKeyCount(), 1);
    // The key holds a fraction instead of a frequency: 17000 / 21990 is about 0.7731. The
    // tolerance allows for rounding in the float division.
    EXPECT_NEAR(cutoff->GetKey(0).value, 17000.0f / 21990.0f, 1e-6f);
    ASSERT_EQ(custom->GetKeyCount(), 2);
    // The rescaled end is compared exactly, as the last key has to land on 1 and not merely near
    // it.
    EXPECT_EQ(custom->GetKey(1).time, 1.0f);

    log.Clear();
    // The first group shows settings held at their limits. The second shows the preset's name and
    // three of its values, formatted by the helper above where they are floats.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioBindingProbe", "Zone", nullptr),
              "-10000,0.1,0,0,1000,1000,5|Cave," + std::to_string(cave.Room) + "," + text(cave.DecayTime) + "," + text(cave.Diffusion) +
                  "|NullReferenceException");
    // The log was cleared after the filters, so this single error can only come from the zone.
    ExpectLines(log, LogType_Error, {"AudioReverbZone property must be a finite number; the value was ignored."});
    StopAudioScripts();
    FinishNewTestProcess();
}

} // namespace
