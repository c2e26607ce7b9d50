/*
 * Destroys components, whole game object trees and other objects, and decides whether a component
 * may be removed. DestroyObjectHighLevel picks the path by class: a component passes refusal
 * checks, gets its callbacks and leaves its owner's list, while a game object goes through
 * DestroyGameObjectTree. A tree goes in stages whose order matters: deactivate, run callbacks
 * father first, cut the root off its parent, then collect children before fathers into a deletion
 * batch. Callbacks may destroy or move objects, so state is read again after them.
 */
#include "Runtime/Scene/GameObjectDestruction.h"

#include <algorithm>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/ComponentRequirement.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/WalkStack.h"
#include "Runtime/Serialize/BaseClasses/BatchDelete.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/IPersistentManager.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"

using Velka::Component;
using Velka::GameObject;

namespace
{
const char kMultipleDestruction[] =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectBusy[] = "Cannot destroy GameObject while it is being activated or deactivated.";

// Null for a native component and also when no bridge is installed, so a result that is not null
// implies that the bridge exists; GetComponentDisplayName relies on that.
MonoClass* ScriptClassOf(Component& component)
{
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    if (bridge == nullptr || !component.IsDerivedFrom(CLASS_ID(MonoBehaviour)))
        return nullptr;
    return bridge->GetComponentScriptClass(component);
}

// The managed class a requirement is compared against: the script class of
// a script component, the scripting class of a native one.
MonoClass* ScriptingClassOf(IScriptComponentBridge& bridge, Component& component)
{
    if (component.IsDerivedFrom(CLASS_ID(MonoBehaviour)))
        return bridge.GetComponentScriptClass(component);
    return bridge.ClassIDToScriptingClass(component.GetClassID());
}

// A null class matches nothing, so an absent replacement or a script without a class never
// satisfies a requirement.
bool IsOfScriptingType(IScriptComponentBridge& bridge, MonoClass* klass, MonoClass* type)
{
    return klass != nullptr && bridge.IsSubclassOf(klass, type);
}

// True when the instance ID no longer leads to the component: something it
// called destroyed it.
bool WasDestroyed(int instanceID, const Component* component) { return Object::IDToPointer(instanceID) != component; }

void DestroyComponentHighLevel(Component& component, bool forceDestroy)
{
    // Tested before the owner is read, so it also covers a script component that has no game
    // object.
    if (component.IsDerivedFrom(CLASS_ID(MonoBehaviour)))
        if (IScriptComponentBridge* bridge = GetIScriptComponentBridge())
            if (bridge->IsScriptComponentBeingDestroyed(component))
            {
                VELKA_ERROR_OBJECT_RETURN(kMultipleDestruction, 0, );
            }
    GameObject* go = component.GetGameObjectPtr();
    // Without an owner there is no list to leave and no active state to undo, so the checks below
    // and Deactivate are skipped and only the last callback runs.
    if (go == nullptr)
    {
        component.WillDestroyComponent();
        DestroySingleObject(&component);
        return;
    }
    if (GetDisableImmediateDestruction())
    {
        VELKA_ERROR_OBJECT_RETURN("Destroying components immediately is not permitted during physics trigger/contact, animation event "
                                  "callbacks or OnValidate. You must use Destroy instead.",
                                  component.GetInstanceID(), );
    }
    if (go->IsDestroying())
    {
        VELKA_ERROR_OBJECT_RETURN(kMultipleDestruction, 0, );
    }
    // An activation pass walks this component list by index while it calls Deactivate, so taking
    // an entry out now would change the list under it.
    if (go->IsActivating())
    {
        VELKA_ERROR_OBJECT_RETURN("Cannot destroy Component while GameObject is being activated or deactivated.", go->GetInstanceID(), );
    }
    // forceDestroy lifts only this check; the refusals above and the RectTransform one below hold
    // regardless. The -1 says that no other class takes the component's place.
    if (!forceDestroy)
    {
        VelkaStr error;
        if (!CheckComponentRemovable(component, -1, &error))
        {
            VELKA_ERROR_OBJECT_RETURN(error.c_str(), component.GetInstanceID(), );
        }
    }
    // CheckComponentRemovable refuses only the exact Transform class, so a RectTransform gets past
    // it and has to be stopped here.
    if (component.GetClassID() == CLASS_ID(RectTransform))
    {
        VELKA_ERROR_OBJECT_RETURN(FormatTempString("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, "
                                                   "please call 'Destroy' on the game object instead. Destroying the RectTransform "
                                                   "component is not allowed.",
                                                   go->GetName())
                                      .c_str(),
                                  component.GetInstanceID(), );
    }

    // Taken while the component is surely alive. After a callback the pointer may dangle, so
    // WasDestroyed looks up this ID and compares addresses without dereferencing the component.
    const int instanceID = component.GetInstanceID();
    if (go->IsActive())
    {
        component.Deactivate(kWillDestroySingleComponentDeactivate);
        if (WasDestroyed(instanceID, &component))
            return;
    }
    // Runs for inactive game objects too, unlike Deactivate, and after it when both run.
    component.WillDestroyComponent();
    if (WasDestroyed(instanceID, &component))
        return;

    // The callbacks may have moved the component; its owner is read again.
    GameObject* owner = component.GetGameObjectPtr();
    const int index = owner ? owner->GetComponentIndex(&component) : -1;
    // A component that its owner does not list, or that lost its owner in a callback, is logged
    // but still destroyed below.
    if (index == -1)
        ErrorStringObject("Component Removing internal failure", 0);
    else
        owner->RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}

// The parent counts as well: in an activation pass a child clears its own flag when it is done,
// while the father keeps his until all his children are. Destroying a finished child then would
// edit the child list that the father's frame is still walking by index.
bool IsBusyWithActivation(GameObject& go)
{
    if (go.IsActivating())
        return true;
    Transform* transform = go.QueryComponentTransform();
    Transform* parent = transform ? transform->GetParent() : nullptr;
    GameObject* parentGO = parent ? parent->GetGameObjectPtr() : nullptr;
    return parentGO != nullptr && parentGO->IsActivating();
}

// Null for a missing transform, an index past the end or a child transform without a game object,
// so the caller needs a single test.
GameObject* ChildGameObject(Transform* transform, int index)
{
    return transform && index < transform->GetChildrenCount() ? transform->GetChild(index).GetGameObjectPtr() : nullptr;
}

// Preorder. Children are read by index each step: callbacks may change the
// hierarchy. On an explicit stack: a chain of any depth.
void PrepareTree(GameObject& root, int& count)
{
    struct Frame
    {
        GameObject* gameObject;
        int next;
    };
    // Returns false for a busy game object, whose children are then not visited either. The
    // component count is read after the callbacks, which may change the list; a game object left
    // with 3 components adds 4.
    auto prepare = [&count](GameObject& go) {
        if (go.IsActivating())
        {
            VELKA_ERROR_OBJECT_RETURN(kGameObjectBusy, go.GetInstanceID(), false);
        }
        GameObject::InvokeDestroyedCallback(&go);
        go.WillDestroyGameObject();
        count += go.GetComponentCount() + 1;
        return true;
    };
    // A refused root leaves count at 0, which makes DestroyGameObjectTree stop before it opens a
    // batch.
    if (!prepare(root))
        return;
    WalkStack<Frame> stack;
    stack.Push({&root, 0});
    while (!stack.Empty())
    {
        Frame& frame = stack.Top();
        // Queried again on each step, since a child's callbacks may have changed the components of
        // its father.
        Transform* transform = frame.gameObject->QueryComponentTransform();
        if (transform == nullptr || frame.next >= transform->GetChildrenCount())
        {
            stack.Pop();
            continue;
        }
        // The index moves on even when the child is null or refused, so the loop cannot stall on
        // it. The frame reference is not used after the Push below.
        GameObject* child = ChildGameObject(transform, frame.next++);
        if (child != nullptr && prepare(*child))
            stack.Push({child, 0});
    }
}

// Leaves the parent for good: the transform's destructor, which may run on
// the batch thread, must not reach the parent that stays. Without messages
// for an object inside an activation pass, which must not be re-entered.
void DetachForGood(Transform* transform, bool sendMessages)
{
    if (transform == nullptr)
        return;
    transform->RemoveFromParent(sendMessages);
    // Cleared directly as well, so the link is null whatever RemoveFromParent did with it.
    transform->GetParentPtrInternal() = nullptr;
}

// Null entries of a component list are dropped here. The persistent manager is told first, because
// the object may already be deleted when AddToDeletionBatch returns; callers must not touch it
// afterwards either.
void AddToBatch(DeletionBatch& batch, Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        if (IPersistentManager* manager = GetIPersistentManager())
            manager->MakeObjectUnpersistent(object->GetInstanceID(), kDestroyFromFile);
    AddToDeletionBatch(batch, object);
}

// Post-order. Lists are copied first: without a running batch thread an
// added object is deleted at once, and its destructor edits its parent's
// child list. The copies share one scratch stack, sized up front: per-node
// arrays would contend for the heap with the batch thread freeing the
// records already submitted. A game object's own list is let go before its
// components are added: each would otherwise take itself out of a list
// that is about to go, one search and one move per component. The
// components keep naming their game object, which goes after them.
void CollectTree(GameObject& root, DeletionBatch& batch, dynamic_array<Object*>& scratch)
{
    struct Frame
    {
        GameObject* gameObject;
        // Positions in scratch, not pointers, because scratch may move when it grows. The children
        // lie in childrenBegin to childrenEnd, and next is the one to collect next.
        size_t childrenBegin;
        size_t childrenEnd;
        size_t next;
    };
    // A game object inside an activation pass was not prepared, nor was
    // anything under it: the whole subtree stays alive, cut off from the
    // part that goes.
    auto enter = [&scratch](GameObject& go, Frame& frame) {
        if (go.IsActivating())
        {
            // This edits the father's child list, which is harmless to the walk: the father works
            // from his copy in scratch.
            DetachForGood(go.QueryComponentTransform(), false);
            VELKA_ERROR_OBJECT_RETURN(kGameObjectBusy, go.GetInstanceID(), false);
        }
        // Example: a root with children A and B gets the range 0 to 2. A starts at 2, and if it
        // has no children its components go in from 2 on; its leave cuts scratch back to 2, so B
        // starts there too.
        const size_t childrenBegin = scratch.size();
        if (Transform* transform = go.QueryComponentTransform())
            for (Transform* child : *transform)
                if (child && child->GetGameObjectPtr())
                    scratch.push_back(child->GetGameObjectPtr());
        frame = {&go, childrenBegin, scratch.size(), childrenBegin};
        return true;
    };
    // Each child has cut scratch back to where it began, so its size is childrenEnd again and the
    // components land right after the children.
    auto leave = [&](const Frame& frame) {
        GameObject& go = *frame.gameObject;
        for (const Velka::ComponentPair& pair : go.GetComponentContainerInternal())
            scratch.push_back(pair.component);
        const size_t componentsEnd = scratch.size();
        go.ReleaseComponentListForDestruction();
        for (size_t i = frame.childrenEnd; i < componentsEnd; ++i)
            AddToBatch(batch, scratch[i]);
        AddToBatch(batch, &go);
        // Drops this frame's children and components together, leaving the father's range on top.
        // Only the frame is read here, since the game object may be gone.
        scratch.resize_uninitialized(frame.childrenBegin);
    };

    WalkStack<Frame> stack;
    Frame frame;
    if (!enter(root, frame))
        return;
    stack.Push(frame);
    while (!stack.Empty())
    {
        Frame& top = stack.Top();
        if (top.next < top.childrenEnd)
        {
            // By index: the scratch stack may grow while the children are collected.
            GameObject* child = static_cast<GameObject*>(scratch[top.next++]);
            if (enter(*child, frame))
                stack.Push(frame);
            continue;
        }
        // Copied out because Pop ends the life of the entry that top refers to, and leave still
        // needs its ranges.
        const Frame done = top;
        stack.Pop();
        leave(done);
    }
}
} // namespace

// Does not itself refuse a tree that is already being destroyed or is busy with activation;
// DestroyObjectHighLevel tests that before it calls.
void DestroyGameObjectTree(GameObject& go)
{
    // Goes first, while the hierarchy and all component lists are whole: the pass needs both to
    // reach every active component. An inactive game object only has its own flag cleared.
    go.Deactivate(kWillDestroyGameObjectDeactivate);
    int count = 0;
    PrepareTree(go, count);
    // Comes after PrepareTree, so the callbacks there still find the root under its parent.
    DetachForGood(go.QueryComponentTransform(), true);
    if (count <= 0)
        return;
    // Sized for the whole tree; it grows only past children left unprepared.
    dynamic_array<Object*> scratch(kMemTempAlloc);
    scratch.reserve(size_t(count));
    DeletionBatch batch = BeginDeletionBatch(count);
    CollectTree(go, batch, scratch);
    SubmitDeletionBatch(batch);
}

// Null is ignored. forceDestroy matters to components only; the refusals for game objects and
// asset bundles cannot be forced.
void DestroyObjectHighLevel(Object* object, bool forceDestroy)
{
    if (object == nullptr)
        return;
    if (object->IsDerivedFrom(CLASS_ID(Component)))
    {
        DestroyComponentHighLevel(*static_cast<Component*>(object), forceDestroy);
        return;
    }
    if (object->IsDerivedFrom(CLASS_ID(GameObject)))
    {
        GameObject& go = *static_cast<GameObject*>(object);
        if (GetDisableImmediateDestruction())
        {
            VELKA_ERROR_OBJECT_RETURN("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                                      "event callbacks or OnValidate. You must use Destroy instead.",
                                      go.GetInstanceID(), );
        }
        // Reached when a callback run by the destruction asks for the same game object again.
        if (go.IsDestroying())
        {
            VELKA_ERROR_OBJECT_RETURN(kMultipleDestruction, 0, );
        }
        if (IsBusyWithActivation(go))
        {
            VELKA_ERROR_OBJECT_RETURN(kGameObjectBusy, go.GetInstanceID(), );
        }
        DestroyGameObjectTree(go);
        return;
    }
    if (object->IsDerivedFrom(CLASS_ID(AssetBundle)))
    {
        VELKA_ERROR_OBJECT_RETURN(
            "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an AssetBundle.",
            object->GetInstanceID(), );
    }
    DestroySingleObject(object);
}

// Returns false with error untouched when the component has no owner or is not in its list;
// otherwise error gets the reason, or is emptied on success. A replacingClassID of -1 means no
// replacement.
bool CheckComponentRemovable(Component& component, int replacingClassID, VelkaStr* error)
{
    GameObject* go = component.GetGameObjectPtr();
    if (go == nullptr || go->GetComponentIndex(&component) < 0)
        return false;
    if (component.GetClassID() == CLASS_ID(Transform))
    {
        if (error)
            *error = FormatTempString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please "
                                      "call 'Destroy' on the game object instead. Destroying the transform component is not "
                                      "allowed.",
                                      go->GetName())
                         .c_str();
        return false;
    }

    const int removedClassID = component.GetClassID();
    const bool removedIsScript = removedClassID == CLASS_ID(MonoBehaviour);
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    MonoClass* removedScriptClass = removedIsScript ? ScriptClassOf(component) : nullptr;
    // Stays null without a bridge, and then only the native requirements by class ID are checked.
    MonoClass* removedScriptingClass = bridge ? ScriptingClassOf(*bridge, component) : nullptr;
    MonoClass* replacingScriptingClass = bridge && replacingClassID != -1 ? bridge->ClassIDToScriptingClass(replacingClassID) : nullptr;

    VelkaStr dependents;
    auto addDependent = [&](const char* name) {
        if (!dependents.empty())
            dependents += ", ";
        dependents += name;
    };
    // Counts the component itself too, which is known to be in the list, so 1 means it is the last
    // of its kind.
    int sameKind = 0;
    const GameObject::Container& entries = go->GetComponentContainerInternal();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int classID = entries[i].classID;
        Component* other = entries[i].component;
        // Native requirements name exact class IDs, while those of scripts below also accept
        // subclasses.
        const ComponentClassIDList& required = GetRequiredComponents(classID);
        if (std::find(required.begin(), required.end(), removedClassID) != required.end())
            addDependent(Object::ClassIDToString(classID));

        if (classID == CLASS_ID(MonoBehaviour))
        {
            MonoClass* otherClass = other && bridge ? bridge->GetComponentScriptClass(*other) : nullptr;
            if (otherClass)
            {
                dynamic_array<MonoClass*> types(kMemTempAlloc);
                bridge->GetRequiredComponentTypes(otherClass, types);
                for (MonoClass* type : types)
                {
                    if (type == nullptr || !IsOfScriptingType(*bridge, removedScriptingClass, type))
                        continue;
                    // The requirement survives if the replacement or a third component meets it;
                    // the script itself does not count. If a script needs type T and two other
                    // components derive from T, removing one leaves the other, so the script is no
                    // dependent.
                    bool satisfied = IsOfScriptingType(*bridge, replacingScriptingClass, type);
                    for (size_t j = 0; j < entries.size() && !satisfied; ++j)
                    {
                        Component* candidate = entries[j].component;
                        if (candidate && candidate != &component && candidate != other)
                            satisfied = IsOfScriptingType(*bridge, ScriptingClassOf(*bridge, *candidate), type);
                    }
                    if (!satisfied)
                        addDependent((VelkaStr(bridge->GetClassName(otherClass)) + " (Script)").c_str());
                }
            }
            // Scripts share one class ID, so they are the same kind only if their managed classes
            // are equal.
            if (removedIsScript && otherClass == removedScriptClass)
                ++sameKind;
        }
        else if (classID == removedClassID)
            ++sameKind;
    }

    // Dependents block the removal only of the last of a kind: with two equal components sameKind
    // is 2 and either may go.
    if (!dependents.empty() && sameKind <= 1)
    {
        if (error)
            *error = FormatTempString("Can't remove %s because %s depends on it", GetComponentDisplayName(&component).c_str(),
                                      dependents.c_str())
                         .c_str();
        return false;
    }
    if (error)
        error->clear();
    return true;
}

VelkaStr GetComponentDisplayName(Component* component)
{
    if (component == nullptr)
        return VelkaStr();
    // Falls through to the native class name for native components and for scripts whose class
    // cannot be found.
    if (MonoClass* scriptClass = ScriptClassOf(*component))
        return VelkaStr(GetIScriptComponentBridge()->GetClassName(scriptClass)) + " (Script)";
    return VelkaStr(component->GetClassName());
}
