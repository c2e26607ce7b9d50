// The audio manager on the loopback output: stored settings clamped on
// load in every file form, disabled audio, the start with its group tree
// and master-DSP tick, pause-aware DSP time, the two volume groups,
// scheduled starts, the registries, configuration-change delivery with its
// recursion limit, the error texts, and the smoothing coefficient.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Fixtures/AudioManagerFixtures.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TemporaryHome.h"

// Drives the audio manager against the loopback output, where the test itself decides how many
// frames are mixed, so clocks and ticks can be compared exactly. The fixture puts up the file
// system, object model and persistent manager, and its helpers hand out a manager that is merely
// built, already started, or read from a stored file. The main-thread id, the configuration
// callback and the loopback preference belong to the process, so they are set before a manager
// exists and the last two are put back afterwards. Tests that need a fresh back-end list or the
// batch-mode flag run in a child process.
void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();

namespace
{
// Chosen so that frame counts turn into round times: 4800 frames are 0.1 s and 2400 frames are
// 0.05 s. Make writes it over the sample rate left by Reset.
const int kMixRate = 48000;

class AudioManagerTest : public ::testing::Test
{
protected:
    // Runs in order of dependence: thread id, file system, classes, persistent manager, then the
    // static audio settings. If the folder check fails, gtest skips the test body but still calls
    // TearDown, so TearDown has to cope with a set-up that stopped there.
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Remembers whether this fixture made the file system, so that TearDown destroys it in
        // that case and leaves one made elsewhere alone.
        createdFileSystem = GetFileSystem() == nullptr;
        if (createdFileSystem)
            CreateFileSystem();
        StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager});
        CreatePersistentManager(2);
        ASSERT_TRUE(folder.IsValid());
        // Has to be set before a manager starts its system, because the output is chosen during
        // that start.
        AudioManager::SetPreferLoopbackOutput(true);
        // The tests advance the mix themselves through Render, with exact frame counts, so the
        // manager's own time source is taken away here. TearDown brings the default back with
        // ResetLoopbackTimeSource.
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
        AudioManager::SetConfigurationChangedCallback(nullptr);
    }
    // Managers go first, while the object model and the loopback settings they were started with
    // are still in place. The file system goes last, after the persistent manager that reads
    // through it.
    void TearDown() override
    {
        for (AudioManager* manager : made)
            DeleteObjectUnlocked(manager);
        AudioManager::SetConfigurationChangedCallback(nullptr);
        AudioManager::SetPreferLoopbackOutput(false);
        AudioManager::ResetLoopbackTimeSource();
        DestroyPersistentManager();
        ResetObjectModel();
        ClearManagerTable();
        if (createdFileSystem)
            DestroyFileSystem();
    }

    // Gives a manager with default settings but no running system: AwakeFromLoad is not called, so
    // a test can still change the settings or start it by InitFMOD. It is noted in made, and
    // TearDown deletes it.
    AudioManager* Make()
    {
        AudioManager* manager =
            static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        manager->m_SampleRate = kMixRate;
        made.push_back(manager);
        return manager;
    }
    // Waking is what starts the system. The check is an EXPECT because a gtest ASSERT contains a
    // plain return and does not compile in a function that returns a value.
    AudioManager* Started()
    {
        AudioManager* manager = Make();
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_NE(manager->GetSoundManager(), nullptr);
        return manager;
    }
    // Writes the settings as a serialized file and reads object 1 back through the persistent
    // manager, so the manager comes to life the way a stored one does. Returns null when nothing
    // was read or the object has another class, which is tested before the cast.
    AudioManager* Load(const StoredAudioSettings& settings, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeAudioSettingsFile(settings, bigEndian, typeTrees), bytes);
        // Each call takes a new file name, so the pair of path and file ID cannot lead back to an
        // object read by an earlier call.
        const std::string path = folder.PathOf("settings" + std::to_string(files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        const int instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
        Object* object = GetPersistentManager().ReadObject(instanceID);
        return object != nullptr && object->IsDerivedFrom(CLASS_ID(AudioManager)) ? static_cast<AudioManager*>(object) : nullptr;
    }
    // Mixes the given number of stereo frames, two floats each, and throws the samples away;
    // callers look at the clocks. It returns void so that ASSERT_EQ can be used, and a failure
    // there leaves this helper, not the calling test.
    static void Render(AudioManager& manager, unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        ASSERT_EQ(manager.GetFMODSystem()->renderLoopback(out.data(), frames), FMOD_OK);
    }

    TemporaryFolder folder{"velka-audio"};
    std::vector<AudioManager*> made;
    // Counter behind the unique file names in Load.
    int files = 0;
    bool createdFileSystem = false;
};

// Four settings in two byte orders, each with and without type trees, make sixteen loads, and the
// clamped result must not depend on the form.
TEST_F(AudioManagerTest, StoredSettingsAreClampedInEveryFileForm)
{
    struct Case
    {
        // The stored values come first, then what must be left of them. In the third row volume 2
        // becomes 1, rolloff 11 becomes 10, doppler -1 becomes 0, speaker mode 0 becomes 1, rate
        // 100000 becomes 96000, buffer 10000 becomes 8192, no virtual voices become 1 and 256 real
        // voices become 255. The fourth row tries the opposite ends.
        StoredAudioSettings stored;
        float volume, rolloff, doppler;
        int speaker, rate, dsp, virtualVoices, realVoices;
    } cases[] = {
        {{1, 1, 1, 2, 0, 0, 512, 32, "", true}, 1, 1, 1, 2, 0, 0, 512, 32},
        {{0.5f, 3, 4, 5, 44100, 1024, 100, 16, "Spatial", true}, 0.5f, 3, 4, 5, 44100, 1024, 100, 16},
        {{2, 11, -1, 0, 100000, 10000, 0, 256, "", true}, 1, 10, 0, 1, 96000, 8192, 1, 255},
        {{-1, -2, 12, 9, -5, -1, 5000, 0, "x", true}, 0, 0, 10, 7, 0, 0, 4095, 1},
    };
    for (const Case& c : cases)
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {false, true})
            {
                SCOPED_TRACE(testing::Message() << c.stored.speakerMode << " " << c.stored.realVoiceCount
                                                << (bigEndian ? " big" : " little") << (typeTrees ? " tree" : " streamed"));
                AudioManager* loaded = Load(c.stored, bigEndian, typeTrees);
                ASSERT_NE(loaded, nullptr);
                EXPECT_EQ(loaded->m_Volume, c.volume);
                EXPECT_EQ(loaded->m_RolloffScale, c.rolloff);
                EXPECT_EQ(loaded->m_DopplerFactor, c.doppler);
                EXPECT_EQ(loaded->m_SpeakerMode, c.speaker);
                EXPECT_EQ(loaded->m_SampleRate, c.rate);
                EXPECT_EQ(loaded->m_DSPBufferSize, c.dsp);
                EXPECT_EQ(loaded->m_VirtualVoiceCount, c.virtualVoices);
                EXPECT_EQ(loaded->m_RealVoiceCount, c.realVoices);
                EXPECT_STREQ(loaded->m_SpatializerPlugin.c_str(), c.stored.spatializerPlugin.c_str());
                EXPECT_TRUE(loaded->m_DisableAudio); // read after the string's alignment
                // The stored flag disables audio in all four cases, so the sixteen loads do not
                // start a system.
                EXPECT_EQ(loaded->GetFMODSystem(), nullptr);
            }
}

// With audio disabled, calls must be harmless and silent: getters give zero or default values,
// setters change nothing, and the log stays empty.
TEST_F(AudioManagerTest, DisabledAudioMakesNoSystemAndAnswersNeutrally)
{
    AudioManager* manager = Make();
    manager->m_DisableAudio = true;
    LogCapture log;
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    // Waking has already declined to start; a direct request has to be declined as well.
    EXPECT_FALSE(manager->InitFMOD());
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    EXPECT_EQ(manager->GetSoundManager(), nullptr);
    EXPECT_EQ(manager->GetDSPTime(), 0.0);
    EXPECT_EQ(manager->GetDSPClock(), 0u);
    EXPECT_EQ(manager->GetConfiguration(), AudioConfiguration{});
    EXPECT_FALSE(manager->SetConfiguration(AudioConfiguration{2, 512, 44100, 8, 64}));
    manager->SetVolume(0.3f);
    // The 0.3 set just before is dropped, so the answer is still full volume.
    EXPECT_EQ(manager->GetVolume(), 1.0f);
    manager->SetPause(true);
    manager->Update();
    manager->FixedUpdate();
    EXPECT_EQ(manager->GetPauseStart(), 0u);
    EXPECT_TRUE(log.Entries().empty());
}

// ChooseSoundBackEnds both returns the list and leaves it in the environment, and the two must
// agree. Null and the empty string are different cases: an unset variable gets the player's list,
// an empty one was set by the user and stays empty.
TEST(AudioBackEnds, ThePlayerAsksForItsOwnListUnlessTheUserNamedOne)
{
    const struct
    {
        const char* user; // null: not set
        const char* expected;
    } kCases[] = {
        {nullptr, "pipewire,pulse,alsa"}, {"alsa", "alsa"}, {"jack,", "jack,"}, {"", ""}, // OpenAL Soft's "every back end", asked for
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.user != nullptr ? c.user : "(not set)");
        // Set anew for each row, because the call under test writes to the same variable and would
        // otherwise carry its result into the next row.
        ScopedEnvironmentVariable drivers("ALSOFT_DRIVERS", c.user);
        EXPECT_STREQ(AudioManager::ChooseSoundBackEnds(), c.expected);
        const char* handed = getenv("ALSOFT_DRIVERS");
        ASSERT_NE(handed, nullptr);
        EXPECT_STREQ(handed, c.expected);
    }
}

TEST_F(AudioManagerTest, TheStartHandsOpenALThePlayersBackEndsBeforeItsFirstCall)
{
    // A fresh process: OpenAL Soft reads its back-end list once.
    if (!IsInNewTestProcess())
    {
        // The string names this very test, so renaming the test means changing it here too. The
        // parent process just judges the child's exit status and returns without starting audio
        // itself.
        const ChildProcessResult child = RunTestInNewProcess("AudioManagerTest.TheStartHandsOpenALThePlayersBackEndsBeforeItsFirstCall");
        EXPECT_EQ(child.exitStatus, kNewTestProcessPassed) << child.output;
        return;
    }
    // Without this a list inherited from the caller's environment would win over the player's own.
    // No restoring is needed, since the process ends with the test.
    unsetenv("ALSOFT_DRIVERS");
    // Where the list finds PulseAudio's client, it reaches no server.
    setenv("PULSE_SERVER", ("unix:" + folder.PathOf("no-server")).c_str(), 1);
    AudioManager* manager = Started();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    const char* handed = getenv("ALSOFT_DRIVERS");
    ASSERT_NE(handed, nullptr);
    EXPECT_STREQ(handed, AudioManager::kPlayerSoundBackEnds);
    // Ends the child after the checks; the parent compares its exit status with
    // kNewTestProcessPassed.
    FinishNewTestProcess();
}

// The names of a group and its children, depth first.
void CollectTree(FMOD::ChannelGroup* group, std::vector<std::string>& out, const std::string& prefix)
{
    // Zeroed, with its size passed to getName, so a short name is terminated and a long one cannot
    // run past the buffer.
    char name[64] = {};
    group->getName(name, sizeof(name));
    // A group is added before its children, and the fixed indices in the tree test depend on that
    // order.
    out.push_back(prefix + name);
    int count = 0;
    group->getNumGroups(&count);
    for (int i = 0; i < count; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        group->getGroup(i, &child);
        // The prefix grows by one name per level, so a grandchild appears as
        // "master/child/grandchild".
        CollectTree(child, out, prefix + name + "/");
    }
}

TEST_F(AudioManagerTest, TheStartBuildsTheGroupTreeAndTheMasterDSPCountsTheMixedFrames)
{
    LogCapture log;
    AudioManager* manager = Started();
    ASSERT_NE(manager->GetChannelGroup_FMODMaster(), nullptr);
    std::vector<std::string> tree;
    CollectTree(manager->GetChannelGroup_FMODMaster(), tree, "");
    // A master, two groups that ignore the volume and one volume-following group inside each of
    // them. This is an ASSERT because the lines below index the list.
    ASSERT_EQ(tree.size(), 5u);
    // Paths are compared relative to the first entry, so the master group may have any name.
    EXPECT_EQ(tree[1], tree[0] + "/FX_IgnoreVol");
    EXPECT_EQ(tree[2], tree[0] + "/FX_IgnoreVol/FX_UseVol");
    EXPECT_EQ(tree[3], tree[0] + "/NoFX_IgnoreVol");
    EXPECT_EQ(tree[4], tree[0] + "/NoFX_IgnoreVol/NoFX_UseVol");
    char dspName[32] = {};
    ASSERT_NE(manager->GetMasterDSP(), nullptr);
    manager->GetMasterDSP()->getInfo(dspName, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(dspName, "MasterDSP");

    const AudioConfiguration config = manager->GetConfiguration();
    // Apart from the sample rate, the expected values are the defaults that Reset left in the
    // manager.
    EXPECT_EQ(config.speakerMode, 2);
    EXPECT_EQ(config.sampleRate, kMixRate);
    EXPECT_EQ(config.numRealVoices, 32);
    EXPECT_EQ(config.numVirtualVoices, 512);
    EXPECT_EQ(gAudioOutputSampleRate.load(), kMixRate);

    // The tick is a global that outlives a single manager, so the test compares differences and
    // not absolute values.
    const uint64_t tick = gAudioDSPTick.load();
    const uint64_t clock = manager->GetDSPClock();
    Render(*manager, 4800);
    EXPECT_EQ(manager->GetDSPClock() - clock, 4800u);
    EXPECT_EQ(gAudioDSPTick.load() - tick, 4800u);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}

// A mode above the driver's is lowered, one at or below it stays, and 7 passes through unchanged.
// So 5 and 6 turn into 2, while 1 and 2 are kept.
TEST_F(AudioManagerTest, TheOutputLowersTheSpeakerModeToTheDriversButKeepsMatrixAndFallsBackToTheDriversRate)
{
    // The loopback's driver reports stereo.
    struct Case
    {
        int requested, handedToTheSystem;
    } cases[] = {{1, 1}, {2, 2}, {5, 2}, {6, 2}, {7, 7}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        AudioManager* manager = Make();
        manager->m_SpeakerMode = c.requested;
        manager->m_SampleRate = 4000; // within the settings' range, refused by the output
        LogCapture log;
        ASSERT_TRUE(manager->InitFMOD());
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        manager->GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(int(mode), c.handedToTheSystem);
        // The configuration read back shows what the settings asked for.
        const AudioConfiguration config = manager->GetConfiguration();
        EXPECT_EQ(config.speakerMode, c.requested);
        // The test does not know the fallback rate, so it checks a lower bound and then that the
        // published global agrees with the configuration.
        EXPECT_GE(config.sampleRate, 8000);
        EXPECT_EQ(gAudioOutputSampleRate.load(), config.sampleRate);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        // The system is closed before the next round starts another, while the manager object
        // itself stays in made until TearDown.
        manager->MainThreadCleanup();
        EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    }
}

// The mixer keeps running during a pause, so DSP time is the clock less the paused ticks. Either
// kind of pause must freeze it, and resuming must continue from the same value.
TEST_F(AudioManagerTest, DSPTimeStandsStillWhilePausedAndGoesOnWithoutAJump)
{
    AudioManager* manager = Started();
    const double start = manager->GetDSPTime();
    Render(*manager, 4800);
    // 4800 frames at 48000 Hz.
    EXPECT_DOUBLE_EQ(manager->GetDSPTime() - start, 0.1);
    for (int kind = 0; kind < 2; ++kind)
    {
        SCOPED_TRACE(kind == 0 ? "listener pause" : "application pause");
        const double before = manager->GetDSPTime();
        kind == 0 ? manager->SetPause(true) : manager->SetApplicationPause(true);
        EXPECT_TRUE(manager->IsPaused(kind == 0 ? false : true));
        // 9600 frames, or 0.2 s, are mixed during the pause and must not show in DSP time, either
        // now or directly after resuming.
        Render(*manager, 9600);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), before);
        kind == 0 ? manager->SetPause(false) : manager->SetApplicationPause(false);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), before);
        Render(*manager, 2400);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime() - before, 0.05);
    }
    // Both rounds are counted in the same total: 9600 ticks for the listener pause and 9600 for
    // the application pause.
    EXPECT_EQ(manager->GetPausedTicks(), 2u * 9600u);
    // The application pause alone does not count as the listener's.
    manager->SetApplicationPause(true);
    EXPECT_TRUE(manager->IsPaused(true));
    manager->SetApplicationPause(false);
    manager->SetPause(true);
    EXPECT_FALSE(manager->IsPaused(true));
    EXPECT_TRUE(manager->IsPaused(false));
}

TEST_F(AudioManagerTest, TheVolumeGoesToTheTwoUseVolumeGroupsOnly)
{
    AudioManager* manager = Started();
    manager->SetVolume(0.25f);
    float volume = 0.0f;
    manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
    manager->GetChannelGroup_NoFX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(manager->GetVolume(), 0.25f);
    // SetVolume changes the running volume; the stored setting keeps its value, so a changed
    // volume does not leak into the serialized data.
    EXPECT_EQ(manager->m_Volume, 1.0f);
}

// Records what the manager calls on a scheduled node. The members are static because the callback
// table holds plain function pointers, so a test has to clear them before use.
struct Scheduled
{
    static inline std::vector<uint64_t> starts;
    static inline int startedPlaying = 0;
    static void Start(void*, uint64_t clock) { starts.push_back(clock); }
    static void Playing(void*) { ++startedPlaying; }
};
// The first three entries are not needed by these tests and are left null.
const AudioRegistryNode::Callbacks kScheduledCallbacks{nullptr, nullptr, nullptr, &Scheduled::Start, &Scheduled::Playing};

// A negative time means a delay from now, a positive one an absolute DSP time, and zero no
// scheduled start. After 4800 frames and a pause of 2400 the clock is at 7200, so -0.5 starts at
// 7200 + 24000 = 31200, and 1.0 starts at 48000 + 2400 = 50400, since DSP time leaves the paused
// ticks out.
TEST_F(AudioManagerTest, ScheduledSourcesStartFromNowOrAtAnAbsoluteTimeWithPausedTicksCountedBack)
{
    AudioManager* manager = Started();
    Scheduled::starts.clear();
    Scheduled::startedPlaying = 0;
    Render(*manager, 4800);
    manager->SetPause(true);
    Render(*manager, 2400);
    manager->SetPause(false);
    const uint64_t now = manager->GetDSPClock();
    ASSERT_EQ(manager->GetPausedTicks(), 2400u);

    AudioRegistryNode delayed, absolute, unscheduled;
    for (AudioRegistryNode* node : {&delayed, &absolute, &unscheduled})
        node->callbacks = &kScheduledCallbacks;
    manager->ScheduleSource(delayed, -0.5);
    manager->ScheduleSource(absolute, 1.0);
    manager->ScheduleSource(unscheduled, 0.0);
    manager->AddAudioSource(delayed); // adding again moves it to the playing list
    manager->ScheduleSource(delayed, -0.5);
    // The delayed node was scheduled twice but counts once.
    EXPECT_EQ(manager->GetScheduledSources().Count(), 3);
    manager->ProcessScheduledSources();
    // The absolute node comes first because scheduling the delayed one again put it at the end.
    // The node with time zero has no entry here, yet it is reported as playing in the next check.
    EXPECT_EQ(Scheduled::starts, (std::vector<uint64_t>{2400u + 48000u, now + 24000u}));
    EXPECT_EQ(Scheduled::startedPlaying, 3);
    EXPECT_EQ(manager->GetScheduledSources().Count(), 0);
    EXPECT_EQ(manager->GetSources().Count(), 3);
    manager->RemoveAudioSource(absolute);
    // Removing a node that is already off the list changes nothing, so the count stays at two.
    manager->RemoveAudioSource(absolute);
    EXPECT_EQ(manager->GetSources().Count(), 2);
}

// The manager is not started here: the registries work without a running sound system.
// GetAudioListener returns the owner of the node added last, and null for an empty list.
TEST_F(AudioManagerTest, RegistriesMoveOnAddingAgainAndTheListenerIsTheLastAdded)
{
    AudioManager* manager = Make();
    int a = 1, b = 2;
    AudioRegistryNode first, second;
    first.owner = &a;
    second.owner = &b;
    EXPECT_EQ(manager->GetAudioListener(), nullptr);
    manager->AddAudioListener(first);
    manager->AddAudioListener(second);
    EXPECT_EQ(manager->GetAudioListener(), &b);
    manager->AddAudioListener(first);
    EXPECT_EQ(manager->GetAudioListener(), &a);
    EXPECT_EQ(manager->GetListeners().Count(), 2);
    manager->RemoveAudioListener(first);
    EXPECT_EQ(manager->GetAudioListener(), &b);
    manager->RemoveAudioMixer(second); // not a mixer: nothing happens
    EXPECT_EQ(manager->GetListeners().Count(), 1);
    manager->AddAudioMixer(second); // a node is on one list at a time
    EXPECT_EQ(manager->GetListeners().Count(), 0);
    EXPECT_EQ(manager->GetMixers().Count(), 1);
}

// The callback takes no user pointer, so the manager to act on and the list of calls are static. A
// test must set the manager before it installs Deliver.
struct Delivery
{
    static inline AudioManager* manager = nullptr;
    static inline std::vector<bool> calls;
    static void Deliver(bool deviceWasChanged)
    {
        // Noted before the nested change, so the outer call stands ahead of the inner one in the
        // list.
        calls.push_back(deviceWasChanged);
        // The handler sets a configuration: a restart and a new change, delivered nested.
        manager->SetConfiguration(manager->GetConfiguration());
    }
};

// Update delivers the marked change with true. The handler's SetConfiguration causes a nested
// delivery with false, and the handler's next attempt inside that one is refused with a single
// error.
TEST_F(AudioManagerTest, AConfigurationSetInsideItsHandlerIsDeliveredTwiceNestedThenRefusedOnce)
{
    AudioManager* manager = Started();
    Delivery::manager = manager;
    Delivery::calls.clear();
    AudioManager::SetConfigurationChangedCallback(&Delivery::Deliver);
    LogCapture log;
    manager->MarkConfigurationChanged(true);
    manager->Update();
    EXPECT_EQ(Delivery::calls, (std::vector<bool>{true, false}));
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    // Searching from position 0 and getting 0 back means the message starts with this text; what
    // follows it is left open.
    EXPECT_EQ(errors[0].rfind("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been "
                              "aborted after two recursions.",
                              0),
              0u);
    EXPECT_NE(manager->GetSoundManager(), nullptr);
    // Nothing is pending any more.
    manager->Update();
    EXPECT_EQ(Delivery::calls.size(), 2u);
}

// A device-list notice leads to no restart and no callback as long as the output reports no
// drivers. The notice is given by calling SystemCallback directly.
TEST_F(AudioManagerTest, ADeviceListChangeWithoutDevicesChangesNothing)
{
    AudioManager* manager = Started();
    Delivery::manager = manager;
    Delivery::calls.clear();
    AudioManager::SetConfigurationChangedCallback(&Delivery::Deliver);
    // The no-sound output has no drivers.
    int drivers = -1;
    // Checks the condition the test rests on before the notice is sent.
    ASSERT_EQ(manager->GetFMODSystem()->getNumDrivers(&drivers), FMOD_OK);
    ASSERT_EQ(drivers, 0);
    LogCapture log;
    EXPECT_EQ(AudioManager::SystemCallback(manager->GetFMODSystem(), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr),
              FMOD_OK);
    manager->Update();
    EXPECT_TRUE(Delivery::calls.empty());
    EXPECT_FALSE(manager->IsResetRequested());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(AudioManagerTest, ChangedSettingsRestartTheSystemOnWaking)
{
    AudioManager* manager = Started();
    std::vector<bool> delivered;
    // A lambda without captures converts to a function pointer but cannot reach a local variable,
    // so it goes through this static pointer to the local list.
    static std::vector<bool>* s_Delivered = nullptr;
    s_Delivered = &delivered;
    AudioManager::SetConfigurationChangedCallback([](bool changed) { s_Delivered->push_back(changed); });
    manager->m_RealVoiceCount = 8;
    manager->m_Volume = 0.5f;
    // Waking a second time compares the settings with those the system was started with. The
    // changed voice count brings a restart and one callback with false, and the volume now comes
    // from the stored setting.
    manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(manager->GetActiveConfiguration().numRealVoices, 8);
    EXPECT_EQ(manager->GetConfiguration().numRealVoices, 8);
    EXPECT_EQ(delivered, std::vector<bool>{false});
    EXPECT_EQ(manager->GetVolume(), 0.5f);
    int channels = 0;
    manager->GetFMODSystem()->getSoftwareChannels(&channels);
    // Asks the new system itself, not just the manager's record of the configuration.
    EXPECT_EQ(channels, 8);
}

// ReportFMODError returns the code it was given, so it can wrap a call inside an expression.
// FMOD_OK adds no message, which is why the log holds one entry after two calls.
TEST(AudioErrors, FailedCallsAreReportedWithTheirFileLineAndCodeText)
{
    LogCapture log;
    EXPECT_EQ(ReportFMODError(FMOD_OK, "Runtime/Audio/AudioManager", 1, "ok()"), FMOD_OK);
    EXPECT_EQ(ReportFMODError(FMOD_ERR_INVALID_PARAM, "Runtime/Audio/AudioManager", 42, "system->init(1)"), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{std::string("Runtime/Audio/AudioManager(42) : Error executing system->init(1) (") +
                                       FMOD_ErrorString(FMOD_ERR_INVALID_PARAM) + ")"});
}

// The guard logs the function's name and returns; the code behind it still runs. The call from the
// main thread leaves no entry.
TEST(AudioErrors, AGuardedCallFromAnotherThreadIsLoggedAndGoesOn)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    LogCapture log;
    AssertMainThread("void __cdecl Here(void)");
    bool after = false;
    std::thread other([&] {
        AssertMainThread("void __cdecl There(void)");
        after = true;
    });
    // Joining before the flag is read makes the other thread's write visible here.
    other.join();
    EXPECT_TRUE(after);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"Function void __cdecl There(void) may only be called from main thread!"});
}

// The curve is 1 - (1 - level)^(1 / samples). For level 0.75 over 2 samples that is 1 - 0.25^(1/2)
// = 0.5. With zero or negative samples the coefficient is 1, so the target is reached at once.
TEST(AudioSmoothing, TheCoefficientFollowsTheCurveWithinItsFastApproximation)
{
    EXPECT_EQ(CalculateSmoothingCoefficient(0.5f, 0.0f), 1.0f);
    EXPECT_EQ(CalculateSmoothingCoefficient(0.5f, -3.0f), 1.0f);
    // Powers of two are exact in both approximations.
    EXPECT_EQ(CalculateSmoothingCoefficient(0.5f, 1.0f), 0.5f);
    EXPECT_EQ(CalculateSmoothingCoefficient(0.75f, 2.0f), 0.5f);
    EXPECT_EQ(CalculateSmoothingCoefficient(0.9375f, 4.0f), 0.5f);
    // A full level: the exponent is held at -127, so nothing is left over.
    EXPECT_EQ(CalculateSmoothingCoefficient(1.0f, 0.5f), 1.0f);
    struct Case
    {
        float level, samples;
    } cases[] = {{0.9f, 10.0f}, {0.99f, 4800.0f}, {0.1f, 2.0f}, {0.999f, 100.0f}, {0.3f, 3.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.level << " after " << c.samples);
        // Computed in double as the reference. The power is at most 1, so an error of 0.5 % is at
        // most 0.005, and the tolerance of 0.006 leaves a little for the logarithm.
        const double exact = 1.0 - std::pow(1.0 - double(c.level), 1.0 / double(c.samples));
        // The power of two is within 0.5 % of the true one.
        EXPECT_NEAR(CalculateSmoothingCoefficient(c.level, c.samples), exact, 0.006);
    }
}
} // namespace

namespace
{
// Twenty blocks of 480 frames make 9600 ticks. The reading thread must never see the tick go back,
// and the final value has to be exact.
TEST_F(AudioManagerTest, TheMixersTickIsReadWhileAnotherThreadMixes)
{
    AudioManager* manager = Started();
    // Fetched on this thread before the mixer thread starts, so that thread has no need to call
    // the manager.
    FMOD::System* system = manager->GetFMODSystem();
    const uint64_t start = gAudioDSPTick.load();
    const unsigned kBlock = 480;
    const int kBlocks = 20;
    // The mix runs on its own thread, as an output device's mixer would;
    // this thread only reads the published tick.
    std::thread mixer([&] {
        std::vector<float> out(kBlock * 2);
        for (int i = 0; i < kBlocks; ++i)
            system->renderLoopback(out.data(), kBlock);
    });
    // The loop ends once the full count has been seen, so it depends on the other thread mixing
    // all its blocks.
    uint64_t seen = start;
    while (seen < start + uint64_t(kBlock) * kBlocks)
    {
        const uint64_t now = gAudioDSPTick.load();
        EXPECT_GE(now, seen);
        seen = now;
        std::this_thread::yield();
    }
    mixer.join();
    EXPECT_EQ(gAudioDSPTick.load() - start, uint64_t(kBlock) * kBlocks);
    // Can be compared without a start value, because the clock of a newly started system begins at
    // zero.
    EXPECT_EQ(manager->GetDSPClock(), uint64_t(kBlock) * kBlocks);
}
} // namespace

// Streaming and decoding share a label, sample data and DSP buffers have their own, and the
// remaining rows, among them the bare 16, fall back to the general one.
TEST(AudioManagerMemory, TheLayersMemoryTypesTakeTheirLabels)
{
    const struct
    {
        FMOD_MEMORY_TYPE type;
        MemLabelId label;
    } cases[] = {
        {FMOD_MEMORY_STREAM_FILE, kMemFMODStream},
        {FMOD_MEMORY_STREAM_DECODE, kMemFMODStream},
        {FMOD_MEMORY_SAMPLEDATA, kMemFMODSample},
        {FMOD_MEMORY_DSP_BUFFER, kMemFMODExtraDSP},
        {FMOD_MEMORY_NORMAL, kMemFMOD},
        {16, kMemFMOD},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FMODMemoryLabel(c.type).identifier, c.label.identifier) << c.type;
}

TEST_F(AudioManagerTest, InBatchModeTheLoopbackKeepsToGameTimeOnceTheTimeManagerIsGone)
{
    // Batch mode is a flag of the process: set in a child of its own.
    const ChildProcessResult child = RunInChildProcess([&]() -> bool {
        static const char* const kArguments[] = {"VelkaPlayer", "-batchmode"};
        SetupCommandLineFlags(2, kArguments);
        // SetUp took the default time source away; this test is about that default, so it is
        // restored after the flags are set and before the manager starts.
        AudioManager::ResetLoopbackTimeSource();
        AddObjectModelClasses({&RegisterClass_TimeManager});
        TimeManager* time = static_cast<TimeManager*>(Object::Produce(CLASS_ID(TimeManager), 0, kMemBaseObject, kObjectCreationLocked));
        time->Reset();
        SetManagerPtrInContext(ManagerContext::kTimeManager, time);
        AudioManager* manager = Started();
        const uint64_t start = manager->GetDSPClock();
        // Game time has not moved: nothing is mixed.
        manager->UpdateFMOD();
        // The result is kept and not checked on the spot, because the child reports through its
        // return value: true becomes exit status 0.
        bool held = manager->GetDSPClock() == start;
        // The shut-down's last updates come after the time manager: the
        // process's real time so far must not reach the mix.
        SetManagerPtrInContext(ManagerContext::kTimeManager, nullptr);
        DeleteObjectUnlocked(time);
        manager->UpdateFMOD();
        return held && manager->GetDSPClock() == start;
    });
    EXPECT_EQ(child.exitStatus, 0) << child.output;
}
