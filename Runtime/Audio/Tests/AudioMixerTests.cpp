// Audio mixers: the stored form in every file form and its damaged forms,
// snapshot and exposed-parameter lookups, transitions and their curves,
// output routing with its cycle checks, group paths, and the sound on the
// loopback output: group volume, mute and solo, routed mixers and suspension.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "External/FMOD/SoundLayer.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Fixtures/AudioClipFixtures.h"
#include "Runtime/Audio/Fixtures/AudioMixerFixtures.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

// Builds mixers as stored data, writes them to a serialized file, loads them through the
// persistent manager and then checks either the values in the runtime or the sound that comes out.
// The fixture runs one audio manager on the loopback output and registers it in the manager
// context, through which mixers, clips and sources reach it. In the sound tests a source plays
// into a mixer group, the manager's Update passes the new state on, and Render mixes a block whose
// level is compared with a reference. The microphone tests build on the same fixture and replace
// the recording devices with a scripted sine.
void RegisterClass_AudioManager();
void RegisterClass_AudioBehaviour();

namespace
{
// Counts the messages that contain the text, of whatever log type; a message holding it twice
// still counts once.
int MixerLogCount(const LogCapture& log, const char* text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// Level of an interleaved stereo block, leaving out the first frames, where a start or a ramp
// would spoil the figure. The offset is in frames, so it is doubled for samples: 9600 frames from
// 2400 on average over 14400 samples. It must be smaller than the block, or there is nothing to
// divide by.
double Rms(const std::vector<float>& stereo, size_t from)
{
    double sum = 0.0;
    for (size_t i = from * 2; i < stereo.size(); ++i)
        sum += double(stereo[i]) * stereo[i];
    return std::sqrt(sum / double(stereo.size() - from * 2));
}

class AudioMixerTest : public ::testing::Test
{
protected:
    // Classes and contexts come first, then the loopback settings, then the manager, since
    // InitFMOD picks its output from those settings. The main-thread id is saved here and restored
    // at the end.
    void SetUp() override
    {
        m_SavedMainThread = Thread::mainThreadId;
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_OwnsFileSystem = GetFileSystem() == nullptr;
        if (m_OwnsFileSystem)
            CreateFileSystem();
        ClearManagerTable();
        StartScene({&RegisterSceneClasses, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                    &RegisterClass_SampleClip, &RegisterClass_AudioClip, &RegisterClass_AudioBehaviour, &RegisterClass_AudioSource,
                    &RegisterClass_AudioMixer, &RegisterClass_AudioMixerGroup, &RegisterClass_AudioMixerSnapshot});
        InitializeManagerContext();
        CreatePersistentManager(2);
        AudioManager::SetPreferLoopbackOutput(true);
        AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
        m_Manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
        m_Manager->Reset();
        // No test hands the manager to a mixer, clip or source; they find it through the context,
        // so it has to be there before any of them is made.
        SetManagerPtrInContext(ManagerContext::kAudioManager, m_Manager);
        ASSERT_TRUE(m_Manager->InitFMOD());
        ASSERT_TRUE(m_Folder.IsValid());
    }
    // Game objects are destroyed first, while the clips, groups and manager their sources use
    // still exist. DeleteAllObjects then takes the rest, the audio manager included.
    void TearDown() override
    {
        // The list holds instance IDs, not pointers, so an object that is already gone is found as
        // null and skipped.
        for (int instanceID : m_GameObjects)
            if (Object* go = Object::IDToPointer(instanceID))
                DestroyObjectHighLevel(go, true);
        DeleteAllObjects();
        ClearManagerTable();
        DestroyPersistentManager();
        ResetScene();
        AudioManager::SetPreferLoopbackOutput(false);
        if (m_OwnsFileSystem)
            DestroyFileSystem();
        Thread::mainThreadId = m_SavedMainThread;
    }

    // Loads the mixers of one file; the first is returned.
    AudioMixer* Load(const std::vector<StoredAudioMixer>& mixers, bool bigEndian = false, bool typeTrees = true)
    {
        SerializeByteArray bytes;
        WriteSerializedFile(MakeAudioMixerFile(mixers, bigEndian, typeTrees), bytes);
        // The counter is shared with MakeClip and gives each file a name of its own, so IDs taken
        // from a path cannot refer to an earlier load.
        const std::string path = m_Folder.PathOf("mixer" + std::to_string(m_Files++));
        EXPECT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        AudioMixer* first = nullptr;
        for (const StoredAudioMixer& mixer : mixers)
        {
            // Each mixer is looked up by its own local ID, so several mixers in one file need
            // different ones.
            const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(path.c_str(), mixer.mixerID);
            Object* object = GetPersistentManager().ReadObject(id);
            AudioMixer* loaded =
                object != nullptr && object->IsDerivedFrom(CLASS_ID(AudioMixer)) ? static_cast<AudioMixer*>(object) : nullptr;
            if (first == nullptr)
                first = loaded;
        }
        // ObjectAt looks in this file, so its IDs always refer to the latest Load.
        m_LastPath = path;
        return first;
    }
    // Fetches a group, snapshot or mixer from the last loaded file by its local ID. The cast is
    // unchecked, so the caller must ask for the type stored there. With the default numbering 100
    // is the master group, 101 is "Music" and 102 is "SFX".
    template<class T>
    T* ObjectAt(int64_t localID)
    {
        const int id = GetPersistentManager().GetInstanceIDFromPathAndFileID(m_LastPath.c_str(), localID);
        return static_cast<T*>(GetPersistentManager().ReadObject(id));
    }
    // Makes a mono 16-bit clip whose samples lie in a resource file of their own. The file must be
    // written before the clip wakes with a format that points into it.
    AudioClip* MakeClip(uint32_t frames = 48000)
    {
        const AudioClipPayloadInfo info = MakeAudioClipPayload(kAudioClipPayloadWAV16, frames, 1);
        AudioResourceFileWriter writer(m_Folder.PathOf("clip" + std::to_string(m_Files++) + ".resS"));
        const StreamedResource resource = writer.Add(info.bytes);
        EXPECT_TRUE(writer.Write());
        AudioClip* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->SetName("Sine");
        clip->SetFormat(MakeAudioClipFormat(info, resource, 0));
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
        return clip;
    }
    // Puts a looping source on a new game object and routes it to the group. Playing on awake is
    // off, so sound starts when the test calls Play and two sources can be started together.
    AudioSource* MakeSource(AudioClip* clip, AudioMixerGroup* group)
    {
        Velka::GameObject* go = CreateGameObject("Speaker", "Transform", nullptr);
        m_GameObjects.push_back(go->GetInstanceID());
        VelkaStr error;
        AudioSource* source = static_cast<AudioSource*>(AddComponentWithRequirements(*go, CLASS_ID(AudioSource), nullptr, &error));
        EXPECT_NE(source, nullptr) << error.c_str();
        source->SetPlayOnAwake(false);
        source->SetClip(clip);
        source->SetLoop(true);
        source->SetOutputAudioMixerGroup(group);
        return source;
    }
    // Mixes and returns interleaved stereo, two floats per frame. It uses EXPECT because an ASSERT
    // cannot stand in a function that returns a value.
    std::vector<float> Render(unsigned frames)
    {
        std::vector<float> out(size_t(frames) * 2);
        EXPECT_EQ(m_Manager->GetFMODSystem()->renderLoopback(out.data(), frames), FMOD_OK);
        return out;
    }

    AudioManager* m_Manager = nullptr;
    TemporaryFolder m_Folder;
    // Must stay below m_Folder: members are initialised in the order of their declaration, and
    // this one takes the folder's path.
    AudioDataFolderScope m_DataFolder{m_Folder.Path().string()};
    std::vector<int> m_GameObjects;
    std::string m_LastPath;
    int m_Files = 0;
    bool m_OwnsFileSystem = false;
    Thread::ThreadID m_SavedMainThread{};
};

// Two byte orders, with and without type trees, for one, three and ten groups. One group is the
// smallest tree and ten gives groups below the master's own children.
TEST_F(AudioMixerTest, LoadsInEveryFileForm)
{
    for (bool bigEndian : {false, true})
        for (bool typeTrees : {false, true})
            for (int groups : {1, 3, 10})
            {
                SCOPED_TRACE(testing::Message() << bigEndian << typeTrees << groups);
                StoredAudioMixer stored = MakeStoredAudioMixer(groups);
                AddStoredMixerEffect(stored, 0, 1, {2000.0f, 1.0f});
                AudioMixer* mixer = Load({stored}, bigEndian, typeTrees);
                ASSERT_NE(mixer, nullptr);
                const AudioMixerConstant* c = mixer->GetConstant();
                ASSERT_NE(c, nullptr);
                EXPECT_EQ(c->groupCount, uint32_t(groups));
                EXPECT_EQ(c->effectCount, uint32_t(groups + 1));
                EXPECT_EQ(c->snapshotCount, 3u);
                // Two values per group, volume and pitch, plus the two parameters of the added
                // effect: 3 groups make 8. Value 0 is therefore the master's volume, 2 that of
                // group 1 and 4 that of group 2.
                EXPECT_EQ(c->GetParameterCount(), uint32_t(groups) * 2 + 2);
                EXPECT_EQ(c->groupGUIDs.Get()[groups - 1], GUID(1, 0x100u + uint32_t(groups - 1), 0xABCDu, 0x1234u));
                EXPECT_EQ(c->effects.Get()[groups].numParameters, 2u);
                // With a single group there is no name at index 1, and the lookup must answer with
                // an empty string.
                EXPECT_STREQ(AudioMixerConstant::NameAt(c->groupNameBuffer.Get(), c->groupNameBufferSize, 1), groups > 1 ? "Music" : "");
                ASSERT_NE(mixer->FindSnapshot("Quiet"), nullptr);
                // Names are compared with case.
                EXPECT_EQ(mixer->FindSnapshot("quiet"), nullptr);
                EXPECT_EQ(mixer->GetSnapshotIndex(mixer->FindSnapshot("Loud")), 2);
                ASSERT_NE(mixer->GetMasterGroup(), nullptr);
                // The master has at most two direct children, "Music" and "SFX"; further groups
                // hang below those.
                EXPECT_EQ(mixer->GetMasterGroup()->GetChildren().size(), size_t(groups > 2 ? 2 : groups - 1));
            }
}

// Writes a mixer, reads the bytes into a new one and writes that again. Equal bytes show that
// nothing was lost on the way, in both byte orders.
TEST_F(AudioMixerTest, AConstantWrittenReadsBackTheSame)
{
    StoredAudioMixer stored = MakeStoredAudioMixer(3);
    AddStoredMixerEffect(stored, 2, kMixerEffectDuckVolume, {-10, 2, 0.1f, 0.3f, 0, 10, 1}, true);
    // A transition type of its own for one parameter, so that the lists with a length per snapshot
    // are not empty in the round trip.
    stored.constant.snapshots[1].transitionTypes = {4};
    stored.constant.snapshots[1].transitionIndices = {0};
    AudioMixer* mixer = Load({stored});
    ASSERT_NE(mixer, nullptr);
    for (bool swap : {false, true})
    {
        SerializeByteArray written, again;
        WriteToBytes(*mixer, written, swap);
        AudioMixer* copy = static_cast<AudioMixer*>(Object::Produce(CLASS_ID(AudioMixer), 0, kMemBaseObject, kObjectCreationLocked));
        ReadFromBytes(*copy, written, swap);
        ASSERT_NE(copy->GetConstant(), nullptr);
        WriteToBytes(*copy, again, swap);
        EXPECT_EQ(written, again);
        EXPECT_EQ(copy->GetConstant()->snapshots.Get()[1].transitionCount, 1u);
        // The three groups bring one effect each, at 0 to 2, so the added one with its seven
        // parameters is at 3.
        EXPECT_EQ(copy->GetConstant()->effects.Get()[3].numParameters, 7u);
    }
    // Without a constant an empty one is written, with the error.
    AudioMixer* empty = static_cast<AudioMixer*>(Object::Produce(CLASS_ID(AudioMixer), 0, kMemBaseObject, kObjectCreationLocked));
    empty->SetName("Empty");
    LogCapture log;
    SerializeByteArray bytes;
    WriteToBytes(*empty, bytes);
    EXPECT_EQ(MixerLogCount(log, "Unable to generate valid runtime data for serialization of AudioMixer: Empty."), 1);
    AudioMixer* readBack = static_cast<AudioMixer*>(Object::Produce(CLASS_ID(AudioMixer), 0, kMemBaseObject, kObjectCreationLocked));
    ReadFromBytes(*readBack, bytes);
    EXPECT_EQ(readBack->GetConstant(), nullptr); // all counts zero: nothing to build
    // The text stops before the name, so it matches both the error from writing "Empty" and the
    // one from reading into the unnamed copy.
    EXPECT_EQ(MixerLogCount(log, "Unable to generate valid runtime data for serialization of AudioMixer"), 2);
}

// Each case breaks one rule of an otherwise valid constant. The mixer object must still load, but
// without a constant and with one error, and later calls have to report that it is not
// initialised.
TEST_F(AudioMixerTest, DamagedConstantsLeaveTheMixerWithoutOne)
{
    struct Case
    {
        const char* what;
        void (*damage)(StoredAudioMixerConstant&);
    };
    // The rules are: as many GUIDs as groups, effects and snapshots, as many values per snapshot
    // as there are parameters, parents stored before their children, indices inside their tables
    // and at least one snapshot. With three groups, for example, an effect that names group 3 is
    // already out of range. The lambdas capture nothing, so they convert to the function pointer
    // in Case.
    const Case cases[] = {
        {"group GUID count", [](StoredAudioMixerConstant& c) { c.groupGUIDs.pop_back(); }},
        {"effect GUID count", [](StoredAudioMixerConstant& c) { c.effectGUIDs.emplace_back(); }},
        {"snapshot GUID count", [](StoredAudioMixerConstant& c) { c.snapshotGUIDs.pop_back(); }},
        {"exposed count", [](StoredAudioMixerConstant& c) { c.exposedParameterIndices.push_back(0); }},
        {"value count", [](StoredAudioMixerConstant& c) { c.snapshots[2].values.pop_back(); }},
        {"parent after child", [](StoredAudioMixerConstant& c) { c.groups[1].parentConstantIndex = 2; }},
        {"volume index", [](StoredAudioMixerConstant& c) { c.groups[2].volumeIndex = 1000; }},
        {"effect group", [](StoredAudioMixerConstant& c) { c.effects[0].groupConstantIndex = 3; }},
        {"exposed index", [](StoredAudioMixerConstant& c) { c.exposedParameterIndices[0] = 99; }},
        {"no snapshots", [](StoredAudioMixerConstant& c) { c.snapshots.clear(), c.snapshotGUIDs.clear(); }},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        StoredAudioMixer stored = MakeStoredAudioMixer(3);
        // The damage is done to the stored form before it is written, so the check on loading is
        // what has to find it.
        test.damage(stored.constant);
        LogCapture log;
        AudioMixer* mixer = Load({stored});
        ASSERT_NE(mixer, nullptr);
        EXPECT_EQ(mixer->GetConstant(), nullptr);
        EXPECT_EQ(MixerLogCount(log, "Unable to generate valid runtime data for serialization of AudioMixer: Mixer."), 1);
        float value = 0.0f;
        EXPECT_FALSE(mixer->GetFloat("MusicVolume", &value));
        EXPECT_EQ(MixerLogCount(log, "Mixer is not initialized"), 1);
    }
}

// A value set by name wins over the snapshot until it is cleared, and then the snapshot's value
// returns with the next update.
TEST_F(AudioMixerTest, ExposedParametersOverrideSnapshotsUntilCleared)
{
    AudioMixer* mixer = Load({MakeStoredAudioMixer(3)});
    ASSERT_NE(mixer, nullptr);
    float value = 1.0f;
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, 0.0f);
    ASSERT_TRUE(mixer->SetFloat("MusicVolume", -12.0f));
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -12.0f); // before any update
    mixer->SetCurrentSnapshot(mixer->FindSnapshot("Quiet"));
    mixer->Update(0.1f);
    EXPECT_EQ(mixer->GetRuntime()->GetCurrentValue(2), -12.0f);
    // "Quiet" puts -6 in both volumes. Value 2 is held at -12 by SetFloat, while value 4, which
    // nothing overrides, follows the snapshot.
    EXPECT_EQ(mixer->GetRuntime()->GetCurrentValue(4), -6.0f);
    ASSERT_TRUE(mixer->ClearFloat("MusicVolume"));
    mixer->Update(0.1f);
    ASSERT_TRUE(mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(value, -6.0f);

    // An unknown name is reported on each call: two sets and one get give three messages.
    LogCapture log;
    EXPECT_FALSE(mixer->SetFloat("Nope", 1.0f));
    EXPECT_FALSE(mixer->SetFloat("Nope", 1.0f));
    EXPECT_FALSE(mixer->GetFloat("Nope", &value));
    EXPECT_EQ(MixerLogCount(log, "Exposed name does not exist: Nope"), 3);
    // A null result pointer is answered with false, even for a name that exists.
    EXPECT_FALSE(mixer->GetFloat("MusicVolume", nullptr));
}

TEST_F(AudioMixerTest, TransitionsFollowTheirCurves)
{
    AudioMixer* mixer = Load({MakeStoredAudioMixer(3)});
    ASSERT_NE(mixer, nullptr);
    ASSERT_TRUE(mixer->EnsureInitialized());
    AudioMixerRuntime* runtime = mixer->GetRuntime();
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Quiet"), 0.5f);
    mixer->Update(0.25f);
    // Half of the 0.5 s has passed on the way from 0 to -6.
    EXPECT_FLOAT_EQ(runtime->GetCurrentValue(0), -3.0f);
    // Asking again for the current snapshot keeps the progress and replaces the duration.
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Quiet"), 1.0f);
    mixer->Update(0.25f);
    // The first step made 0.25 / 0.5 = 0.5 of the way; the second adds 0.25 / 1.0, counted with
    // the new duration.
    EXPECT_FLOAT_EQ(runtime->GetTransitionProgress(), 0.75f);
    // Goes well past the end, so the progress has to stop at 1 and the value must be exactly the
    // target.
    mixer->Update(1.0f);
    EXPECT_EQ(runtime->GetCurrentValue(0), -6.0f);
    // Duration 0: the target in the next update.
    mixer->TransitionToSnapshot(mixer->FindSnapshot("Loud"), 0.0f);
    mixer->Update(0.0f);
    EXPECT_EQ(runtime->GetCurrentValue(0), 0.0f);

    struct Curve
    {
        uint32_t type;
        float t, expected;
    };
    // All run from 0 to 10. Type 0 is linear; type 1 is 3t^2 - 2t^3, so 0.25 gives 0.15625 of the
    // way; type 2 is t^2; type 3 is the square root of t. Type 4 jumps as soon as t is above 0,
    // and type 5 waits until t reaches 1. Type 9 is none of these and yields 0 here.
    const Curve curves[] = {{0, 0.25f, 2.5f}, {1, 0.5f, 5.0f},   {1, 0.25f, 1.5625f}, {2, 0.5f, 2.5f},  {3, 0.25f, 5.0f},
                            {4, 0.0f, 0.0f},  {4, 1e-6f, 10.0f}, {5, 0.99f, 0.0f},    {5, 1.0f, 10.0f}, {9, 0.5f, 0.0f}};
    for (const Curve& curve : curves)
        EXPECT_FLOAT_EQ(MixerTransitionCurve(curve.type, 0.0f, 10.0f, curve.t), curve.expected) << curve.type << " " << curve.t;
    // With equal ends even an unknown type gives that value.
    EXPECT_EQ(MixerTransitionCurve(9, 3.0f, 3.0f, 0.5f), 3.0f);
}

// Weights are divided by their sum, so they need not add up to 1. A list containing a snapshot
// foreign to the mixer starts no transition at all.
TEST_F(AudioMixerTest, WeightedTransitionsBlendAndUnknownSnapshotsStartNothing)
{
    AudioMixer* mixer = Load({MakeStoredAudioMixer(3)});
    ASSERT_NE(mixer, nullptr);
    ASSERT_TRUE(mixer->EnsureInitialized());
    AudioMixerRuntime* runtime = mixer->GetRuntime();
    AudioMixerSnapshot* both[] = {mixer->FindSnapshot("Quiet"), mixer->FindSnapshot("Loud")};
    const float weights[] = {3.0f, 1.0f};
    mixer->TransitionToSnapshots(both, weights, 2, 0.0f);
    mixer->Update(0.0f);
    // (3 * -6 + 1 * 0) / 4 = -4.5.
    EXPECT_FLOAT_EQ(runtime->GetCurrentValue(0), -4.5f);
    // Without a positive weight nothing contributes, and each target becomes 0 instead of the
    // result of a division by zero.
    const float none[] = {0.0f, -1.0f};
    mixer->TransitionToSnapshots(both, none, 2, 0.0f);
    mixer->Update(0.0f);
    EXPECT_EQ(runtime->GetCurrentValue(0), 0.0f);
    EXPECT_EQ(runtime->GetCurrentValue(1), 0.0f); // pitch too: every target is 0

    AudioMixerSnapshot* stranger =
        static_cast<AudioMixerSnapshot*>(Object::Produce(CLASS_ID(AudioMixerSnapshot), 0, kMemBaseObject, kObjectCreationLocked));
    stranger->SetName("Elsewhere");
    AudioMixerSnapshot* mixed[] = {mixer->FindSnapshot("Quiet"), stranger};
    LogCapture log;
    mixer->TransitionToSnapshots(mixed, weights, 2, 0.0f);
    mixer->Update(0.0f);
    EXPECT_EQ(MixerLogCount(log, "Snapshot name does not exist: Elsewhere"), 1);
    // Had the known "Quiet" been blended in by itself, this would have moved away from 0.
    EXPECT_EQ(runtime->GetCurrentValue(0), 0.0f);
}

// The text is searched for in the whole path, such as "/Master/Music/G3", and not just in the
// group's name. "Music" therefore also finds the two groups below it, and "Master/" leaves out the
// master, whose own path has no slash after the name. Results come depth first.
TEST_F(AudioMixerTest, GroupPathsMatchSubstrings)
{
    AudioMixer* mixer = Load({MakeStoredAudioMixer(5)});
    ASSERT_NE(mixer, nullptr);
    struct Case
    {
        const char* subPath;
        std::vector<std::string> expected;
    };
    const Case cases[] = {{"", {"Master", "Music", "G3", "G4", "SFX"}},
                          {"/Master", {"Master", "Music", "G3", "G4", "SFX"}},
                          {"Master/", {"Music", "G3", "G4", "SFX"}},
                          {"Music", {"Music", "G3", "G4"}},
                          {"music", {}}};
    for (const Case& test : cases)
    {
        std::vector<std::string> names;
        for (AudioMixerGroup* group : mixer->FindMatchingGroups(test.subPath))
            names.push_back(group->GetName());
        EXPECT_EQ(names, test.expected) << test.subPath;
    }
}

TEST_F(AudioMixerTest, OutputRoutingRefusesCyclesAndFallsBackToTheDeviceOutput)
{
    StoredAudioMixer a = MakeStoredAudioMixer(3, 1), b = MakeStoredAudioMixer(2, 2), c = MakeStoredAudioMixer(2, 3);
    a.name = "A", b.name = "B", c.name = "C";
    // The three mixers share one file, so mixers, groups and snapshots need ranges of local IDs
    // that do not overlap.
    b.mixerID = 2, b.groupBase = 300, b.snapshotBase = 400;
    c.mixerID = 3, c.groupBase = 500, c.snapshotBase = 600;
    b.outputGroup = 101; // B → A's "Music"
    c.outputGroup = 501; // C → itself: a stored cycle
    AudioMixer* mixerA = Load({a, b, c});
    ASSERT_NE(mixerA, nullptr);
    AudioMixer* mixerB = ObjectAt<AudioMixer>(2);
    AudioMixer* mixerC = ObjectAt<AudioMixer>(3);
    ASSERT_TRUE(mixerB != nullptr && mixerC != nullptr);
    AudioMixerGroup* music = ObjectAt<AudioMixerGroup>(101);

    LogCapture log;
    // Updating the routing also has to bring up B's runtime, which the next lines use.
    mixerB->UpdateOutputRouting();
    FMOD::ChannelGroup* parent = nullptr;
    ASSERT_TRUE(mixerB->GetRuntime() != nullptr);
    mixerB->GetRuntime()->GetMasterChannelGroup()->getParentGroup(&parent);
    // B's master hangs inside A's "Music" group, so that group's volume and effects apply to the
    // whole of B.
    EXPECT_EQ(parent, mixerA->GetGroupChannelGroup(music->GetGroupID()));

    // A into B's master would close A → B → A; A into its own group too.
    mixerA->SetOutputGroup(ObjectAt<AudioMixerGroup>(300));
    mixerA->SetOutputGroup(ObjectAt<AudioMixerGroup>(102));
    // The text is matched letter for letter, so it has to stay just as the message spells it.
    EXPECT_EQ(MixerLogCount(log, "Cannot set Output Mixer for AudioMixer: A, creates curcular routing."), 2);
    // A refused output is not stored; the mixer keeps the output it had, here none.
    EXPECT_EQ(mixerA->GetOutputGroup(), nullptr);

    // Every routing refresh (any mixer starting refreshes all) says it again.
    const char* invalid = "Invalid AudioMixerGroup output for mixer: C, routing directly to device output.";
    ASSERT_TRUE(mixerC->EnsureInitialized());
    // Starting C has already logged the message, possibly more than once, so the check below
    // counts from this figure on.
    const int before = MixerLogCount(log, invalid);
    mixerC->UpdateOutputRouting();
    EXPECT_EQ(MixerLogCount(log, invalid), before + 1);
    mixerC->GetRuntime()->GetMasterChannelGroup()->getParentGroup(&parent);
    // The fallback is the group that follows the audio manager's volume, so a mixer with an
    // invalid output can still be heard.
    EXPECT_EQ(parent, m_Manager->GetChannelGroup_FX_UseVolume());
    mixerC->WakeUpChain(); // ends on the stored loop
}

// Compares levels relative to the undamped signal, so the clip's own amplitude does not matter.
TEST_F(AudioMixerTest, GroupVolumeAndMuteShapeTheSound)
{
    StoredAudioMixer stored = MakeStoredAudioMixer(3);
    // Keeps the mixer running through the silent part, so that the silence measured is the work of
    // the fader.
    stored.enableSuspend = false;
    AudioMixer* mixer = Load({stored});
    ASSERT_NE(mixer, nullptr);
    AudioMixerGroup* music = ObjectAt<AudioMixerGroup>(101);
    AudioSource* source = MakeSource(MakeClip(), music);
    source->Play();
    m_Manager->Update();
    const double full = Rms(Render(9600), 2400);
    // The ratio below needs a reference that is clearly not silence.
    ASSERT_GT(full, 0.05);
    ASSERT_TRUE(mixer->SetFloat("MusicVolume", -6.0f));
    m_Manager->Update();
    Render(4800); // the fader ramps over one block
    const double half = Rms(Render(9600), 2400);
    // -6 dB is a factor of about 0.501, and the result may differ from it by 1 %.
    EXPECT_NEAR(half / full, std::pow(10.0, -6.0 / 20.0), 0.01 * std::pow(10.0, -6.0 / 20.0));
    ASSERT_TRUE(mixer->SetFloat("MusicVolume", -80.0f));
    m_Manager->Update();
    Render(4800);
    // -80 dB stands for complete silence. A plain conversion would leave a factor of 0.0001, about
    // 5e-6 or more at this level, which this bound would reject.
    EXPECT_LT(Rms(Render(4800), 0), 1e-6);
    EXPECT_EQ(MixerDecibelsToLinear(-80.0f), 0.0f);
    EXPECT_EQ(MixerDecibelsToLinear(-120.0f), 0.0f);
}

TEST_F(AudioMixerTest, MuteAndSoloDivertIntoTheMuteGroup)
{
    struct Case
    {
        bool muteMusic, soloSFX, soloMaster;
        bool musicMuted;
    };
    // The rows are nothing set, "Music" muted, "SFX" solo, and "Music" muted under a solo master.
    // A solo sibling silences "Music" although it is not muted itself, and a solo on its parent
    // lets it through despite its mute.
    const Case cases[] = {{false, false, false, false}, {true, false, false, true}, {false, true, false, true}, {true, false, true, false}};
    for (const Case& test : cases)
    {
        StoredAudioMixer stored = MakeStoredAudioMixer(3);
        stored.constant.groups[1].mute = test.muteMusic;
        stored.constant.groups[2].solo = test.soloSFX;
        stored.constant.groups[0].solo = test.soloMaster;
        AudioMixer* mixer = Load({stored});
        ASSERT_NE(mixer, nullptr);
        FMOD::ChannelGroup* group = mixer->GetGroupChannelGroup(GUID(1, 0x101, 0xABCD, 0x1234));
        ASSERT_NE(group, nullptr);
        // A silenced group has no channel group of its own to offer: the lookup returns the shared
        // mute group, and that is what is compared.
        EXPECT_EQ(group == mixer->GetRuntime()->GetMuteGroup(), test.musicMuted) << test.muteMusic << test.soloSFX << test.soloMaster;
    }
}

// A mixer starts suspended, is woken by Play, suspends itself after a while of silence and must
// wake again in the same way.
TEST_F(AudioMixerTest, ASilentMixerIsSuspendedAndResumesWhenASourceStarts)
{
    // Both masters: with a fader (the detector runs in it) and with the level unit only.
    for (bool masterFader : {true, false})
    {
        SCOPED_TRACE(masterFader);
        StoredAudioMixer stored = MakeStoredAudioMixer(2);
        if (!masterFader)
        {
            // Removes the master's fader, which is the first effect. One effect GUID has to go as
            // well, because a constant whose counts differ is refused on loading.
            stored.constant.effects.erase(stored.constant.effects.begin());
            stored.constant.effectGUIDs.pop_back();
        }
        AudioMixer* mixer = Load({stored});
        ASSERT_NE(mixer, nullptr);
        ASSERT_TRUE(mixer->EnsureInitialized());
        EXPECT_TRUE(mixer->GetRuntime()->IsSuspended());
        // The separate level unit exists only where no fader can do the measuring.
        EXPECT_EQ(mixer->GetRuntime()->GetLevelDSP(0) == nullptr, masterFader);
        AudioSource* source = MakeSource(MakeClip(4800), ObjectAt<AudioMixerGroup>(101));
        // MakeSource turns looping on; this clip has to end so that silence follows.
        source->SetLoop(false);
        source->Play();
        // Already awake before the next Update, so the first block after Play is not lost.
        EXPECT_FALSE(mixer->GetRuntime()->IsSuspended());
        m_Manager->Update();
        EXPECT_GT(Rms(Render(4800), 0), 0.01);
        EXPECT_GT(mixer->GetRuntime()->GetLevelRecord(0).level.load(), 1e-4f);
        // The clip ends; the level decays and the hold-off second runs out.
        int frames = 0;
        // The limit turns a mixer that never suspends into a failed check and not an endless loop.
        while (!mixer->GetRuntime()->IsSuspended() && frames < 50)
        {
            m_Manager->Update();
            Render(4800);
            ++frames;
        }
        EXPECT_TRUE(mixer->GetRuntime()->IsSuspended());
        // Exactly zero and not just very quiet, since a suspended mixer adds nothing to the mix.
        EXPECT_EQ(Rms(Render(4800), 0), 0.0);
        source->Play();
        EXPECT_FALSE(mixer->GetRuntime()->IsSuspended());
        m_Manager->Update();
        EXPECT_GT(Rms(Render(4800), 0), 0.01);
    }
}

// Thirty silent blocks without a source would be enough to suspend a mixer that allowed it. With
// suspension off the threshold is 0, and no level lies below that.
TEST_F(AudioMixerTest, WithoutSuspensionTheThresholdIsZero)
{
    StoredAudioMixer stored = MakeStoredAudioMixer(1);
    stored.enableSuspend = false;
    AudioMixer* mixer = Load({stored});
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetSuspendPowerThreshold(), 0.0f);
    ASSERT_TRUE(mixer->EnsureInitialized());
    for (int i = 0; i < 30; ++i)
    {
        m_Manager->Update();
        Render(4800);
    }
    EXPECT_FALSE(mixer->GetRuntime()->IsSuspended());
}
// Moves the effect just added in front of the given group's fader, so it sees the signal before the group's volume.
void MoveBeforeFader(StoredAudioMixer& mixer, uint32_t group)
{
    auto& effects = mixer.constant.effects;
    // Copied before pop_back ends the original's life. The group must have a fader, since that is
    // the one place where the copy goes back into the list.
    StoredEffectConstant moved = effects.back();
    effects.pop_back();
    for (size_t i = 0; i < effects.size(); ++i)
        if (effects[i].groupConstantIndex == group && effects[i].type == kMixerEffectEmbeddedFader)
        {
            // Inserting at i moves the effects from i on up by one, so targets at or above i must
            // follow. With faders at 0 to 2, a duck effect at 3 and a send at 4 aimed at 3, moving
            // the send to index 1 puts the duck effect at 4, and the send's target becomes 4.
            if (moved.sendTargetEffectIndex != kMixerNoIndex && moved.sendTargetEffectIndex >= i)
                ++moved.sendTargetEffectIndex;
            // The same correction for the sends that were already in the list.
            for (StoredEffectConstant& effect : effects)
                if (effect.sendTargetEffectIndex != kMixerNoIndex && effect.sendTargetEffectIndex >= i)
                    ++effect.sendTargetEffectIndex;
            effects.insert(effects.begin() + ptrdiff_t(i), moved);
            return;
        }
}

// A stored side-chain count far beyond the effects only gets the buffers
// its effects can take (as written it asked for terabytes).
TEST_F(AudioMixerTest, AHugeStoredSideChainCountGetsOneBufferAnEffectAtMost)
{
    StoredAudioMixer stored = MakeStoredAudioMixer(3);
    // The returned index is kept so that the send added next can name this effect as its target.
    const uint32_t duck = AddStoredMixerEffect(stored, 2, kMixerEffectDuckVolume, {-10.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    AddStoredMixerEffect(stored, 1, kMixerEffectSend);
    stored.constant.effects.back().sendTargetEffectIndex = duck;
    stored.constant.numSideChainBuffers = 0xFFFFFFFFu;
    AudioMixer* mixer = Load({stored});
    ASSERT_NE(mixer, nullptr);
    AudioSource* music = MakeSource(MakeClip(), ObjectAt<AudioMixerGroup>(102));
    music->Play();
    m_Manager->Update();
    // Getting here with a mixed block is the point of the test; 2400 stereo frames are 4800
    // floats.
    EXPECT_EQ(Render(2400).size(), 4800u);
}

// Records the music alone, then again with the side chain playing, and compares the second block
// sample by sample with the gain computed from the first.
TEST_F(AudioMixerTest, DuckVolumeLowersTheMusicByTheCompressorsGain)
{
    // Group 1 sends the side chain before its fader (its own output silenced); group 2 ducks.
    StoredAudioMixer stored = MakeStoredAudioMixer(3);
    stored.enableSuspend = false;
    const float threshold = -10.0f, ratio = 2.0f;
    const uint32_t duck = AddStoredMixerEffect(stored, 2, kMixerEffectDuckVolume, {threshold, ratio, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f});
    AddStoredMixerEffect(stored, 1, kMixerEffectSend);
    stored.constant.effects.back().sendTargetEffectIndex = duck;
    MoveBeforeFader(stored, 1);
    stored.constant.numSideChainBuffers = 1;
    // Value 2 is the volume of group 1. At -80 dB in all snapshots the side signal itself is not
    // heard, while the send in front of the fader still gets it at full level.
    for (StoredSnapshotConstant& snapshot : stored.constant.snapshots)
        snapshot.values[2] = -80.0f;
    AudioMixer* mixer = Load({stored});
    ASSERT_NE(mixer, nullptr);
    // Music and side chain play the same clip, so at any moment the detector sees the very sample
    // it scales. The formula below needs that.
    AudioClip* clip = MakeClip();
    AudioSource* music = MakeSource(clip, ObjectAt<AudioMixerGroup>(102));
    AudioSource* side = MakeSource(clip, ObjectAt<AudioMixerGroup>(101));

    music->Play();
    m_Manager->Update();
    const std::vector<float> alone = Render(9600);
    // Stopping and mixing a short block clears the first pass, so that the second one starts the
    // clip again and lines up with the recording of the first.
    music->Stop(true);
    m_Manager->Update();
    Render(2400);
    // Both are started before the same Update, which keeps them on the same sample.
    music->Play();
    side->Play();
    m_Manager->Update();
    const std::vector<float> ducked = Render(9600);

    // Attack and release 0: the detector is the side chain's square, so each sample is scaled by (10^(-threshold/10) x^2)^e above the knee.
    const double e = (1.0 / ratio - 1.0) * 0.5, scale = std::pow(10.0, -0.1 * threshold);
    double worst = 0.0;
    int lowered = 0;
    // Starts at frame 4800, past the beginning of both recordings; the index runs over single
    // samples, hence the 2.
    for (size_t i = 4800 * 2; i < alone.size(); ++i)
    {
        const double x = alone[i];
        const double v = (x * x + 1e-11) * scale;
        const double expected = x * (v >= 1.0 ? std::pow(v, e) : 1.0);
        worst = std::max(worst, std::fabs(expected - ducked[i]));
        // Counts the samples that really got quieter, so the comparison cannot succeed on a signal
        // that never reached the threshold.
        lowered += std::fabs(ducked[i]) < std::fabs(x) - 1e-3 ? 1 : 0;
    }
    EXPECT_LT(worst, 2e-3);
    EXPECT_GT(lowered, 100);
}

// Plays the clip directly into group 2 as the reference, then into group 1, whose own output is
// silenced, so that what arrives came through the send and the receive effect.
TEST_F(AudioMixerTest, ReceiveAddsWhatASendCarries)
{
    StoredAudioMixer stored = MakeStoredAudioMixer(3);
    stored.enableSuspend = false;
    const uint32_t receive = AddStoredMixerEffect(stored, 2, kMixerEffectReceive);
    AddStoredMixerEffect(stored, 1, kMixerEffectSend);
    stored.constant.effects.back().sendTargetEffectIndex = receive;
    // Has to happen before the two extra sends are added, because it moves whichever effect is
    // last.
    MoveBeforeFader(stored, 1);
    // A send without target and one into an effect without buffer: no unit, nothing said.
    AddStoredMixerEffect(stored, 1, kMixerEffectSend);
    AddStoredMixerEffect(stored, 1, kMixerEffectSend);
    // Effect 0 is the master's fader, which takes no side-chain buffer.
    stored.constant.effects.back().sendTargetEffectIndex = 0;
    stored.constant.numSideChainBuffers = 1;
    for (StoredSnapshotConstant& snapshot : stored.constant.snapshots)
        snapshot.values[2] = -80.0f;
    LogCapture log;
    AudioMixer* mixer = Load({stored});
    ASSERT_NE(mixer, nullptr);
    AudioClip* clip = MakeClip();
    AudioSource* direct = MakeSource(clip, ObjectAt<AudioMixerGroup>(102));
    direct->Play();
    m_Manager->Update();
    const double reference = Rms(Render(9600), 4800);
    // The direct source must be silent before the second measurement, or it would be added to the
    // received signal.
    direct->Stop(true);
    AudioSource* sent = MakeSource(clip, ObjectAt<AudioMixerGroup>(101));
    sent->Play();
    m_Manager->Update();
    const double received = Rms(Render(9600), 4800);
    EXPECT_NEAR(received / reference, 1.0, 0.01);
    EXPECT_EQ(MixerLogCount(log, "Instantiation of DSP effect"), 0);
    const uint32_t count = mixer->GetConstant()->effectCount;
    // The two sends without a usable target are the last effects in the list. They get no DSP
    // unit, and the check above makes sure no error is logged for them.
    EXPECT_EQ(mixer->GetRuntime()->GetEffectDSP(count - 1), nullptr);
    EXPECT_EQ(mixer->GetRuntime()->GetEffectDSP(count - 2), nullptr);
}

// Three effects in one mixer: a built-in one that works, a plugin that does not exist and an
// unknown type. The last two are reported, and the mixer must start all the same.
TEST_F(AudioMixerTest, BuiltInAndPluginEffects)
{
    StoredAudioMixer stored = MakeStoredAudioMixer(2);
    const uint32_t lowpass = AddStoredMixerEffect(stored, 1, FMOD_DSP_TYPE_LOWPASS, {800.0f}, true);
    // Plugin names are stored as one buffer of zero-terminated strings, and the first plugin type
    // refers to the first name in it.
    stored.constant.pluginEffectNameBuffer = {'N', 'o', 'n', 'e', '\0'};
    AddStoredMixerEffect(stored, 1, kMixerEffectPluginFirst);
    AddStoredMixerEffect(stored, 1, 999); // a type the layer lacks
    // Snapshot 1 is "Quiet". The wet level is lowered there alone, so the effect is active at the
    // start and becomes bypassed when the snapshot changes.
    stored.constant.snapshots[1].values[stored.constant.effects[lowpass].wetMixLevelIndex] = -80.0f;
    LogCapture log;
    AudioMixer* mixer = Load({stored});
    ASSERT_NE(mixer, nullptr);
    ASSERT_TRUE(mixer->EnsureInitialized());
    FMOD::DSP* dsp = mixer->GetRuntime()->GetEffectDSP(lowpass);
    ASSERT_NE(dsp, nullptr);
    float cutoff = 0.0f;
    dsp->getParameter(0, &cutoff, nullptr, 0);
    // The stored parameter has reached the unit during initialisation, before any update.
    EXPECT_EQ(cutoff, 800.0f);
    bool bypassed = true;
    dsp->getBypass(&bypassed);
    EXPECT_FALSE(bypassed);
    // A wet level of -80 dB leaves nothing to process: the built-in unit is bypassed.
    mixer->SetCurrentSnapshot(mixer->FindSnapshot("Quiet"));
    mixer->Update(0.0f);
    dsp->getBypass(&bypassed);
    EXPECT_TRUE(bypassed);
    EXPECT_EQ(
        MixerLogCount(
            log,
            "Audio effect None could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly."),
        1);
    EXPECT_EQ(MixerLogCount(log, "Could not initialise internal audio effect"), 1);
    EXPECT_EQ(
        MixerLogCount(log, "AudioMixer: Instantiation of DSP effect of type 999 failed. The target platform does not seem to support it."),
        1);
    EXPECT_EQ(MixerLogCount(log, "Instantiation of DSP effect of type 0"), 0);
}

// Mixer B sends its output into group 101 of mixer A, which is set to -6 dB. The reference goes
// into A's master and so passes by that group; the routed sound must be weaker by just its gain.
TEST_F(AudioMixerTest, ARoutedMixerPassesItsParentsGroup)
{
    StoredAudioMixer a = MakeStoredAudioMixer(2, 1), b = MakeStoredAudioMixer(1, 2);
    a.enableSuspend = b.enableSuspend = false;
    // B shares the file with A and therefore needs IDs of its own.
    b.mixerID = 2, b.groupBase = 300, b.snapshotBase = 400;
    b.outputGroup = 101;
    for (StoredSnapshotConstant& snapshot : a.constant.snapshots)
        snapshot.values[2] = -6.0f;
    AudioMixer* mixerA = Load({a, b});
    ASSERT_NE(mixerA, nullptr);
    AudioClip* clip = MakeClip();
    AudioSource* direct = MakeSource(clip, ObjectAt<AudioMixerGroup>(100));
    direct->Play();
    m_Manager->Update();
    const double full = Rms(Render(9600), 4800);
    direct->Stop(true);
    AudioSource* routed = MakeSource(clip, ObjectAt<AudioMixerGroup>(300));
    routed->Play();
    m_Manager->Update();
    const double throughB = Rms(Render(9600), 4800);
    EXPECT_NEAR(throughB / full, std::pow(10.0, -6.0 / 20.0), 0.01 * std::pow(10.0, -6.0 / 20.0));
}

// Calls the DSP function directly on a record made by hand, without a sound system: four frames,
// two channels in and out.
TEST(AudioMixerFader, RampsToItsTargetAndPassesWithinOneThousandthOfUnity)
{
    MixerFaderRecord record;
    // The gain has to be switched on by its flag; the target gain is stored separately.
    record.flags.store(MixerFaderRecord::kApplyGain);
    record.targetGain.store(0.5f);
    FMOD_DSP_STATE state{};
    state.plugindata = &record;
    std::vector<float> in(8, 1.0f), out(8, 0.0f);
    MixerFaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    // The step is (0.5 - 1) / 4 = -0.125 per frame. Both channels of a frame get the same gain,
    // and the first frame still has the old one.
    const float expected[] = {1.0f, 1.0f, 0.875f, 0.875f, 0.75f, 0.75f, 0.625f, 0.625f};
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(out[size_t(i)], expected[i]) << i;
    // The gain kept for the next block is the one last applied, one step short of the target.
    EXPECT_FLOAT_EQ(record.currentGain, 0.625f);
    record.targetGain.store(1.0005f);
    MixerFaderProcess(&state, in.data(), out.data(), 4, 2, 2);
    // 1.0005 is within 0.001 of unity, so the input is passed on unscaled and without a ramp.
    EXPECT_EQ(out, in);
    EXPECT_FLOAT_EQ(record.currentGain, 0.625f); // the next change ramps from here
}
} // namespace

namespace
{
// A scripted microphone: a 441 Hz sine at half scale, a fixed number of frames per update.
struct ScriptedMicrophone
{
    // Runs on from call to call, so successive updates join into one unbroken sine. Drivers that
    // share the same microphone object share this position as well.
    uint64_t frame = 0;
    // A tenth of a second at 22050 Hz.
    unsigned perUpdate = 2205;
    // The user pointer given in the driver entry is the microphone itself. Returns how many frames
    // were written, never more than the caller has room for.
    static unsigned Read(void* user, float* out, unsigned maxFrames, int rate)
    {
        ScriptedMicrophone& self = *static_cast<ScriptedMicrophone*>(user);
        const unsigned count = std::min(maxFrames, self.perUpdate);
        for (unsigned i = 0; i < count; ++i)
            out[i] = Sample(self.frame++, rate);
        return count;
    }
    // Depends on the frame number and rate alone, so a test can compute the expected sample
    // without touching the position. At 22050 Hz one period is 50 frames.
    static float Sample(uint64_t frame, int rate) { return 0.5f * float(std::sin(2.0 * 3.14159265358979 * 441.0 * double(frame) / rate)); }
};

// Adds scripted recording devices and the user's permission to the mixer fixture, which supplies
// the running audio manager.
class MicrophoneTest : public AudioMixerTest
{
protected:
    void SetUp() override
    {
        AudioMixerTest::SetUp();
        GetUserAuthorizationManager().ResetForTests(kUserAuthorizationMicrophone);
        // Three drivers share the name "Mic" so that the naming rule is put to work, and their
        // formats differ so that each sample size comes up. The numbers are the lowest and highest
        // rate.
        m_Drivers = {
            {"Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM16, 8000, 48000, &ScriptedMicrophone::Read, &m_Microphone},
            {"Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM8, 8000, 22050, &ScriptedMicrophone::Read, &m_Microphone},
            {"USB", FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, 44100, 96000, &ScriptedMicrophone::Read, &m_Microphone},
            {"Mic", FMOD_CAPS_OUTPUT_FORMAT_PCM24 | FMOD_CAPS_OUTPUT_FORMAT_PCM32, 8000, 48000, &ScriptedMicrophone::Read, &m_Microphone}};
        // The table and the microphone it points to are members, so they outlive the test body.
        // TearDown withdraws the script before the base class takes the audio manager down.
        FMOD_SetRecordScript(m_Drivers.data(), int(m_Drivers.size()));
    }
    void TearDown() override
    {
        FMOD_SetRecordScript(nullptr, 0);
        GetUserAuthorizationManager().ResetForTests(0);
        AudioMixerTest::TearDown();
    }
    ScriptedMicrophone m_Microphone;
    std::vector<FMOD_RECORD_SCRIPT> m_Drivers;
};

TEST_F(MicrophoneTest, DevicesAreListedByUniqueNames)
{
    const std::vector<VelkaStr> names = m_Manager->GetRecordDevices();
    // A repeated name gets a running number; the first keeps the plain one, and the numbering
    // skips the "USB" in between.
    const std::vector<VelkaStr> expected = {"Mic", "Mic 1", "USB", "Mic 2"};
    EXPECT_EQ(names, expected);
    struct Case
    {
        const char* name;
        int id;
    };
    // Looked up by the names made unique above. An unknown, empty or differently cased name falls
    // back to device 0.
    const Case cases[] = {{"Mic", 0}, {"Mic 1", 1}, {"USB", 2}, {"Mic 2", 3}, {"Nobody", 0}, {"", 0}, {"mic", 0}};
    for (const Case& test : cases)
        EXPECT_EQ(m_Manager->GetMicrophoneDeviceIDFromName(test.name), test.id) << test.name;
    int minFrequency = 0, maxFrequency = 0;
    m_Manager->GetRecordDeviceCaps(2, &minFrequency, &maxFrequency);
    EXPECT_EQ(minFrequency, 44100);
    EXPECT_EQ(maxFrequency, 96000);
    LogCapture log;
    // There are four drivers, so 9 is out of range and the error carries the sound layer's code
    // and text.
    m_Manager->GetRecordDeviceCaps(9, &minFrequency, &maxFrequency);
    EXPECT_EQ(MixerLogCount(log, "Failed to get record driver caps. result=37 (An argument is out of range or missing.)"), 1);

    // Without permission the device list is empty and recording is refused with 0, though the
    // drivers are still there.
    GetUserAuthorizationManager().ResetForTests(0);
    EXPECT_TRUE(m_Manager->GetRecordDevices().empty());
    EXPECT_EQ(m_Manager->StartRecord(0, false, 1, 22050), 0);
}

TEST_F(MicrophoneTest, RefusesEmptyRecordingsAndSizesTheSoundByTheDriversFormat)
{
    LogCapture log;
    // 0 is the answer for a recording that was not started; otherwise the result is the instance
    // ID of the new clip. Length and frequency are each checked with a message of their own.
    EXPECT_EQ(m_Manager->StartRecord(0, false, 0, 22050), 0);
    EXPECT_EQ(m_Manager->StartRecord(0, false, 1, 0), 0);
    EXPECT_EQ(MixerLogCount(log, "Length of the recording must be greater than zero (0)"), 1);
    EXPECT_EQ(MixerLogCount(log, "Frequency must be greater than zero (0)"), 1);
    struct Case
    {
        int device;
        unsigned bytes;
    };
    // 16-bit, 8-bit, float, 24-bit before 32-bit: 2 s at 44100 Hz.
    const Case cases[] = {{0, 176400}, {1, 88200}, {2, 352800}, {3, 264600}};
    for (const Case& test : cases)
    {
        // Looping, so the recording does not stop by itself and EndRecord is what ends it.
        const int id = m_Manager->StartRecord(test.device, true, 2, 44100);
        ASSERT_NE(id, 0);
        AudioClip* clip = static_cast<AudioClip*>(Object::IDToPointer(id));
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), "Microphone");
        unsigned bytes = 0;
        clip->GetSound()->GetFMODSound()->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES);
        EXPECT_EQ(bytes, test.bytes) << test.device;
        EXPECT_TRUE(m_Manager->IsRecording(test.device));
        m_Manager->EndRecord(test.device);
        EXPECT_FALSE(m_Manager->IsRecording(test.device));
    }
    // A device that does not exist fails when its capabilities are read, and no clip is made.
    EXPECT_EQ(m_Manager->StartRecord(7, false, 1, 22050), 0);
    EXPECT_EQ(MixerLogCount(log, "Failed to get record driver caps. result=37"), 1);
}

// One second at 22050 Hz, not looping, with 2205 frames delivered per update: the recording must
// end by itself after ten updates, and the position falls back to 0.
TEST_F(MicrophoneTest, RecordsTheCaptureSourceIntoTheClip)
{
    const int id = m_Manager->StartRecord(0, false, 1, 22050);
    ASSERT_NE(id, 0);
    AudioClip* clip = static_cast<AudioClip*>(Object::IDToPointer(id));
    EXPECT_EQ(clip->GetFrequency(), 22050);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    int updates = 0;
    // The limit keeps a recording that never ends from hanging the test.
    while (m_Manager->IsRecording(0) && updates < 100)
    {
        m_Manager->Update();
        ++updates;
        // Asked again because Update may just have finished the recording, and then the position
        // is 0 and no longer the number of frames written.
        if (m_Manager->IsRecording(0))
        {
            EXPECT_EQ(m_Manager->GetRecordPosition(0), std::min(22050u, 2205u * unsigned(updates)));
        }
    }
    EXPECT_EQ(updates, 10);
    EXPECT_FALSE(m_Manager->IsRecording(0));
    EXPECT_EQ(m_Manager->GetRecordPosition(0), 0u);
    std::vector<float> samples(22050);
    ASSERT_TRUE(clip->GetData(samples.data(), 22050, 0));
    double worst = 0.0;
    for (unsigned i = 0; i < 22050; ++i)
        worst = std::max(worst, std::fabs(double(samples[i]) - ScriptedMicrophone::Sample(i, 22050)));
    // The driver records in 16 bits, so a sample may differ from the computed sine by one step of
    // that format.
    EXPECT_LE(worst, 1.0 / 32767.0);
}
} // namespace
