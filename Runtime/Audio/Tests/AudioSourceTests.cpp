// Audio sources: the stored form at every version in every file form, the
// defaults and clamps, playing, one-shots, scheduling and pausing on the
// loopback output, the rolloff table both as numbers and as rendered
// samples, the routing groups, the spatializer's neutral panning and
// volume, the velocity rules and the spatializer block read by another
// thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Fixtures/AudioClipFixtures.h"
#include "Runtime/Audio/Fixtures/AudioSourceFixtures.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

void RegisterClass_AudioManager();
void RegisterClass_AudioBehaviour();

namespace
{
Vector3f gSourceTestListener(0.0f, 0.0f, 0.0f);
bool gSourceTestHasListener = true;
// Set to a speed that a source standing still cannot get from its own positions, so a test can
// tell whether the rigidbody hook supplied the velocity.
Vector3f gSourceTestRigidbodyVelocity(7.0f, 0.0f, 0.0f);

// Stands in for the real listener lookup. Absence is reported twice, in the view and as the return
// value, and the position is filled in either way.
bool SourceTestListener(AudioSourceListenerView& view)
{
    view.present = gSourceTestHasListener;
    view.position = gSourceTestListener;
    return gSourceTestHasListener;
}

bool SourceTestRigidbodyVelocity(Velka::GameObject&, Vector3f& out)
{
    out = gSourceTestRigidbodyVelocity;
    return true;
}

// A pass-through effect standing in for a spatializer plug-in.
FMOD_RESULT SpatializerPassThrough(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int inChannels, int)
{
    // The buffers are interleaved, so 480 frames of stereo are 960 floats. The output channel
    // count is ignored, which means it has to equal the input count.
    std::copy(in, in + size_t(length) * size_t(inChannels), out);
    return FMOD_OK;
}
FMOD::DSP* CreateTestSpatializer(const char*)
{
    // Value initialisation zeroes the fields that are not set here, so FMOD sees null for the
    // optional callbacks instead of stack garbage.
    FMOD_DSP_DESCRIPTION description{};
    std::snprintf(description.name, sizeof(description.name), "TestSpatializer");
    description.read = &SpatializerPassThrough;
    // Starts as null so that a failed createDSP hands null to the caller instead of an undefined
    // pointer.
    FMOD::DSP* dsp = nullptr;
    GetAudioManager().GetFMODSystem()->createDSP(&description, &dsp);
    return dsp;
}
void ReleaseTestSpatializer(FMOD::DSP* dsp) { dsp->release(); }

// Counts messages that contain the text, not occurrences of it: a message holding the text twice
// counts once. A shortened text therefore also matches the longer message.
int SourceLogCount(const LogCapture& log, const char* text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Result of one measurement. The frequency stays 0 when there were too few zero crossings to span
// a whole period.
struct SourceMeasured
{
    double frequency = 0.0;
    double rmsLeft = 0.0;
    double rmsRight = 0.0;
};

// Measures frames from up to but not including to, in interleaved stereo. The range must hold at
// least one frame, because both levels are divided by its length, and to must not exceed the
// number of frames in the buffer.
SourceMeasured MeasureSource(const std::vector<float>& stereo, size_t from, size_t to, int rate)
{
    SourceMeasured m;
    double left = 0.0, right = 0.0;
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from; i < to; ++i)
    {
        const double l = stereo[i * 2], r = stereo[i * 2 + 1];
        left += l * l;
        right += r * r;
        // Left and right are summed so the pitch can still be found when the sound is panned to
        // one side. The first frame of the range has no predecessor inside it, so it takes 0 and
        // is skipped by the test below.
        const double mono = l + r, previous = i > from ? double(stereo[(i - 1) * 2]) + stereo[(i - 1) * 2 + 1] : 0.0;
        // Only upward crossings count, which gives one per period for a sine. Accepting exactly 0
        // on the new side but not on the old one keeps a sample that lands on zero from counting
        // twice.
        if (i > from && previous < 0.0 && mono >= 0.0)
        {
            if (crossings++ == 0)
                first = i;
            last = i;
        }
    }
    m.rmsLeft = std::sqrt(left / double(to - from));
    m.rmsRight = std::sqrt(right / double(to - from));
    // N crossings enclose N − 1 periods. At 48000 Hz, 12 crossings that lie 1200 frames apart from
    // first to last give 11 · 48000 / 1200 = 440 Hz. With a single crossing, first equals last, so
    // the check also prevents a division by zero.
    m.frequency = crossings > 1 ? double(crossings - 1) * rate / double(last - first) : 0.0;
    return m;
}

class AudioSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The thread running the test takes the main thread's role for its duration; the old
        // identity is kept so that TearDown can put it back.
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // A file system that already exists belongs to someone else. Remembering whether this
        // fixture made it keeps TearDown from destroying one it did not create.
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
        ClearManagerTable();
        // The classes have to be registered before the fixture produces the manager, adds
        // components or reads stored objects, since each of those goes through a class ID.
        StartScene({&RegisterSceneClasses, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                    &RegisterClass_SampleClip, &RegisterClass_AudioClip, &RegisterClass_AudioBehaviour, &RegisterClass_AudioSource,
                    &RegisterClass_AudioListener, &RegisterClass_AudioFilter, &RegisterClass_AudioLowPassFilter, [] {
                        // Entry 10 of the scene tests' table is the rigidbody stand-in.
                        RegisterInitializeClassCallback(CLASS_ID(Rigidbody), &RegisterSceneTestClassThunk<10>, nullptr, nullptr, nullptr);
                    }});
        InitializeManagerContext();
        CreatePersistentManager(2);
        // Chosen before InitFMOD, which is where the output is opened; renderLoopback in Frame
        // depends on it.
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
        gSourceTestListener = Vector3f(0.0f, 0.0f, 0.0f);
        gSourceTestHasListener = true;
        // Starting from the defaults and replacing two entries leaves the other hooks real,
        // including the ones for spatializers that a single test overrides later.
        AudioSourceHooks hooks = DefaultAudioSourceHooks();
        hooks.listener = &SourceTestListener;
        hooks.rigidbodyVelocity = &SourceTestRigidbodyVelocity;
        SetAudioSourceHooks(hooks);
        m_Manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Manager->Reset();
        // The manager is placed in the context before FMOD starts, so code that looks it up there
        // finds this instance.
        SetManagerPtrInContext(ManagerContext::kAudioManager, m_Manager);
        ASSERT_TRUE(m_Manager->InitFMOD());
        // The mixer's rate is read back instead of assumed, because expected frame counts and
        // frequencies are derived from it.
        m_Manager->GetFMODSystem()->getSoftwareFormat(&m_Rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(m_Folder.IsValid());
    }
    void TearDown() override
    {
        // Sources go before the audio manager; a parent takes its children along.
        for (int instanceID : m_GameObjects)
            if (Object* go = Object::IDToPointer(instanceID))
                DestroyObjectHighLevel(go, true);
        // Done after the sources are gone: a source that still holds a test spatializer is thereby
        // destroyed while the matching release hook is installed.
        SetAudioSourceHooks(DefaultAudioSourceHooks());
        DeleteAllObjects();
        ClearManagerTable();
        DestroyPersistentManager();
        ResetScene();
        // Puts back the process-wide preference, so that tests outside this fixture do not inherit
        // the loopback output.
        AudioManager::SetPreferLoopbackOutput(false);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        Thread::mainThreadId = m_SavedMainThread;
    }

    // Builds a game object named Speaker, a name one of the expected log messages contains, and
    // adds a source to it. The object is recorded for TearDown, so callers do not delete it.
    // Play-on-awake is off unless asked for, which leaves the start to the test.
    AudioSource* MakeSource(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), bool playOnAwake = false)
    {
        Velka::GameObject* go = CreateGameObject("Speaker", "Transform", nullptr);
        m_GameObjects.push_back(go->GetInstanceID());
        // The position is set before the source is added, so the source does not first exist at
        // the origin and then appear to jump.
        go->QueryComponentTransform()->SetPosition(position);
        VelkaStr error;
        AudioSource* source = static_cast<AudioSource*>(AddComponentWithRequirements(*go, CLASS_ID(AudioSource), nullptr, &error));
        EXPECT_NE(source, nullptr) << error.c_str();
        source->SetPlayOnAwake(playOnAwake);
        return source;
    }
    // Writes a mono 16-bit WAV payload to a resource file of its own and awakens a clip that
    // refers to it. The default of 44100 frames outlasts the short renders; tests that only need
    // some clip pass 4410. TearDown frees it together with the other objects.
    AudioClip* MakeClip(uint32_t frames = 44100)
    {
        const AudioClipPayloadInfo info = MakeAudioClipPayload(kAudioClipPayloadWAV16, frames, 1);
        // The counter is shared with Load, so no two files of one test have the same number and an
        // earlier clip's data is not overwritten.
        AudioResourceFileWriter writer(m_Folder.PathOf("clip" + std::to_string(m_Files++) + ".resS"));
        const StreamedResource resource = writer.Add(info.bytes);
        EXPECT_TRUE(writer.Write());
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->SetName("Sine");
        clip->SetFormat(MakeAudioClipFormat(info, resource, 0));
        // Runs last because the format, which says where the payload lies, has to be in place when
        // the clip wakes.
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }
    // Writes the stored source as a serialized file in the requested byte order, with or without
    // type trees, and reads it back through the persistent manager. Returns null if nothing was
    // read or the object is of another class, so callers assert on the result.
    AudioSource* Load(const StoredAudioSource& stored, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeAudioSourceFile(stored, bigEndian, typeTrees), bytes);
        // A fresh path each time matters: the instance ID is looked up from path and file ID, so
        // reusing a path could return the object from an earlier load.
        const std::string path = m_Folder.PathOf("source" + std::to_string(m_Files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        const int instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
        Object* object = GetPersistentManager().ReadObject(instanceID);
        return object != nullptr && object->IsDerivedFrom(CLASS_ID(AudioSource)) ? static_cast<AudioSource*>(object) : nullptr;
    }
    // One frame: the manager's update (scheduled starts), then frames of output.
    std::vector<float> Frame(unsigned frames)
    {
        // The update has to precede the rendering, so that settings changed since the last frame
        // and scheduled starts take effect in this block and not in the next.
        m_Manager->Update();
        // The output is stereo, left and right interleaved, hence two floats per frame.
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(m_Manager->GetFMODSystem()->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }
    // Starts the source and measures the first block it renders. The first 1200 frames are left
    // out so that the onset does not disturb the levels; with the default length 8400 frames
    // remain, which is 77 whole periods of 440 Hz. The length must be greater than 1200.
    SourceMeasured PlayAndMeasure(AudioSource& source, unsigned frames = 9600)
    {
        source.Play();
        const std::vector<float> out = Frame(frames);
        return MeasureSource(out, 1200, frames, m_Rate); // 440 Hz repeats every 1200 frames at 48 kHz
    }
    // Gives an empty string for a null group as well as for a failed query, so comparisons need no
    // separate null check.
    static std::string GroupName(FMOD::ChannelGroup* group)
    {
        char name[64] = {};
        if (group == nullptr || group->getName(name, sizeof(name)) != FMOD_OK)
            return "";
        return name;
    }
    // A group without a parent leaves the pointer null, which GroupName turns into an empty
    // string.
    static std::string ParentName(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        return group != nullptr && group->getParentGroup(&parent) == FMOD_OK ? GroupName(parent) : "";
    }

    AudioManager* m_Manager = nullptr;
    int m_Rate = 0;
    // Instance IDs instead of pointers: destroying a parent destroys its children too, and an ID
    // that no longer resolves is skipped in TearDown where a stored pointer would dangle.
    std::vector<int> m_GameObjects;
    TemporaryFolder m_Folder{"velka-audio-source"};
    // Has to stay below m_Folder. Members are initialised in order of declaration, and this one
    // takes its path from the folder.
    AudioDataFolderScope m_DataFolder{m_Folder.Path().string()};
    int m_Files = 0;
    bool m_OwnsFileSystem = false;
    Thread::ThreadID m_SavedMainThread{};
};

// Builds a curve from time and value pairs. The slopes are left at the keyframe's default, and the
// expected values show them to be flat: between keys the curve follows 3t² − 2t³, not a straight
// line.
AnimationCurve SourceCurve(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(AnimationCurve::Keyframe(time, value));
    return curve;
}

TEST(AudioSourceRolloff, EachModeAttenuatesAsItsRuleSays)
{
    const AnimationCurve none;
    const AnimationCurve falling = SourceCurve({{0.0f, 1.0f}, {1.0f, 0.0f}});
    const AnimationCurve oneKey = SourceCurve({{0.3f, 0.25f}});
    const struct
    {
        int mode;
        float minDistance, maxDistance, scale;
        // A reference, so the curves above must be named locals that outlive the table. Several
        // rows can then share one curve.
        const AnimationCurve& curve;
        float distance, gain;
    } cases[] = {
        {kRolloffLogarithmic, 1, 500, 1, none, 0.5f, 1.0f}, // min / d = 2, clamped
        {kRolloffLogarithmic, 1, 500, 1, none, 10.0f, 0.1f},
        {kRolloffLogarithmic, 1, 500, 2, none, 10.0f, 1.0f / 19.0f},
        {kRolloffLogarithmic, 1, 500, 2, none, 0.5f, 1.0f}, // the scale only stretches beyond min
        {kRolloffLogarithmic, 0, 500, 1, none, 0.0f, 0.0f},
        {kRolloffLinear, 2, 2, 1, none, 100.0f, 1.0f},
        {kRolloffLinear, 0, 10, 1, none, 2.5f, 0.75f},
        {kRolloffLinear, 0, 10, 1, none, 20.0f, 0.0f},
        {kRolloffCustom, 0, 0, 1, falling, 5.0f, 1.0f},
        {kRolloffCustom, 0, 10, 1, falling, 5.0f, 0.5f},
        {kRolloffCustom, 0, 10, 1, oneKey, 9.0f, 0.25f},
        {kRolloffCustom, 0, 10, 1, none, 9.0f, 1.0f}, // no keys: neutral
        {7, 0, 10, 1, none, 9.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " min " << c.minDistance << " max " << c.maxDistance << " scale " << c.scale
                                        << " d " << c.distance);
        // Beyond the minimum distance the logarithmic gain is min / (min + scale · (d − min)):
        // with min 1, scale 2 and d 10 that is 1 / (1 + 2 · 9) = 1/19. A linear range of zero
        // width gives full gain. A custom curve is read at d / max, and at time 0 when max is 0,
        // which is why the falling curve gives 1 there. The unknown mode 7 is neutral.
        EXPECT_NEAR(ComputeAudioSourceRolloff(c.mode, c.minDistance, c.maxDistance, c.scale, c.curve, c.distance), c.gain, 1e-6f);
    }
}

TEST(AudioSourceRolloff, ReverbSendAndLowPassCutoffFollowTheirCurves)
{
    const struct
    {
        float mix;
        // In hundredths of a decibel. A mix of 0.5 is 2000 · log10(0.5) ≈ −602, and 0 or less is
        // held at −10000. Above 1 the logarithm no longer applies: 1.1 gives 1000, where it would
        // give only about 83.
        int room;
    } sends[] = {{1.1f, 1000}, {1.0f, 0}, {0.5f, -602}, {0.0f, -10000}, {-0.5f, -10000}};
    for (const auto& s : sends)
        EXPECT_EQ(ReverbZoneMixToMillibels(s.mix), s.room) << s.mix;
    EXPECT_FLOAT_EQ(LowPassCurveToCutoff(1.0f), 10.0f);
    EXPECT_FLOAT_EQ(LowPassCurveToCutoff(0.0f), 22000.0f);
    // The cutoff falls linearly by 21990 Hz as the curve goes from 0 to 1, so 1 means the
    // strongest filtering. Half of that is 10995, leaving 11005 Hz.
    EXPECT_FLOAT_EQ(LowPassCurveToCutoff(0.5f), 22000.0f - 10995.0f);
    // A one-key curve gives its value everywhere, even without a maximum distance.
    const AnimationCurve one = SourceCurve({{0.0f, 0.4f}});
    const AnimationCurve ramp = SourceCurve({{0.0f, 0.0f}, {1.0f, 1.0f}});
    EXPECT_FLOAT_EQ(EvaluateAudioSourceCurve(one, 0.0f, 123.0f), 0.4f);
    EXPECT_FLOAT_EQ(EvaluateAudioSourceCurve(ramp, 10.0f, 5.0f), 0.5f);
    // With no maximum distance there is nothing to divide by, so the ramp is read at time 0
    // instead of at infinity.
    EXPECT_FLOAT_EQ(EvaluateAudioSourceCurve(ramp, 0.0f, 5.0f), 0.0f);
}

TEST_F(AudioSourceTest, StoredSourcesLoadAtEveryVersionInEveryFileForm)
{
    // The values differ from the defaults the other tests rely on, so a field that is skipped
    // while reading shows up as a failure.
    StoredAudioSource current;
    current.volume = 0.25f;
    current.pitch = 1.5f;
    current.loop = true;
    current.priority = 7;
    current.minDistance = 2.0f;
    current.maxDistance = 50.0f;
    current.pan = -0.5f;
    current.rolloffMode = 1;
    current.bypassReverbZones = true;
    current.rolloffCurve = {{0.0f, 1.0f}, {0.5f, 0.2f}};
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
        {
            SCOPED_TRACE(testing::Message() << (bigEndian ? "big" : "little") << (typeTrees ? " tree" : " streamed"));
            AudioSource* source = Load(current, bigEndian, typeTrees);
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source->GetVolume(), 0.25f);
            EXPECT_EQ(source->GetPitch(), 1.5f);
            EXPECT_TRUE(source->GetLoop());
            EXPECT_EQ(source->GetPriority(), 7);
            EXPECT_EQ(source->GetMinDistance(), 2.0f);
            EXPECT_EQ(source->GetMaxDistance(), 50.0f);
            EXPECT_EQ(source->GetPan(), -0.5f);
            EXPECT_EQ(source->GetRolloffMode(), 1);
            EXPECT_TRUE(source->GetBypassReverbZones());
            ASSERT_EQ(source->m_RolloffCustomCurve.GetKeyCount(), 2);
            EXPECT_EQ(source->m_RolloffCustomCurve.GetKey(1).time, 0.5f);
            EXPECT_FALSE(source->IsFromOlderFormat());
        }

    // Older versions are read through their type trees.
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "big" : "little");
        StoredAudioSource v2 = current;
        v2.version = 2;
        // Version 2 stores key times as distances. With a maximum distance of 50, a key at 25 has
        // to come out at 25 / 50 = 0.5.
        v2.rolloffCurve = {{0.0f, 1.0f}, {25.0f, 0.5f}};
        v2.panLevelCurve = {{0.0f, 1.0f}, {25.0f, 0.0f}};
        v2.reverbZoneMixCurve = {{0.0f, 1.0f}, {25.0f, 0.0f}};
        AudioSource* second = Load(v2, bigEndian, true);
        ASSERT_NE(second, nullptr);
        EXPECT_FLOAT_EQ(second->m_RolloffCustomCurve.GetKey(1).time, 0.5f);
        EXPECT_FLOAT_EQ(second->m_PanLevelCustomCurve.GetKey(1).time, 0.5f);
        EXPECT_FLOAT_EQ(second->m_ReverbZoneMixCustomCurve.GetKey(1).time, 25.0f); // not rescaled
        EXPECT_TRUE(second->IsFromOlderFormat());

        StoredAudioSource v3 = current;
        v3.version = 3;
        AudioSource* third = Load(v3, bigEndian, true);
        ASSERT_NE(third, nullptr);
        // Version 3 already stores times from 0 to 1. The key stays at 0.5; dividing it by the
        // maximum distance again would give 0.01.
        EXPECT_EQ(third->m_RolloffCustomCurve.GetKey(1).time, 0.5f);
        EXPECT_TRUE(third->IsFromOlderFormat());
        // Older data with a clip that is not legacy 3D becomes 2D without a reverb send; current data keeps its curves.
        AudioSource* current4 = Load(current, bigEndian, true);
        // Loaded from the same values as the version 3 source, so the two differ only in the
        // stored version when the consistency check runs on both.
        ASSERT_NE(current4, nullptr);
        for (AudioSource* source : {third, current4})
        {
            // The clip is assigned to the field directly, so that the conversion under test
            // happens in the CheckConsistency call that follows.
            source->m_AudioClip = MakeClip(4410);
            source->CheckConsistency();
        }
        EXPECT_EQ(third->GetSpatialBlend(), 0.0f);
        EXPECT_EQ(third->GetReverbZoneMix(), 0.0f);
        EXPECT_EQ(current4->GetSpatialBlend(), 1.0f);
        EXPECT_EQ(current4->GetReverbZoneMix(), 1.0f);

        // Version 1 describes its rolloff by a factor and two volume limits. Loading samples that
        // rule into a custom curve, with key times in units of distance.
        StoredAudioSource v1;
        v1.version = 1;
        v1.volume = 0.8f;
        v1.minVolume = 0.1f;
        v1.maxVolume = 0.9f;
        v1.rolloffFactor = 2.0f;
        v1.loop = true;
        AudioSource* first = Load(v1, bigEndian, true);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetRolloffMode(), kRolloffCustom);
        EXPECT_FLOAT_EQ(first->GetVolume(), 0.8f);
        EXPECT_TRUE(first->GetLoop());
        // Keys at 0, 0.1, 0.2, ... 409.6 and the maximum distance 500; f(0) = min(0.9, 0.8 / (−2 + 1) → 1) = 0.8.
        const AnimationCurve& legacy = first->m_RolloffCustomCurve;
        // One key at 0, thirteen that double from 0.1 to 0.1 · 2¹² = 409.6, and one at the maximum
        // distance: 1 + 13 + 1 = 15.
        ASSERT_EQ(legacy.GetKeyCount(), 15);
        EXPECT_FLOAT_EQ(legacy.GetKey(0).value, 0.8f);
        EXPECT_FLOAT_EQ(legacy.GetKey(1).time, 0.1f);
        EXPECT_FLOAT_EQ(legacy.GetKey(14).time, 500.0f);
        EXPECT_FLOAT_EQ(legacy.GetKey(14).value, 0.1f); // 0.8 / 999 held at the minimum volume
        EXPECT_TRUE(first->IsFromOlderFormat());
    }
}

TEST_F(AudioSourceTest, DefaultsResetAndTheSettersClamp)
{
    AudioSource* source = MakeSource(); // added components are reset
    EXPECT_FLOAT_EQ(source->GetSpatialBlend(), 0.0f);
    EXPECT_FLOAT_EQ(source->GetSpread(), 0.0f);
    EXPECT_FLOAT_EQ(source->GetReverbZoneMix(), 1.0f);
    ASSERT_EQ(source->m_RolloffCustomCurve.GetKeyCount(), 2);
    EXPECT_EQ(source->GetPriority(), 128);
    EXPECT_EQ(source->GetMaxDistance(), 500.0f);

    // The setter holds the maximum distance at 1. The consistency check then moves it just above
    // that, so the range between minimum and maximum is not empty when something divides by it.
    source->SetMaxDistance(0.5f);
    EXPECT_EQ(source->GetMaxDistance(), 1.0f);
    source->CheckConsistency();
    EXPECT_FLOAT_EQ(source->GetMaxDistance(), 1.000001f);
    EXPECT_GT(source->GetMaxDistance(), 1.0f);

    // Spread is given in degrees but kept in the curve as a fraction of a full circle: 400 is
    // limited to 360, and 360 / 360 is stored as 1.
    source->SetSpread(400.0f);
    EXPECT_FLOAT_EQ(source->GetCustomCurve(kAudioSourceCurveSpread).GetKey(0).value, 1.0f);
    // The limit is 1.1, not 1, since the range above 1 stands for the extra boost in the reverb
    // send.
    source->SetReverbZoneMix(2.0f);
    EXPECT_FLOAT_EQ(source->GetReverbZoneMix(), 1.1f);
    source->SetVolume(3.0f);
    EXPECT_EQ(source->GetVolume(), 1.0f);
    source->SetPriority(-4);
    EXPECT_EQ(source->GetPriority(), 0);
    source->SetDopplerLevel(9.0f);
    EXPECT_EQ(source->GetDopplerLevel(), 5.0f);
    source->SetMinDistance(-1.0f);
    EXPECT_EQ(source->GetMinDistance(), 0.0f);
    source->SetPitch(5.0f); // stored without a limit, limited by the consistency check only
    EXPECT_EQ(source->GetPitch(), 5.0f);
    source->CheckConsistency();
    EXPECT_EQ(source->GetPitch(), 3.0f);

    // A curve set from a script is rescaled to end at time 1.
    source->SetCustomCurve(kAudioSourceCurveCustomRolloff, SourceCurve({{0.0f, 1.0f}, {4.0f, 0.0f}}));
    EXPECT_FLOAT_EQ(source->m_RolloffCustomCurve.GetKey(1).time, 1.0f);
}

TEST_F(AudioSourceTest, NonFiniteVolumesPitchesAndPositionsAreRefusedKeepingThePreviousValue)
{
    AudioSource* source = MakeSource();
    source->SetVolume(0.5f);
    source->SetPitch(1.25f);
    // Capturing starts after the valid settings, so the counts below cover the refused values
    // alone.
    LogCapture log;
    source->SetVolume(std::nanf(""));
    source->SetVolume(INFINITY);
    source->SetPitch(INFINITY);
    source->SetPitch(std::nanf(""));
    EXPECT_EQ(source->GetVolume(), 0.5f);
    EXPECT_EQ(source->GetPitch(), 1.25f);
    EXPECT_TRUE(SourceLogCount(log, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!") == 1);
    EXPECT_TRUE(SourceLogCount(log, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!") == 1);
    // NaN and infinity share one message for the volume, hence two hits; the pitch has a separate
    // text for each.
    EXPECT_EQ(SourceLogCount(log, "AudioSource.volume must be a finite number"), 2);

    // A transform gone to NaN: the last good position stays, reported once for the source.
    source->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // Stores a good position first. Without it there would be no earlier value for the invalid one
    // to fall back on.
    source->Update3D();
    source->GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(std::nanf(""), 0.0f, 0.0f));
    source->Update3D();
    source->Update3D();
    EXPECT_EQ(source->GetLastPosition(), Vector3f(3.0f, 0.0f, 0.0f));
    // A velocity comes from the difference of two positions, so a NaN that got into the stored
    // position would carry on into it.
    EXPECT_TRUE(std::isfinite(source->GetLastVelocity().x));
    EXPECT_EQ(SourceLogCount(log, "AudioSource position is not a finite number"), 1);
}

TEST_F(AudioSourceTest, PlayRoutesThroughTheSourcesGroupsAndRendersTheClip)
{
    AudioClip* clip = MakeClip();
    AudioSource* source = MakeSource();
    source->SetClip(clip);
    const SourceMeasured full = PlayAndMeasure(*source);
    EXPECT_NEAR(full.frequency, 440.0, 440.0 * 0.005);
    EXPECT_NEAR(full.rmsLeft, 0.25, 0.25 * 0.01); // amplitude 0.5 centred: 0.3536 · 0.7071
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(GroupName(source->GetDryGroup()), "ASrcDryGroup");
    EXPECT_EQ(GroupName(source->GetWetGroup()), "ASrcWetGroup");
    // The dry group feeds the wet group, which in turn feeds one of the manager's shared groups.
    // That chain is the route without any bypass flag.
    EXPECT_EQ(ParentName(source->GetDryGroup()), "ASrcWetGroup");
    EXPECT_EQ(ParentName(source->GetWetGroup()), "FX_UseVol");

    source->SetVolume(0.5f);
    // Rendered without another Play, which shows that a change of volume reaches a channel that is
    // already playing.
    const SourceMeasured half = MeasureSource(Frame(9600), 1200, 9600, m_Rate);
    EXPECT_NEAR(half.rmsLeft, full.rmsLeft / 2.0, full.rmsLeft * 0.01);

    source->SetPan(-1.0f);
    const SourceMeasured left = MeasureSource(Frame(9600), 1200, 9600, m_Rate);
    EXPECT_LT(left.rmsRight, 1e-4);
    // At the centre each side gets only 0.7071 of the signal. Hard left puts more into the left
    // side, so it is louder than the centred sound at the same volume.
    EXPECT_GT(left.rmsLeft, half.rmsLeft);
}

TEST_F(AudioSourceTest, TheBypassFlagsChooseTheParentGroup)
{
    const struct
    {
        bool bypassEffects, bypassListenerEffects, ignoreListenerVolume;
        const char* dryParent;
        // An empty string means that the wet parent is not checked in this row. With effects
        // bypassed the dry group goes straight to the shared group and no longer passes through
        // the wet one.
        const char* wetParent;
    } cases[] = {
        {false, false, false, "ASrcWetGroup", "FX_UseVol"},
        {false, false, true, "ASrcWetGroup", "FX_IgnoreVol"},
        {false, true, false, "ASrcWetGroup", "NoFX_UseVol"},
        {false, true, true, "ASrcWetGroup", "NoFX_IgnoreVol"},
        {true, false, false, "FX_UseVol", ""},
        {true, true, true, "NoFX_IgnoreVol", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bypassEffects << c.bypassListenerEffects << c.ignoreListenerVolume);
        AudioSource* source = MakeSource();
        source->SetClip(MakeClip(4410));
        source->SetIgnoreListenerVolume(c.ignoreListenerVolume);
        source->SetBypassListenerEffects(c.bypassListenerEffects);
        source->SetBypassEffects(c.bypassEffects);
        // The flags are set before the start, so this covers the routing chosen when playback
        // begins.
        source->Play();
        EXPECT_EQ(ParentName(source->GetDryGroup()), c.dryParent);
        if (*c.wetParent != 0)
        {
            EXPECT_EQ(ParentName(source->GetWetGroup()), c.wetParent);
        }
    }
}

TEST_F(AudioSourceTest, PlayResumesAPausedSourceAndRestartsAPlayingOneKeepingItsOneShots)
{
    AudioClip* clip = MakeClip();
    AudioSource* source = MakeSource();
    source->SetClip(clip);
    source->Play();
    Frame(4800);
    source->Pause();
    const unsigned paused = source->GetTimeSamples();
    EXPECT_GT(paused, 4000u);
    Frame(4800);
    // Output keeps running during the pause, so an unchanged position shows that the channel
    // itself stands still.
    EXPECT_EQ(source->GetTimeSamples(), paused);
    source->Play(); // resumes where it was
    Frame(4800);
    EXPECT_GT(source->GetTimeSamples(), paused);

    source->PlayOneShot(*MakeClip(), 1.0f);
    EXPECT_EQ(source->GetOneShotCount(), 1);
    Frame(2400);
    source->Play(); // restarts the clip, the one-shot goes on
    Frame(480);
    // The clip was already past 4000 samples when paused, so a position below 2000 after 480 more
    // frames is possible only if it began again.
    EXPECT_LT(source->GetTimeSamples(), 2000u);
    EXPECT_EQ(source->GetOneShotCount(), 1);

    source->Stop(false); // the one-shot finishes on its own
    // Passing false ends the clip's own channel and leaves the one-shots alone; IsPlaying
    // therefore stays true until the last of them has ended.
    EXPECT_TRUE(source->GetMainChannel().IsNull());
    EXPECT_EQ(source->GetOneShotCount(), 1);
    EXPECT_TRUE(source->IsPlaying());
    // Limited to 20 · 4800 = 96000 frames, so a one-shot that does not end fails the check below
    // instead of hanging the test.
    for (int frame = 0; frame < 20 && source->GetOneShotCount() > 0; ++frame)
        Frame(4800);
    EXPECT_EQ(source->GetOneShotCount(), 0);
    EXPECT_FALSE(source->IsPlaying());

    source->PlayOneShot(*clip, 0.5f);
    source->Stop(true);
    EXPECT_EQ(source->GetOneShotCount(), 0);
}

TEST_F(AudioSourceTest, DisabledSourcesAndSourcesWithoutClipStartNothing)
{
    AudioSource* source = MakeSource();
    source->SetClip(MakeClip(4410));
    source->SetEnabled(false);
    LogCapture log;
    source->Play();
    source->PlayOneShot(*MakeClip(4410));
    // One warning from Play and one from PlayOneShot.
    EXPECT_EQ(SourceLogCount(log, "Can not play a disabled audio source"), 2);
    EXPECT_TRUE(source->GetMainChannel().IsNull());

    AudioSource* empty = MakeSource();
    empty->Play(); // no clip, no filters: nothing, silently
    EXPECT_TRUE(empty->GetMainChannel().IsNull());
    // Still the two messages from the disabled source, which proves that the empty one logged
    // nothing.
    EXPECT_EQ(log.Messages().size(), 2u);

    // Without a clip a built-in filter cannot be played.
    AudioSource* filtered = MakeSource();
    VelkaStr error;
    ASSERT_NE(AddComponentWithRequirements(filtered->GetGameObject(), CLASS_ID(AudioLowPassFilter), nullptr, &error), nullptr)
        << error.c_str();
    filtered->Play();
    EXPECT_EQ(
        SourceLogCount(log, "Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource (Speaker)."),
        1);
    EXPECT_TRUE(filtered->GetMainChannel().IsNull());

    AudioSource* deprecated = MakeSource();
    deprecated->SetClip(MakeClip(4410));
    deprecated->PlayWithSampleDelay(44100);
    EXPECT_EQ(SourceLogCount(log, "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!"), 1);
    // A delay of 0 is an ordinary Play and adds no warning, so the count stays at the one from the
    // call before.
    deprecated->PlayWithSampleDelay(0);
    EXPECT_EQ(SourceLogCount(log, "Delayed playback via the optional argument of Play is deprecated"), 1);
}

// Frames rendered until the source's first non-silent output sample.
unsigned FirstSoundFrame(const std::vector<float>& stereo)
{
    // Looks at the left side only, which is enough for the centred sources used here. If nothing
    // sounds, the result is the length of the buffer, which lies far outside the tolerance of the
    // start checks.
    for (size_t i = 0; i < stereo.size() / 2; ++i)
        if (std::fabs(stereo[i * 2]) > 1e-6f)
            return unsigned(i);
    return unsigned(stereo.size() / 2);
}

TEST_F(AudioSourceTest, DelayedAndScheduledStartsBeginAtTheirSample)
{
    const struct
    {
        const char* how;
        void (*play)(AudioSource&);
        double delaySeconds;
    } cases[] = {
        {"PlayDelayed(-2) is Play", [](AudioSource& s) { s.PlayDelayed(-2.0f); }, 0.0},
        {"PlayScheduled(-1) is now", [](AudioSource& s) { s.PlayScheduled(-1.0); }, 0.0},
        {"PlayDelayed(0.05)", [](AudioSource& s) { s.PlayDelayed(0.05f); }, 0.05},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        AudioSource* source = MakeSource();
        source->SetClip(MakeClip(4410));
        c.play(*source);
        const unsigned first = FirstSoundFrame(Frame(4800));
        // At 48 kHz a delay of 0.05 s is 2400 frames. The other two rows expect frame 0, since a
        // negative delay or time means an immediate start.
        EXPECT_NEAR(double(first), c.delaySeconds * m_Rate, 2.0);
        source->Stop(true);
        // Renders past the stopped source, so that none of its sound counts as the start of the
        // next case.
        Frame(480);
    }
}

TEST_F(AudioSourceTest, TheListenerPauseMovesAScheduledStartAndTheSourcesOwnPauseDoesNot)
{
    AudioSource* source = MakeSource();
    source->SetClip(MakeClip(4410));
    source->PlayDelayed(0.05f); // 2400 frames at 48 kHz
    // The frame numbers below are written out for this rate and would be wrong at another.
    ASSERT_EQ(m_Rate, 48000);
    Frame(480);
    m_Manager->SetPause(true);
    Frame(960);
    m_Manager->SetPause(false);
    // Due at clock 2400, 960 frames from here; the pause of 960 frames moves it to 1920.
    const unsigned first = FirstSoundFrame(Frame(4800));
    EXPECT_NEAR(double(first), 2400.0 - 1440.0 + 960.0, 2.0);
    source->Stop(true);
    Frame(4800);

    // The source's own pause keeps the scheduled clock.
    AudioSource* own = MakeSource();
    own->SetClip(MakeClip(4410));
    own->PlayDelayed(0.05f);
    Frame(480);
    own->Pause();
    Frame(960);
    own->UnPause();
    // 480 + 960 = 1440 frames have gone by and the due time has not moved, so the sound starts
    // 2400 − 1440 = 960 frames into this block.
    EXPECT_NEAR(double(FirstSoundFrame(Frame(4800))), 2400.0 - 1440.0, 2.0);
}

TEST_F(AudioSourceTest, ALogarithmicSourceAtTenTimesItsMinimumDistanceIsATenthAsLoud)
{
    AudioClip* clip = MakeClip();
    // At distance 1, the default minimum, the gain is 1. That makes this source the reference for
    // the ratios below.
    AudioSource* nearSource = MakeSource(Vector3f(0.0f, 0.0f, 1.0f));
    nearSource->SetClip(clip);
    nearSource->SetSpatialBlend(1.0f);
    const SourceMeasured nearby = PlayAndMeasure(*nearSource);
    nearSource->Stop(true);
    // Both sources go into the same output, so the near one has to be silent before the far one is
    // measured.
    Frame(480);

    AudioSource* farSource = MakeSource(Vector3f(0.0f, 0.0f, 10.0f));
    farSource->SetClip(clip);
    farSource->SetSpatialBlend(1.0f);
    EXPECT_NEAR(farSource->GetAttenuation(farSource->GetDistanceToListener()), 0.1f, 1e-6f);
    const SourceMeasured far = PlayAndMeasure(*farSource);
    EXPECT_NEAR(far.rmsLeft / nearby.rmsLeft, 0.1, 0.1 * 0.01);

    // A new rolloff curve reaches the playing channel at once.
    farSource->SetRolloffMode(kRolloffCustom);
    // Both keys hold 0.5, so the expected gain does not depend on the distance or on the maximum
    // distance.
    farSource->SetCustomCurve(kAudioSourceCurveCustomRolloff, SourceCurve({{0.0f, 0.5f}, {1.0f, 0.5f}}));
    const SourceMeasured custom = MeasureSource(Frame(9600), 1200, 9600, m_Rate);
    EXPECT_NEAR(custom.rmsLeft / nearby.rmsLeft, 0.5, 0.5 * 0.01);

    // Without a listener the distance is 0: full gain.
    gSourceTestHasListener = false;
    EXPECT_FLOAT_EQ(farSource->GetDistanceToListener(), 0.0f);
}

TEST_F(AudioSourceTest, WithASpatializerTheLayersPanningIsNeutralAndTheVolumeFollowsTheBlend)
{
    AudioSourceHooks hooks = GetAudioSourceHooks();
    hooks.createSpatializer = &CreateTestSpatializer;
    hooks.releaseSpatializer = &ReleaseTestSpatializer;
    SetAudioSourceHooks(hooks);
    AudioSource* source = MakeSource(Vector3f(4.0f, 0.0f, 0.0f));
    source->SetClip(MakeClip());
    source->SetSpatialBlend(0.5f);
    source->SetPan(0.75f);
    // Comes after the hooks are installed, because switching it on is what calls
    // createSpatializer.
    source->SetSpatialize(true);
    ASSERT_NE(source->GetSpatializer(), nullptr);
    source->Play();
    Frame(480);
    FMOD::Channel* channel = source->GetMainChannel()->GetFMODChannel();
    ASSERT_NE(channel, nullptr);
    // No expected result is −1, so a getter that fails and writes nothing makes the checks fail.
    float level = -1.0f, spread = -1.0f, pan = -1.0f, volume = -1.0f;
    channel->get3DPanLevel(&level);
    channel->get3DSpread(&spread);
    channel->getPan(&pan);
    channel->getVolume(&volume);
    // FMOD's own panning is neutralised so that position and pan are not applied twice. The real
    // values go to the spatializer through its data block instead.
    EXPECT_EQ(level, 0.0f);
    EXPECT_EQ(spread, 180.0f);
    EXPECT_EQ(pan, 0.0f);
    // Attenuation 1/4 at distance 4: (0.25 − 1) · 0.5 + 1.
    EXPECT_NEAR(volume, 0.625f, 1e-5f);
    const VelkaAudioSpatializerData& data = source->GetSpatializerData()->Current();
    EXPECT_FLOAT_EQ(data.spatialBlend, 0.5f);
    EXPECT_FLOAT_EQ(data.stereoPan, 0.75f);
    // The matrix is stored column by column, which puts the x, y and z of the translation at 12,
    // 13 and 14.
    EXPECT_FLOAT_EQ(data.sourceMatrix[12], 4.0f); // the source's translation

    source->SetSpatialize(false);
    EXPECT_EQ(source->GetSpatializer(), nullptr);
    channel->get3DPanLevel(&level);
    // Once the spatializer is gone the playing channel gets the source's blend back, without a
    // restart.
    EXPECT_FLOAT_EQ(level, 0.5f);
}

TEST_F(AudioSourceTest, AnOwnRigidbodyGivesTheVelocityAndOneAboveOnlyTheFixedStep)
{
    AudioSource* own = MakeSource();
    VelkaStr error;
    ASSERT_NE(AddComponentWithRequirements(own->GetGameObject(), CLASS_ID(Rigidbody), nullptr, &error), nullptr) << error.c_str();
    own->FixedUpdate();
    // Mode 1 means the velocity is taken in the fixed step, and 2 in the normal update. The choice
    // is made on the first update, depending on whether a rigidbody is found on the object or
    // above it.
    EXPECT_EQ(own->GetVelocityUpdateMode(), 1);
    EXPECT_EQ(own->GetLastVelocity(), gSourceTestRigidbodyVelocity);

    Velka::GameObject* parent = CreateGameObject("Body", "Transform", nullptr);
    m_GameObjects.push_back(parent->GetInstanceID());
    ASSERT_NE(AddComponentWithRequirements(*parent, CLASS_ID(Rigidbody), nullptr, &error), nullptr) << error.c_str();
    AudioSource* child = MakeSource();
    // Parented before its first update, so that the search for a rigidbody finds the one above.
    // TearDown meets the parent first and destroys this object with it.
    child->GetGameObject().QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
    child->FixedUpdate();
    EXPECT_EQ(child->GetVelocityUpdateMode(), 1);
    EXPECT_NE(child->GetLastVelocity(), gSourceTestRigidbodyVelocity); // from the position difference

    AudioSource* free = MakeSource();
    free->Update();
    EXPECT_EQ(free->GetVelocityUpdateMode(), 2);
}

TEST(AudioSourceSpatializerData, TheMixerThreadAlwaysCopiesOneWholeBlock)
{
    AudioSpatializerDataBuffer buffer;
    VelkaAudioSpatializerData block{}; // every field 0: the blocks before it hold identity matrices
    // Written before the thread starts; otherwise its first reads would see the initial identity
    // matrices, whose fields differ, and count them as torn.
    buffer.Write(block);
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::thread mixer([&] {
        VelkaAudioSpatializerData copy{};
        // The second condition ensures at least 100 reads even if the writer finishes before the
        // thread gets going. Without it the test could pass having checked almost nothing.
        while (!done.load() || reads.load() < 100)
        {
            buffer.Read(copy);
            // Every field of one block carries the same number.
            for (float value : copy.listenerMatrix)
                if (value != copy.spatialBlend)
                    torn.fetch_add(1);
            if (copy.spread != copy.spatialBlend || copy.sourceMatrix[15] != copy.spatialBlend)
                torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int i = 1; i <= 20000; ++i)
    {
        // Floats hold whole numbers exactly up to 2²⁴, so each of the 20000 blocks has its own
        // value and the exact comparisons in the reader are valid.
        const float v = float(i);
        std::fill(std::begin(block.listenerMatrix), std::end(block.listenerMatrix), v);
        std::fill(std::begin(block.sourceMatrix), std::end(block.sourceMatrix), v);
        block.spatialBlend = block.spread = block.reverbZoneMix = block.stereoPan = v;
        buffer.Write(block);
    }
    done.store(true);
    mixer.join();
    // Read after the join, when no more reads can add to it. The count is of mismatches, so one
    // torn block can add more than one.
    EXPECT_EQ(torn.load(), 0);
    VelkaAudioSpatializerData last{};
    buffer.Read(last);
    // Once writing has ended, a read must give the newest block and not an older one that happens
    // to be whole.
    EXPECT_EQ(last.spatialBlend, 20000.0f);
}

TEST_F(AudioSourceTest, TheLastListenerGivesTheDistanceAndALowPassFilterItsCutoff)
{
    SetAudioSourceHooks(DefaultAudioSourceHooks()); // the real listener and filters
    Velka::GameObject* ears = CreateGameObject("Ears", "Transform", nullptr);
    m_GameObjects.push_back(ears->GetInstanceID());
    ears->QueryComponentTransform()->SetPosition(Vector3f(0.0f, 0.0f, 4.0f));
    VelkaStr error;
    ASSERT_NE(AddComponentWithRequirements(*ears, CLASS_ID(AudioListener), nullptr, &error), nullptr) << error.c_str();
    m_Manager->Update(); // the listener stores its position

    AudioSource* source = MakeSource(Vector3f(0.0f, 0.0f, 6.0f));
    // The listener is at z = 4 and the source at z = 6. A distance of 6 would mean that the
    // listener's position was not used.
    EXPECT_FLOAT_EQ(source->GetDistanceToListener(), 2.0f);
    // The cutoff curve is read at distance / maximum, here 2 / 10 = 0.2.
    source->SetMaxDistance(10.0f);
    auto* filter = static_cast<AudioLowPassFilter*>(
        AddComponentWithRequirements(source->GetGameObject(), CLASS_ID(AudioLowPassFilter), nullptr, &error));
    ASSERT_NE(filter, nullptr) << error.c_str();
    const struct
    {
        AnimationCurve curve;
        float cutoff;
    } cases[] = {
        {SourceCurve({{0.0f, 1.0f}}), 10.0f},
        {SourceCurve({{0.0f, 0.0f}}), 22000.0f},
        {SourceCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}), 22000.0f - 0.104f * 21990.0f}, // flat keys at 2 of 10: 3·0.2² − 2·0.2³
    };
    for (const auto& c : cases)
    {
        filter->SetCustomLowpassLevelCurve(c.curve);
        source->SetClip(MakeClip(4410));
        source->Play();
        // The frame runs the manager's update, after which the filter's cutoff can be read from
        // its DSP.
        Frame(480);
        FMOD::DSP* dsp = filter->GetExistingDSP();
        ASSERT_NE(dsp, nullptr);
        float cutoff = 0.0f;
        ASSERT_EQ(dsp->getParameter(0, &cutoff, nullptr, 0), FMOD_OK);
        // For the ramp, 3 · 0.04 − 2 · 0.008 = 0.104, so the cutoff is 22000 − 0.104 · 21990 ≈
        // 19713 Hz.
        EXPECT_NEAR(cutoff, c.cutoff, 0.5f);
        source->Stop(true);
    }
}

TEST_F(AudioSourceTest, OutputAndSpectrumDataComeFromTheDryGroupsMix)
{
    AudioSource* silent = MakeSource();
    // Filled with ones so that the zeros checked below must have been written by the call.
    std::vector<float> none(256, 1.0f);
    silent->GetOutputData(none.data(), int(none.size()), 0); // never played: no group
    EXPECT_EQ(*std::max_element(none.begin(), none.end()), 0.0f);

    AudioSource* source = MakeSource();
    source->SetClip(MakeClip());
    source->Play();
    std::vector<float> wave(2400, 1.0f);
    source->GetOutputData(wave.data(), int(wave.size()), 0); // the tap joins: zeros this time
    EXPECT_EQ(*std::max_element(wave.begin(), wave.end()), 0.0f);
    // Covers twice the 2400 samples requested, so the tap's history is full when it is read again.
    Frame(4800);
    source->GetOutputData(wave.data(), int(wave.size()), 0);
    double sum = 0.0;
    for (float v : wave) // 2400 frames: 22 whole periods
        sum += double(v) * v;
    EXPECT_NEAR(std::sqrt(sum / double(wave.size())), 0.25, 0.25 * 0.02); // the centred left side

    std::vector<float> spectrum(1024);
    source->GetSpectrumData(spectrum.data(), int(spectrum.size()), 1, 3);
    const size_t peak = size_t(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
    // 1024 bins come from a window of 2048 samples, so at 48 kHz each is about 23.4 Hz wide. 440
    // Hz falls between bins 18 and 19, which is why the tolerance is one bin.
    const double binWidth = double(m_Rate) / 2048.0;
    EXPECT_NEAR(double(peak) * binWidth, 440.0, binWidth);
    std::vector<float> odd(100, 1.0f);
    source->GetSpectrumData(odd.data(), int(odd.size()), 0, 0); // not a power of two
    EXPECT_EQ(*std::max_element(odd.begin(), odd.end()), 0.0f);
}

TEST_F(AudioSourceTest, AFilterAddedToAPlayingSourceJoinsItsChainAndBypassingEffectsSwitchesItOff)
{
    AudioSource* source = MakeSource();
    source->SetClip(MakeClip());
    // Measured before the filter exists; both later levels are compared with this one.
    const SourceMeasured open = PlayAndMeasure(*source);
    VelkaStr error;
    auto* filter = static_cast<AudioLowPassFilter*>(
        AddComponentWithRequirements(source->GetGameObject(), CLASS_ID(AudioLowPassFilter), nullptr, &error));
    ASSERT_NE(filter, nullptr) << error.c_str();
    filter->SetCustomLowpassLevelCurve(SourceCurve({{0.0f, 1.0f}})); // 10 Hz
    // Lets the filter settle, so the rest of the unfiltered sound does not raise the level
    // measured next.
    Frame(4800);
    const SourceMeasured muffled = MeasureSource(Frame(9600), 1200, 9600, m_Rate);
    EXPECT_LT(muffled.rmsLeft, open.rmsLeft * 0.1) << "the added filter sits in the source's chain";

    source->SetBypassEffects(true);
    EXPECT_EQ(ParentName(source->GetDryGroup()), "FX_UseVol");
    bool active = true;
    ASSERT_EQ(filter->GetExistingDSP()->getActive(&active), FMOD_OK);
    // Bypassing does not remove the filter: its DSP still exists and is only inactive, so the
    // level can return to the unfiltered one.
    EXPECT_FALSE(active);
    Frame(4800);
    const SourceMeasured bypassed = MeasureSource(Frame(9600), 1200, 9600, m_Rate);
    EXPECT_NEAR(bypassed.rmsLeft, open.rmsLeft, open.rmsLeft * 0.02);
}
} // namespace
