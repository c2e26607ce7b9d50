/*
 * Answers questions about live game objects by walking transform links, component lists and the
 * list of active tagged objects afresh on each call. Downward searches share ForEachInHierarchy
 * and AppendDerived, while upward ones follow GetParent until it gives null. FindMainCamera builds
 * on the tag search, and the script-facing tag lookup wraps TagIndexOfName and reports through
 * Raise. The only state kept here is the replaceable tag lookup function.
 */
#include "Runtime/Scene/GameObjectQueries.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/WalkStack.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"

using Velka::Component;
using Velka::GameObject;

namespace
{
TagIndexOfNameFunction s_TagIndexOfName = nullptr;

// Matches on the class ID stored in the pair, so no component is called. Entries can be null:
// reading a game object leaves one for each component that did not resolve, until the repair
// removes it.
void AppendDerived(ComponentList& list, const GameObject& go, int classID)
{
    for (const Velka::ComponentPair& pair : go.GetComponentContainerInternal())
        if (pair.component && Object::IsDerivedFromClassID(pair.classID, classID))
            list.push_back(pair.component);
}

// The game object and everything below it, each before its children, on
// an explicit stack: a chain of any depth.
template<class Visit>
void ForEachInHierarchy(GameObject& root, Visit visit)
{
    WalkStack<GameObject*> stack;
    stack.Push(&root);
    while (!stack.Empty())
    {
        GameObject* go = stack.Top();
        stack.Pop();
        visit(*go);
        // Read after the visit, so a visitor must not destroy the game object it is given.
        // Children are pushed last to first so that the first is popped first: with children A and
        // B, A's whole subtree is visited before B. A child without a game object is skipped
        // together with everything below it.
        if (Transform* transform = go->QueryComponentTransform())
            for (Transform::iterator it = transform->end(); it != transform->begin();)
                if (Transform* child = *--it; child && child->GetGameObjectPtr())
                    stack.Push(child->GetGameObjectPtr());
    }
}

// The hook is looked up at each call. Without one, the exception kind is lost and only the text is
// logged.
void Raise(ScriptingExceptionKind kind, const char* message)
{
    if (auto raise = GetSceneHooks().raiseScriptingException)
        raise(kind, message);
    else
        ErrorString(message);
}
} // namespace

Component* FindAncestorComponent(GameObject& gameObject, int classID)
{
    // The walk starts at the transform, so a game object without one gives null even if it holds
    // the component itself. A transform without a game object is passed over and the climb goes
    // on. Parent links must not form a cycle, or this would not end.
    for (Transform* walk = gameObject.QueryComponentTransform(); walk; walk = walk->GetParent())
        if (GameObject* go = walk->GetGameObjectPtr())
            if (Component* found = go->QueryComponentExactTypeImplementation(classID))
                return found;
    return nullptr;
}

void CollectDerivedComponents(ComponentList& list, GameObject& gameObject, int classID) { AppendDerived(list, gameObject, classID); }

void GetComponentsInChildren(GameObject& gameObject, bool includeInactive, int classID, ComponentList& list)
{
    ForEachInHierarchy(gameObject, [&](GameObject& go) {
        if (includeInactive || go.IsActive())
            AppendDerived(list, go, classID);
    });
}

void CollectComponentsInHierarchy(GameObject& gameObject, int classID, ComponentList& list)
{
    ForEachInHierarchy(gameObject, [&](GameObject& go) { AppendDerived(list, go, classID); });
}

void FindGameObjectsWithTagIndex(int tag, GameObjectList& list)
{
    Velka::ActiveGameObjectLists* lists = Velka::GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    const ListElement* head = &lists->tagged;
    // The list is circular and its head carries no game object, so the head is compared against
    // before the cast to a node.
    for (const ListElement* walk = head->GetPrev(); walk != head; walk = walk->GetPrev())
    {
        GameObject* go = static_cast<const Velka::GameObjectListNode*>(walk)->GetData();
        if (int(go->GetTag()) == tag)
            list.push_back(go);
    }
}

// Walks in the same order as FindGameObjectsWithTagIndex, so it gives what would be that list's
// first entry, without building the list.
GameObject* FindGameObjectWithTagIndex(int tag)
{
    Velka::ActiveGameObjectLists* lists = Velka::GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    const ListElement* head = &lists->tagged;
    for (const ListElement* walk = head->GetPrev(); walk != head; walk = walk->GetPrev())
    {
        GameObject* go = static_cast<const Velka::GameObjectListNode*>(walk)->GetData();
        if (int(go->GetTag()) == tag)
            return go;
    }
    return nullptr;
}

// Goes through all tagged objects because the first may have no camera or a disabled one: with A's
// camera disabled and B's enabled, B's is returned.
Behaviour* FindMainCamera()
{
    GameObjectList tagged(kMemTempAlloc);
    FindGameObjectsWithTagIndex(kMainCameraTag, tagged);
    for (GameObject* go : tagged)
    {
        auto* camera = static_cast<Behaviour*>(go->QueryComponentExactTypeImplementation(CLASS_ID(Camera)));
        if (camera && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

void SetTagIndexOfNameForTests(TagIndexOfNameFunction function) { s_TagIndexOfName = function; }

int TagIndexOfName(const char* name)
{
    // Tested before the replacement function is consulted, so that one is not handed a null name
    // from here either.
    if (name == nullptr)
        return -1;
    if (s_TagIndexOfName != nullptr)
        return s_TagIndexOfName(name);
    const TagManager* tags = GetTagManagerPtr();
    return tags != nullptr ? tags->StringToTag(name) : -1;
}

int TagIndexOfNameForScripts(const char* name)
{
    if (name == nullptr)
    {
        Raise(kScriptingNullReferenceException, "Tag: tag name is null.");
        return -1;
    }
    const int tag = TagIndexOfName(name);
    // A missing tag manager also gives -1, so it is reported as an undefined tag too.
    if (tag == -1)
    {
        // On the stack: raising leaves this frame without running destructors.
        char message[5120];
        // A name too long for the buffer is cut short, and the message stays terminated.
        snprintf(message, sizeof(message), "Tag: %s is not defined.", name);
        Raise(kScriptingEngineException, message);
    }
    return tag;
}

void SendMessageToEveryone(const MessageIdentifier& message, MessageData& data)
{
    // IDs are collected rather than pointers because a receiver may destroy game objects still
    // waiting their turn. Each ID is resolved just before its send, and activity is read then too:
    // an object switched off by an earlier receiver gets nothing. All receivers share the same
    // data.
    ObjectArray<int> ids;
    Object::FindInstanceIDsOfType(CLASS_ID(GameObject), ids);
    for (int id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(GameObject)))
            continue;
        GameObject* go = static_cast<GameObject*>(object);
        if (go->IsActive())
            go->SendMessageAny(message, data);
    }
}

VelkaStr DescribeObjectForLog(Object* object)
{
    if (object == nullptr)
        return "null";
    VelkaStr type;
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    // Stays null for other classes, without a bridge, or when the bridge finds no class; the
    // engine class name is used then. A script Door in namespace Game on an object named Gate
    // reads "Gate (Game.Door)", and without a namespace "Gate (Door)".
    MonoClass* scriptClass = object->GetClassID() == CLASS_ID(MonoBehaviour) && bridge ? bridge->GetComponentScriptClass(*object) : nullptr;
    if (scriptClass)
    {
        const char* nameSpace = bridge->GetClassNamespace(scriptClass);
        if (nameSpace && *nameSpace)
            type = VelkaStr(nameSpace) + ".";
        type += bridge->GetClassName(scriptClass);
    }
    else
        type = VelkaStr("VelkaEngine.") + object->GetClassName();
    return VelkaStr(object->GetName()) + " (" + type + ")";
}

VelkaStr BuildHierarchyPath(Object* object)
{
    GameObject* go = nullptr;
    if (object && object->IsDerivedFrom(CLASS_ID(GameObject)))
        go = static_cast<GameObject*>(object);
    else if (object && object->IsDerivedFrom(CLASS_ID(Component)))
        go = static_cast<Component*>(object)->GetGameObjectPtr();
    VelkaStr path;
    if (go == nullptr)
        return path;
    // Names from the bottom up, each joined to what is below it once that is
    // not empty. Measured first, then filled from the end: one string,
    // whatever the depth.
    size_t length = 0;
    bool below = false;
    for (Transform* walk = go->QueryComponentTransform(); walk; walk = walk->GetParent())
    {
        const size_t size = strlen(walk->GetName());
        // Empty names are dropped only at the bottom; above a named transform they still take a
        // separator, so A, an unnamed one and C give "A//C". The filling loop must skip by the
        // same rule, or its offsets would not match the measured length.
        if (size == 0 && !below)
            continue;
        length += size + (below ? 1 : 0);
        below = true;
    }
    // Filling with separators means only the names need copying. For A, Bc, Def the length is 3 +
    // 3 + 2 = 8, and the names land at 5, 2 and 0, giving "A/Bc/Def".
    path.assign(length, '/');
    size_t end = length;
    below = false;
    for (Transform* walk = go->QueryComponentTransform(); walk; walk = walk->GetParent())
    {
        const char* name = walk->GetName();
        const size_t size = strlen(name);
        if (size == 0 && !below)
            continue;
        if (below)
            --end; // the separator already in place
        end -= size;
        memcpy(&path[end], name, size);
        below = true;
    }
    return path;
}

VelkaStr DescribeHierarchyPath(Object* object)
{
    const VelkaStr path = BuildHierarchyPath(object);
    if (path.empty())
        return path;
    return "Scene hierarchy path \"" + path + "\"";
}
