// The listener, the built-in filters and the reverb zone: their stored forms
// loaded and clamped in every file form and version, the preset rules, the
// listener's attributes and chain, and on the loopback an echo heard only
// while its filter is enabled and a zone's tail heard only within reach.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "External/FMOD/Fixtures/AudioFixtures.h"
#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/Fixtures/AudioComponentFixtures.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

void RegisterClass_GameManager();
void RegisterClass_GlobalGameManager();
void RegisterClass_AudioManager();

namespace
{
// The output, the test sounds and all frame arithmetic share this one rate, so a frame index
// converts directly to time: 480 frames are 10 ms and 4800 frames are 100 ms.
const int kFilterRate = 48000;

// Handed to StartScene as a callback, so that the classes are registered before a test produces,
// loads or adds one by its class ID. A component newly tested here needs its own line.
void RegisterAudioComponentClasses()
{
    RegisterSceneClasses();
    RegisterClass_GameManager();
    RegisterClass_GlobalGameManager();
    RegisterClass_AudioManager();
    RegisterClass_AudioBehaviour();
    RegisterClass_AudioListener();
    RegisterClass_AudioFilter();
    RegisterClass_AudioLowPassFilter();
    RegisterClass_AudioHighPassFilter();
    RegisterClass_AudioEchoFilter();
    RegisterClass_AudioChorusFilter();
    RegisterClass_AudioDistortionFilter();
    RegisterClass_AudioReverbFilter();
    RegisterClass_AudioReverbZone();
}

// Gives each test a scene, a persistent manager and a temporary folder. The audio manager is left
// out until a test calls StartAudio, so the tests of stored forms and zone defaults run without an
// FMOD system.
class AudioComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        // A file system that already exists belongs to someone else. The flag remembers whether
        // this fixture made it, and TearDown destroys it only in that case.
        createdFileSystem = GetFileSystem() == nullptr;
        if (createdFileSystem)
            CreateFileSystem();
        StartScene({&RegisterAudioComponentClasses});
        CreatePersistentManager(2);
        // A fatal failure in SetUp makes the test framework skip the test body but still run
        // TearDown, which therefore has to cope with a manager that was never made.
        ASSERT_TRUE(folder.IsValid());
        // Has to be chosen before StartAudio wakes the manager. With loopback output the tests
        // pull the mixed sound themselves through renderLoopback, so nothing depends on a sound
        // device.
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
    }
    // Takes things down roughly in the reverse order of their making. The game objects go first,
    // while the audio manager and its FMOD system still exist for their filters, listeners and
    // zones to let go of.
    void TearDown() override
    {
        for (Velka::GameObject* go : objects)
            DestroyObjectHighLevel(go);
        if (manager != nullptr)
        {
            // The context is cleared before the delete, so that a lookup can't return a manager
            // that is being destroyed.
            SetManagerPtrInContext(ManagerContext::kAudioManager, nullptr);
            DeleteObjectUnlocked(manager);
        }
        AudioManager::SetPreferLoopbackOutput(false);
        AudioManager::ResetLoopbackTimeSource();
        DestroyPersistentManager();
        ResetScene();
        if (createdFileSystem)
            DestroyFileSystem();
    }

    // Makes the manager by hand instead of loading it. A test that needs sound calls this before
    // it adds components, because their effects and reverbs are made on this manager's FMOD
    // system.
    void StartAudio()
    {
        manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        manager->Reset();
        // Written after Reset, so that Reset can't replace it, and before AwakeFromLoad, after
        // which the FMOD system is expected to exist.
        manager->m_SampleRate = kFilterRate;
        SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
        manager->AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(manager->GetFMODSystem(), nullptr);
    }

    // Takes a component through a real file: the description is serialized in the wanted byte
    // order, with or without type trees, written to the folder and read back by the persistent
    // manager as the object with file ID 1. The result may be null, so callers check it before
    // use.
    Object* Load(const StoredAudioComponent& component, bool bigEndian, bool typeTrees)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeAudioComponentFile(component, bigEndian, typeTrees), bytes);
        // The counter gives each load a path of its own. Path and file ID together name an
        // instance, so a repeated path would ask for the object of an earlier load again.
        const std::string path = folder.PathOf("component" + std::to_string(files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        const int instanceID = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), 1);
        return GetPersistentManager().ReadObject(instanceID);
    }

    // The position is set before any component is added, so a listener or zone already finds it
    // when it joins. The object is recorded for TearDown to destroy.
    Velka::GameObject* NewObject(const char* name, const Vector3f& position)
    {
        Velka::GameObject* go = CreateGameObject(name, "Transform", nullptr);
        go->QueryComponentTransform()->SetPosition(position);
        objects.push_back(go);
        return go;
    }
    // Goes through the same requirement checks as ordinary component adding, so a filter needs a
    // source or listener on the object first. A refusal fails the test with the reason in the
    // message and returns null. The cast is sound because the class ID comes from T itself.
    template<class T>
    T* Add(Velka::GameObject& go)
    {
        VelkaStr error;
        Velka::Component* component = AddComponentWithRequirements(go, T::GetClassIDStatic(), nullptr, &error);
        EXPECT_NE(component, nullptr) << error.c_str();
        return static_cast<T*>(component);
    }

    // A 50 ms (or given) 440 Hz burst on "FX_UseVol"; the rendered stereo frames.
    std::vector<float> PlayBurstAndRender(uint32_t burstFrames, uint32_t frames)
    {
        const std::vector<uint8_t> wav = WriteWAVFile(::MakeSine(burstFrames, 1, kFilterRate, 440.0, 0.5), 1, kFilterRate, 16);
        FMOD_CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        // FMOD_OPENMEMORY gives FMOD only a pointer, so the byte count has to come through this
        // record, and cbsize tells it which layout of the record to expect.
        exinfo.length = unsigned(wav.size());
        FMOD::Sound* sound = nullptr;
        FMOD::System* system = manager->GetFMODSystem();
        EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(wav.data()),
                                      FMOD_LOOP_OFF | FMOD_2D | FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &exinfo, &sound),
                  FMOD_OK);
        FMOD::Channel* channel = nullptr;
        // Started paused, so that the channel is already in its group before the first frame is
        // mixed. Otherwise the start of the burst could miss the group's effects.
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        EXPECT_EQ(channel->setChannelGroup(manager->GetChannelGroup_FX_UseVolume()), FMOD_OK);
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        // Two interleaved floats per frame: frame i has its left sample at i * 2 and its right one
        // at i * 2 + 1.
        std::vector<float> out(size_t(frames) * 2);
        // Rendering starts with the burst, so frame numbers in the result count from its
        // beginning. What was left in the effects by earlier rendering is mixed in as well.
        EXPECT_EQ(system->renderLoopback(out.data(), frames), FMOD_OK);
        // Releasing a sound also stops its channel, so a burst can't run on into the next render.
        sound->release();
        return out;
    }
    // Measures the left channel only, over the frames from (included) to to (excluded), and needs
    // from < to because it divides by the difference. For scale, a steady sine of amplitude 0.5
    // gives about 0.354.
    static double RMS(const std::vector<float>& out, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += double(out[i * 2]) * out[i * 2];
        return std::sqrt(sum / double(to - from));
    }

    TemporaryFolder folder{"velka-audio-components"};
    // Null until StartAudio; TearDown uses that to tell whether there is a manager to remove.
    AudioManager* manager = nullptr;
    std::vector<Velka::GameObject*> objects;
    int files = 0;
    bool createdFileSystem = false;
};

// Runs each case four times, in both byte orders and with and without type trees. The expected
// values are the same in all four, except where an older version can be told only from a type
// tree.
TEST_F(AudioComponentTest, StoredComponentsLoadClampedInEveryFileFormAndVersion)
{
    // The stored fields are changes on top of the class's defaults, so a case names only what it
    // tests. The check also receives typeTrees, for the cases whose outcome depends on it.
    struct Case
    {
        const char* name;
        int classID;
        int version;
        std::vector<std::pair<const char*, double>> stored;
        std::vector<std::pair<float, float>> curve;
        std::function<void(Object&, bool typeTrees)> check;
    };
    const Case cases[] = {
        {"listener disabled", 81, 1, {}, {}, [](Object& o, bool) { EXPECT_FALSE(static_cast<AudioListener&>(o).GetEnabled()); }},
        {"low-pass 3",
         169,
         3,
         {{"m_LowpassResonanceQ", 20}},
         {{0.5f, 0.3f}},
         [](Object& o, bool) {
             // The resonance of 20 is cut to its upper limit of 10, while the single curve key
             // comes through untouched. This version is current, so the curve needs no rescaling
             // in either form.
             auto& f = static_cast<AudioLowPassFilter&>(o);
             EXPECT_EQ(f.GetLowpassResonanceQ(), 10.0f);
             ASSERT_EQ(f.GetCustomLowpassLevelCurve().GetKeyCount(), 1);
             EXPECT_EQ(f.GetCustomLowpassLevelCurve().GetKey(0).time, 0.5f);
             EXPECT_EQ(f.GetCustomLowpassLevelCurve().GetKey(0).value, 0.3f);
             EXPECT_FALSE(f.NeedsCurveRescale());
         }},
        {"low-pass 2 with an empty curve",
         169,
         2,
         {{"m_LowpassResonanceQ", 0}},
         {},
         [](Object& o, bool typeTrees) {
             // The other end of the range: a resonance of 0 is raised to 1. An empty stored curve
             // doesn't stay empty but is given one key, so later code has something to evaluate.
             auto& f = static_cast<AudioLowPassFilter&>(o);
             EXPECT_EQ(f.GetLowpassResonanceQ(), 1.0f);
             ASSERT_EQ(f.GetCustomLowpassLevelCurve().GetKeyCount(), 1);
             EXPECT_EQ(f.GetCustomLowpassLevelCurve().GetKey(0).value, 0.77272725f);
             EXPECT_EQ(f.NeedsCurveRescale(), typeTrees) << "only a type tree tells an older version";
         }},
        {"low-pass 1",
         169,
         1,
         {},
         {{0.0f, 1.0f}},
         [](Object& o, bool typeTrees) { EXPECT_EQ(static_cast<AudioLowPassFilter&>(o).NeedsCurveRescale(), typeTrees); }},
        {"high-pass",
         165,
         1,
         {{"m_CutoffFrequency", 5}, {"m_HighpassResonanceQ", 11}},
         {},
         [](Object& o, bool) {
             // One value below its range and one above it: 5 is raised to 10 and 11 is lowered to
             // 10.
             auto& f = static_cast<AudioHighPassFilter&>(o);
             EXPECT_EQ(f.m_CutoffFrequency, 10.0f);
             EXPECT_EQ(f.m_HighpassResonanceQ, 10.0f);
         }},
        {"echo",
         168,
         1,
         {{"m_Delay", 3}, {"m_WetMix", 0.25}, {"m_DryMix", 0.75}, {"m_DecayRatio", 2}},
         {},
         [](Object& o, bool) {
             // The two mixes get different values that lie within range, so reading them in the
             // wrong order would show up. The delay of 3 is raised to 10; the next case covers the
             // upper limit, where 9000 becomes 5000.
             auto& f = static_cast<AudioEchoFilter&>(o);
             EXPECT_EQ(f.m_Delay, 10u);
             EXPECT_EQ(f.m_WetMix, 0.25f) << "wet before dry in the stream";
             EXPECT_EQ(f.m_DryMix, 0.75f);
             EXPECT_EQ(f.m_DecayRatio, 1.0f);
         }},
        {"echo too long",
         168,
         1,
         {{"m_Delay", 9000}},
         {},
         [](Object& o, bool) { EXPECT_EQ(static_cast<AudioEchoFilter&>(o).m_Delay, 5000u); }},
        {"chorus",
         166,
         1,
         {{"m_Delay", 0}, {"m_Rate", 30}, {"m_WetMix3", 0.125}},
         {},
         [](Object& o, bool) {
             // A delay of 0 becomes 0.1 and a rate of 30 becomes 20. The value 0.125 has an exact
             // float form, so it can be compared without a tolerance.
             auto& f = static_cast<AudioChorusFilter&>(o);
             EXPECT_EQ(f.m_Delay, 0.1f);
             EXPECT_EQ(f.m_Rate, 20.0f);
             EXPECT_EQ(f.m_WetMix3, 0.125f);
         }},
        {"distortion",
         170,
         1,
         {{"m_DistortionLevel", 2}},
         {},
         [](Object& o, bool) { EXPECT_EQ(static_cast<AudioDistortionFilter&>(o).m_DistortionLevel, 1.0f); }},
        {"reverb filter",
         164,
         1,
         {{"m_LFReference", 15000}, {"m_ReflectionsDelay", 0.5}, {"m_Room", -500}},
         {},
         [](Object& o, bool) {
             // Preset 27 isn't among this case's own fields, so it comes from the stored defaults.
             // With it the room value of -500 survives loading.
             auto& f = static_cast<AudioReverbFilter&>(o);
             EXPECT_EQ(f.m_LFReference, 10000.0f);
             EXPECT_EQ(f.m_RoomRolloff, 0.0f) << "its default 10 lies outside its range";
             EXPECT_EQ(f.m_ReflectionsDelay, 0.5f) << "not clamped";
             EXPECT_EQ(f.m_Room, -500.0f) << "preset 27 keeps the stored values";
             EXPECT_EQ(f.m_ReverbPreset, 27);
         }},
        {"zone",
         167,
         1,
         {{"m_MinDistance", 20},
          {"m_MaxDistance", 15},
          {"m_ReflectionsDelay", 0.5},
          {"m_LFReference", 5000},
          {"m_ReverbPreset", 27},
          {"m_Room", -500}},
         {},
         [](Object& o, bool) {
             // The zone's limits differ from the reverb filter's: a reflections delay of 0.5 is
             // cut to 0.3 here but kept there, and the low-frequency reference stops at 1000
             // instead of 10000.
             auto& z = static_cast<AudioReverbZone&>(o);
             EXPECT_EQ(z.m_MinDistance, 20.0f);
             EXPECT_EQ(z.m_MaxDistance, 20.0f) << "raised to the minimum";
             EXPECT_EQ(z.m_ReflectionsDelay, 0.3f);
             EXPECT_EQ(z.m_LFReference, 1000.0f);
             EXPECT_EQ(z.m_Room, -500);
         }},
        {"zone with a preset",
         167,
         1,
         {{"m_ReverbPreset", 3}, {"m_Room", -500}, {"m_MinDistance", -4}},
         {},
         [](Object& o, bool) {
             // The stored room of -500 is lost, because any preset but 27 takes its values from
             // the table. The distances don't belong to a preset and are only clamped, here from
             // -4 to 0.
             auto& z = static_cast<AudioReverbZone&>(o);
             EXPECT_EQ(z.m_Room, -1000) << "the preset's row is loaded on waking";
             EXPECT_EQ(z.m_RoomHF, -454);
             EXPECT_EQ(z.m_MinDistance, 0.0f);
         }},
    };
    for (const Case& c : cases)
        for (bool bigEndian : {false, true})
            for (bool typeTrees : {false, true})
            {
                SCOPED_TRACE(std::string(c.name) + (bigEndian ? " big" : " little") + (typeTrees ? " tree" : " streamed"));
                StoredAudioComponent stored;
                stored.classID = c.classID;
                stored.version = c.version;
                // Class 81 is the listener, whose case checks that the disabled state is read
                // back. The others are stored enabled.
                stored.enabled = c.classID != 81;
                // The defaults have to come first, since the loop below overwrites single fields
                // by name.
                stored.fields = DefaultStoredAudioFields(c.classID);
                for (const auto& [name, value] : c.stored)
                    SetStoredAudioField(stored, name, value);
                stored.curveKeys = c.curve;
                Object* loaded = Load(stored, bigEndian, typeTrees);
                ASSERT_NE(loaded, nullptr);
                // The checks cast the object without testing it, so its class is confirmed first.
                ASSERT_EQ(loaded->GetClassID(), c.classID);
                c.check(*loaded, typeTrees);
            }
}

// Needs no FMOD system: the fields and the record built from them can be checked on a bare zone. A
// fresh zone holds preset 1's values.
TEST_F(AudioComponentTest, ZoneDefaultsPresetsAndTheirRecord)
{
    auto* zone = static_cast<AudioReverbZone*>(Object::Produce(CLASS_ID(AudioReverbZone), 0, kMemBaseObject, kObjectCreationLocked));
    EXPECT_EQ(zone->m_ReverbPreset, 1);
    EXPECT_EQ(zone->m_Room, -1000);
    EXPECT_EQ(zone->m_RoomHF, -100);
    EXPECT_EQ(zone->m_DecayTime, 1.49f);
    EXPECT_EQ(zone->m_Reflections, -2602);
    EXPECT_EQ(zone->m_Reverb, 200);
    EXPECT_EQ(zone->m_MinDistance, 10.0f);
    EXPECT_EQ(zone->m_MaxDistance, 15.0f);

    zone->SetReverbPreset(27);
    zone->m_Room = -500;
    // For 27 the record is built from the zone's own fields. For another number it comes from that
    // preset's row and the fields are ignored, so asking for 3 below gives a room of -1000 while
    // m_Room is still -500.
    const FMOD_REVERB_PROPERTIES own = zone->GetProperties(27);
    EXPECT_EQ(own.Room, -500);
    EXPECT_EQ(own.Environment, -1);
    EXPECT_EQ(own.Flags, 0x33Fu);
    EXPECT_EQ(own.ModulationTime, 0.25f);
    EXPECT_EQ(zone->GetProperties(3).Room, -1000);
    EXPECT_EQ(zone->GetProperties(3).Flags, 0x3Fu);
    // The same rule as on loading: a minimum of 20 above the maximum of 15 takes the maximum up
    // with it, so the range is never inverted.
    zone->SetMinDistance(20.0f);
    EXPECT_EQ(zone->m_MaxDistance, 20.0f);
    // This zone isn't attached to a game object, so TearDown doesn't know of it.
    DeleteObjectUnlocked(zone);
}

// Compares what reaches the effect, not just the fields. Preset 3 sends -1000 despite the -5000
// set before it, and preset 27 sends the -500 that was set.
TEST_F(AudioComponentTest, ReverbFilterPresetOverridesStoredValuesAndUserPresetSendsThem)
{
    StartAudio();
    struct Case
    {
        int preset;
        float room;
        float sent;
    };
    for (const Case& c : {Case{3, -5000.0f, -1000.0f}, Case{27, -500.0f, -500.0f}})
    {
        SCOPED_TRACE(c.preset);
        Velka::GameObject* go = NewObject("reverb", Vector3f());
        Add<AudioListener>(*go); // a filter needs a source or a listener
        auto* filter = Add<AudioReverbFilter>(*go);
        // Set before the preset on purpose, so that preset 3 has a value to override and preset 27
        // has one to keep.
        filter->m_Room = c.room;
        filter->SetReverbPreset(c.preset);
        ASSERT_NE(filter->GetDSP(), nullptr);
        // Update passes the fields on to the effect. Parameter 1, read next, is the room level.
        filter->Update();
        float sent = 0.0f;
        ASSERT_EQ(filter->GetDSP()->getParameter(1, &sent, nullptr, 0), FMOD_OK);
        EXPECT_EQ(sent, c.sent);
    }
}

TEST_F(AudioComponentTest, FiltersToggleTheirEffectsBypassWithoutRemakingIt)
{
    StartAudio();
    Velka::GameObject* go = NewObject("echo", Vector3f());
    Add<AudioListener>(*go);
    auto* echo = Add<AudioEchoFilter>(*go);
    FMOD::DSP* dsp = echo->GetDSP();
    ASSERT_NE(dsp, nullptr);
    // Starts as the opposite of the expected answer, so the check can't pass on a value that
    // getBypass never wrote.
    bool bypass = true;
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_FALSE(bypass);
    echo->SetEnabled(false);
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_TRUE(bypass);
    echo->SetEnabled(true);
    // Enabling again has to return the same effect. A new one would need its place in the chain
    // and its parameters set again.
    EXPECT_EQ(echo->GetDSP(), dsp);
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_FALSE(bypass);
    float delay = 0.0f;
    // Parameter 0 is the echo's delay; it still holds the default of 500 after both switches.
    ASSERT_EQ(dsp->getParameter(0, &delay, nullptr, 0), FMOD_OK);
    EXPECT_EQ(delay, 500.0f);
}

// The layer is used with one listener slot, index 0, and whichever listener updated last has
// written it. The active listener is a separate matter, decided by registration, and the test
// keeps the two apart.
TEST_F(AudioComponentTest, ListenerSendsItsAttributesAndTheLastRegisteredOneServesTheSources)
{
    StartAudio();
    Velka::GameObject* first = NewObject("first", Vector3f(1, 2, 3));
    auto* one = Add<AudioListener>(*first);
    Velka::GameObject* second = NewObject("second", Vector3f(4, 5, 6));
    auto* two = Add<AudioListener>(*second);
    EXPECT_EQ(GetActiveAudioListener(), two);
    EXPECT_EQ(two->GetPosition(), Vector3f(4, 5, 6));
    FMOD_VECTOR pos{}, vel{}, forward{}, up{};
    // Adding the second listener has already sent its attributes, without an explicit update. With
    // no rotation, up is the y axis and forward the z axis.
    ASSERT_EQ(manager->GetFMODSystem()->get3DListenerAttributes(0, &pos, &vel, &forward, &up), FMOD_OK);
    EXPECT_EQ(pos.x, 4.0f);
    EXPECT_EQ(up.y, 1.0f);
    EXPECT_EQ(forward.z, 1.0f);

    // A degenerate scale makes the directions zero; the zero vectors are sent as they are.
    first->QueryComponentTransform()->SetLocalScale(Vector3f(0, 0, 0));
    // The first listener isn't the active one, yet its update still writes the slot, so x goes
    // from 4 to 1.
    one->DoUpdate();
    ASSERT_EQ(manager->GetFMODSystem()->get3DListenerAttributes(0, &pos, &vel, &forward, &up), FMOD_OK);
    EXPECT_EQ(pos.x, 1.0f);
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_EQ(up.y, 0.0f);
    EXPECT_EQ(up.z, 0.0f);
    EXPECT_EQ(forward.z, 0.0f);
    EXPECT_EQ(GetActiveAudioListener(), two) << "the last registered one, not the last updated";

    // A position that is no finite number never reaches the layer; it is reported once.
    {
        LogCapture log;
        first->QueryComponentTransform()->SetLocalScale(Vector3f(1, 1, 1));
        first->QueryComponentTransform()->SetPosition(Vector3f(std::nanf(""), 0, 0));
        // Updated twice with the same bad position, to show that only the first update logs. The
        // layer and GetPosition both keep the last finite position, (1, 2, 3).
        one->DoUpdate();
        one->DoUpdate();
        ASSERT_EQ(manager->GetFMODSystem()->get3DListenerAttributes(0, &pos, &vel, &forward, &up), FMOD_OK);
        EXPECT_EQ(pos.x, 1.0f);
        EXPECT_EQ(one->GetPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(log.Messages(LogType_Error).size(), 1u);
    }
    // Disabling takes the second listener out, and the one registered before it serves the sources
    // again.
    two->SetEnabled(false);
    EXPECT_EQ(GetActiveAudioListener(), one);
}

// On a listener's object the script's cutoff of 1000 is kept and can be read back, but it isn't
// passed to the effect. The resonance doesn't depend on a source and arrives with Update.
TEST_F(AudioComponentTest, LowPassFilterWithoutASourceKeepsItsEffectsOwnCutoff)
{
    StartAudio();
    Velka::GameObject* go = NewObject("ears", Vector3f());
    Add<AudioListener>(*go);
    auto* lowPass = Add<AudioLowPassFilter>(*go);
    lowPass->SetLowpassResonanceQ(3.0f);
    lowPass->SetCutoffFrequencyFromScript(1000.0f);
    lowPass->Update();
    EXPECT_NEAR(lowPass->GetCutoffFrequencyFromScript(), 1000.0f, 0.01f);
    float cutoff = 0.0f, resonance = 0.0f;
    ASSERT_NE(lowPass->GetExistingDSP(), nullptr);
    ASSERT_EQ(lowPass->GetExistingDSP()->getParameter(0, &cutoff, nullptr, 0), FMOD_OK);
    ASSERT_EQ(lowPass->GetExistingDSP()->getParameter(1, &resonance, nullptr, 0), FMOD_OK);
    EXPECT_EQ(cutoff, 5000.0f) << "only a source's 3D update sets the cutoff";
    EXPECT_EQ(resonance, 3.0f);
}

// The burst lasts 50 ms and the delay is 100 ms, so the first echo fills 100 to 150 ms. Measuring
// from 110 to 140 ms, frames 5280 to 6720, stays clear of the dry burst and of the echo's edges.
TEST_F(AudioComponentTest, ListenersEchoIsHeardOnlyWhileItsFilterIsEnabled)
{
    StartAudio();
    Velka::GameObject* go = NewObject("ears", Vector3f());
    Add<AudioListener>(*go);
    auto* echo = Add<AudioEchoFilter>(*go); // joins the chain through the listener's component message
    echo->m_Delay = 100;
    echo->Update();
    struct Case
    {
        bool enabled;
        bool heard;
    };
    // The same filter is switched on, off and on again, so the last round shows that disabling can
    // be undone.
    for (const Case& c : {Case{true, true}, Case{false, false}, Case{true, true}})
    {
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        echo->SetEnabled(c.enabled);
        const std::vector<float> out = PlayBurstAndRender(kFilterRate / 20, kFilterRate / 2);
        // Frames 480 to 2400 skip the first 10 ms of the burst. This must hold in each round: a
        // bypassed echo still lets the dry sound through.
        EXPECT_GT(RMS(out, 480, 2400), 0.1) << "the dry burst";
        const double echoed = RMS(out, kFilterRate * 110 / 1000, kFilterRate * 140 / 1000);
        if (c.heard)
        {
            EXPECT_GT(echoed, 0.05);
        }
        else
        {
            // A small limit of about -80 dB below full scale instead of exact zero, so that slight
            // rounding in the mix doesn't fail the test.
            EXPECT_LT(echoed, 1e-4);
        }
    }
}

// The zone keeps its default distances of 10 and 15. A listener 2 away is inside the minimum and
// gets the full effect, and one 40 away is well past the maximum.
TEST_F(AudioComponentTest, ZoneTailIsHeardInsideItsMaxDistanceAndNotOutside)
{
    StartAudio();
    Velka::GameObject* zoneObject = NewObject("zone", Vector3f(0, 0, 0));
    auto* zone = Add<AudioReverbZone>(*zoneObject);
    FMOD::Reverb* reverb = zone->GetReverb();
    ASSERT_NE(reverb, nullptr);
    Velka::GameObject* ears = NewObject("ears", Vector3f(0, 0, 2));
    auto* listener = Add<AudioListener>(*ears);
    struct Case
    {
        const char* name;
        Vector3f listener;
        bool zoneEnabled;
        bool tail;
    };
    const Case cases[] = {
        {"inside", Vector3f(0, 0, 2), true, true},
        {"beyond the maximum", Vector3f(0, 0, 40), true, false},
        {"inside, zone disabled", Vector3f(0, 0, 2), false, false},
        {"inside again", Vector3f(0, 0, 2), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each round sets both the zone's state and the listener's place, so no round depends on
        // what the one before left behind.
        zone->SetEnabled(c.zoneEnabled);
        EXPECT_EQ(zone->GetReverb(), reverb) << "disabling keeps the reverb";
        ears->QueryComponentTransform()->SetPosition(c.listener);
        // No frame loop runs in this test, so the moved position reaches the layer only through
        // this call.
        listener->DoUpdate();
        // Let an earlier tail die away, then a 100 ms burst.
        std::vector<float> quiet(size_t(kFilterRate) * 2);
        // Renders one second and discards it, after the new settings are in place. The tail of an
        // earlier round would otherwise be counted in a round that expects silence.
        manager->GetFMODSystem()->renderLoopback(quiet.data(), kFilterRate);
        const std::vector<float> out = PlayBurstAndRender(kFilterRate / 10, kFilterRate * 3 / 10);
        // The burst ends at 100 ms and the measurement runs from 120 to 300 ms, frames 5760 to
        // 14400, so only reverb can be heard in it.
        const double tail = RMS(out, kFilterRate * 12 / 100, kFilterRate * 3 / 10);
        if (c.tail)
        {
            EXPECT_GT(tail, 0.005);
        }
        else
        {
            EXPECT_LT(tail, 1e-4);
        }
    }
}
} // namespace

namespace
{
// The reload replaces the FMOD system, so each effect and reverb made on the old one has to be
// made again by its owner, without the test adding or enabling anything.
TEST_F(AudioComponentTest, ARestartReleasesAndRemakesTheListenersChainAndTheZonesReverb)
{
    StartAudio();
    Velka::GameObject* go = NewObject("ears", Vector3f());
    Add<AudioListener>(*go);
    auto* echo = Add<AudioEchoFilter>(*go);
    echo->m_Delay = 100;
    // At 100 units the zone lies far beyond its maximum of 15 from the listener, so its reverb
    // can't add to the echo measured at the end.
    Velka::GameObject* zoneObject = NewObject("zone", Vector3f(0, 0, 100));
    auto* zone = Add<AudioReverbZone>(*zoneObject);
    ASSERT_NE(echo->GetExistingDSP(), nullptr);
    ASSERT_NE(zone->GetReverb(), nullptr);

    manager->ReloadFMODSounds();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // Only checked for null: a new object may get the old one's address, so comparing pointers
    // would prove nothing. Pointers taken before the reload must not be used after it.
    ASSERT_NE(zone->GetReverb(), nullptr) << "the registered zone made its reverb again";
    ASSERT_NE(echo->GetExistingDSP(), nullptr) << "the listener put its chain back";
    // The effect is new, so the delay of 100 is sent to it before the sound is judged.
    echo->Update();
    const std::vector<float> out = PlayBurstAndRender(kFilterRate / 20, kFilterRate / 5);
    EXPECT_GT(RMS(out, kFilterRate * 110 / 1000, kFilterRate * 140 / 1000), 0.05) << "and the echo plays on the new system";
}
} // namespace

namespace
{
// Separates the zone's fields from the reverb's own copy of them. SetReverbPreset changes the
// fields alone, and a later setter that pushes brings the reverb up to date.
TEST_F(AudioComponentTest, APresetSetFromAScriptChangesTheFieldsAtOnceAndReachesTheReverbAtTheNextPush)
{
    StartAudio();
    Velka::GameObject* go = NewObject("zone", Vector3f(0, 0, 0));
    auto* zone = Add<AudioReverbZone>(*go);
    ASSERT_NE(zone->GetReverb(), nullptr);
    FMOD_REVERB_PROPERTIES properties{};
    zone->SetReverbPreset(3);
    EXPECT_EQ(zone->m_RoomHF, -454);
    ASSERT_EQ(zone->GetReverb()->getProperties(&properties), FMOD_OK);
    EXPECT_EQ(properties.RoomHF, -100) << "the reverb keeps preset 1 until a push";
    // Setting a distance pushes the whole record, so the waiting preset goes along with it. The
    // new minimum of 5 is below the maximum of 15, which therefore stays as it is.
    zone->SetMinDistance(5.0f);
    ASSERT_EQ(zone->GetReverb()->getProperties(&properties), FMOD_OK);
    EXPECT_EQ(properties.RoomHF, -454);
    EXPECT_EQ(properties.Environment, 2);
    FMOD_VECTOR position{};
    float minDistance = 0.0f, maxDistance = 0.0f;
    ASSERT_EQ(zone->GetReverb()->get3DAttributes(&position, &minDistance, &maxDistance), FMOD_OK);
    EXPECT_EQ(minDistance, 5.0f);
    EXPECT_EQ(maxDistance, 15.0f);
}
} // namespace

namespace
{
// The lookup is a plain function and can't capture the test's local filter, so it is reached
// through this pointer. It must be null again before that filter goes out of scope.
AudioCustomFilter* s_TransformFilter = nullptr;
// Stands in for the scripting side: the game object's Transform "has" the script filter.
AudioCustomFilter* TransformsScriptFilter(Velka::Component& component)
{
    // Only the Transform answers, so a walk over an object's components meets the filter once.
    return component.GetClassID() == CLASS_ID(Transform) ? s_TransformFilter : nullptr;
}

TEST_F(AudioComponentTest, AListenerTakesAScriptFilterUnlessASourcePlaysItWhichItWarnsAbout)
{
    StartAudio();
    // Lives on the stack and serves both rounds, so the state a round leaves in it has to be
    // cleared by hand.
    AudioCustomFilter filter(nullptr, nullptr);
    s_TransformFilter = &filter;
    SetScriptFilterLookup(&TransformsScriptFilter);
    struct Case
    {
        bool playedBySource;
        bool taken;
    };
    int source = 0; // any non-null source pointer
    for (const Case& c : {Case{true, false}, Case{false, true}})
    {
        SCOPED_TRACE(c.playedBySource ? "played by a source" : "free");
        // Clears the link to the last round's listener before the next one is added, so that
        // GetListener shows only what this round did.
        filter.SetListener(nullptr);
        filter.SetPlayingSource(c.playedBySource ? &source : nullptr);
        Velka::GameObject* go = NewObject("ears", Vector3f());
        // Opened before the listener is added, because the warnings come while it is being added.
        LogCapture log;
        auto* listener = Add<AudioListener>(*go);
        // Holds in both rounds: the chain makes the effect even when the filter is playing for a
        // source, and only the link to the listener is refused.
        ASSERT_NE(filter.GetDSP(), nullptr) << "made on demand by the listener's chain";
        EXPECT_EQ(AudioCustomFilter::FromDSP(filter.GetDSP()), &filter);
        EXPECT_EQ(filter.GetListener(), c.taken ? listener : nullptr);
        const std::vector<std::string> warnings = log.Messages(LogType_Warning);
        if (c.taken)
        {
            EXPECT_TRUE(warnings.empty());
        }
        else
        {
            // Once for joining the manager and once more for the component message its own adding sends.
            ASSERT_FALSE(warnings.empty());
            for (const std::string& warning : warnings)
                EXPECT_EQ(
                    warning,
                    "GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are "
                    "instantiated separately, the custom script DSP filter components may only be used by either the AudioSource or "
                    "AudioListener at a time. In this case it was attached to the AudioListener first, so it remains connected to this.");
        }
        // The source is let go of and the listener disabled before the next round. The game object
        // itself lives until TearDown, by which time the local filter no longer exists.
        filter.SetPlayingSource(nullptr);
        listener->SetEnabled(false);
    }
    // The lookup goes first, so nothing can find the filter while its effect is released. The
    // release also has to come before TearDown deletes the manager that the effect's system
    // belongs to.
    SetScriptFilterLookup(nullptr);
    filter.ReleaseDSP();
    s_TransformFilter = nullptr;
}
} // namespace
