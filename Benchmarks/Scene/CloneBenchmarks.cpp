// Duplicating a game-object tree beside a plain deep copy of the same shape
// in C++ structs with an old-to-new pointer map, measured in the same run.
#include <benchmark/benchmark.h>

#include "Benchmarks/SceneBenchmarkStartUp.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/CloneObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformSerialization.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

using Velka::Component;
using Velka::GameObject;

namespace
{
// The engine tree and the plain tree are both built to this size, and both benchmarks report it as
// items per iteration, so their rates count the same 1000 nodes.
constexpr int kTreeSize = 1000;
// With this fan-out the levels hold 1, 8, 64 and 512 nodes, and the last 415 sit on a fifth level.
// CopyIsRemapped expects the root to have exactly this many children, so kTreeSize must stay above
// kBranching.
constexpr int kBranching = 8;

// Holds a value and a reference to another component of the tree.
class CloneBenchLink : public FixtureClass<CloneBenchLink, Component>
{
public:
    CloneBenchLink(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    // The same ID is used to register the class, to add it in BuildLinkedTree, to find it in
    // CopyIsRemapped and to check its factory before timing, so a change of ID has to reach all of
    // them.
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(OcclusionPortal); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::VirtualRedirectTransfer(transfer);
        transfer.Transfer(value, "m_Value");
        // CopyIsRemapped tests this reference after a clone: it must name the copy's data
        // component, no longer the source's.
        transfer.Transfer(target, "m_Target");
    }

    int value = 0;
    PPtr<Object> target;
};

// Plain data only.
class CloneBenchData : public FixtureClass<CloneBenchData, Component>
{
public:
    CloneBenchData(MemLabelId label, ObjectCreationMode mode) : FixtureClass(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return CLASS_ID(OcclusionArea); }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::VirtualRedirectTransfer(transfer);
        TransferVector3(transfer, size, "m_Size", kNoTransferFlags);
        TransferVector3(transfer, center, "m_Center", kNoTransferFlags);
    }

    Vector3f size = Vector3f(1, 1, 1);
    Vector3f center = Vector3f(0, 0, 0);
};

// This file's two component classes, started with the rest of the
// executable's.
const bool kCloneClassesAdded = AddSceneBenchmarkClass(CLASS_ID(OcclusionPortal), &CloneBenchLink::Produce, int(sizeof(CloneBenchLink)),
                                                       CLASS_ID(Component), "OcclusionPortal") &&
                                AddSceneBenchmarkClass(CLASS_ID(OcclusionArea), &CloneBenchData::Produce, int(sizeof(CloneBenchData)),
                                                       CLASS_ID(Component), "OcclusionArea");

// StartSceneBenchmarks must have registered the class first. Callers static_cast the result to a
// concrete type, so classID has to be the one registered for that type.
Component* AddTo(GameObject& go, int classID)
{
    VelkaStr error;
    return AddComponentWithRequirements(go, classID, nullptr, &error);
}

// Node i's parent is (i - 1) / kBranching; each link points at its parent's
// data component (the root's at its own).
GameObject* BuildLinkedTree()
{
    std::vector<GameObject*> nodes;
    std::vector<CloneBenchData*> data;
    nodes.reserve(kTreeSize);
    for (int i = 0; i < kTreeSize; ++i)
    {
        GameObject* go = CreateGameObject(VelkaStr("node"), "Transform", nullptr);
        auto* link = static_cast<CloneBenchLink*>(AddTo(*go, CLASS_ID(OcclusionPortal)));
        // Stored before the link's target is set below, because the root's link reads data[0] in
        // its own pass.
        data.push_back(static_cast<CloneBenchData*>(AddTo(*go, CLASS_ID(OcclusionArea))));
        link->value = i;
        Transform* transform = go->QueryComponentTransform();
        transform->SetLocalPosition(Vector3f(float(i), 1, 2));
        // Integer division gives a parent index below i, so the parent is already in nodes: 8
        // gives 7 / 8 = 0, 9 gives 8 / 8 = 1, and 999 gives 998 / 8 = 124.
        if (i > 0)
            transform->SetParent(nodes[(i - 1) / kBranching]->QueryComponentTransform());
        link->target = data[i > 0 ? (i - 1) / kBranching : 0];
        nodes.push_back(go);
    }
    return nodes[0];
}

// Serves the copies and the source tree alike. It spins until no batch delete is pending, so that
// freeing one copy does not run on into the timing of the next.
void DestroyCopy(Object* copy)
{
    DestroyObjectHighLevel(copy, true);
    while (HasPendingBatchDeletes())
    {
    }
}

// Clones once and judges by the root alone. The source root's link points at the root's own data
// component, so in a remapped copy the link's target has the instance ID of the copy's data
// component; a kept reference would still show the source's ID.
bool CopyIsRemapped(GameObject& root)
{
    Object* copy = DuplicateObject(root);
    if (copy == nullptr || copy == &root)
        return false;
    auto& copyRoot = static_cast<GameObject&>(*copy);
    auto* link = static_cast<CloneBenchLink*>(copyRoot.QueryComponentExactTypeImplementation(CLASS_ID(OcclusionPortal)));
    auto* data = copyRoot.QueryComponentExactTypeImplementation(CLASS_ID(OcclusionArea));
    const bool remapped = link && data && link->target.GetInstanceID() == data->GetInstanceID() &&
                          copyRoot.QueryComponentTransform()->GetChildrenCount() == kBranching;
    // Comes after the comparison, because link and data belong to the copy and go away with it.
    DestroyCopy(copy);
    return remapped;
}

void BM_DuplicateObjectTree(benchmark::State& state)
{
    // Has to come first: the factory checks and BuildLinkedTree both need the registered classes.
    StartSceneBenchmarks();
    // Another file's class under one of our IDs would measure the wrong thing.
    if (Object::ClassIDToRTTI(CLASS_ID(OcclusionPortal))->factory != &CloneBenchLink::Produce ||
        Object::ClassIDToRTTI(CLASS_ID(OcclusionArea))->factory != &CloneBenchData::Produce)
    {
        state.SkipWithError("the benchmark's component classes are taken");
        return;
    }
    GameObject* root = BuildLinkedTree();
    // A clone that failed or kept the source's references would time the wrong work.
    if (!CopyIsRemapped(*root))
    {
        state.SkipWithError("the tree was not cloned with its references remapped");
        // Unlike at the earlier skip, the source tree exists by now and has to be freed before
        // returning.
        DestroyCopy(root);
        return;
    }
    for (auto _ : state)
    {
        Object* copy = DuplicateObject(*root);
        benchmark::DoNotOptimize(copy);
        // The clock stops for the destroy and its wait, so the result covers DuplicateObject
        // alone.
        state.PauseTiming();
        DestroyCopy(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTreeSize);
    DestroyCopy(root);
}
BENCHMARK(BM_DuplicateObjectTree)->Unit(benchmark::kMicrosecond);

// The same tree as plain structs: a node with its transform data, parent and
// children, and two components, one pointing at another node's component.
struct PlainData;
struct PlainNode;
// PlainBuild fills this by position, as {node, i, nullptr}, so the order of the members matters.
struct PlainLink
{
    PlainNode* owner = nullptr;
    int value = 0;
    PlainData* target = nullptr;
};
struct PlainData
{
    PlainNode* owner = nullptr;
    Vector3f size = Vector3f(1, 1, 1);
    Vector3f center = Vector3f(0, 0, 0);
};
// Owns its children, link and data through raw pointers, which PlainDestroy frees; parent only
// points back. An implicit copy would share the owned objects, so PlainCopy goes field by field.
struct PlainNode
{
    std::string name;
    Vector3f position = Vector3f(0, 0, 0);
    Quaternionf rotation;
    Vector3f scale = Vector3f(1, 1, 1);
    PlainNode* parent = nullptr;
    std::vector<PlainNode*> children;
    PlainLink* link = nullptr;
    PlainData* data = nullptr;
};

PlainNode* PlainBuild()
{
    std::vector<PlainNode*> nodes;
    for (int i = 0; i < kTreeSize; ++i)
    {
        auto* node = new PlainNode;
        node->name = "node";
        node->position = Vector3f(float(i), 1, 2);
        node->link = new PlainLink{node, i, nullptr};
        node->data = new PlainData;
        node->data->owner = node;
        if (i > 0)
        {
            node->parent = nodes[(i - 1) / kBranching];
            node->parent->children.push_back(node);
        }
        nodes.push_back(node);
    }
    // The same targets as in BuildLinkedTree: node 9 points at node 1's data, the root at its own.
    for (int i = 0; i < kTreeSize; ++i)
        nodes[i]->link->target = nodes[i > 0 ? (i - 1) / kBranching : 0]->data;
    return nodes[0];
}

using PlainMap = std::unordered_map<const void*, void*>;

// Copies a node before its children and records each old address with its copy in map. Every
// source node must have a link and a data component, since both are dereferenced.
PlainNode* PlainCopy(const PlainNode& source, PlainNode* parent, PlainMap& map)
{
    auto* node = new PlainNode;
    node->name = source.name;
    node->position = source.position;
    node->rotation = source.rotation;
    node->scale = source.scale;
    node->parent = parent;
    // The copied link still targets the source tree until PlainRemap has run.
    node->link = new PlainLink(*source.link);
    node->link->owner = node;
    node->data = new PlainData(*source.data);
    node->data->owner = node;
    // Three entries per node, which is where the 3 * kTreeSize reserved by the benchmark comes
    // from.
    map[&source] = node;
    map[source.link] = node->link;
    map[source.data] = node->data;
    node->children.reserve(source.children.size());
    for (const PlainNode* child : source.children)
        node->children.push_back(PlainCopy(*child, node, map));
    return node;
}

// References into the copied tree go to the copies; others stay.
void PlainRemap(PlainNode& node, const PlainMap& map)
{
    // Needs the map of the whole finished copy, as a target may lie anywhere in the tree. The cast
    // back from void* holds because a data component's address is only ever mapped to a PlainData.
    auto it = map.find(node.link->target);
    if (it != map.end())
        node.link->target = static_cast<PlainData*>(it->second);
    for (PlainNode* child : node.children)
        PlainRemap(*child, map);
}

// Children go first, because the list of them is lost with the node.
void PlainDestroy(PlainNode* node)
{
    for (PlainNode* child : node->children)
        PlainDestroy(child);
    delete node->link;
    delete node->data;
    delete node;
}

void BM_PlainTreeDeepCopy(benchmark::State& state)
{
    PlainNode* root = PlainBuild();
    for (auto _ : state)
    {
        // Declared inside the loop, so building, filling and freeing the map all count as part of
        // the copy.
        PlainMap map;
        map.reserve(3 * kTreeSize);
        PlainNode* copy = PlainCopy(*root, nullptr, map);
        copy->name += "(Clone)";
        PlainRemap(*copy, map);
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        PlainDestroy(copy);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTreeSize);
    PlainDestroy(root);
}
BENCHMARK(BM_PlainTreeDeepCopy)->Unit(benchmark::kMicrosecond);
} // namespace
