#include "Runtime/Network/Legacy/Manager/Fixtures/NetworkViewFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// Supplies the type name under which the observed reference appears in the file; it holds no data.
struct StoredComponentReference
{
    static const char* GetPPtrTypeString() { return "PPtr<Component>"; }
    static constexpr int GetClassIDStatic() { return 0; }
};

// Carries the two stored fields of a view ID under the type name "NetworkViewID". There is no
// level prefix, as it is not part of the stored form.
struct StoredViewID
{
    uint32_t id = 0;
    uint32_t type = 0;
    static const char* GetTypeString() { return "NetworkViewID"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(id, "m_ID");
        transfer.Transfer(type, "m_Type");
    }
};

class NetworkViewStandIn : public StandIn<NetworkViewStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A local ID of 0 stays a null reference instead of being turned into a reference to
        // object 0.
        PPtr<Velka::GameObject> gameObject(data.gameObject != 0 ? FixtureReference(0, data.gameObject) : 0);
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        // The enabled flag takes a single byte, so padding has to follow before the next field.
        // Leaving it out would shift all the fields after it.
        transfer.Align();
        transfer.Transfer(data.stateSynchronization, "m_StateSynchronization");
        PPtr<StoredComponentReference> observed(data.observed != 0 ? FixtureReference(0, data.observed) : 0);
        transfer.Transfer(observed, "m_Observed");
        StoredViewID view{data.id, data.type};
        transfer.Transfer(view, "m_ViewID");
    }
    StoredNetworkView data;
};

// A behaviour as stored: its owner and the enabled flag.
class BehaviourStandIn : public StandIn<BehaviourStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // There is no null case here, so gameObject must be set before the object is added to a
        // description.
        PPtr<Velka::GameObject> owner(FixtureReference(0, gameObject));
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = 1;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
    }
    SInt64 gameObject = 0;
};


void AddBehaviour(SerializedFileDescription& description, int classID, SInt64 localID, SInt64 gameObject)
{
    BehaviourStandIn* object = MakeStandIn<BehaviourStandIn>(classID);
    object->gameObject = gameObject;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

// A game object at localID with its transform at localID + 1, the observed
// component at localID + 2 unless it is the transform, and its view last.
void AddViewOwner(SceneFileFixture& fixture, const char* name, const StoredSceneView& view, SInt64 father, std::vector<SInt64> children)
{
    // The other local IDs follow from this one. For the scene view with game object 5, the
    // transform is 6, the Rigidbody 7 and the view 8, which comes from the table.
    const SInt64 go = view.view.gameObject;
    StoredGameObject owner;
    owner.localID = go;
    owner.name = name;
    owner.components.push_back({4, go + 1});
    // A view observing the transform needs no further component, so go + 2 is left out both here
    // and where the objects are written below.
    if (view.observedClassID != 4)
        owner.components.push_back({view.observedClassID, go + 2});
    owner.components.push_back({148, view.localID});
    fixture.Add(owner);
    StoredTransform transform;
    transform.localID = go + 1;
    transform.gameObject = go;
    // The x coordinate repeats the game object's local ID, so each transform has its own position,
    // such as (5, 1, 0) for game object 5.
    transform.position = Vector3f(float(go), 1.0f, 0.0f);
    // Father and children are local IDs of transforms, not of game objects.
    transform.father = father;
    transform.children = std::move(children);
    fixture.Add(transform);
    // The Rigidbody comes from the scene fixture; other observed classes are written with just an
    // owner and the enabled flag.
    if (view.observedClassID == 54)
        fixture.AddComponent(go + 2, 54, go);
    else if (view.observedClassID != 4)
        AddBehaviour(fixture.Description(), view.observedClassID, go + 2, go);
    AddNetworkViewToDescription(fixture.Description(), view.localID, view.view);
}
} // namespace

void AddNetworkViewToDescription(SerializedFileDescription& description, SInt64 localID, const StoredNetworkView& view)
{
    NetworkViewStandIn* object = MakeStandIn<NetworkViewStandIn>(148);
    object->data = view;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

// Each row gives the view's local ID and the observed class, then enabled, synchronisation,
// observed ID, view ID, type and game object. Rows are four local IDs apart, the room one owner
// needs. The last view ID, 16383, is the largest scene ID that can be encoded.
const std::vector<StoredSceneView>& NetworkSceneViews()
{
    // Game objects at 1, 5, 9 and 13; each view observes the component
    // after the transform, or the transform itself.
    static const std::vector<StoredSceneView> views = {
        {4, 4, {true, 1, 2, 1, 1, 1}},
        {8, 54, {true, 2, 7, 2, 1, 5}},
        {12, 111, {false, 1, 11, 3, 1, 9}},
        {16, 114, {true, 0, 15, 16383, 1, 13}},
    };
    return views;
}

// Rows run from the root to the innermost child, and MakeNetworkSceneFiles links them by index, so
// their order matters. Local IDs begin at 2 because the network manager takes 1. Type 0 marks
// these as allocated IDs, unlike the scene's views.
const std::vector<StoredSceneView>& NetworkPrefabViews()
{
    static const std::vector<StoredSceneView> views = {
        {5, 54, {true, 1, 4, 21, 0, kNetworkPrefabRoot}},
        {8, 4, {true, 2, 7, 22, 0, 6}},
        {12, 4, {false, 0, 11, 23, 0, 10}},
    };
    return views;
}

NetworkSceneFiles MakeNetworkSceneFiles(const StoredNetworkManager& settings, bool bigEndian, bool typeTrees)
{
    NetworkSceneFiles files;
    SceneFileFixture scene(bigEndian, typeTrees);
    // Indexed together with NetworkSceneViews, so a further row there needs a name here.
    const char* sceneNames[] = {"Mover", "Body", "Dancer", "Scripted"};
    for (size_t i = 0; i < NetworkSceneViews().size(); ++i)
        AddViewOwner(scene, sceneNames[i], NetworkSceneViews()[i], 0, {});
    files.scene = scene.Description();

    SceneFileFixture prefabs(bigEndian, typeTrees);
    // Works on a copy, so the caller's settings stay as they are and the prefab is added after any
    // entries they already hold.
    StoredNetworkManager manager = settings;
    StoredNetworkPrefab prefab;
    for (int i = 0; i < 4; ++i)
        prefab.guid[i] = kNetworkPrefabGUID[i];
    prefab.pathID = kNetworkPrefabRoot;
    manager.assetToPrefab.push_back(prefab);
    AddNetworkManagerTo(prefabs.Description(), 1, manager);
    const std::vector<StoredSceneView>& views = NetworkPrefabViews();
    // The links must match in both directions: Ship's transform 3 lists 7 as its child, Turret's 7
    // names 3 as father and lists 11, and Barrel's 11 names 7.
    AddViewOwner(prefabs, "Ship", views[0], 0, {views[1].view.gameObject + 1});
    AddViewOwner(prefabs, "Turret", views[1], views[0].view.gameObject + 1, {views[2].view.gameObject + 1});
    AddViewOwner(prefabs, "Barrel", views[2], views[1].view.gameObject + 1, {});
    files.prefabs = prefabs.Description();
    return files;
}

SerializedFileDescription MakeNetworkViewFile(const std::vector<StoredNetworkView>& views, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    // Local IDs follow the order of the input, so the view at index 0 gets 1; an empty list gives
    // a file without objects.
    SInt64 localID = 1;
    for (const StoredNetworkView& view : views)
        AddNetworkViewToDescription(description, localID++, view);
    return description;
}
