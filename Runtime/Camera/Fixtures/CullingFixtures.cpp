/*
 * Puts LOD groups, scene settings and occlusion components into a file description by two routes.
 * Live objects are produced, filled through their setters, written out and destroyed at once. The
 * version-1 LOD group and the scene settings go in as plain structs, whose own Transfer yields
 * both the type tree and the bytes. Either way the description holds all that outlives the call.
 * The live route needs the classes registered first.
 */
#include "Runtime/Camera/Fixtures/CullingFixtures.h"

#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"

namespace
{
// The caller owns the object and has to destroy it, as AddAndDelete does.
template<class T>
T* ProduceForFixture()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(object);
    return object;
}

// A stand-in value stored under classID, with its own layout as the type.
template<class T>
void AddStoredValue(SerializedFileDescription& description, SInt64 localID, int classID, T& value)
{
    // A class ID gets one type entry, built from the first value stored under it. Later values
    // reuse that tree, so they must share its layout.
    bool known = false;
    for (const FixtureType& type : description.types)
        known = known || type.typeID == classID;
    if (!known)
    {
        description.types.emplace_back();
        description.types.back().typeID = classID;
        GenerateTypeTree(value, description.types.back().tree);
    }
    FixtureObject& object = description.objects.emplace_back();
    object.localID = localID;
    object.typeID = classID;
    object.classID = SInt16(classID);
    // The bytes are laid down now in the description's byte order, so bigEndian has to be set
    // before anything is added.
    WriteToBytes(value, object.data, description.bigEndian);
}

// The object is gone on return; the caller's pointer must not be used again.
template<class T>
void AddAndDelete(SerializedFileDescription& description, T* object, SInt64 localID)
{
    AddObjectToDescription(description, *object, localID);
    DeleteObjectUnlocked(object);
}
} // namespace

void RegisterCullingFixtureClasses()
{
    RegisterClass_LODGroup();
    RegisterClass_SceneSettings();
    RegisterClass_OcclusionPortal();
    RegisterClass_OcclusionArea();
}

void FillFixtureLODGroup(LODGroup& group, int seed)
{
    std::vector<LOD> lods;
    // Seed 6 gives 6 % 4 + 1 = 3 levels with heights 0.8, 0.4 and 0.2; halving keeps them in
    // falling order.
    const int count = seed % 4 + 1;
    float height = 0.8f;
    for (int i = 0; i < count; ++i)
    {
        LOD level{height, 0.1f * float(i), {}};
        level.renderers.push_back(LODRenderer{PPtr<Renderer>(FixtureReference(0, 100 + i))});
        lods.push_back(level);
        height *= 0.5f;
    }
    group.SetLODs(lods);
    group.SetLocalReferencePoint(Vector3f(float(seed), 1, -2));
    group.SetSize(1.5f + float(seed));
    // The remainders by 3 and by 2 vary independently, so seeds 0 to 5 cover all six pairs of fade
    // mode and cross-fade flag.
    group.SetFadeMode(seed % 3);
    group.SetAnimateCrossFading(seed % 2 == 1);
}

void AddFixtureLODGroup(SerializedFileDescription& description, SInt64 localID, int seed)
{
    LODGroup* group = ProduceForFixture<LODGroup>();
    FillFixtureLODGroup(*group, seed);
    AddAndDelete(description, group, localID);
}

OldStoredLODGroup MakeOldStoredLODGroup(int firstFadeMode)
{
    OldStoredLODGroup old;
    LODStruct50 first{0.5f, firstFadeMode, 0.25f, {}};
    first.renderers.push_back(LODRenderer{PPtr<Renderer>(FixtureReference(0, 100))});
    old.lods.push_back(first);
    // The second level has mode 0 and no renderers, so an empty renderer list is stored too.
    old.lods.push_back(LODStruct50{0.2f, 0, 0.5f, {}});
    return old;
}

void AddFixtureLODGroupVersion1(SerializedFileDescription& description, SInt64 localID, int firstFadeMode)
{
    OldStoredLODGroup old = MakeOldStoredLODGroup(firstFadeMode);
    AddStoredValue(description, localID, CLASS_ID(LODGroup), old);
}

void AddFixtureSceneSettings(SerializedFileDescription& description, SInt64 localID, size_t pvsBytes)
{
    StoredSceneSettings stored = MakeStoredSceneSettings(pvsBytes);
    AddStoredValue(description, localID, CLASS_ID(SceneSettings), stored);
}

StoredSceneSettings MakeStoredSceneSettings(size_t pvsBytes)
{
    StoredSceneSettings stored;
    // The bytes run 0x5a, 0x5b, 0x58 and so on, repeating after 256. With pvsBytes 0 the data is
    // empty but the tables below are still filled.
    for (size_t i = 0; i < pvsBytes; ++i)
        stored.pvs.push_back(uint8_t(0x5a ^ i));
    stored.objects = {PPtr<Renderer>(FixtureReference(0, 100)), PPtr<Renderer>(FixtureReference(0, 101))};
    stored.portals = {PPtr<OcclusionPortal>(FixtureReference(0, 200))};
    return stored;
}

void AddFixtureOcclusionPortal(SerializedFileDescription& description, SInt64 localID, int seed)
{
    OcclusionPortal* portal = ProduceForFixture<OcclusionPortal>();
    portal->SetOpen(seed % 2 == 0);
    AddAndDelete(description, portal, localID);
}

void AddFixtureOcclusionArea(SerializedFileDescription& description, SInt64 localID, int seed)
{
    OcclusionArea* area = ProduceForFixture<OcclusionArea>();
    area->SetCenter(Vector3f(float(seed), 0, 1));
    // The added 1 keeps the height above zero for seed 0.
    area->SetSize(Vector3f(2, float(seed) + 1, 3));
    AddAndDelete(description, area, localID);
}
