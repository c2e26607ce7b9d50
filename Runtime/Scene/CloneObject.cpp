// Cloning: produce the island, stream each source into its copy, remap.
#include "Runtime/Scene/CloneObject.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/WalkStack.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"
#include "Runtime/Serialize/Persistent/AwakeFromLoadQueue.h"
#include "Runtime/Serialize/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

using Velka::Component;
using Velka::GameObject;

namespace
{
constexpr AwakeFromLoadMode kCreatedFromCodeAwake = static_cast<AwakeFromLoadMode>(4);

// Looks at the source half alone, so a lookup needs no copy ID to compare with.
bool LowerSource(const std::pair<int, int>& pair, int source) { return pair.first < source; }

// Binary search, right only after ProduceIslandCopies has sorted the table by source ID. 0 stands
// for "not in the table": with the pairs (10, -4) and (20, -6), source 20 gives -6, while 15 stops
// at the pair of 20, does not match and gives 0.
int FindCopyID(const DuplicateRemapTable& table, int source)
{
    auto it = std::lower_bound(table.begin(), table.end(), source, LowerSource);
    return it != table.end() && it->first == source ? it->second : 0;
}

// A produce step that failed leaves a pair whose copy is 0 at the end.
bool ProductionFailed(const DuplicateRemapTable& table) { return !table.empty() && table.back().second == 0; }

// The pair is appended even when nothing was produced, since ProductionFailed reads the failure
// from the last pair. A caller must therefore stop at the first null: one more pair would hide it.
Object* ProduceCopyOf(const Object& source, DuplicateRemapTable& table)
{
    // The flag tells Produce that the lock is already held, so this may run only between
    // LockObjectCreation and UnlockObjectCreation.
    Object* copy = Object::Produce(source.GetClassID(), 0, kMemBaseObject, kObjectCreationCallerHoldsLock);
    table.emplace_back(source.GetInstanceID(), copy ? copy->GetInstanceID() : 0);
    if (copy == nullptr)
        return nullptr;
    // A script component's class is set here, before DuplicateIsland streams any data into the
    // copy.
    if (copy->GetClassID() == CLASS_ID(MonoBehaviour))
        if (IScriptComponentBridge* bridge = GetIScriptComponentBridge())
            bridge->SetClass(*copy, bridge->GetComponentScriptClass(const_cast<Object&>(source)));
    return copy;
}

// Undoes a failed production: the copies go newest first, so every component
// leaves its game object and every child its parent before they go.
void DestroyProducedCopies(const DuplicateRemapTable& table)
{
    // Walking backwards is newest first only while the table is in production order, so this has
    // to run before any sort. A pair with copy 0 has nothing to destroy.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->second != 0)
            DestroySingleObject(Object::IDToPointer(it->second));
}

}

int DuplicateRemapFunctor::GenerateInstanceID(int instanceID, TransferMetaFlags)
{
    const int copy = FindCopyID(m_Table, instanceID);
    // An island with a failed production never gets as far as remapping, so a 0 here can only mean
    // a reference that leaves the island.
    return copy != 0 ? copy : instanceID;
}

namespace
{
// The game object and its components; the copy's transform, placed as the
// source's, or null when there is none to copy or a production failed.
Transform* CopyGameObject(GameObject& source, Transform* sourceTransform, DuplicateRemapTable& table)
{
    GameObject* copy = static_cast<GameObject*>(ProduceCopyOf(source, table));
    if (copy == nullptr)
        return nullptr;
    // DuplicateIsland skips game objects when it streams, so this call is what carries the
    // source's own properties over.
    source.CopyProperties(*copy);

    // Linked directly: no messages, no add-component checks.
    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Component* component = source.GetComponentPtrAtIndex(i);
        if (component == nullptr)
            continue;
        Object* produced = ProduceCopyOf(*component, table);
        // The failed pair is now the last one in the table, which lets the caller tell this null
        // from the one for a missing transform.
        if (produced == nullptr)
            return nullptr;
        GameObject::AddComponentInternal(*copy, *static_cast<Component*>(produced));
    }

    if (sourceTransform == nullptr)
        return nullptr;
    // The loop above has already produced and attached the transform, as it is one of the source's
    // components.
    Transform* transform = copy->QueryComponentTransform();
    transform->CopyTRSNoNotification(*sourceTransform);
    // CopyGameObjectTree later pushes one copy per source child into this list; reserving now
    // avoids growing it step by step.
    transform->GetChildrenInternal().reserve(sourceTransform->GetChildrenCount());
    return transform;
}
} // namespace

// For a root R with children A and B, and C under A, production runs R, A, C, B, while linking
// runs C to A, A to R, B to R. Each father thus receives its children in the source's order.
Transform* CopyGameObjectTree(GameObject& source, Transform* sourceTransform, DuplicateRemapTable& table)
{
    // Preorder production, on an explicit stack: a chain of any depth. A copy
    // joins its father once its own subtree is done, straight into the
    // lists: the copies are new, so there is no old father to leave, no cycle
    // to refuse and no cached matrix to clear.
    struct Frame
    {
        Transform* source;
        Transform* copy;
        int next;
    };
    Transform* root = CopyGameObject(source, sourceTransform, table);
    if (root == nullptr)
        return nullptr;
    WalkStack<Frame> stack;
    stack.Push({sourceTransform, root, 0});
    while (!stack.Empty())
    {
        Frame& frame = stack.Top();
        if (frame.next < frame.source->GetChildrenCount())
        {
            // The index moves on before the descent, so the frame resumes at the next sibling when
            // the child's subtree is done.
            Transform& child = frame.source->GetChild(frame.next++);
            Transform* childCopy = CopyGameObject(child.GetGameObject(), &child, table);
            // Copies still on the stack are not linked to a father yet, but the table names them
            // all, so the caller can still destroy them.
            if (ProductionFailed(table))
                return nullptr;
            if (childCopy != nullptr)
                stack.Push({&child, childCopy, 0});
            continue;
        }
        // Read before Pop, because frame refers to the stack's top slot.
        Transform* done = frame.copy;
        stack.Pop();
        if (!stack.Empty())
        {
            Transform* father = stack.Top().copy;
            father->GetChildrenInternal().push_back(done);
            done->GetParentPtrInternal() = father;
        }
    }
    return root;
}

// A component stands for its whole game object, including the tree below it. A component without a
// game object, or an object of another kind, forms an island of one pair.
bool ProduceIslandCopies(Object& source, DuplicateRemapTable& table)
{
    table.reserve(64);
    GameObject* root = nullptr;
    if (source.IsDerivedFrom(CLASS_ID(GameObject)))
        root = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFrom(CLASS_ID(Component)))
        root = static_cast<Component&>(source).GetGameObjectPtr();

    const char* failedClass = nullptr;
    // Nothing may return between here and the unlock; a failure is only recorded in failedClass
    // and handled once the lock is released.
    LockObjectCreation();
    if (root != nullptr)
    {
        CopyGameObjectTree(*root, root->QueryComponentTransform(), table);
        // A null transform from the tree copy is no proof of failure, as the root may simply have
        // none; the last pair decides.
        if (ProductionFailed(table))
            failedClass = Object::ClassIDToString(InstanceIDToObjectUnchecked(table.back().first)->GetClassID());
    }
    else if (ProduceCopyOf(source, table) == nullptr)
        failedClass = source.GetClassName();
    UnlockObjectCreation();

    if (failedClass != nullptr)
    {
        ErrorString(FormatTempString("Could not clone: objects of class %s cannot be produced.", failedClass).c_str());
        DestroyProducedCopies(table);
        table.clear();
        return false;
    }
    // From here on FindCopyID works and the production order is lost.
    std::sort(table.begin(), table.end());
    return true;
}

Object* DuplicateIsland(Object& source, DuplicateRemapTable& table)
{
    if (!ProduceIslandCopies(source, table))
        return nullptr;

    PagedMemoryCacheWriter sink(kMemTempAlloc, 256);
    DuplicateRemapFunctor functor(table);
    // Runs over each copy after its data is read and asks the functor for every reference it
    // meets.
    RemapPPtrTransfer remap(kSerializeForInMemoryCopy, true);
    remap.SetGenerateIDFunctor(&functor);

    for (const std::pair<int, int>& pair : table)
    {
        Object* from = InstanceIDToObjectUnchecked(pair.first);
        if (from == nullptr)
            continue;
        const ClassIDType classID = from->GetClassID();
        // The test is for the exact class, so a RectTransform still goes through the stream below.
        if (classID == CLASS_ID(GameObject) || classID == CLASS_ID(Transform))
            continue; // copied while producing
        Object* copy = InstanceIDToObjectUnchecked(pair.second);
        if (copy == nullptr)
            continue;

        StreamedBinaryWrite<false> writer;
        CachedWriter& out = writer.Init(kSerializeForInMemoryCopy, BuildTargetSelection::NoTarget());
        out.Open(sink);
        from->VirtualRedirectTransfer(writer);
        // Closed before reading, as the reader is set up from the sink's blocks and length.
        out.Close();

        PagedMemoryCacheReader blocks(sink.GetBlocks(), sink.Length(), kMemoryCacheBlockSize);
        StreamedBinaryRead<false> reader;
        CachedReader& in = reader.Init(kSerializeForInMemoryCopy | kCloneReadBack);
        reader.SetMemoryLabel(copy->GetMemoryLabel());
        in.Open(blocks, 0, sink.Length());
        copy->VirtualRedirectTransfer(reader);
        in.Close();

        // The data just read still holds the source's references. With the pairs (10, -4) and (20,
        // -6), copy -4 comes back pointing at 20 and is redirected to -6 here. All copies exist by
        // now, so the order of the loop does not matter.
        copy->VirtualRedirectTransfer(remap);
    }

    // When source is a component, this is the component's copy, not that of its game object.
    return InstanceIDToObjectUnchecked(FindCopyID(table, source.GetInstanceID()));
}

// Every copy is queued before the first one wakes. After a failed clone the table is empty and
// nothing is woken.
void WakeDuplicatedObjects(DuplicateRemapTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const std::pair<int, int>& pair : table)
    {
        Object* copy = InstanceIDToObjectUnchecked(pair.second);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(0);
        queue.Add(*copy);
    }
    queue.AwakeFromLoad(kCreatedFromCodeAwake);
}

namespace
{
// The suffix piles up: a clone of "Tree(Clone)" is named "Tree(Clone)(Clone)".
void AppendCloneToName(Object& copy)
{
    VelkaStr name(copy.GetName());
    name += "(Clone)";
    copy.SetName(name.c_str());
}

// A cloned component is placed by moving the game object that owns it; null means there is nothing
// to place.
Transform* TransformOfCopy(Object& copy)
{
    if (copy.IsDerivedFrom(CLASS_ID(Component)))
    {
        GameObject* owner = static_cast<Component&>(copy).GetGameObjectPtr();
        return owner ? owner->QueryComponentTransform() : nullptr;
    }
    if (copy.IsDerivedFrom(CLASS_ID(GameObject)))
        return static_cast<GameObject&>(copy).QueryComponentTransform();
    return nullptr;
}
}

// The copy has its new name before it wakes.
Object* DuplicateObject(Object& source)
{
    DuplicateRemapTable table;
    Object* copy = DuplicateIsland(source, table);
    if (copy != nullptr)
        AppendCloneToName(*copy);
    WakeDuplicatedObjects(table);
    return copy;
}

Object* DuplicateAndPlace(Object& source, const Vector3f& position, const Quaternionf& rotation, DuplicateRemapTable& table)
{
    Object* copy = DuplicateIsland(source, table);
    if (copy == nullptr)
        return nullptr;
    Transform* transform = TransformOfCopy(*copy);
    AppendCloneToName(*copy);
    if (transform != nullptr)
    {
        // A rect transform is woken ahead of the others so that the position is set on one that
        // has already run its load step. WakeDuplicatedObjects wakes it again with the rest.
        if (transform->GetClassID() == CLASS_ID(RectTransform))
            transform->AwakeFromLoad(kDefaultAwakeFromLoad);
        transform->SetPosition(position);
        transform->SetRotationSafe(rotation);
    }
    return copy;
}

// Placing comes before waking, so code that runs on awake finds the copy at its final position.
Object* DuplicateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    DuplicateRemapTable table;
    Object* copy = DuplicateAndPlace(source, position, rotation, table);
    WakeDuplicatedObjects(table);
    return copy;
}
