// VelkaEngine.Audio.AudioMixer, AudioMixerSnapshot and AudioMixerGroup on
// the real runtime: one table of script rows over two loaded mixers, each
// checked for what the script saw, the line logged and the mixer's run-time
// state; the same calls with audio disabled; and destroyed mixers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/Fixtures/AudioMixerFixtures.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioModule.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/TestSupport/SceneTestSupport.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryFolder.h"

// Stores two mixers in one serialized file, reads them back through the persistent manager, gives
// their objects managed wrappers and then calls script probes on them. StartMixerScripting has to
// succeed first, then LoadMixers, EnsureInitialized and WrapMixer, since the probes take wrappers
// of live, initialized mixers. The table's rows share the same two mixers, so each starts from the
// state the previous one left. The later sections swap in a disabled manager, use a mixer without
// a description and destroy one, while the handles gathered on the way keep the wrappers alive
// until the end.
void RegisterClass_AudioManager();

namespace
{
// Counts messages that contain the text, once per message however often it occurs in it. A row can
// thus give only the start of a line: "Attempt to set exposed parameter MusicVolume to " matches
// both refused values.
int CountMixerLines(const std::vector<std::string>& messages, const std::string& text)
{
    int count = 0;
    for (const std::string& message : messages)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}

// The scene classes, the audio manager on the loopback output, the runtime
// and the audio module's calls.
AudioManager* StartMixerScripting()
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    CreateFileSystem();
    StartScene({&RegisterSceneClasses, &RegisterClass_GameManager, &RegisterClass_GlobalGameManager, &RegisterClass_AudioManager,
                &RegisterClass_AudioMixer, &RegisterClass_AudioMixerGroup, &RegisterClass_AudioMixerSnapshot});
    InitializeManagerContext();
    CreatePersistentManager(2);
    // The loopback choice is static and has to be made before InitFMOD below opens the output.
    AudioManager::SetPreferLoopbackOutput(true);
    AudioManager::SetLoopbackTimeSource(nullptr, nullptr);
    auto* manager = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
    manager->Reset();
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
    // The sound system comes up first, and the script runtime is not started if that fails. Null
    // tells the caller that one of the two did not start.
    if (!manager->InitFMOD() || !MonoTestRuntime::Start())
        return nullptr;
    // Registration waits until the runtime is running, and the function must be set before
    // InvokeRegisterICalls goes through the modules.
    SetModuleRegistrationFunction(kModuleAudio, &RegisterModule_Audio);
    ModuleManager::Get().InvokeRegisterICalls();
    return manager;
}

// Two mixers of three groups ("Master" over "Music" and "SFX") in one file:
// "Mixer" and "Other".
struct LoadedMixers
{
    // Both pointers stay null until LoadMixers has read the objects, so a failed write or read
    // shows up as null in the test's assertions.
    AudioMixer* mixer = nullptr;
    AudioMixer* other = nullptr;
    StoredAudioMixer first = MakeStoredAudioMixer(3, 1);
    StoredAudioMixer second = MakeStoredAudioMixer(3, 2);
    std::string path;
};
LoadedMixers LoadMixers(const TemporaryFolder& folder)
{
    LoadedMixers loaded;
    // Both descriptions go into one file, so the second needs a name and IDs of its own. Its
    // mixerID of 2 is the local ID that read(2) looks up below.
    loaded.second.name = "Other";
    loaded.second.mixerID = 2;
    loaded.second.groupBase = 300;
    loaded.second.snapshotBase = 400;
    SerializeByteArray bytes;
    WriteSerializedFile(MakeAudioMixerFile({loaded.first, loaded.second}, false, true), bytes);
    loaded.path = folder.PathOf("mixers");
    if (!WriteBytesToFile(loaded.path.c_str(), bytes))
        return loaded;
    // Turns the path and local ID into an instance ID and loads that object. The class is checked
    // before the cast, so an absent object or one of another type gives null.
    auto read = [&](int64_t localID) {
        Object* object =
            GetPersistentManager().ReadObject(GetPersistentManager().GetInstanceIDFromPathAndFileID(loaded.path.c_str(), localID));
        return object != nullptr && object->IsDerivedFrom(CLASS_ID(AudioMixer)) ? static_cast<AudioMixer*>(object) : nullptr;
    };
    loaded.mixer = read(1);
    loaded.other = read(2);
    return loaded;
}

// Looks the parameter up by name in the mixer's constant data, then reads its current value from
// the runtime by index. -1000 means the name was not found, a value no row expects. The mixer must
// be initialized, as neither pointer is checked.
float Exposed(AudioMixer& mixer)
{
    const int index = AudioMixerRuntime::FindExposedParameterIndex(*mixer.GetConstant(), "MusicVolume");
    return index >= 0 ? mixer.GetRuntime()->GetExposedParameterValue(index) : -1000.0f;
}
// The master's volume once an update has run the transition to its end.
float MasterVolume(AudioMixer& mixer)
{
    // This moves the mixer on, so it is more than a read: a transition that a probe started by
    // mistake is carried out here and shows in the value.
    mixer.Update(0.5f);
    return mixer.GetRuntime()->GetCurrentValue(0);
}

// The wrapper every object of the mixers has before scripts ask for it.
MonoObject* WrapperOf(Object& object, std::vector<uint32_t>& handles)
{
    // The managed class is looked up under the native class's name, which lets one helper serve
    // mixers, snapshots and groups.
    MonoClass* klass = scripting_class_from_name(MonoTestRuntime::EngineImage(), "VelkaEngine.Audio", object.GetClassName());
    if (klass == nullptr)
        return nullptr;
    MonoObject* wrapper = Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object);
    // The test keeps bare pointers to wrappers in native arrays. The handle holds the wrapper
    // against garbage collection until the loop at the end of the test frees it.
    handles.push_back(scripting_gchandle_new(wrapper));
    return wrapper;
}
// Wraps the mixer, its snapshots and its whole group tree, skipping references that resolve to
// null.
void WrapMixer(AudioMixer& mixer, std::vector<uint32_t>& handles)
{
    WrapperOf(mixer, handles);
    for (const PPtr<AudioMixerSnapshot>& snapshot : mixer.GetSnapshots())
        if (AudioMixerSnapshot* object = snapshot)
            WrapperOf(*object, handles);
    std::vector<AudioMixerGroup*> groups;
    if (AudioMixerGroup* master = mixer.GetMasterGroup())
        groups.push_back(master);
    // Walks the tree breadth first, with the vector as its queue: Master is taken first and
    // appends Music and SFX, which are then visited in turn. The loop goes by index because
    // push_back may move the elements, which would invalidate the iterators of a range-based loop.
    for (size_t i = 0; i < groups.size(); ++i)
    {
        WrapperOf(*groups[i], handles);
        for (const PPtr<AudioMixerGroup>& child : groups[i]->GetChildren())
            if (AudioMixerGroup* object = child)
                groups.push_back(object);
    }
}

// One probe call and what must follow from it. logType and times are read only when logged is set;
// with a null logged the row must produce no error or warning at all.
struct Row
{
    const char* probe;
    std::string answer;
    const char* logged; // a line the row logs, or null for none
    LogType logType;
    int times;
    // Called with the first and the second mixer after the answer and the log were checked. It may
    // be empty.
    std::function<void(AudioMixer&, AudioMixer&)> state;
};

TEST(AudioMixerBindings, ScriptsDriveExposedParametersSnapshotsAndRoutingWithTheirChecks)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("AudioMixerBindings.ScriptsDriveExposedParametersSnapshotsAndRoutingWithTheirChecks");
    AudioManager* manager = StartMixerScripting();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    TemporaryFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const LoadedMixers loaded = LoadMixers(folder);
    ASSERT_NE(loaded.mixer, nullptr);
    ASSERT_NE(loaded.other, nullptr);
    AudioMixer& mixer = *loaded.mixer;
    AudioMixer& other = *loaded.other;
    ASSERT_TRUE(mixer.EnsureInitialized());
    ASSERT_TRUE(other.EnsureInitialized());
    ASSERT_NE(mixer.FindSnapshot("Quiet"), nullptr);

    // A snapshot of "Mixer" that its description does not know.
    auto* ghost = static_cast<AudioMixerSnapshot*>(Object::Produce(CLASS_ID(AudioMixerSnapshot), 0, kMemBaseObject, kObjectCreationLocked));
    // The ghost names the mixer as its owner, so it gets past the check that turns away foreign
    // snapshots and fails only when its name is looked up.
    ghost->SetName("Ghost");
    ghost->SetAudioMixer(&mixer);
    std::vector<uint32_t> handles;
    WrapMixer(mixer, handles);
    WrapMixer(other, handles);
    // Seven per mixer: the mixer itself, its three groups and three snapshots. The ghost is
    // wrapped later and is not in this count.
    ASSERT_EQ(handles.size(), 14u);
    ASSERT_NE(mixer.FindSnapshot("Quiet")->GetCachedScriptingObject(), nullptr);
    MonoObject* mixerWrapper = Scripting::ScriptingWrapperFor(&mixer);
    MonoObject* otherWrapper = Scripting::ScriptingWrapperFor(&other);
    MonoObject* ghostWrapper = WrapperOf(*ghost, handles);
    ASSERT_NE(mixerWrapper, nullptr);
    ASSERT_NE(otherWrapper, nullptr);
    ASSERT_NE(ghostWrapper, nullptr);

    const char* kMismatch = "ArgumentException:Number of items in name and weight lists don't match!";
    // Builds a state check for one expected master volume, captured by value because the check
    // outlives this call. The weighted mix gives (-6 * 1 + 0 * 3) / 4 = -1.5, and the refused
    // calls after it must leave that value alone.
    auto unchanged = [](float volume) {
        return [volume](AudioMixer& m, AudioMixer&) { EXPECT_FLOAT_EQ(MasterVolume(m), volume) << "the transition did not change"; };
    };
    // The order of the rows is part of the test. The -12 from SetExposed must last until
    // ClearExposed, the -1.5 from Weighted until SnapshotTransition, and the output set by
    // OutputIntoOther until OutputToDevice. Moving or removing a row changes what the later ones
    // should find.
    const Row rows[] = {
        {"SetExposed", "True|True|-12", nullptr, LogType_Warning, 0, [](AudioMixer& m, AudioMixer&) { EXPECT_EQ(Exposed(m), -12.0f); }},
        {"UnknownName", "False|False|False|7", "Exposed name does not exist: Nope", LogType_Warning, 3,
         [](AudioMixer& m, AudioMixer&) { EXPECT_EQ(Exposed(m), -12.0f); }},
        {"NonFinite", "False|False", "Attempt to set exposed parameter MusicVolume to ", LogType_Warning, 2,
         [](AudioMixer& m, AudioMixer&) { EXPECT_EQ(Exposed(m), -12.0f) << "nothing stored"; }},
        {"ClearExposed", "True", nullptr, LogType_Warning, 0, [](AudioMixer& m, AudioMixer&) { EXPECT_NE(Exposed(m), -12.0f); }},
        {"Lookups", "Quiet|True|True|True|Master,Music,SFX|SFX|True|0", nullptr, LogType_Warning, 0, nullptr},
        // Quiet (−6 dB) weighted 1 and Loud (0 dB) weighted 3.
        {"Weighted", "none", nullptr, LogType_Error, 0, unchanged(-1.5f)},
        {"TwoSnapshotsThreeWeights", kMismatch, nullptr, LogType_Error, 0, unchanged(-1.5f)},
        {"NullSnapshot", "ArgumentException:null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer 'Mixer'", nullptr,
         LogType_Error, 0, unchanged(-1.5f)},
        {"ForeignSnapshot",
         "ArgumentException:Snapshot 'Quiet' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer 'Mixer'", nullptr,
         LogType_Error, 0, unchanged(-1.5f)},
        {"NullArrays", std::string(kMismatch) + "|none", nullptr, LogType_Error, 0, unchanged(-1.5f)},
        {"UnknownSnapshot", "none", "Snapshot name does not exist: Ghost", LogType_Error, 1, unchanged(-1.5f)},
        {"NaNWeight", "none", "Attempt to transition to snapshots with a non-finite weight from script ignored!", LogType_Warning, 1,
         unchanged(-1.5f)},
        {"SnapshotTransition", "done", nullptr, LogType_Error, 0,
         [](AudioMixer& m, AudioMixer&) {
             // MasterVolume comes first because its update carries the transition to the end; the
             // current snapshot is read after that.
             EXPECT_FLOAT_EQ(MasterVolume(m), 0.0f);
             EXPECT_EQ(m.GetRuntime()->GetCurrentSnapshot(), 2u);
         }},
        {"OutputIntoOther", "Music|True", nullptr, LogType_Error, 0,
         [](AudioMixer& m, AudioMixer& o) {
             // An ASSERT in here leaves only the lambda, not the test, which is enough to guard
             // the dereference below. Both mixers have a group named Music, so the script's answer
             // cannot tell them apart and the owning mixer is compared instead.
             ASSERT_NE(m.GetOutputGroup(), nullptr);
             EXPECT_EQ(m.GetOutputGroup()->GetAudioMixer(), &o);
         }},
        {"OutputIntoItself", "Music", "Cannot set Output Mixer for AudioMixer: Mixer, creates curcular routing.", LogType_Error, 1,
         [](AudioMixer& m, AudioMixer& o) {
             ASSERT_NE(m.GetOutputGroup(), nullptr);
             EXPECT_EQ(m.GetOutputGroup()->GetAudioMixer(), &o) << "the old output is kept";
         }},
        {"OutputToDevice", "True", nullptr, LogType_Error, 0, [](AudioMixer& m, AudioMixer&) { EXPECT_EQ(m.GetOutputGroup(), nullptr); }},
    };
    // Probes receive their arguments by position, and all rows share this one array.
    void* arguments[] = {mixerWrapper, otherWrapper, ghostWrapper};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.probe);
        // A new capture for each row keeps the lines of earlier rows out of its counts.
        LogCapture log;
        EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioMixerProbe", row.probe, arguments), row.answer);
        if (row.logged != nullptr)
        {
            EXPECT_EQ(CountMixerLines(log.Messages(row.logType), row.logged), row.times);
        }
        // Errors and warnings are added up whatever the row's own type. UnknownName, for example,
        // expects three warnings, so a fourth line of either kind fails it even if the text
        // differs.
        EXPECT_EQ(log.Messages(LogType_Error).size() + log.Messages(LogType_Warning).size(), size_t(row.logged != nullptr ? row.times : 0))
            << "no other line";
        // Lookups has no state check, and calling an empty std::function would throw.
        if (row.state)
            row.state(mixer, other);
    }

    // Audio disabled by the project settings: no sound system at all.
    auto* disabled = static_cast<AudioManager*>(Object::Produce(CLASS_ID(AudioManager), 0, kMemBaseObject, kObjectCreationLocked));
    disabled->Reset();
    disabled->m_DisableAudio = true;
    // Only the context's pointer changes. The first manager and its sound system stay alive, and
    // InitFMOD is not called on this one.
    SetManagerPtrInContext(ManagerContext::kAudioManager, disabled);
    {
        LogCapture log;
        // The check for lists of different length still throws with audio disabled, while the null
        // arrays still pass quietly.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioMixerProbe", "Disabled", arguments),
                  std::string("True|False|False|False|7|") + kMismatch + "|none|0");
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
        EXPECT_TRUE(log.Messages(LogType_Warning).empty());
    }
    // The working manager goes back before MasterVolume updates the mixer. The table left the
    // master at 0 dB, snapshot 2 current and no output group, so anything the disabled calls had
    // changed would show in the three checks.
    SetManagerPtrInContext(ManagerContext::kAudioManager, manager);
    EXPECT_FLOAT_EQ(MasterVolume(mixer), 0.0f) << "no transition was made while disabled";
    EXPECT_EQ(mixer.GetRuntime()->GetCurrentSnapshot(), 2u);
    EXPECT_EQ(mixer.GetOutputGroup(), nullptr) << "no routing was made while disabled";

    // A mixer made by code, with no description to initialize from.
    auto* bare = static_cast<AudioMixer*>(Object::Produce(CLASS_ID(AudioMixer), 0, kMemBaseObject, kObjectCreationLocked));
    bare->Reset();
    bare->SetName("Bare");
    auto* bareSnapshot =
        static_cast<AudioMixerSnapshot*>(Object::Produce(CLASS_ID(AudioMixerSnapshot), 0, kMemBaseObject, kObjectCreationLocked));
    bareSnapshot->SetName("Snapshot");
    bareSnapshot->SetAudioMixer(bare);
    {
        LogCapture log;
        // Same positions as in the table: the mixer under test, the other mixer, then a snapshot.
        void* uninitialized[] = {WrapperOf(*bare, handles), otherWrapper, WrapperOf(*bareSnapshot, handles)};
        EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioMixerProbe", "Uninitialized", uninitialized), "False|False|False|7|none|True");
        EXPECT_EQ(CountMixerLines(log.Messages(LogType_Error), "Mixer is not initialized"), 5);
        // Together with the count above, this shows that the five lines are the only errors.
        EXPECT_EQ(log.Messages(LogType_Error).size(), 5u);
        // The refused calls must not have created a runtime along the way.
        EXPECT_EQ(bare->GetRuntime(), nullptr);
    }

    // A mixer made by code and destroyed, and a snapshot and a group left without it.
    auto* gone = static_cast<AudioMixer*>(Object::Produce(CLASS_ID(AudioMixer), 0, kMemBaseObject, kObjectCreationLocked));
    gone->Reset();
    gone->SetName("Gone");
    auto* orphan =
        static_cast<AudioMixerSnapshot*>(Object::Produce(CLASS_ID(AudioMixerSnapshot), 0, kMemBaseObject, kObjectCreationLocked));
    orphan->SetName("Orphan");
    orphan->SetAudioMixer(gone);
    // Wrappers are made while the mixer still exists, since WrapperOf reads the native object's
    // class name and connects to it.
    MonoObject* goneWrapper = WrapperOf(*gone, handles);
    MonoObject* orphanWrapper = WrapperOf(*orphan, handles);
    auto* lostGroup = static_cast<AudioMixerGroup*>(Object::Produce(CLASS_ID(AudioMixerGroup), 0, kMemBaseObject, kObjectCreationLocked));
    lostGroup->SetAudioMixer(gone);
    void* lost[] = {WrapperOf(*lostGroup, handles)};
    // From here on the native pointer must not be used. The managed wrapper outlives the mixer
    // through its handle, and that is what the probes are given.
    DestroySingleObject(gone);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioMixerProbe", "OrphanGroup", lost), "True");
    {
        LogCapture log;
        void* destroyed[] = {mixerWrapper, goneWrapper, orphanWrapper};
        // Calls on the destroyed mixer throw in the script. The orphan is still a live snapshot,
        // so passing it to the first mixer is refused as foreign instead.
        EXPECT_EQ(MonoTestRuntime::CallStaticString("AudioMixerProbe", "Destroyed", destroyed),
                  "NullReferenceException|NullReferenceException|True|none|ArgumentException:Snapshot 'Orphan' passed to "
                  "AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer 'Mixer'");
        EXPECT_TRUE(log.Messages(LogType_Error).empty());
    }
    // Freed only after the last probe, as the argument arrays hold the wrappers as plain pointers.
    for (uint32_t handle : handles)
        scripting_gchandle_free(handle);
    FinishNewTestProcess();
}
} // namespace
