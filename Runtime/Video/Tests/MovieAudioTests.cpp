// A movie's sound: the clip bound to the movie takes its format, the decoded
// blocks go into the clip's queue as 16-bit PCM of the 440 Hz tone, and with
// the sound playing the frames follow the audio clock, passing over those
// it has left behind. The channel there plays a sound of the test's own
// (which is all the playback asks of it: that it plays),
// and an audio source playing the clip sends the tone to the loopback.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Video/Tests/MovieTestSupport.h"
#include "TestSupport/LogCapture.h"

void RegisterClass_AudioManager();
void RegisterClass_AudioBehaviour();

namespace
{
const int kRate = 22050;

// Runs a movie against an audio manager on the loopback output, without a scene. Time comes from
// TestMovieClock, so frames advance by the steps a test takes and not by how fast the machine
// runs.
class MovieAudioTest : public MovieTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
        // The thread running the test is declared the main thread, since the movie classes are
        // main thread only; TearDown puts the old id back.
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        StartManagerTable({&RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                           &RegisterClass_SampleClip, &RegisterClass_AudioClip, &RegisterClass_Texture, &RegisterClass_BaseVideoTexture,
                           &RegisterClass_MovieTexture});
        // Set before InitFMOD, which is where the output is opened.
        AudioManager::SetPreferLoopbackOutput(true);
        m_Manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Manager->Reset();
        SetManagerPtrInContext(ManagerContext::kAudioManager, m_Manager);
        ASSERT_TRUE(m_Manager->InitFMOD());
        TestMovieClock::now = 0.0;
        MoviePlayback::SetClockForTests(TestMovieClock::Get());
    }
    void TearDown() override
    {
        // The clock and the channel go first, while the objects and the audio manager they were
        // used with still exist; the saved device caps come back last.
        MoviePlayback::SetClockForTests(nullptr);
        m_Channel.Release();
        DeleteAllObjects();
        ClearManagerTable();
        ResetObjectModel();
        Texture::CleanupClass();
        AudioManager::SetPreferLoopbackOutput(false);
        Thread::mainThreadId = m_SavedMainThread;
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    AudioClip* MakeClip()
    {
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->Reset();
        return clip;
    }
    MovieTexture* MakeWithClip(const std::vector<uint8_t>& movie, AudioClip* clip)
    {
        MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
        // The bytes and the clip must be in place before AwakeFromLoad, which binds the clip and
        // parses the headers in that one call.
        t->SetMovieData(movie.data(), movie.size());
        t->SetMovieAudioClip(PPtr<AudioClip>(clip));
        t->AwakeFromLoad(kDefaultAwakeFromLoad);
        return t;
    }
    // A playing channel of a looping sample the test makes.
    SoundChannel PlayingChannel()
    {
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        // The length is in bytes: 22050 samples of 2 bytes each make one second of mono sound,
        // looped so that the channel does not run out during a test.
        exinfo.length = kRate * 2;
        exinfo.numchannels = 1;
        exinfo.defaultfrequency = kRate;
        exinfo.format = FMOD_SOUND_FORMAT_PCM16;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(m_Manager->GetFMODSystem()->createSound(nullptr, FMOD_OPENUSER | FMOD_CREATESAMPLE | FMOD_LOOP_NORMAL | FMOD_2D, &exinfo,
                                                          &sound),
                  FMOD_OK);
        SoundHandle handle = GetSoundManager()->GetHandleFromFMODSound(sound, 0, 0);
        SoundChannel channel = handle.CreateChannel(false);
        GetSoundManager()->Update();
        return channel;
    }

    AudioManager* m_Manager = nullptr;
    int m_SavedMainThread = 0;
    SoundChannel m_Channel;
};

// A small 32 x 32 movie with a sound track at kRate; the tests vary the number of frames to get as
// much sound as they need.
MovieFixtureOptions WithSound(int frames)
{
    MovieFixtureOptions o;
    o.width = 32;
    o.height = 32;
    o.frames = frames;
    o.audio = true;
    o.audioRate = kRate;
    return o;
}

TEST_F(MovieAudioTest, TheClipTakesTheMoviesSoundFormat)
{
    MovieFixtureOptions o = WithSound(4);
    o.audioChannels = 2;
    o.duration = "2.5";
    AudioClip* clip = MakeClip();
    MovieTexture* t = MakeWithClip(EncodeFixtureMovie(o), clip);
    EXPECT_EQ(t->GetMovieAudioClip(), clip);
    EXPECT_EQ(clip->GetMovie(), &t->GetMoviePlayback());
    EXPECT_EQ(clip->GetChannelCount(), 2);
    EXPECT_EQ(clip->GetFrequency(), kRate);
    EXPECT_EQ(clip->GetBitsPerSample(), 16);
    // Destroying the movie first shows that the surviving clip is not left pointing at a playback
    // that is gone.
    DestroySingleObject(t);
    EXPECT_EQ(clip->GetMovie(), nullptr) << "the movie lets go of its clip";
}

TEST_F(MovieAudioTest, DecodedSoundGoesIntoTheClipsQueueAsThe440HzTone)
{
    AudioClip* clip = MakeClip();
    MovieTexture* t = MakeWithClip(EncodeFixtureMovie(WithSound(25)), clip);
    m_Channel = PlayingChannel();
    ASSERT_TRUE(m_Channel.IsValid());
    ASSERT_TRUE(m_Channel->isPlaying());
    // Without a playing channel the playback would follow the wall clock; the channel's own sound
    // is unrelated to the movie's.
    t->GetMoviePlayback().SetAudioChannel(m_Channel);
    t->Play();
    // These two steps have to leave at least two full blocks in the queue, about 0.74 s of sound,
    // for both reads below to succeed.
    Step(*t, 0.0);
    Step(*t, 0.01);
    // Skip the first block (the encoder's start-up), read the next one.
    std::vector<int16_t> block(MoviePlayback::kAudioBufferSize / 2);
    ASSERT_TRUE(clip->GetQueuedAudioData(block.data(), MoviePlayback::kAudioBufferSize));
    // Reads into the same buffer, so the first block is overwritten and only the second is
    // measured.
    ASSERT_TRUE(clip->GetQueuedAudioData(block.data(), MoviePlayback::kAudioBufferSize));
    int crossings = 0;
    int16_t peak = 0;
    for (size_t i = 1; i < block.size(); ++i)
    {
        // Counts changes of sign between neighbouring samples; a sine makes two in each period.
        crossings += (block[i - 1] < 0) != (block[i] < 0) ? 1 : 0;
        peak = std::max<int16_t>(peak, int16_t(std::abs(block[i])));
    }
    // 8192 samples at 22050 Hz last about 0.372 s, in which 440 Hz crosses zero about 327 times.
    // The tolerance of 6 Hz allows for some 4 crossings more or less, enough for the partial
    // periods at the block's ends.
    const double seconds = double(block.size()) / kRate;
    EXPECT_NEAR(crossings / 2.0 / seconds, kMovieFixtureToneHz, 6.0);
    // Half of the 16-bit full scale is about 16384; the two bounds leave room on either side for
    // what lossy coding does to the peak.
    EXPECT_GT(peak, 12000) << "a tone of half the full scale";
    EXPECT_LT(peak, 20000);
    DestroySingleObject(t);
}

TEST_F(MovieAudioTest, WithTheSoundPlayingFramesLeftBehindByTheAudioClockAreDropped)
{
    // Without the sound the first frame shown is frame 0.
    AudioClip* quiet = MakeClip();
    MovieTexture* alone = MakeWithClip(EncodeFixtureMovie(WithSound(40)), quiet);
    // This movie has a clip but is given no channel, so its frames come one after another by the
    // wall clock.
    Start(*alone);
    EXPECT_EQ(NextFrame(*alone), 0);
    EXPECT_EQ(NextFrame(*alone), 1);
    DestroySingleObject(alone);

    // With it, and a block taken from its queue every 10 ms as if 0.37 s of
    // sound had played each time, the audio clock runs ahead of the wall
    // clock: frames it has left behind are decoded and passed over.
    AudioClip* clip = MakeClip();
    MovieTexture* t = MakeWithClip(EncodeFixtureMovie(WithSound(40)), clip);
    m_Channel = PlayingChannel();
    t->GetMoviePlayback().SetAudioChannel(m_Channel);
    std::vector<int16_t> block(MoviePlayback::kAudioBufferSize / 2);
    std::vector<int> shown;
    t->Play();
    // Stops at the third frame shown, or after 40 steps so that a movie that shows nothing fails
    // the count below instead of hanging.
    for (int i = 0; i < 40 && shown.size() < 3; ++i)
    {
        // The result is ignored on purpose: on the first pass the movie has not been stepped yet,
        // so there may be no block to take.
        clip->GetQueuedAudioData(block.data(), MoviePlayback::kAudioBufferSize);
        if (const int frame = Step(*t, i == 0 ? 0.0 : 0.01); frame >= 0)
            shown.push_back(frame);
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], 0);
    // Frame 1 is the one that must be missing, in contrast to the quiet movie above, which showed
    // 0 and then 1.
    EXPECT_GE(shown[1], 2) << "the sound played ahead: the frames due by then are passed over";
    EXPECT_GT(shown[2], shown[1]);
    DestroySingleObject(t);
}

// An audio source playing the movie's clip: the clip's endless stream pulls
// the movie's queue as it plays, and the 440 Hz tone reaches the loopback.
class MovieSourceTest : public MovieTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        SetGfxDevice(&m_Device);
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // Empties the manager table before the scene start fills it with this fixture's own
        // classes.
        ClearManagerTable();
        StartScene({&RegisterSceneClasses, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                    &RegisterClass_SampleClip, &RegisterClass_AudioClip, &RegisterClass_AudioBehaviour, &RegisterClass_AudioSource,
                    &RegisterClass_Texture, &RegisterClass_BaseVideoTexture, &RegisterClass_MovieTexture});
        InitializeManagerContext();
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
        m_Manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Manager->Reset();
        SetManagerPtrInContext(ManagerContext::kAudioManager, m_Manager);
        ASSERT_TRUE(m_Manager->InitFMOD());
        // The mixer's real rate is needed to turn steps into frames and crossings into Hz; 48000
        // is only the value held until then.
        m_Manager->GetFMODSystem()->getSoftwareFormat(&m_Rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        TestMovieClock::now = 0.0;
        MoviePlayback::SetClockForTests(TestMovieClock::Get());
    }
    void TearDown() override
    {
        MoviePlayback::SetClockForTests(nullptr);
        // The object is kept by instance id and looked up again, so one that is already gone gives
        // null and is skipped. It is destroyed ahead of the sweep over all objects, while the
        // scene and its managers still stand.
        if (m_Speaker != 0)
            if (Object* go = Object::IDToPointer(m_Speaker))
                DestroyObjectHighLevel(go, true);
        DeleteAllObjects();
        ClearManagerTable();
        ResetScene();
        Texture::CleanupClass();
        AudioManager::SetPreferLoopbackOutput(false);
        Thread::mainThreadId = m_SavedMainThread;
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    AudioSource* MakeSource()
    {
        Velka::GameObject* go = CreateGameObject("Speaker", "Transform", nullptr);
        m_Speaker = go->GetInstanceID();
        VelkaStr error;
        AudioSource* source = static_cast<AudioSource*>(AddComponentWithRequirements(*go, CLASS_ID(AudioSource), nullptr, &error));
        EXPECT_NE(source, nullptr) << error.c_str();
        // Leaves the start to the test, which calls Play itself once the clip is set and the movie
        // is running.
        if (source != nullptr)
            source->SetPlayOnAwake(false);
        return source;
    }

    AudioManager* m_Manager = nullptr;
    int m_SavedMainThread = 0;
    int m_Speaker = 0;
    int m_Rate = 48000;
};

TEST_F(MovieSourceTest, AnAudioSourcePlaysTheMoviesSoundToTheLoopback)
{
    AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    clip->Reset();
    MovieTexture* t = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
    const std::vector<uint8_t> movie = EncodeFixtureMovie(WithSound(100));
    t->SetMovieData(movie.data(), movie.size());
    t->SetMovieAudioClip(PPtr<AudioClip>(clip));
    t->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(clip->IsReadyToPlay());
    AudioSource* source = MakeSource();
    ASSERT_NE(source, nullptr);
    source->SetClip(PPtr<AudioClip>(clip));
    t->Play();
    // Capturing begins only here, so the check below concerns what starting the source logs and
    // not the setup before it.
    LogCapture log;
    source->Play();
    ASSERT_TRUE(source->IsPlaying());
    EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);

    // 20 ms a step: the movie's update queues its sound, the mix plays it.
    // The blocks pulled before the movie had queued any are silent; the
    // tone follows them.
    const unsigned stepFrames = unsigned(m_Rate / 50);
    std::vector<float> out;
    std::vector<float> block(size_t(stepFrames) * 2);
    for (int i = 0; i < 150; ++i)
    {
        // The order matters: the movie queues its sound before the mix of the same step is
        // rendered, so the queue is fed as fast as it is drained.
        Step(*t, 0.02);
        m_Manager->Update();
        ASSERT_EQ(m_Manager->GetFMODSystem()->renderLoopback(block.data(), stepFrames), FMOD_OK);
        out.insert(out.end(), block.begin(), block.end());
    }
    // The last second of the three: the movie's tone, continuous.
    const size_t from = out.size() / 2 - size_t(m_Rate), to = out.size() / 2;
    int crossings = 0;
    size_t first = 0, last = 0;
    double sum = 0.0;
    for (size_t i = from + 1; i < to; ++i)
    {
        // Only the first channel of each pair is looked at, hence the factor of 2 in the index.
        const float a = out[(i - 1) * 2], b = out[i * 2];
        sum += double(b) * b;
        if ((a < 0.0f) != (b < 0.0f))
        {
            // Keeps the positions of the first and the last crossing, so that the partial periods
            // at both ends stay out of the measurement.
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    // More than one crossing is also what keeps the distance divided by below from being zero.
    ASSERT_GT(crossings, 2);
    // n crossings enclose n - 1 half periods. At 48000 Hz a 440 Hz period is about 109.09 frames,
    // so 880 crossings span 879 halves or about 47945 frames, and 439.5 * 48000 / 47945 gives 440
    // again.
    const double frequency = double(crossings - 1) / 2.0 * m_Rate / double(last - first);
    EXPECT_NEAR(frequency, kMovieFixtureToneHz, 6.0);
    // A sine of half the full scale has a root mean square of about 0.35, so 0.1 tells the tone
    // from silence and still leaves room for a lower mix level.
    EXPECT_GT(std::sqrt(sum / double(to - from)), 0.1) << "the tone, not the silence of an empty queue";
    EXPECT_TRUE(source->IsPlaying());
    DestroySingleObject(t);
}
} // namespace
