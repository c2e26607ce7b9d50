#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"

#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

namespace
{
class BehaviourStandIn : public FixtureClass<BehaviourStandIn>
{
public:
    BehaviourStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<BehaviourStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(114); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Local ID 0 stands for no owner and must stay a null reference, so it does not go through
        // FixtureReference.
        PPtr<Velka::GameObject> owner(data.gameObject != 0 ? FixtureReference(0, data.gameObject) : 0);
        transfer.Transfer(owner, "m_GameObject", kOwnedLinkMetaFlags);
        // The flag is written as one byte, and the Align after it pads the stream before m_Script.
        UInt8 enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
        PPtr<MonoScript> script(data.script != 0 ? FixtureReference(0, data.script) : 0);
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(data.name, "m_Name", TransferMetaFlags(1));
        transfer.Align();
    }
    StoredMonoBehaviour data;
};

StoredMonoScript CallbackScript(const char* className)
{
    StoredMonoScript script;
    script.name = className;
    script.className = className;
    script.nameSpace = "Callbacks";
    script.assemblyName = "Assembly-CSharp.dll";
    return script;
}

// Stores a game object, its transform at localID + 1 and then its behaviours. The behaviour IDs
// come from the caller, who must keep them clear of localID + 1: "second" is 20, its transform 21,
// its behaviours 22 and 23.
void AddObject(SceneFileFixture& fixture, SInt64 localID, const char* name, bool active,
               const std::vector<std::pair<SInt64, SInt64>>& behaviours, const std::vector<bool>& enabled = {})
{
    StoredGameObject go;
    go.localID = localID;
    go.name = name;
    go.active = active;
    go.components.push_back({4, localID + 1});
    for (const auto& [behaviour, script] : behaviours)
        go.components.push_back({114, behaviour});
    fixture.Add(go);
    StoredTransform transform;
    transform.localID = localID + 1;
    transform.gameObject = localID;
    fixture.Add(transform);
    for (size_t i = 0; i < behaviours.size(); ++i)
    {
        StoredMonoBehaviour stored;
        stored.localID = behaviours[i].first;
        stored.gameObject = localID;
        stored.script = behaviours[i].second;
        // A short or empty enabled list leaves the remaining behaviours enabled; {false, true}
        // disables behaviour 22 and enables 23.
        stored.enabled = i < enabled.size() ? enabled[i] : true;
        AddMonoBehaviourToDescription(fixture.Description(), stored);
    }
}
}

SInt16 ScriptTypeIndexFor(SerializedFileDescription& description, LocalSerializedObjectIdentifier script)
{
    // A script matches on file index and local ID together. From an empty list, behaviours naming
    // scripts 1, 1, 2, 1, 3, 99 get the indices 0, 0, 1, 0, 2, 3. The result is narrowed to
    // SInt16, so the list must stay within that range.
    size_t index = 0;
    while (index < description.scriptTypes.size() &&
           !(description.scriptTypes[index].localSerializedFileIndex == script.localSerializedFileIndex &&
             description.scriptTypes[index].localIdentifierInFile == script.localIdentifierInFile))
        ++index;
    if (index == description.scriptTypes.size())
        description.scriptTypes.push_back(script);
    return SInt16(index);
}

void AddMonoBehaviourToDescription(SerializedFileDescription& description, const StoredMonoBehaviour& behaviour)
{
    BehaviourStandIn* object =
        static_cast<BehaviourStandIn*>(BehaviourStandIn::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    object->data = behaviour;
    Object::CalculateCachedClassID(object);
    AddObjectToDescription(description, *object, behaviour.localID);
    DeleteObjectUnlocked(object);
    // The object table names each behaviour's script, as a built file's
    // does, so the loader can read the script before the behaviour.
    if (behaviour.script != 0)
        description.objects.back().scriptTypeIndex = ScriptTypeIndexFor(description, {0, behaviour.script});
}

void AddCallbackScene(SceneFileFixture& fixture)
{
    using namespace CallbackScene;
    AddMonoScriptToDescription(fixture.Description(), kRecorderScript, CallbackScript("Recorder"));
    StoredMonoScript main = CallbackScript("MainAndStart");
    main.executionOrder = -100; // before the recorders
    AddMonoScriptToDescription(fixture.Description(), kMainAndStartScript, main);
    AddMonoScriptToDescription(fixture.Description(), kMissingClassScript, CallbackScript("NoSuchClass"));
    AddObject(fixture, kFirst, "first", true, {{kFirstRecorder, kRecorderScript}});
    AddObject(fixture, kSecond, "second", true, {{kSecondRecorder, kRecorderScript}, {kSecondMain, kMainAndStartScript}}, {false, true});
    AddObject(fixture, kSleeper, "sleeper", false, {{kSleeperRecorder, kRecorderScript}});
    // No object with local ID 99 is added here, so the second behaviour's script cannot be
    // resolved, while the first finds a script asset that names an absent class.
    AddObject(fixture, kLost, "lost", true, {{kLostMissingClass, kMissingClassScript}, {kLostUnresolved, 99}});
}

void WriteCallbackScene(SerializeByteArray& out, bool bigEndian, bool typeTrees)
{
    SceneFileFixture fixture(bigEndian, typeTrees);
    AddCallbackScene(fixture);
    fixture.Write(out);
}
