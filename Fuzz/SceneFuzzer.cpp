// Loads a fuzzed serialized file of game objects, components, transforms and
// rect transforms through the persistent manager (as a scene or as an asset
// file, by the input's length), which repairs it before waking; then
// activates it, computes every world matrix, runs path lookups and destroys
// it all again. Aborts when the repaired hierarchy is not consistent (a
// father that does not list its child, a child list naming another's child,
// a father cycle, a scene game object without exactly one transform at
// entry 0) or when objects are left behind. Built with VELKA_SCENE_SEEDS it
// is instead the seed writer:  VelkaSceneSeeds <dir>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Fuzz/FuzzedFileLoad.h"
#include "Fuzz/SeedFiles.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
// A plain component (the mesh filter's class ID): only its owner is stored.
class FuzzComponent : public Velka::Component
{
public:
    FuzzComponent(MemLabelId label, ObjectCreationMode mode) : Velka::Component(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(33); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(FuzzComponent), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) FuzzComponent(label, mode) : nullptr;
    }
};

void RegisterClasses()
{
    // The scene's classes without Behaviour: nothing stored here needs it.
    StartScene({&RegisterObjectClass, &RegisterClass_EditorExtension, &Velka::RegisterClass_GameObject, &Velka::RegisterClass_Component,
                &RegisterClass_Transform, &RegisterClass_RectTransform, [] {
                    RegisterInitializeClassCallback(
                        33,
                        [] {
                            Object::RegisterClass(ClassIDType(33), ClassIDType(2), "MeshFilter", int(sizeof(FuzzComponent)),
                                                  &FuzzComponent::Produce, false, true);
                        },
                        nullptr, nullptr, nullptr);
                }});
}

} // namespace

#ifdef VELKA_SCENE_SEEDS
namespace
{
StoredGameObject GO(SInt64 localID, const char* name, std::vector<std::pair<SInt32, SInt64>> components)
{
    StoredGameObject go;
    go.localID = localID;
    go.name = name;
    go.components = std::move(components);
    return go;
}

StoredTransform T(SInt64 localID, SInt64 gameObject, SInt64 father, std::vector<SInt64> children, bool rect = false)
{
    StoredTransform t;
    t.localID = localID;
    t.gameObject = gameObject;
    t.father = father;
    t.children = std::move(children);
    t.rect = rect;
    return t;
}

// Scenes the seeds start from: a clean hierarchy with a rect layout, and
// damaged ones the repairs must handle.
void BuildSeed(int which, SceneFileFixture& f)
{
    switch (which)
    {
    case 0: AddTransformChain(f, 1, 4, true); break;
    case 1:
        f.Add(GO(1, "canvas", {{224, 2}, {33, 5}}));
        f.Add(T(2, 1, 0, {4}, true));
        f.Add(GO(3, "panel", {{224, 4}}));
        f.Add(T(4, 3, 2, {}, true));
        f.AddComponent(5, 33, 1);
        break;
    case 2: // duplicates, missing and foreign components
        f.Add(GO(1, "a", {{4, 2}, {33, 5}, {33, 5}, {17, 90}, {33, 91}}));
        f.Add(T(2, 1, 0, {}));
        f.Add(GO(3, "b", {{4, 4}}));
        f.Add(T(4, 3, 0, {}));
        f.AddComponent(5, 33, 3);
        break;
    case 3: // broken child lists, cycles, two kinds of transform
        f.Add(GO(1, "p", {{4, 2}, {224, 6}}));
        f.Add(T(2, 1, 4, {99, 4, 4}));
        f.Add(GO(3, "c", {{4, 4}}));
        f.Add(T(4, 3, 2, {2}));
        f.Add(GO(5, "self", {}));
        f.Add(T(6, 1, 6, {6}, true));
        break;
    default: // placement that is not a number
    {
        f.Add(GO(1, "nan", {{4, 2}}));
        StoredTransform t = T(2, 1, 0, {});
        t.rotation = Quaternionf(0, 0, 0, 0);
        t.position = Vector3f(1e38f, -1e38f, 0);
        t.scale = Vector3f(0, 1, -1);
        f.Add(t);
        break;
    }
    }
}

constexpr int kSeedScenes = 5;
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    RegisterClasses();
    bool ok = true;
    int n = 0;
    for (int scene = 0; scene < kSeedScenes; ++scene)
        for (bool bigEndian : {false, true})
            for (bool trees : {false, true})
            {
                SceneFileFixture fixture(bigEndian, trees);
                BuildSeed(scene, fixture);
                SerializeByteArray bytes;
                fixture.Write(bytes);
                ok &= WriteSeedFile(argv[1], "scene-" + std::to_string(n++), bytes);
            }
    return ok ? 0 : 1;
}
#else
namespace
{
template<class T>
std::vector<T*> LiveObjectsOf(int classID)
{
    std::vector<T*> out;
    for (const auto& entry : *Object::GetIDToPointerMapInternal())
        if (entry.second->IsDerivedFrom(classID))
            out.push_back(static_cast<T*>(entry.second));
    return out;
}

void CheckHierarchy(const std::vector<Transform*>& transforms)
{
    for (Transform* t : transforms)
    {
        if (Transform* father = t->GetParent())
        {
            int listed = 0;
            for (Transform* sibling : *father)
                listed += sibling == t;
            if (listed != 1)
                abort(); // the father does not list its child exactly once
        }
        for (Transform* child : *t)
            if (child == nullptr || child->GetParent() != t)
                abort(); // a child list names another's child
        size_t depth = 0;
        for (Transform* walk = t->GetParent(); walk; walk = walk->GetParent())
            if (++depth > transforms.size())
                abort(); // a father cycle
    }
}

void CheckGameObjects(const std::vector<Velka::GameObject*>& gameObjects)
{
    for (Velka::GameObject* go : gameObjects)
    {
        if (go->IsPersistent())
            continue; // assets with several transforms are left as they are
        int transforms = 0;
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Velka::Component* component = go->GetComponentPtrAtIndex(i);
            if (component == nullptr || component->GetGameObjectPtr() != go)
                abort(); // an entry that the repair should have removed
            transforms += component->IsDerivedFrom(CLASS_ID(Transform));
        }
        if (transforms != 1 || !go->GetComponentPtrAtIndex(0)->IsDerivedFrom(CLASS_ID(Transform)))
            abort(); // not exactly one transform at entry 0
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzedFileLoad load("scene", RegisterClasses);
    if (!load.SetInput(data, size))
        return 0;
    PersistentManager& manager = load.Manager();
    const char* path = load.Path();
    const int before = Object::GetLoadedObjectCount();

    manager.LoadFileCompletelyThreaded(path, nullptr, nullptr, -1, (size & 1) != 0, nullptr);
    manager.IntegrateAllThreadedObjects();

    const std::vector<Transform*> transforms = LiveObjectsOf<Transform>(CLASS_ID(Transform));
    const std::vector<Velka::GameObject*> gameObjects = LiveObjectsOf<Velka::GameObject>(CLASS_ID(GameObject));
    CheckHierarchy(transforms);
    CheckGameObjects(gameObjects);

    for (Velka::GameObject* go : gameObjects)
    {
        Transform* transform = go->QueryComponentTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            go->ActivateAwakeRecursively();
    }
    for (Transform* t : transforms)
    {
        Matrix4x4f m;
        t->CalculateTransformMatrix(m);
        t->GetPosition();
        t->GetWorldToLocalMatrix();
        t->InverseTransformPoint(Vector3f(1, 2, 3));
        if (t->GetClassID() == CLASS_ID(RectTransform))
            static_cast<RectTransform*>(t)->GetRect();
        const VelkaStr fromRoot = CalculateTransformPath(*t, nullptr);
        FindActiveTransformWithPath(fromRoot.c_str());
        FindActiveTransformWithPath(("/" + fromRoot).c_str());
        FindRelativeTransformWithPath(t->GetRoot(), CalculateTransformPath(*t, &t->GetRoot()).c_str());
        FindRelativeTransformWithPath(*t, "../..");
    }
    CheckHierarchy(transforms);

    load.DestroyEverythingAndCheck(before);
    return 0;
}
#endif
