// Stored clips opening their sounds through the sound manager on the
// loopback output: the load rules for every payload and load type, loading
// and unloading on demand, sample data exchange, damaged data, script clips,
// and what a clip's channel renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Fixtures/AudioClipFixtures.h"
#include "Runtime/Audio/Tests/LeftSideTone.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/Download/WWW.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/WaitUntil.h"

// Each test gets a fresh AudioManager on FMOD's loopback output, so time moves in the mixer only
// when a test renders. Most tests write a payload into a resource file, build a clip over it and
// then check load state, log messages and rendered audio. Download tests instead feed bytes into
// an in-process download, and one test gives FMOD its own gated file callbacks. Work done in the
// background becomes visible through the sound manager's Update, which the tests call by hand.
// Tone checks share one path: create a channel, switch off 3D panning, render a block and measure
// its left side.
void RegisterClass_AudioManager();

namespace
{
const int kClipRate = 44100;

// The fixture changes process-wide state: the main thread id, the manager table, the loopback
// preference and possibly the file system. SetUp records what it replaces and TearDown puts it
// back, so tests can run in any order.
class AudioClipSoundTest : public ::testing::Test
{
protected:
    // The order matters: the class types are registered before the manager is produced, and the
    // loopback preference is set before InitFMOD chooses an output. The fatal checks at the end
    // stop a test whose sound system or folder did not come up.
    void SetUp() override
    {
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // A file system that already exists belongs to someone else. The flag makes TearDown
        // destroy only one that this fixture created.
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
        StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                           &RegisterClass_SampleClip, &RegisterClass_AudioClip});
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
        m_Manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Manager->Reset();
        SetManagerPtrInContext(ManagerContext::kAudioManager, m_Manager);
        ASSERT_TRUE(m_Manager->InitFMOD());
        ASSERT_NE(GetSoundManager(), nullptr);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        // Objects go first, while the manager table and the file system they may still use exist.
        // The saved main thread id is restored last, so the whole teardown runs with the test's
        // thread as main thread.
        DeleteAllObjects();
        ClearManagerTable();
        ResetObjectModel();
        AudioManager::SetPreferLoopbackOutput(false);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        Thread::mainThreadId = m_SavedMainThread;
    }

    // Returns a clip in the state it has after loading. Name and format must be set before
    // AwakeFromLoad, because a preloading clip opens its sound there, and any error logged then
    // carries the name.
    AudioClip* MakeClip(const SampleClip::Format& format, const char* name = "Sine")
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->SetName(name);
        clip->SetFormat(format);
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }

    // One payload in a resource file of its own, and the clip's stored format.
    SampleClip::Format Stored(AudioClipPayload payload, int loadType, bool preload = true, uint32_t frames = 22050, int channels = 1,
                              int subsound = 0)
    {
        const AudioClipPayloadInfo info = MakeAudioClipPayload(payload, frames, channels);
        // The running number gives each payload its own file, clip0.resS, clip1.resS and so on, so
        // a test can hold several stored clips without one overwriting another's data.
        AudioResourceFileWriter writer(m_Folder.PathOf("clip" + std::to_string(m_Files++) + ".resS"));
        writer.Add(std::vector<uint8_t>(5, 0xAB)); // the payload does not start the file
        const StreamedResource resource = writer.Add(info.bytes);
        // The file has to be on disk before the format is used, since a clip with preload set
        // reads it as soon as MakeClip wakes it.
        EXPECT_TRUE(writer.Write());
        return MakeAudioClipFormat(info, resource, loadType, preload, false, subsound);
    }

    // Pulls the given number of frames from the mixer as interleaved stereo, so frame i has its
    // left sample at index 2 * i, and 1500 frames give 3000 floats. Every call advances the mixer:
    // consecutive calls return consecutive stretches of sound.
    std::vector<float> Render(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(m_Manager->GetFMODSystem()->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }

    AudioManager* m_Manager = nullptr;
    TemporaryFolder m_Folder;
    // Declared after m_Folder because its initializer reads the folder's path, and members are
    // built in declaration order. Being destroyed in reverse order, it also goes before the folder
    // does.
    AudioDataFolderScope m_DataFolder{m_Folder.Path().string()};
    int m_Files = 0;
    bool m_OwnsFileSystem = false;
    Thread::ThreadID m_SavedMainThread{};
};

// Runs each row through the same path: store the payload, wake a clip on it, and compare the
// creation mode FMOD reports with the expected one. The rows where the two disagree with the
// requested load type are the special rules, such as the short stream and the six-channel codec 1
// clip.
TEST_F(AudioClipSoundTest, EveryPayloadOpensWithTheModeOfItsEffectiveLoadType)
{
    const struct
    {
        AudioClipPayload payload;
        int loadType;
        uint32_t frames;
        int channels;
        FMOD_MODE created;
        int codec = -1; // the stored codec when not the payload's own
    } cases[] = {
        {kAudioClipPayloadWAV8, kDecompressOnLoad, 22050, 1, FMOD_CREATESAMPLE},
        {kAudioClipPayloadWAV16, kDecompressOnLoad, 22050, 2, FMOD_CREATESAMPLE},
        {kAudioClipPayloadWAV24, kDecompressOnLoad, 22050, 1, FMOD_CREATESAMPLE},
        {kAudioClipPayloadWAV32, kDecompressOnLoad, 22050, 1, FMOD_CREATESAMPLE},
        {kAudioClipPayloadWAVFloat, kDecompressOnLoad, 22050, 1, FMOD_CREATESAMPLE},
        {kAudioClipPayloadAIFF, kCompressedInMemory, 22050, 1, FMOD_CREATECOMPRESSEDSAMPLE},
        // Stereo of codec 0 kept compressed stays so.
        {kAudioClipPayloadWAV16, kCompressedInMemory, 22050, 2, FMOD_CREATECOMPRESSEDSAMPLE},
        {kAudioClipPayloadOgg, kStreaming, 44100, 1, FMOD_CREATESTREAM},
        // A 0.3 s mono stream is kept compressed in memory.
        {kAudioClipPayloadOgg, kStreaming, 13230, 1, FMOD_CREATECOMPRESSEDSAMPLE},
        // Six channels of codec 1 kept compressed are streamed (PCM data
        // stored as codec 1: the encoder leaks on six channels).
        {kAudioClipPayloadWAV16, kCompressedInMemory, 22050, 6, FMOD_CREATESTREAM, 1},
        {kAudioClipPayloadWAV16, kCompressedInMemory, 22050, 6, FMOD_CREATECOMPRESSEDSAMPLE},
        {kAudioClipPayloadMP3, kCompressedInMemory, 22050, 1, FMOD_CREATECOMPRESSEDSAMPLE},
        {kAudioClipPayloadBank, kDecompressOnLoad, 22050, 1, FMOD_CREATESAMPLE},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "payload " << c.payload << " load type " << c.loadType << " channels " << c.channels);
        LogCapture log;
        SampleClip::Format format = Stored(c.payload, c.loadType, true, c.frames, c.channels);
        // Changes only the codec number stored in the format. The bytes stay those of the payload,
        // so the row tests a rule that looks at the codec and the channel count, not at the data.
        if (c.codec >= 0)
            format.compressionFormat = c.codec;
        AudioClip* clip = MakeClip(format);
        EXPECT_TRUE(log.Messages(LogType_Error).empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
        ASSERT_TRUE(clip->GetSound().IsValid());
        EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
        // Scripts see the load state as a plain number. In these tests 0 goes with a clip that has
        // no sound yet, 2 with a loaded one and 3 with a failed one.
        EXPECT_EQ(clip->GetScriptLoadState(), 2);
        const FMOD_MODE mode = clip->GetSound()->GetMode();
        // The mask keeps just the three creation bits. The mode carries others as well, such as
        // FMOD_3D checked next, so comparing the whole value would fail.
        EXPECT_EQ(mode & (FMOD_CREATESAMPLE | FMOD_CREATECOMPRESSEDSAMPLE | FMOD_CREATESTREAM), c.created);
        EXPECT_TRUE(mode & FMOD_3D);
        EXPECT_EQ(clip->GetSound()->GetNumChannels(), c.channels);
        // MP3 frames carry the encoder's padding.
        if (c.payload == kAudioClipPayloadMP3)
        {
            // For 22050 frames, lengths from 19746 to 24354 pass.
            EXPECT_NEAR(double(clip->GetSound()->GetLengthPCM()), double(c.frames), 2304.0);
        }
        else
        {
            EXPECT_EQ(clip->GetSound()->GetLengthPCM(), c.frames);
        }
        EXPECT_TRUE(clip->IsReadyToPlay());
    }
}

TEST_F(AudioClipSoundTest, ClipsWithoutDataOrWithDamagedDataHaveNoSound)
{
    // No resource path, and a clip that waits to be loaded on demand.
    SampleClip::Format empty = Stored(kAudioClipPayloadWAV16, kDecompressOnLoad);
    // Without a path there is nothing to load, which is a normal state and not an error: the sound
    // is null, the script state is 0 and the log stays empty.
    empty.resource.m_Source = "";
    {
        LogCapture log;
        AudioClip* clip = MakeClip(empty);
        EXPECT_TRUE(clip->GetSound().IsNull());
        EXPECT_EQ(clip->GetScriptLoadState(), 0);
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_TRUE(MakeClip(Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, false))->GetSound().IsNull());
    }

    // A range past the file's end: refused before the layer reads it.
    SampleClip::Format truncated = Stored(kAudioClipPayloadWAV16, kDecompressOnLoad);
    // Only the size grows. The offset still points at a good payload, so the refusal can come only
    // from checking the end of the range against the file.
    truncated.resource.m_Size += 4096;
    {
        LogCapture log;
        AudioClip* clip = MakeClip(truncated, "Truncated");
        EXPECT_TRUE(clip->GetSound().IsNull());
        ASSERT_EQ(log.Messages(LogType_Error).size(), 1u);
        // rfind with position 0 looks for a match at the very start and nowhere else, so a result
        // of 0 means "begins with". The rest of the message, which this test does not pin, may
        // vary.
        EXPECT_EQ(log.Messages(LogType_Error)[0].rfind("The audio data of AudioClip Truncated lies outside its resource file", 0), 0u);
        // Asking a clip without a sound for a channel gives an invalid handle, which callers can
        // test.
        EXPECT_FALSE(clip->CreateChannel(false).IsValid());
    }

    // Bytes in no known format inside a valid range: the layer refuses them.
    const std::vector<uint8_t> garbage(3000, 0x5A);
    AudioResourceFileWriter writer(m_Folder.PathOf("garbage.resS"));
    SampleClip::Format damaged = Stored(kAudioClipPayloadWAV16, kDecompressOnLoad);
    // Takes a good format and swaps its resource for the garbage range. That range lies wholly
    // inside garbage.resS, so the range check passes and the failure has to come from FMOD's own
    // format detection.
    damaged.resource = writer.Add(garbage);
    ASSERT_TRUE(writer.Write());
    {
        LogCapture log;
        AudioClip* clip = MakeClip(damaged, "Garbage");
        EXPECT_TRUE(clip->GetSound().IsNull());
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        ASSERT_EQ(errors.size(), 1u);
        // The expected text stops at the opening bracket, because what follows is the description
        // of FMOD's result.
        const std::string expected = "Error: Cannot create FMOD::Sound instance for resource " + writer.Path() + ", (";
        EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
    }
}

// Stored data that cannot be loaded is said once per clip: the plays and
// loads that try again later stay silent.
TEST_F(AudioClipSoundTest, StoredDataThatCannotLoadIsReportedOncePerClip)
{
    // Preload is off in all three formats, so waking the clip attempts nothing and the first
    // attempt is the explicit LoadAudioData call in the loop.
    SampleClip::Format truncated = Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, false);
    truncated.resource.m_Size += 4096;
    SampleClip::Format loadType = Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, false);
    // Load types run from 0 to 2, so 7 matches none of them and must be refused by its value
    // alone; the payload itself is intact.
    loadType.loadType = 7;
    SampleClip::Format outside = Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, false);
    const std::string inside = outside.resource.m_Source.c_str();
    // With a data folder /tmp/x this path becomes ../x-outside.resS, which resolves to
    // /tmp/x-outside.resS, a sibling of the folder. A valid copy is placed there, so the file
    // exists and would open: its location is the only ground for refusing it.
    outside.resource.m_Source = ("../" + m_Folder.Path().filename().string() + "-outside.resS").c_str();
    std::filesystem::copy_file(inside, m_Folder.Path().string() + "-outside.resS");
    const struct
    {
        const char* name;
        const SampleClip::Format* format;
        std::string error;
    } cases[] = {
        {"Truncated", &truncated, "The audio data of AudioClip Truncated lies outside its resource file "},
        {"Typed", &loadType,
         "The AudioClip Typed has load type 7, which is none of 0 (decompress on load), 1 (compressed in memory) and 2 (streaming): it "
         "is not loaded."},
        {"Elsewhere", &outside,
         std::string("The resource file ") + outside.resource.m_Source.c_str() +
             " of AudioClip Elsewhere lies outside the data folder: it is not read."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        AudioClip* clip = MakeClip(*c.format, c.name);
        // True says that a load was attempted, not that it succeeded: the sound is still null on
        // the next line.
        EXPECT_TRUE(clip->LoadAudioData());
        EXPECT_TRUE(clip->GetSound().IsNull());
        // Both channel requests and the readiness query meet a clip that has no sound. The log
        // must still hold exactly one error after all of them, which shows that the clip remembers
        // having reported its failure.
        EXPECT_FALSE(clip->CreateChannel(false).IsValid());
        EXPECT_FALSE(clip->CreateChannel(false).IsValid());
        EXPECT_FALSE(clip->IsReadyToPlay());
        const std::vector<std::string> errors = log.Messages(LogType_Error);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
    // The copy lies beside m_Folder, not in it, so it is removed by hand.
    std::filesystem::remove(m_Folder.Path().string() + "-outside.resS");
}

TEST_F(AudioClipSoundTest, LoadingAndUnloadingOnDemand)
{
    AudioClip* onDemand = MakeClip(Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, false));
    EXPECT_TRUE(onDemand->GetSound().IsNull());
    EXPECT_TRUE(onDemand->LoadAudioData());
    // The second call finds the data loaded and reports that it had nothing to do.
    EXPECT_FALSE(onDemand->LoadAudioData());
    ASSERT_TRUE(onDemand->GetSound().IsValid());
    EXPECT_EQ(onDemand->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    // A second handle to the same sound, kept across the unload. It shows that unloading disposes
    // the sound itself and does not merely clear the clip's own handle.
    const SoundHandle held = onDemand->GetSound();
    {
        LogCapture log;
        EXPECT_TRUE(onDemand->UnloadAudioData());
        EXPECT_TRUE(log.Messages().empty());
    }
    EXPECT_TRUE(onDemand->GetSound().IsNull());
    EXPECT_TRUE(held.IsNull()) << "the sound is disposed, every handle reads null";
    // Nothing is left to unload, so the call returns false.
    EXPECT_FALSE(onDemand->UnloadAudioData());
    EXPECT_TRUE(onDemand->LoadAudioData()) << "unloaded data loads again";

    // A preloaded clip refuses both calls: loading because its data is already there, unloading
    // because only clips loaded on demand may be unloaded. The second refusal logs an error and
    // leaves the sound in place.
    AudioClip* preloaded = MakeClip(Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, true));
    LogCapture log;
    EXPECT_FALSE(preloaded->LoadAudioData());
    EXPECT_FALSE(preloaded->UnloadAudioData());
    ASSERT_EQ(log.Messages(LogType_Error).size(), 1u);
    EXPECT_EQ(log.Messages(LogType_Error)[0], "Currently only clips that are not pre-loaded can be unloaded via UnloadAudioData().");
    EXPECT_TRUE(preloaded->GetSound().IsValid());
}

TEST_F(AudioClipSoundTest, SampleDataExchange)
{
    AudioClip* clip = MakeClip(Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, true, 1000));
    // Each value is a whole number of 1/32768 steps, for example 0.25 is 8192 and -0.5 is -16384.
    // The trip through 16-bit samples therefore loses nothing, and the test can compare with exact
    // equality.
    const std::vector<float> values = {-1.0f, -0.5f, 0.0f, 0.25f, 0.5f};
    // The last argument is the offset in frames: five values at offset 10 fill frames 10 to 14 of
    // the mono clip.
    ASSERT_TRUE(clip->SetData(values.data(), unsigned(values.size()), 10));
    // Filled with 9.0, a value outside the sample range, so an element that GetData failed to
    // write would show up in the comparison.
    std::vector<float> back(values.size(), 9.0f);
    ASSERT_TRUE(clip->GetData(back.data(), unsigned(back.size()), 10));
    EXPECT_EQ(back, values) << "16-bit samples keep -1.0 as -32768";

    // More frames than the clip holds: the clip's length is written, with a warning.
    std::vector<float> tooLong(1200, 0.125f);
    {
        LogCapture log;
        // The clip holds 1000 frames and 1200 arrive, so 1000 are written and 200 dropped. The
        // call still returns true, and the warning is the only sign of the loss.
        EXPECT_TRUE(clip->SetData(tooLong.data(), unsigned(tooLong.size()), 0));
        const std::vector<std::string> warnings = log.Messages(LogType_Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0], "Data too long to fit the audioclip: Sine. 200 sample(s) discarded");
    }
    std::vector<float> all(1000, 0.0f);
    ASSERT_TRUE(clip->GetData(all.data(), 1000, 0));
    // The last frame proves that the write ran to the clip's very end; 0.125 is 4096/32768 and
    // also survives exactly.
    EXPECT_EQ(all[999], 0.125f);

    // Compressed in memory: no sample access.
    AudioClip* compressed = MakeClip(Stored(kAudioClipPayloadOgg, kCompressedInMemory));
    LogCapture log;
    EXPECT_FALSE(compressed->GetData(all.data(), 100, 0));
    const std::vector<std::string> errors = log.Messages(LogType_Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.");
}

TEST_F(AudioClipSoundTest, ChannelOfAClipRendersItsSineAtItsVolumeFromItsStartSample)
{
    AudioClip* clip = MakeClip(Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, true, 44100));
    int rate = 0;
    // The mixer's rate need not be the clip's 44100, so block lengths and measured frequencies are
    // based on this value.
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GT(rate, 0);
    // A fifth of a second: 8820 frames at 44100, 9600 at 48000. Either holds 88 whole periods of
    // 440 Hz, which gives a steady frequency and level.
    const unsigned frames = unsigned(rate / 5);
    double full = 0.0;
    for (const float volume : {1.0f, 0.5f})
    {
        SCOPED_TRACE(volume);
        SoundChannel channel = clip->CreateChannel(false);
        ASSERT_TRUE(channel.IsValid());
        channel->SetVolume(volume);
        // A pan level of 0 turns the 3D influence off, so the sound's position and distance do not
        // alter the measured level.
        channel->set3DPanLevel(0.0f);
        const LeftSideTone m = MeasureLeftSide(Render(frames), 0, frames, rate);
        EXPECT_NEAR(m.frequency, 440.0, 4.4);
        // A sine of amplitude 0.5 has an RMS of 0.5 / sqrt(2) = 0.3536. The further 0.7071 is the
        // share that reaches one side, which makes 0.25 at full volume and 0.125 at half.
        const double expected = 0.5 / std::sqrt(2.0) * 0.70710678 * volume;
        EXPECT_NEAR(m.rms, expected, expected * 0.01);
        // Depends on the order of the list: the pass at volume 1.0 comes first and stores the
        // reference that the pass at 0.5 is divided by.
        if (volume == 1.0f)
            full = m.rms;
        else
            EXPECT_NEAR(m.rms / full, 0.5, 0.005);
        // The channel must end before the next pass, or both would be mixed into the same block.
        // Stopping also makes the handle read null.
        channel->Stop();
        EXPECT_TRUE(channel.IsNull());
    }
    unsigned hi = 0, lo = 0;
    m_Manager->GetFMODSystem()->getDSPClock(&hi, &lo);
    // FMOD splits the clock into two 32-bit halves; hi = 1 and lo = 5 make 4294967301. The cast
    // has to come before the shift, because shifting a 32-bit value by 32 is undefined. Adding 777
    // sets the start that many mixer frames after the next one to be rendered.
    const uint64_t start = (uint64_t(hi) << 32 | lo) + 777;
    SoundChannel delayed = clip->CreateChannel(false, start);
    ASSERT_TRUE(delayed.IsValid());
    delayed->set3DPanLevel(0.0f);
    const std::vector<float> out = Render(1500);
    for (size_t i = 0; i < 777; ++i)
        ASSERT_EQ(out[i * 2], 0.0f) << i;
    // A sine begins at zero, so frame 777, the first of the sound, can read 0 itself. Frame 778 is
    // the first that has to be positive.
    EXPECT_GT(out[778 * 2], 0.0f);
    delayed->Stop();
}

TEST_F(AudioClipSoundTest, ClipsOfABankPlayTheirOwnSubsound)
{
    int rate = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    const unsigned frames = unsigned(rate / 5);
    // The bank's subsounds are sines of 440, 880 and 220 Hz.
    const struct
    {
        int subsound;
        double frequency;
    } cases[] = {{0, 440.0}, {1, 880.0}, {2, 220.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.subsound);
        // Every pass writes a bank of its own and differs only in the stored subsound index.
        // Hearing the matching frequency proves that the index selects the sound, since a fixed
        // choice would fail two of the three rows.
        AudioClip* clip = MakeClip(Stored(kAudioClipPayloadBank, kDecompressOnLoad, true, 22050, 1, c.subsound));
        ASSERT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
        SoundChannel channel = clip->CreateChannel(false);
        ASSERT_TRUE(channel.IsValid());
        channel->set3DPanLevel(0.0f);
        const LeftSideTone m = MeasureLeftSide(Render(frames), 0, frames, rate);
        // One percent is 4.4, 8.8 and 2.2 Hz for the three tones, far less than the distance
        // between them.
        EXPECT_NEAR(m.frequency, c.frequency, c.frequency * 0.01);
        channel->Stop();
    }
}

// A stored subsound index past the bank's three: the load fails, naming the
// clip and the index, blocking or in the background.
TEST_F(AudioClipSoundTest, AClipOfASubsoundPastItsBanksEndFailsToLoad)
{
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background);
        // The bank holds subsounds 0 to 2, so index 7 cannot be met although the file and its
        // range are good.
        SampleClip::Format format = Stored(kAudioClipPayloadBank, kDecompressOnLoad, true, 22050, 1, 7);
        format.loadInBackground = background;
        LogCapture log;
        AudioClip* clip = MakeClip(format, "Voice");
        if (background)
        {
            // A background load leaves the loading state only as the sound manager is updated, so
            // the wait calls Update on every poll. It waits for any other state, so that a wrong
            // outcome is caught by the next check and not by a timeout.
            ASSERT_TRUE(WaitUntil([&] {
                GetSoundManager()->Update();
                return clip->GetLoadState() != SoundHandleShared::kLoadStateLoadingFile;
            }));
            EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateFailed);
            EXPECT_EQ(clip->GetScriptLoadState(), 3);
        }
        else
            EXPECT_TRUE(clip->GetSound().IsNull());
        EXPECT_FALSE(clip->CreateChannel(false).IsValid());
        // Compares the whole list, which also proves that the channel request just above added no
        // second error.
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"The AudioClip Voice asks for subsound 7 of " + std::string(format.resource.m_Source.c_str()) +
                                           ", which holds 3 subsounds: it is not loaded."});
    }
}

TEST_F(AudioClipSoundTest, ScriptClipReadsAreServedInPiecesOfTheSharedArray)
{
    struct Reads
    {
        std::vector<unsigned> counts;
        float next = 0.0f;
    };
    // Static, because the read callback is a lambda without captures and can reach only static
    // data. It is reset by hand, as its contents would otherwise survive into a repeated run of
    // the test.
    static Reads reads;
    reads = Reads{};
    AudioClip::ScriptCallbacks callbacks;
    callbacks.read = [](AudioClip&, float* data, unsigned count) {
        reads.counts.push_back(count);
        // Produces 0, 0.25, 0, 0.25 and so on: even samples are 0 and odd ones 0.25. The counter
        // runs on from one call to the next, so a sample's value shows whether the pieces were
        // joined in order.
        for (unsigned i = 0; i < count; ++i)
            data[i] = std::fmod(reads.next++, 2.0f) * 0.25f;
        return true;
    };
    // The callbacks are shared by the whole class, not held per clip. They are set before the
    // sound is made so that its reads find them, and cleared at the end of the test.
    AudioClip::SetScriptCallbacks(callbacks);
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_TRUE(clip->CreateUserSound("Made", 10000, 1, kClipRate, false));
    ASSERT_TRUE(clip->GetSound().IsValid());
    EXPECT_STREQ(clip->GetName(), "Made");
    EXPECT_EQ(clip->GetScriptSamples(), 10000);
    EXPECT_EQ(clip->GetScriptChannels(), 1);
    EXPECT_EQ(clip->GetScriptFrequency(), kClipRate);
    for (unsigned count : reads.counts)
        EXPECT_LE(count, kScriptPCMArrayFloats);
    std::vector<float> back(10000);
    ASSERT_TRUE(clip->GetData(back.data(), 10000, 0));
    // Sample 9999 is odd, so it reads 0.25 only if all the pieces before it were delivered without
    // a gap or a repeat.
    EXPECT_EQ(back[9999], 0.25f);

    // A read longer than the array is split, and every float arrives.
    reads = Reads{};
    std::vector<float> big(10000, -1.0f);
    FMOD::Sound* sound = clip->GetSound()->GetFMODSound();
    // The length is in bytes: 40000 bytes are 10000 floats of four bytes each. They are served as
    // 4096 + 4096 + 1808.
    EXPECT_EQ(AudioClip::ScriptPCMReadCallback(reinterpret_cast<FMOD_SOUND*>(sound), big.data(), 40000), FMOD_OK);
    EXPECT_EQ(reads.counts, (std::vector<unsigned>{4096, 4096, 1808}));
    // The last two samples check the end of the shortest piece: 9999 is odd and 9998 even. The
    // buffer started at -1, so an untouched element would match neither.
    EXPECT_EQ(big[9999], 0.25f);
    EXPECT_EQ(big[9998], 0.0f);
    AudioClip::SetScriptCallbacks({});
}

// A file whose reads wait until the test opens its gate, so a non-blocking open stays loading.
struct GatedAudioFile
{
    std::vector<uint8_t> bytes;
    // Atomic, because the test's thread sets it while FMOD's loading thread polls it.
    std::atomic<bool> open{false};
    size_t position = 0;
};

TEST_F(AudioClipSoundTest, APlayDeferredAsNotReadyOnALoadedSoundStartsOnALaterUpdate)
{
    // Outlives the sound; opened at the end whatever happens, so the open worker never hangs.
    static GatedAudioFile file;
    // The file is static and keeps its last state, so the gate is closed and the position rewound
    // before FMOD can see it.
    file.open = false;
    file.position = 0;
    file.bytes = WriteWAVFile(MakeSine(kClipRate / 2, 1, kClipRate, 440.0, 0.5), 1, kClipRate, 16);
    // The destructor opens the gate on every way out, including a failed ASSERT that returns
    // early. Without it the reading thread would spin for ever and the sound system could not shut
    // down.
    struct OpenAtEnd
    {
        ~OpenAtEnd() { file.open = true; }
    } openAtEnd;
    FMOD_CREATESOUNDEXINFO exinfo{};
    // FMOD requires the structure's own size here before it accepts the rest.
    exinfo.cbsize = sizeof(exinfo);
    exinfo.useropen = [](const char*, int, unsigned* size, void** handle, void**) {
        *size = unsigned(file.bytes.size());
        *handle = &file;
        return FMOD_OK;
    };
    exinfo.userclose = [](void*, void*) { return FMOD_OK; };
    exinfo.userread = [](void*, void* buffer, unsigned size, unsigned* read, void*) {
        // Holds the read on FMOD's thread until the gate opens, giving up its time slice on each
        // turn.
        while (!file.open.load())
            std::this_thread::yield();
        // Copies no more than what is left. With 100 bytes left and 256 asked for, 100 are copied,
        // the position moves by 100 and the result is end of file, which FMOD expects on a short
        // read.
        const size_t n = std::min<size_t>(size, file.bytes.size() - file.position);
        std::memcpy(buffer, file.bytes.data() + file.position, n);
        file.position += n;
        *read = unsigned(n);
        return n < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
    };
    exinfo.userseek = [](void*, unsigned position, void*) {
        file.position = position;
        return FMOD_OK;
    };
    FMOD::Sound* fmodSound = nullptr;
    // The callbacks in exinfo replace file access, so the name refers to no real file. With
    // FMOD_NONBLOCKING the call returns at once, while the gate still holds the reads back.
    ASSERT_EQ(m_Manager->GetFMODSystem()->createSound("gated.wav", FMOD_2D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE | FMOD_NONBLOCKING,
                                                      &exinfo, &fmodSound),
              FMOD_OK);
    // An adopted sound counts as loaded at once, though the layer is still opening it.
    SoundHandle sound = GetSoundManager()->GetHandleFromFMODSound(fmodSound, 0, 0);
    ASSERT_TRUE(sound.IsValid());
    ASSERT_EQ(sound->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    SoundChannel channel;
    {
        LogCapture log;
        // The channel handle is valid even though FMOD refused to play: it stands for a deferred
        // play, and the warning is the only trace of the refusal.
        channel = sound.CreateChannel(false);
        const std::vector<std::string> warnings = log.Messages(LogType_Warning);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0],
                  std::string("Streaming system overload -- deferring playback. FMOD Error: ") + FMOD_ErrorString(FMOD_ERR_NOTREADY));
    }
    ASSERT_TRUE(channel.IsValid());
    // Set while there is no FMOD channel to receive it. The value must be kept and applied when
    // the play finally starts, which is checked after the gate opens.
    channel->SetVolume(0.5f);
    GetSoundManager()->Update();
    EXPECT_EQ(channel->GetFMODChannel(), nullptr) << "still opening: the update leaves it waiting";

    file.open = true;
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    // Polls until the open has ended in any way; the check that follows tells success from
    // failure.
    ASSERT_TRUE(WaitUntil([&] {
        fmodSound->getOpenState(&state, nullptr, nullptr, nullptr);
        return state != FMOD_OPENSTATE_LOADING;
    }));
    ASSERT_EQ(state, FMOD_OPENSTATE_READY);
    // The retry happens inside Update, so the channel gets its FMOD channel here and not at the
    // moment the sound became ready.
    GetSoundManager()->Update();
    ASSERT_TRUE(channel.IsValid());
    ASSERT_NE(channel->GetFMODChannel(), nullptr) << "the deferred play is tried again";
    float volume = 0.0f;
    channel->GetFMODChannel()->getVolume(&volume);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    int rate = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    const unsigned frames = unsigned(rate / 10);
    const LeftSideTone m = MeasureLeftSide(Render(frames), 0, frames, rate);
    EXPECT_NEAR(m.frequency, 440.0, 4.4);
    channel->Stop();
    EXPECT_TRUE(channel.IsNull());
}
} // namespace

namespace
{
// The clip of the test's kind bound to an in-process download of url.
AudioClip* MakeDownloadClip(InProcessWWW* download, bool stream)
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->Reset();
    // The bound clip holds a reference to the download besides the caller's. A test therefore
    // still calls Release itself after destroying the clip.
    EXPECT_TRUE(clip->InitStream(download, nullptr, stream, false, 0));
    return clip;
}
} // namespace

TEST_F(AudioClipSoundTest, DownloadFileCallbacksReadOnlyWhatHasArrived)
{
    InProcessWWW* download = InProcessWWW::Create("http://host/a.wav", 400);
    // The open callback receives the download through FMOD's name parameter, so the pointer
    // travels as a string pointer and is turned back inside DownloadOpen.
    const char* name = reinterpret_cast<const char*>(download);
    unsigned size = 0;
    void* handle = nullptr;
    void* cursor = nullptr;
    EXPECT_EQ(AudioClip::DownloadOpen(nullptr, 0, &size, &handle, &cursor), FMOD_ERR_INVALID_PARAM);
    // Nothing has arrived, so there is no size to report yet. The error says try again later,
    // unlike the invalid parameter for a null name.
    EXPECT_EQ(AudioClip::DownloadOpen(name, 0, &size, &handle, &cursor), FMOD_ERR_NOTREADY);
    std::vector<uint8_t> bytes(400);
    // Each byte holds its own position modulo 256, so a read shows where it started: position 60
    // holds 60, and position 399 holds 143.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i);
    download->Feed(bytes.data(), 100);
    // With 100 bytes received at a progress of a quarter, the reported size is 100 / 0.25 = 400,
    // the full length although most of it is still to come.
    ASSERT_EQ(AudioClip::DownloadOpen(name, 0, &size, &handle, &cursor), FMOD_OK);
    EXPECT_EQ(size, 400u); // received / progress
    EXPECT_EQ(handle, download);

    uint8_t out[64] = {};
    unsigned got = 0;
    // The steps share one cursor and depend on their order. The first read moves it to 60, the
    // second gets the 40 bytes up to 100 and reports not ready. The seek to 101 is refused, and
    // after the seek to 10 the last read starts with byte 10.
    const struct
    {
        const char* step;
        bool seek;
        unsigned value; // seek position or read size
        FMOD_RESULT result;
        unsigned got;
        uint8_t first;
    } steps[] = {
        {"read within", false, 60, FMOD_OK, 60, 0},
        {"read past the arrived end", false, 60, FMOD_ERR_NOTREADY, 40, 60},
        {"seek to the arrived end", true, 100, FMOD_OK, 0, 0},
        {"seek past what arrived", true, 101, FMOD_ERR_FILE_COULDNOTSEEK, 0, 0},
        {"seek back", true, 10, FMOD_OK, 0, 0},
        {"read after the seek", false, 5, FMOD_OK, 5, 10},
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.step);
        if (s.seek)
        {
            // A seek fills no buffer, so the byte count and first byte of such a row are not
            // looked at.
            EXPECT_EQ(AudioClip::DownloadSeek(handle, s.value, cursor), s.result);
            continue;
        }
        EXPECT_EQ(AudioClip::DownloadRead(handle, out, s.value, &got, cursor), s.result);
        EXPECT_EQ(got, s.got);
        EXPECT_EQ(out[0], s.first);
    }
    // More arrives: the same cursor reads on; the end is the end only once
    // the download is done.
    EXPECT_EQ(download->GetRefCount(), 2) << "the open file holds the download";
    // All 400 bytes are now present, but the download is not marked as done. A read of 64 at 390
    // returns the last 10 bytes with "not ready", as more could still follow.
    download->Feed(bytes.data() + 100, 300);
    EXPECT_EQ(AudioClip::DownloadSeek(handle, 390, cursor), FMOD_OK);
    EXPECT_EQ(AudioClip::DownloadRead(handle, out, 64, &got, cursor), FMOD_ERR_NOTREADY);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(out[9], uint8_t(399));
    // The same seek and read now give the same 10 bytes but end of file: only the finished state
    // turns a short read into the end.
    download->Finish();
    EXPECT_EQ(AudioClip::DownloadSeek(handle, 390, cursor), FMOD_OK);
    EXPECT_EQ(AudioClip::DownloadRead(handle, out, 64, &got, cursor), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(AudioClip::DownloadSeek(handle, 401, cursor), FMOD_ERR_FILE_COULDNOTSEEK);

    EXPECT_EQ(AudioClip::DownloadRead(nullptr, out, 1, &got, cursor), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::DownloadSeek(nullptr, 0, cursor), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioClip::DownloadClose(nullptr, cursor), FMOD_ERR_INVALID_PARAM);
    // Closing gives back the reference taken when the file was opened, which brings the count from
    // 2 down to the test's own 1.
    EXPECT_EQ(AudioClip::DownloadClose(handle, cursor), FMOD_OK);
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();
}

TEST_F(AudioClipSoundTest, DownloadStressAClipFedFromAnotherThreadPlaysOnceTheDownloadIsComplete)
{
    const std::vector<uint8_t> file = WriteWAVFile(MakeSine(kClipRate / 2, 1, kClipRate, 440.0, 0.5), 1, kClipRate, 16);
    InProcessWWW* download = InProcessWWW::Create("http://host/sine.wav", file.size());
    AudioClip* clip = MakeDownloadClip(download, false);
    EXPECT_FALSE(clip->IsReadyToPlay());
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        // Feeds pieces of 1000 bytes and cuts the last one to what remains, so the sum matches the
        // file exactly.
        for (size_t at = 0; at < file.size(); at += 1000)
            download->Feed(file.data() + at, std::min<size_t>(1000, file.size() - at));
        fed = true;
    });
    // Everything may arrive, but a sample waits for the download to end.
    bool readyEarly = false;
    // Polls readiness while the other thread is feeding, so both touch the download at the same
    // time. The flag stays true once set, so a single early yes is not lost.
    while (!fed)
        readyEarly = readyEarly || clip->IsReadyToPlay();
    feeder.join();
    EXPECT_FALSE(readyEarly);
    // All bytes are in and the feeder has ended, yet the clip must still wait, because Finish has
    // not been called.
    EXPECT_FALSE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetScriptLoadState(), 0);
    std::thread finisher([&] { download->Finish(); });
    finisher.join();
    // No Update is called in between: the readiness query by itself brings the clip from state 0
    // to 2, even though another thread finished the download.
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(clip->GetScriptLoadState(), 2);
    EXPECT_EQ(clip->GetScriptSamples(), kClipRate / 2);
    EXPECT_EQ(clip->GetScriptChannels(), 1);
    EXPECT_EQ(clip->GetScriptFrequency(), kClipRate);

    int rate = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GT(rate, 0);
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->set3DPanLevel(0.0f);
    const unsigned frames = unsigned(rate / 5);
    const LeftSideTone m = MeasureLeftSide(Render(frames), 0, frames, rate);
    EXPECT_NEAR(m.frequency, 440.0, 4.4);
    channel->Stop();
    DestroySingleObject(clip);
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();
}

TEST_F(AudioClipSoundTest, AStreamedDownloadPlaysWhatHasArrivedBeforeItIsComplete)
{
    // Long enough that half of it holds the stream's headers and some of its pages.
    const std::vector<uint8_t> file = EncodeOggVorbis(MakeSine(kClipRate * 20, 1, kClipRate, 440.0, 0.5), 1, kClipRate);
    // The extension is in capitals, and the clip must open as a stream all the same.
    InProcessWWW* download = InProcessWWW::Create("http://host/sine.OGG", file.size());
    AudioClip* clip = MakeDownloadClip(download, true);
    EXPECT_FALSE(clip->IsReadyToPlay()); // nothing has arrived
    // Half the file arrives and Finish is not called, so the readiness that follows rests on
    // partial data. Joining the thread first makes the amount that has arrived certain.
    std::thread feeder([&] { download->Feed(file.data(), file.size() / 2); });
    feeder.join();
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_FALSE(download->IsDone());
    // The length is the whole download's, estimated from what has arrived.
    const int samples = clip->GetScriptSamples();
    // The full length is 882000 frames, so estimates from 661500 to 1102500 pass. The bytes per
    // second of an Ogg Vorbis file vary, which makes an exact match from half the data
    // unreasonable.
    EXPECT_NEAR(double(samples), double(kClipRate * 20), double(kClipRate * 20) * 0.25);
    EXPECT_EQ(clip->GetScriptFrequency(), kClipRate);
    DestroySingleObject(clip);
    download->Release();
}

TEST_F(AudioClipSoundTest, DownloadStressAStreamedClipPlaysBytesThatArriveAfterItOpened)
{
    // Two seconds at 440 Hz, then two at 880 Hz: the second tone arrives after the stream opened.
    std::vector<float> samples = MakeSine(kClipRate * 2, 1, kClipRate, 440.0, 0.5);
    const std::vector<float> high = MakeSine(kClipRate * 2, 1, kClipRate, 880.0, 0.5);
    samples.insert(samples.end(), high.begin(), high.end());
    const std::vector<uint8_t> file = WriteWAVFile(samples, 1, kClipRate, 16);
    InProcessWWW* download = InProcessWWW::Create("http://host/tones.wav", file.size());
    // A quarter of the four-second file is about one second, all of it the 440 Hz tone. Hearing
    // 880 Hz later is possible only with bytes fed after the clip was opened.
    download->Feed(file.data(), file.size() / 4);
    AudioClip* clip = MakeDownloadClip(download, true);
    ASSERT_TRUE(clip->IsReadyToPlay());
    EXPECT_EQ(download->GetRefCount(), 3) << "the test's, the clip's and the open stream's";
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->set3DPanLevel(0.0f);
    int rate = 0;
    m_Manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GT(rate, 0);

    // The rest arrives from another thread while the stream plays.
    std::thread feeder([&] {
        for (size_t at = file.size() / 4; at < file.size(); at += 4000)
            download->Feed(file.data() + at, std::min<size_t>(4000, file.size() - at));
        download->Finish();
    });
    // Renders one second in ten blocks while the feeder runs, so the stream reads and the download
    // grows at the same time.
    for (int i = 0; i < 10; ++i)
        Render(unsigned(rate / 10));
    feeder.join();
    unsigned position = 0;
    std::vector<float> out;
    // Goes on until 110250 frames, or 2.5 seconds. The second tone starts at 88200, so the last
    // block of a tenth of a second lies well inside it. The limit of 100 blocks, ten seconds,
    // makes a stalled stream fail instead of looping without end.
    for (int i = 0; i < 100 && position < unsigned(kClipRate * 5 / 2); ++i)
    {
        out = Render(unsigned(rate / 10));
        ASSERT_EQ(channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    }
    ASSERT_GE(position, unsigned(kClipRate * 5 / 2));
    // Measures only the last block rendered; its size is halved because every frame holds two
    // floats.
    const LeftSideTone m = MeasureLeftSide(out, 0, out.size() / 2, rate);
    EXPECT_NEAR(m.frequency, 880.0, 8.8) << "the bytes that came after it opened";

    // Cleaning up the clip leaves the download to the stream until its sound goes.
    channel->Stop();
    DestroySingleObject(clip);
    EXPECT_EQ(download->GetRefCount(), 2);
    // Destroying the clip dropped the count from 3 to 2. The stream's own reference goes only when
    // Update releases the sound and the file is closed, so the test's Release must not be taken as
    // the last one before that.
    GetSoundManager()->Update();
    EXPECT_EQ(download->GetRefCount(), 1);
    download->Release();
}

TEST_F(AudioClipSoundTest, AnAACClipsSoundLoopsPastTheCodecsPrimingSamples)
{
    const struct
    {
        int codec;
        bool background;
        // Expected loop points in PCM samples. With the AAC codec both ends are shifted by 2112,
        // so the 22050 frames loop from 2112 to 24162; with codec 0 FMOD reports 0 for both.
        unsigned start, end;
    } cases[] = {
        {kAudioCompressionAAC, false, 2112, 22050 + 2112},
        {kAudioCompressionAAC, true, 2112, 22050 + 2112},
        {0, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "codec " << c.codec << " background " << c.background);
        SampleClip::Format format = Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, true, 22050, 1);
        // The payload remains plain PCM and only the stored codec number changes, so the loop
        // points are seen to follow from the format's codec.
        format.compressionFormat = c.codec;
        format.loadInBackground = c.background;
        AudioClip* clip = MakeClip(format);
        ASSERT_TRUE(clip->GetSound().IsValid());
        // A blocking load passes on the first poll. A background one needs Update to reach the
        // loaded state, and the loop points are read only after that.
        ASSERT_TRUE(WaitUntil([&] {
            GetSoundManager()->Update();
            return clip->GetLoadState() == SoundHandleShared::kLoadStateLoaded;
        }));
        FMOD::Sound* sound = clip->GetSound()->GetFMODSound();
        ASSERT_NE(sound, nullptr);
        // Both start at 1, so the 0 expected for codec 0 has to be written by FMOD and cannot be
        // left over.
        unsigned start = 1, end = 1;
        ASSERT_EQ(sound->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM), FMOD_OK);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST_F(AudioClipSoundTest, ARestartReleasesEveryClipsSoundAndMakesItAgain)
{
    AudioClip* stored = MakeClip(Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, true, 22050));
    AudioClip* script = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_TRUE(script->CreateUserSound("Script", 4096, 1, kClipRate, false));
    const std::vector<uint8_t> wav = WriteWAVFile(MakeSine(11025, 1, kClipRate, 440.0, 0.5), 1, kClipRate, 16);
    InProcessWWW* download = InProcessWWW::Create("http://host/a.wav", wav.size());
    download->Feed(wav.data(), wav.size());
    download->Finish();
    AudioClip* downloaded = MakeDownloadClip(download, false);
    // The three clips get their data from different places: a resource file, a script and a
    // download. Their lengths differ, so a sound remade for the wrong clip would be noticed.
    const struct
    {
        AudioClip* clip;
        int samples;
    } clips[] = {{stored, 22050}, {script, 4096}, {downloaded, 11025}};
    for (const auto& c : clips)
        ASSERT_TRUE(c.clip->GetSound().IsValid());
    // The sound system is torn down and built again, so handles and the sound manager are fetched
    // anew afterwards and none are kept across the call.
    m_Manager->ReloadFMODSounds();
    ASSERT_NE(GetSoundManager(), nullptr);
    for (size_t i = 0; i < std::size(clips); ++i)
    {
        SCOPED_TRACE(i);
        AudioClip& clip = *clips[i].clip;
        ASSERT_TRUE(clip.GetSound().IsValid());
        EXPECT_EQ(clip.GetSound()->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
        EXPECT_EQ(clip.GetScriptSamples(), clips[i].samples);
        // A valid handle alone would not show that the new sound can be played, so each clip also
        // starts a channel.
        SoundChannel channel = clip.CreateChannel(false);
        EXPECT_TRUE(channel.IsValid());
        channel->Stop();
    }
    DestroySingleObject(downloaded);
    download->Release();
}

namespace
{
// A movie with fixed stereo audio at 22050 Hz whose duration the test sets. It ignores the channel
// it is given, since only the clip's figures matter here.
class TestClipMovie final : public AudioClipMovie
{
public:
    float duration = -1.0f;
    int GetMovieAudioChannelCount() const override { return 2; }
    int GetMovieAudioRate() const override { return 22050; }
    float GetDuration() const override { return duration; }
    void SetAudioChannel(const SoundChannel&) override {}
};
} // namespace

TEST_F(AudioClipSoundTest, AMovieClipsLengthAndSamplesComeFromTheMoviesDuration)
{
    const struct
    {
        float duration;
        // Samples are counted over both channels: 2.5 s * 22050 * 2 = 110250. The integer
        // expression gives this exactly, as 22050 * 5 is divisible by 2. A negative or zero
        // duration gives 0 samples, while the reported length stays the movie's raw value, such as
        // -1.
        int samples;
    } cases[] = {{-1.0f, 0}, {2.5f, 22050 * 5 / 2 * 2}, {0.0f, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.duration);
        TestClipMovie movie;
        movie.duration = c.duration;
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->InitWithMovie(&movie);
        EXPECT_EQ(clip->GetScriptSamples(), c.samples);
        EXPECT_FLOAT_EQ(clip->GetScriptLength(), c.duration);
        // The movie is a local of this pass, so the clip has to let go of it before it is
        // destroyed at the end of the loop body.
        clip->ClearMovie(&movie);
        DestroySingleObject(clip);
    }
}

TEST_F(AudioClipSoundTest, ARestartReadsAStoredClipFromItsFileAgain)
{
    CreatePersistentManager(2);
    {
        // This clip serves only to fill the file. It is copied into the description under file id
        // 1 and destroyed before the bytes are written, so the clip read back is a separate
        // object.
        AudioClip* writer = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        writer->SetName("Stored");
        writer->SetFormat(Stored(kAudioClipPayloadWAV16, kDecompressOnLoad, true, 22050));
        SerializedFileDescription description;
        AddObjectToDescription(description, *writer, 1);
        DestroySingleObject(writer);
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        ASSERT_TRUE(WriteBytesToFile(m_Folder.PathOf("clip.asset").c_str(), bytes));
    }
    // The id 1 must match the one used when the object was added to the description; path and id
    // together name the stored clip.
    const int instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(m_Folder.PathOf("clip.asset").c_str(), 1);
    Object* object = GetPersistentManager().ReadObject(instanceID);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFrom(CLASS_ID(AudioClip)));
    AudioClip* clip = static_cast<AudioClip*>(object);
    EXPECT_TRUE(clip->IsPersistent());
    // Reading the object also wakes it, so with preload set the sound is open without a further
    // call.
    EXPECT_TRUE(clip->GetSound().IsValid());
    // Changed in memory only: the restart reads what the file holds.
    SampleClip::Format changed;
    changed.frequency = 1234;
    // Replaces the whole format, not just the frequency, so the clip in memory no longer names its
    // resource either. A sound after the restart can come only from the format read back from the
    // file.
    clip->SetFormat(changed);
    m_Manager->ReloadFMODSounds();
    // 44100 is the value in the file; 1234 here would mean that the restart had kept the changed
    // copy.
    EXPECT_EQ(clip->GetFrequency(), 44100);
    ASSERT_TRUE(clip->GetSound().IsValid());
    EXPECT_EQ(clip->GetLoadState(), SoundHandleShared::kLoadStateLoaded);
    // The clip goes before the persistent manager it was read through.
    DestroySingleObject(clip);
    DestroyPersistentManager();
}
