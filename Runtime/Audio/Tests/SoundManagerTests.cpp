// The sound manager over the loopback output: blocking and non-blocking
// loads with their states, sharing, disposal on the last release and
// destruction by the next update, streamed siblings, plays that wait for a
// load (or are stopped before it ends), the sample exchange, and the loop
// watchdog's exit.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "External/FMOD/TestSupport/StdioSoundFiles.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

namespace
{
const int kSoundRate = 48000;

// File access whose reads wait while the gate is closed, so a non-blocking
// open stays loading until the test lets it go on.
struct SoundGate
{
    // Static because FMOD calls Read as a plain function. The mutex guards the open flag, which
    // outlives a test, so a test that closes the gate relies on TearDown to open it again.
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool open = true;

    static FMOD_RESULT Read(void* handle, void* buffer, unsigned size, unsigned* read, void*)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waiting gives the mutex up, so Set can get in. Once the gate is open the lock is held
        // through the read, which makes reads run one at a time.
        changed.wait(lock, [] { return open; });
        *read = unsigned(fread(buffer, 1, size, static_cast<FILE*>(handle)));
        // FMOD expects a short read to be reported as end of file along with the bytes it did get:
        // 100 of 2048 bytes gives read = 100 and the EOF result.
        return *read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }
    static void Set(bool value)
    {
        {
            // Changed under the mutex, so a reader between its check and its wait cannot miss the
            // notification.
            std::lock_guard<std::mutex> lock(mutex);
            open = value;
        }
        // Wakes every reader, as more than one load may be held at the gate.
        changed.notify_all();
    }
};

// A manager on its own FMOD system, with files written to a temporary folder and read through the
// gate. Loads without FMOD_NONBLOCKING finish inside GetHandle. The others move on only when the
// test calls Update, so tests can look at each state in between.
class SoundManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread running the test plays the main thread, set before the manager exists.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        ASSERT_TRUE(folder.IsValid());
        ASSERT_EQ(FMOD::System_Create(&system), FMOD_OK);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->setSoftwareFormat(kSoundRate, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
        system->setLoopbackTimeSource(nullptr, nullptr);
        // Only the read goes through the gate; open, close and seek are the ordinary stdio ones.
        // It has to be in place before the first sound is opened.
        system->setFileSystem(&OpenStdioSoundFile, &CloseStdioSoundFile, &SoundGate::Read, &SeekStdioSoundFile, nullptr, nullptr, -1);
        ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        manager = new SoundManager(*system);
        // 4800 mono frames, 0.1 s. The Ogg file below is twice as long, and the stream tests use
        // it.
        wavPath = WriteFile("sine.wav", WriteWAVFile(MakeSine(4800, 1, kSoundRate), 1, kSoundRate, 16));
        oggPath = WriteFile("sine.ogg", EncodeOggVorbis(MakeSine(9600, 1, kSoundRate), 1, kSoundRate));
    }
    void TearDown() override
    {
        // Opened first: deleting the manager waits for running loads, and one still held at the
        // gate could not end. It also leaves the gate open for the next test.
        SoundGate::Set(true);
        // The manager goes before the system it was built on.
        delete manager;
        system->release();
    }

    std::string WriteFile(const char* name, const std::vector<uint8_t>& bytes)
    {
        const std::string path = folder.PathOf(name);
        FILE* file = fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        // Remembered for Key, which needs the size along with the path.
        resourceSizes[path] = bytes.size();
        return path;
    }
    // The path must come from WriteFile. The map's operator would quietly add any other with size
    // 0.
    SoundResourceKey Key(const std::string& path) { return SoundResourceKey{path.c_str(), 0, resourceSizes[path]}; }

    // Updates until the condition holds, at most a generous number of frames.
    template<class Condition>
    bool UpdateUntil(Condition condition)
    {
        // Each round updates the manager, then FMOD, then tests the condition, so the condition
        // sees the state after both. The result is false if it never held, which callers have to
        // assert.
        return WaitUntil([&] {
            manager->Update();
            system->update();
            return condition();
        });
    }

    TemporaryFolder folder{"velka-sounds"};
    FMOD::System* system = nullptr;
    SoundManager* manager = nullptr;
    std::string wavPath, oggPath;
    std::map<std::string, uint64_t> resourceSizes;
    // Without FMOD_NONBLOCKING this loads in a blocking way; tests that want a pending load add
    // the flag.
    const FMOD_MODE kSample = FMOD_2D | FMOD_CREATESAMPLE | FMOD_SOFTWARE;
};

TEST_F(SoundManagerTest, BlockingLoadsShareAndTheLastReleaseDisposesForTheNextUpdate)
{
    LogCapture log;
    // The last number is the instance that asks for the sound. It differs between the calls below
    // and does not keep them from sharing.
    SoundHandle first = manager->GetHandle(Key(wavPath), -1, kSample, SoundHandleShared::kFlagShareable, 7);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    EXPECT_EQ(first->GetLengthPCM(), 4800u);
    EXPECT_EQ(first->GetNumChannels(), 1);
    EXPECT_EQ(first->GetFrequency(), float(kSoundRate));

    // The same resource, subsound and mode shares; another mode or no share flag does not.
    SoundHandle shared = manager->GetHandle(Key(wavPath), -1, kSample, SoundHandleShared::kFlagShareable, 8);
    EXPECT_EQ(shared.GetInstance(), first.GetInstance());
    SoundHandle otherMode = manager->GetHandle(Key(wavPath), -1, kSample | FMOD_LOOP_NORMAL, SoundHandleShared::kFlagShareable, 8);
    EXPECT_NE(otherMode.GetInstance(), first.GetInstance());
    // The final true asks for an instance of its own although resource, subsound, mode and flag
    // all match.
    SoundHandle forced = manager->GetHandle(Key(wavPath), -1, kSample, SoundHandleShared::kFlagShareable, 8, true);
    EXPECT_NE(forced.GetInstance(), first.GetInstance());
    // Four handles but three instances, since first and shared name the same one.
    EXPECT_EQ(manager->LoadedCount(), 3);

    SoundHandle copy = first;
    first.Release();
    shared.Release();
    EXPECT_EQ(manager->DisposedCount(), 0); // the copy still holds it
    // Assigning an empty handle drops the last reference. The instance moves from loaded to
    // disposed at once, while its destruction is left to the next update.
    copy = SoundHandle();
    EXPECT_EQ(manager->DisposedCount(), 1);
    EXPECT_EQ(manager->LoadedCount(), 2);
    manager->Update();
    EXPECT_EQ(manager->DisposedCount(), 0);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}

TEST_F(SoundManagerTest, AMissingResourceGivesANullHandleAndTheError)
{
    LogCapture log;
    const SoundResourceKey key{folder.PathOf("missing.wav").c_str(), 0, 100};
    SoundHandle handle = manager->GetHandle(key, -1, kSample, 0, 3);
    EXPECT_TRUE(handle.IsNull());
    // A null handle can be asked for a channel: it answers a null one and logs nothing, as the
    // single error below confirms.
    EXPECT_EQ(handle.CreateChannel(false).IsNull(), true);
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], std::string("Error: Cannot create FMOD::Sound instance for resource ") + key.path.c_str() + ", (" +
                             FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND) + ")");
    // All three counts add up to 0, so the failed load left no instance in any list.
    EXPECT_EQ(manager->LoadedCount() + manager->LoadingCount() + manager->DisposedCount(), 0);
}

TEST_F(SoundManagerTest, NonBlockingLoadsReadLoadingUntilAnUpdateFindsThemReady)
{
    // Closed before the handle is requested; otherwise the load could finish before its state is
    // read.
    SoundGate::Set(false);
    SoundHandle handle = manager->GetHandle(Key(wavPath), -1, kSample | FMOD_NONBLOCKING, SoundHandleShared::kFlagShareable, 1);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoadStateLoadingFile);
    // Scripts see fewer states than the manager has: 1 for either loading state, 2 for loaded and
    // 3 for failed.
    EXPECT_EQ(ScriptLoadState(handle->GetLoadState()), 1);
    EXPECT_EQ(handle->GetLengthPCM(), 0u); // not loaded yet
    // An update while the file is still blocked must not move the instance on.
    manager->Update();
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoadStateLoadingFile);
    EXPECT_EQ(manager->LoadingCount(), 1);

    // The last release while loading keeps it: once loaded it is shared.
    SoundHandleAPI* const instance = handle.GetInstance();
    handle.Release();
    EXPECT_EQ(manager->DisposedCount(), 0);
    SoundGate::Set(true);
    ASSERT_TRUE(UpdateUntil([&] { return manager->LoadingCount() == 0; }));
    EXPECT_EQ(manager->LoadedCount(), 1);
    SoundHandle again = manager->GetHandle(Key(wavPath), -1, kSample | FMOD_NONBLOCKING, SoundHandleShared::kFlagShareable, 1);
    EXPECT_EQ(again.GetInstance(), instance);
    EXPECT_EQ(again->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    EXPECT_EQ(ScriptLoadState(again->GetLoadState()), 2);
    EXPECT_GT(manager->GetStatistics().loaded, 0);
}

TEST_F(SoundManagerTest, ASubsoundOfABankLoadsThroughBothLoadingStates)
{
    // The two subsounds differ in length and channel count, so the values read back tell which one
    // was loaded: index 0 is 2400 frames mono, index 1 is 1200 frames stereo.
    const std::string bank =
        WriteFile("clips.bank", WriteSoundBankFile({{kSoundBankCodecWAV, WriteWAVFile(MakeSine(2400, 1, kSoundRate), 1, kSoundRate, 16)},
                                                    {kSoundBankCodecWAV, WriteWAVFile(MakeSine(1200, 2, kSoundRate), 2, kSoundRate, 16)}}));
    SoundHandle blocking = manager->GetHandle(Key(bank), 1, kSample, 0, 1);
    ASSERT_TRUE(blocking.IsValid());
    EXPECT_EQ(blocking->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    EXPECT_EQ(blocking->GetLengthPCM(), 1200u);
    EXPECT_EQ(blocking->GetNumChannels(), 2);

    SoundHandle later = manager->GetHandle(Key(bank), 0, kSample | FMOD_NONBLOCKING, 0, 1);
    std::vector<int> states;
    ASSERT_TRUE(UpdateUntil([&] {
        states.push_back(later->GetLoadState());
        return later->GetLoadState() == SoundHandleShared::kLoadStateLoaded;
    }));
    EXPECT_EQ(later->GetLengthPCM(), 2400u);
    // Checked on the constant itself, because polling need not catch the load in this state.
    EXPECT_EQ(ScriptLoadState(SoundHandleShared::kLoadStateLoadingSubsound), 1);
}

// Stored data naming a subsound past the bank's end: the load fails at once,
// blocking or not, and says which index of which bank.
TEST_F(SoundManagerTest, ASubsoundPastTheBanksEndFailsWithItsIndex)
{
    // Two subsounds make 0 and 1 the valid indices; the test asks for 5.
    const std::string bank =
        WriteFile("two.bank", WriteSoundBankFile({{kSoundBankCodecWAV, WriteWAVFile(MakeSine(2400, 1, kSoundRate), 1, kSoundRate, 16)},
                                                  {kSoundBankCodecWAV, WriteWAVFile(MakeSine(1200, 1, kSoundRate), 1, kSoundRate, 16)}}));
    // The 42 is the instance id given as the last argument of GetHandle, so the message leads back
    // to the clip.
    const std::string expected =
        "The AudioClip (instance 42) asks for subsound 5 of " + bank + ", which holds 2 subsounds: it is not loaded.";
    {
        LogCapture log;
        SoundHandle blocking = manager->GetHandle(Key(bank), 5, kSample, 0, 42);
        EXPECT_TRUE(blocking.IsNull());
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{expected});
    }
    LogCapture log;
    // The request itself succeeds here, since the bad index comes out only when an update looks at
    // the opened bank. Until then the handle is valid and even accepts a play.
    SoundHandle later = manager->GetHandle(Key(bank), 5, kSample | FMOD_NONBLOCKING, 0, 42);
    ASSERT_TRUE(later.IsValid());
    SoundChannel waiting = later.CreateChannel(false);
    ASSERT_TRUE(UpdateUntil([&] { return manager->LoadingCount() == 0; }));
    ASSERT_TRUE(later.IsValid()) << "the clip still holding it reads the failure";
    EXPECT_EQ(later->GetLoadState(), SoundHandleShared::kLoadStateFailed);
    EXPECT_EQ(ScriptLoadState(later->GetLoadState()), 3);
    EXPECT_TRUE(waiting.IsNull()) << "a play waiting for the load never starts";
    EXPECT_TRUE(later.CreateChannel(false).IsNull());
    // Still one message: neither the waiting play nor the refused CreateChannel adds another.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{expected});
    later.Release();
    EXPECT_EQ(manager->LoadedCount(), 0);
}

// The quit waits for loads still running; one that can never end must not
// hold it until the loop watchdog ends the process. The watchdog keeps the
// real clock: a fake one ticking per call would fire on a slow machine while
// the load is still on its way to failing.
TEST_F(SoundManagerTest, TheQuitDoesNotWaitForASubsoundPastTheBanksEnd)
{
    // FMOD has threads running, which a plain fork would not carry over. The threadsafe style
    // starts the test program afresh for the child, so SetUp runs there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string bank =
        WriteFile("one.bank", WriteSoundBankFile({{kSoundBankCodecWAV, WriteWAVFile(MakeSine(2400, 1, kSoundRate), 1, kSoundRate, 16)}}));
    // The block runs in the child, so deleting the manager there leaves the parent's for TearDown.
    // _Exit ends the child on the spot, without TearDown or static destructors, and the printed
    // line proves that the delete came back.
    EXPECT_EXIT(
        {
            SoundHandle handle = manager->GetHandle(Key(bank), 3, kSample | FMOD_NONBLOCKING, 0, 9);
            handle.Release();
            delete manager;
            manager = nullptr;
            std::fprintf(stderr, "quit returned\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "quit returned");
}

TEST_F(SoundManagerTest, APlayRequestedWhileLoadingStartsOnTheUpdateThatFindsTheSoundReady)
{
    SoundGate::Set(false);
    SoundHandle handle = manager->GetHandle(Key(wavPath), -1, kSample | FMOD_NONBLOCKING, 0, 1);
    // The channel exists at once but has no FMOD channel until the sound is ready.
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    manager->Update();
    EXPECT_EQ(channel->GetFMODChannel(), nullptr);
    SoundGate::Set(true);
    // Also stops on a null channel, so a failed load is reported by the next assertion instead of
    // using up the whole wait.
    ASSERT_TRUE(UpdateUntil([&] { return channel.IsNull() || channel->GetFMODChannel() != nullptr; }));
    ASSERT_TRUE(channel.IsValid());
    EXPECT_TRUE(channel->isPlaying());
    int playing = 0;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
}

TEST_F(SoundManagerTest, APlayStoppedBeforeTheLoadEndsNeverStartsAndTheSoundIsDisposed)
{
    SoundGate::Set(false);
    SoundHandle handle = manager->GetHandle(Key(wavPath), -1, kSample | FMOD_NONBLOCKING, 0, 1);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // The instance is not bound yet, so Stop cannot end an FMOD channel. It marks the play as
    // stopped, and the update that finds the sound ready must leave it unstarted.
    channel->Stop();
    SoundGate::Set(true);
    ASSERT_TRUE(UpdateUntil([&] { return manager->LoadingCount() == 0; }));
    // Starts at -1, so the expected 0 has to come from FMOD.
    int playing = -1;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
    // Nobody waits for it: disposed, so the handle reads null.
    EXPECT_TRUE(handle.IsNull());
    manager->Update();
    EXPECT_EQ(manager->DisposedCount() + manager->LoadedCount(), 0);
}

TEST_F(SoundManagerTest, AnInstanceDisposedWhileLoadingIsDestroyedOnceItsLoadEnds)
{
    SoundGate::Set(false);
    SoundHandle handle = manager->GetHandle(Key(wavPath), -1, kSample | FMOD_NONBLOCKING, 0, 1);
    // Unlike a release, this disposes the instance even while it loads, and the handle reads null
    // straight away.
    manager->DynamicUnload(handle.GetInstance());
    EXPECT_TRUE(handle.IsNull());
    EXPECT_EQ(manager->DisposedCount(), 1);
    // FMOD is still working on the sound, so the update has to keep the instance and count it as
    // still loading. It is destroyed only by an update after the load has ended.
    manager->Update();
    EXPECT_EQ(manager->DisposedCount(), 1);
    EXPECT_EQ(manager->GetStatistics().disposedStillLoading, 1);
    SoundGate::Set(true);
    ASSERT_TRUE(UpdateUntil([&] { return manager->DisposedCount() == 0; }));
    EXPECT_EQ(manager->LoadingCount() + manager->LoadedCount(), 0);
}

TEST_F(SoundManagerTest, PlayingAStreamTwiceMakesASiblingAndUnloadingDisposesBoth)
{
    // An FMOD stream has one decoder and can play on one channel at a time. A second simultaneous
    // play therefore needs a second sound, which the one-sound-per-channel flag asks for.
    const FMOD_MODE stream = FMOD_2D | FMOD_CREATESTREAM | FMOD_SOFTWARE;
    SoundHandle handle = manager->GetHandle(Key(oggPath), -1, stream, SoundHandleShared::kFlagOneSoundPerChannel, 1);
    ASSERT_TRUE(handle.IsValid());
    SoundHandle::Instance* first = handle.GetInstance();
    SoundChannel a = handle.CreateChannel(false);
    ASSERT_TRUE(a.IsValid());
    // The first play uses the instance's own sound, so the handle is unchanged.
    EXPECT_EQ(handle.GetInstance(), first);
    SoundChannel b = handle.CreateChannel(false);
    ASSERT_TRUE(b.IsValid());
    SoundHandle::Instance* second = handle.GetInstance();
    EXPECT_NE(second, first); // the caller's handle now names the sibling
    EXPECT_NE(first->m_Sound, second->m_Sound);
    // The siblings form a ring: with two, each points to the other. Unloading either one can reach
    // both this way.
    EXPECT_EQ(first->m_SiblingNext, second);
    EXPECT_EQ(second->m_SiblingNext, first);
    int playing = 0;
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 2);

    // Called on the first instance while the handle names the second, yet both channels stop and
    // both instances are disposed.
    manager->DynamicUnload(first);
    EXPECT_TRUE(a.IsNull());
    EXPECT_TRUE(b.IsNull());
    EXPECT_TRUE(handle.IsNull());
    EXPECT_EQ(manager->DisposedCount(), 2);
    manager->Update();
    EXPECT_EQ(manager->DisposedCount(), 0);
    system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 0);
}

TEST_F(SoundManagerTest, PlayingADisposedSoundIsRefusedWithTheError)
{
    SoundHandle handle = manager->GetHandle(Key(wavPath), -1, kSample, 0, 1);
    // Stays usable after the release because a disposed instance lives until the next update, so
    // the manager must not be updated before the play below.
    SoundHandle::Instance* instance = handle.GetInstance();
    handle.Release();
    ASSERT_EQ(manager->DisposedCount(), 1);
    LogCapture log;
    SoundHandle none;
    EXPECT_TRUE(instance->CreateChannel(none, false).IsNull());
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Error: Trying to play disposed sound!"});
}

TEST_F(SoundManagerTest, SixteenBitDataRoundTripsAndLongDataIsCutWithAWarning)
{
    SoundHandle handle = manager->GetHandle(Key(wavPath), -1, kSample, 0, 1);
    ASSERT_TRUE(handle.IsValid());
    LogCapture log;
    // 4810 values for a mono clip of 4800 frames, so exactly 10 are cut off.
    std::vector<float> data(4810, 0.25f);
    // -1, 0.5 and 0.25 are -32768, 16384 and 8192 in 16 bits. They convert without rounding, which
    // allows the exact comparisons after reading back.
    data[0] = -1.0f;
    data[1] = 0.5f;
    EXPECT_TRUE(handle->SetData(data.data(), unsigned(data.size()), 0, "sine", 1));
    EXPECT_EQ(log.Messages(LogType_Warning), std::vector<std::string>{"Data too long to fit the audioclip: sine. 10 sample(s) discarded"});
    // Filled with 9, outside the range of samples, so that an element GetData skipped would show.
    std::vector<float> back(4800, 9.0f);
    EXPECT_TRUE(handle->GetData(back.data(), 4800, 0));
    EXPECT_EQ(back[0], -1.0f);
    EXPECT_EQ(back[1], 0.5f);
    EXPECT_EQ(back[4799], 0.25f);
    void *p1 = nullptr, *p2 = nullptr;
    unsigned l1 = 0, l2 = 0;
    // Locks 2 bytes, one 16-bit sample, to see the stored integer itself. The same pointers and
    // lengths must go back to unlock.
    ASSERT_EQ(handle->GetFMODSound()->lock(0, 2, &p1, &p2, &l1, &l2), FMOD_OK);
    EXPECT_EQ(*static_cast<int16_t*>(p1), -32768);
    handle->GetFMODSound()->unlock(p1, p2, l1, l2);

    // Streams and compressed samples are refused.
    SoundHandle stream = manager->GetHandle(Key(oggPath), -1, FMOD_2D | FMOD_CREATESTREAM, 0, 1);
    SoundHandle compressed = manager->GetHandle(Key(oggPath), -1, FMOD_2D | FMOD_CREATECOMPRESSEDSAMPLE, 0, 1);
    // Drops what was logged so far, so the errors below belong to the two refused reads.
    log.Clear();
    EXPECT_FALSE(stream->GetData(back.data(), 10, 0));
    EXPECT_FALSE(compressed->GetData(back.data(), 10, 0));
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 2u);
    // Finding the text at position 0 tests for a prefix; the rest of this message is left open.
    EXPECT_EQ(errors[0].rfind("Cannot get data from streamed samples.", 0), 0u);
    EXPECT_EQ(errors[1],
              "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.");
}

// A clock the test sets by hand and an exit that merely records its code. Both are static because
// the watchdog takes plain function pointers.
struct WatchdogRecord
{
    static inline double now = 0.0;
    static inline std::vector<int> exits;
    static double Clock() { return now; }
    static void Exit(int code) { exits.push_back(code); }
};

TEST(LoopWatchdog, AfterFifteenSecondsItReportsTheLoopAndCallsTheExitHandler)
{
    WatchdogRecord::now = 100.0;
    WatchdogRecord::exits.clear();
    LoopWatchdog::SetClock(&WatchdogRecord::Clock);
    LoopWatchdog::SetExitHandler(&WatchdogRecord::Exit);
    LogCapture log;
    // Takes its start time from the clock, so now must already be 100 when it is constructed.
    LoopWatchdog watchdog;
    // 14.9 s after the start is still within the limit. At 115.0 the full 15 s have passed and the
    // check fires, so the limit itself counts as stuck.
    WatchdogRecord::now = 114.9;
    watchdog.Check("Runtime/Audio/sound/SoundManager", 12);
    EXPECT_TRUE(WatchdogRecord::exits.empty());
    WatchdogRecord::now = 115.0;
    watchdog.Check("Runtime/Audio/sound/SoundManager", 34);
    EXPECT_EQ(WatchdogRecord::exits, std::vector<int>{1});
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Stuck in loop at Runtime/Audio/sound/SoundManager line 34"});
    // The hooks are static and would outlive this test. The next one counts on the real exit being
    // back.
    LoopWatchdog::SetClock(nullptr);
    LoopWatchdog::SetExitHandler(nullptr);
}

TEST(LoopWatchdog, ThePlayersExitEndsTheProcessWithCodeOne)
{
    // No exit handler is set, so the real one has to end the child, 20 s after its start by the
    // fake clock. The clock is replaced in the child alone and needs no resetting here.
    EXPECT_EXIT(
        {
            WatchdogRecord::now = 0.0;
            LoopWatchdog::SetClock(&WatchdogRecord::Clock);
            LoopWatchdog watchdog;
            WatchdogRecord::now = 20.0;
            watchdog.Check("loop", 1);
        },
        ::testing::ExitedWithCode(1), "");
}
} // namespace

namespace
{
// The counterpart to the tests where the last release disposes: here a playing channel counts as a
// user of the sound too.
TEST_F(SoundManagerTest, APlayingChannelKeepsItsSoundUntilItEnds)
{
    SoundHandle handle = manager->GetHandle(Key(wavPath), -1, kSample, SoundHandleShared::kFlagShareable, 5);
    ASSERT_TRUE(handle.IsValid());
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    // The clip lets go of its sound while the channel sounds.
    handle.Release();
    // An update after the release, to give the manager its chance to drop the sound wrongly.
    manager->Update();
    EXPECT_EQ(manager->DisposedCount(), 0);
    EXPECT_EQ(manager->LoadedCount(), 1);
    // 2400 of the sound's 4800 frames, so the channel is halfway through when it is checked.
    std::vector<float> out(2400 * 2);
    ASSERT_EQ(system->renderLoopback(out.data(), 2400), FMOD_OK);
    EXPECT_TRUE(channel.IsValid());
    double sum = 0.0;
    for (float v : out)
        sum += double(v) * v;
    EXPECT_GT(sum, 1.0) << "the channel went on sounding";

    // Its end lets the sound go: disposed, then destroyed by the next update.
    std::vector<float> rest(4800 * 2);
    // Only 2400 frames are left, so rendering 4800 runs past the end.
    ASSERT_EQ(system->renderLoopback(rest.data(), 4800), FMOD_OK);
    // Delivers the end callback, which deletes the channel and with it the last use of the sound.
    system->update();
    EXPECT_TRUE(channel.IsNull());
    EXPECT_EQ(manager->LoadedCount(), 0);
    manager->Update();
    EXPECT_EQ(manager->DisposedCount(), 0);
}
} // namespace
