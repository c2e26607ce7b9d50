#include "Runtime/Files/Loading/Fixtures/LoadingFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"

namespace
{
// One class stands for many: the class ID is a value set per object, and the content is at most a
// name.
class StoredObjectStandIn : public FixtureClass<StoredObjectStandIn>
{
public:
    StoredObjectStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<StoredObjectStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(classID); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Without a name no field is transferred at all, which differs from an empty name.
        if (hasName)
            transfer.Transfer(name, "m_Name");
    }
    int classID = 0;
    bool hasName = false;
    VelkaStr name;
};

class PreloadDataStandIn : public FixtureClass<PreloadDataStandIn>
{
public:
    PreloadDataStandIn(MemLabelId label, ObjectCreationMode mode) : FixtureClass<PreloadDataStandIn>(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(CLASS_ID(PreloadData)); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.name, "m_Name");
        transfer.Transfer(assets, "m_Assets");
        // The switch leaves the field out of both bytes and type tree, so a layout without
        // dependencies can be stored as well as one with an empty list.
        if (data.dependenciesField)
            transfer.Transfer(data.dependencies, "m_Dependencies");
    }
    StoredPreloadData data;
    std::vector<PPtr<Object>> assets;
};

// Does not cache the class ID, because AddStoredObject must first set the value that the override
// returns. Each caller caches it afterwards.
template<class T>
T* ProduceStandIn()
{
    T* object = static_cast<T*>(T::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    return object;
}
} // namespace

void AddStoredObject(SerializedFileDescription& description, SInt64 localID, int classID, const char* name)
{
    StoredObjectStandIn* object = ProduceStandIn<StoredObjectStandIn>();
    object->classID = classID;
    // Must follow the assignment of classID; earlier it would cache the initial 0.
    Object::CalculateCachedClassID(object);
    // Null leaves the name field out, while an empty string still writes an empty m_Name.
    object->hasName = name != nullptr;
    if (name != nullptr)
        object->name = name;
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}

void AddStoredPreloadData(SerializedFileDescription& description, const StoredPreloadData& data)
{
    PreloadDataStandIn* object = ProduceStandIn<PreloadDataStandIn>();
    Object::CalculateCachedClassID(object);
    object->data = data;
    // The file number and local ID pairs become object references in the given order.
    for (const auto& [fileNumber, localID] : data.assets)
        object->assets.emplace_back(FixtureReference(fileNumber, localID));
    // The local ID is fixed at 1, so nothing else in the description may use it.
    // LoadCachedAssetBundleOperation also checks ID 1 for preload data and then expects the bundle
    // at 2.
    AddObjectToDescription(description, *object, 1);
    DeleteObjectUnlocked(object);
}

// An index of 3 gives sharedassets3.assets. The temporary text is copied into the returned string.
VelkaStr SharedAssetsFileName(int index) { return FormatTempString("sharedassets%d.assets", index).c_str(); }

// The caller chooses the IDs, which must differ from each other since all objects go into one
// file.
void AddLoadingScene(SceneFileFixture& fixture, const LoadingSceneIDs& ids)
{
    // Names its transform by ID before that transform is added; the transform added next must name
    // this object as its owner.
    auto gameObject = [&](SInt64 localID, const char* name, SInt64 transform) {
        StoredGameObject stored;
        stored.localID = localID;
        stored.name = name;
        stored.components = {{CLASS_ID(Transform), transform}};
        fixture.Add(stored);
    };
    auto transform = [&](SInt64 localID, SInt64 owner, SInt64 father, std::vector<SInt64> children) {
        StoredTransform stored;
        stored.localID = localID;
        stored.gameObject = owner;
        stored.father = father;
        stored.children = std::move(children);
        fixture.Add(stored);
    };
    // Root and Child are linked from both sides: Root's transform lists the child, and Child's
    // transform names Root's as father. Second has father 0 and no children, which makes it
    // another root.
    gameObject(ids.root, "Root", ids.rootTransform);
    transform(ids.rootTransform, ids.root, 0, {ids.childTransform});
    gameObject(ids.child, "Child", ids.childTransform);
    transform(ids.childTransform, ids.child, ids.rootTransform, {});
    gameObject(ids.second, "Second", ids.secondTransform);
    transform(ids.secondTransform, ids.second, 0, {});

    SerializedFileDescription& d = fixture.Description();
    // These assets are named but no object of the scene refers to them.
    AddStoredObject(d, ids.material, CLASS_ID(Material), "material");
    AddStoredObject(d, ids.sprite, CLASS_ID(Sprite), "sprite");
    AddStoredObject(d, ids.texture, CLASS_ID(Texture2D), "texture");
    AddStoredObject(d, ids.mesh, CLASS_ID(Mesh), "mesh");
    AddStoredObject(d, ids.clip, CLASS_ID(AnimationClip), "clip");
    // The settings and the manager are added without a name, so they store no fields.
    AddStoredObject(d, ids.sceneSettings, CLASS_ID(SceneSettings));
    AddStoredObject(d, ids.renderSettings, CLASS_ID(RenderSettings));
    AddStoredObject(d, ids.lightmapSettings, CLASS_ID(LightmapSettings));
    AddStoredObject(d, ids.navMeshSettings, CLASS_ID(NavMeshSettings));
    AddStoredObject(d, ids.globalManager, CLASS_ID(GraphicsSettings));
}
