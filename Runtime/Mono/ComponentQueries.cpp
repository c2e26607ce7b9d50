/*
 * Answers component lookups by managed type or by name, and delivers script messages to one game
 * object, down its hierarchy or up its parents. A requested class is first turned into a rule, a
 * native class ID or a script class, and components are tested against it; matches come back as
 * managed wrappers, singly, in an array or in a given list. Lookups walk live pointers. Messages
 * run script code that may destroy or move objects, so their walks keep instance IDs and resolve
 * each one when its turn comes.
 */
#include "Runtime/Mono/ComponentQueries.h"

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/WalkStack.h"

namespace
{
// Each cast to MonoBehaviour below depends on a component's class ID having been compared with
// this first.
constexpr int kScriptComponentClassID = 114;
// The base that a native class must have to be found by name, and the element class of untyped
// result arrays.
constexpr int kComponentClassID = 2;

// Resolved again, loading it when it lives in a file.
Velka::GameObject* GameObjectByID(int instanceID) { return PPtr<Velka::GameObject>(instanceID); }

MonoObject* WrapperOf(Velka::Component& component) { return Scripting::ScriptingWrapperFor(&component); }

// Visits game objects in query order, each before its children, on an
// explicit stack (a chain of any depth); visit returns true to stop.
template<class Visit>
bool VisitDown(Velka::GameObject& gameObject, Visit& visit)
{
    WalkStack<Velka::GameObject*> stack;
    stack.Push(&gameObject);
    while (!stack.Empty())
    {
        Velka::GameObject* go = stack.Top();
        stack.Pop();
        if (visit(*go))
            return true;
        // Children are pushed last to first, so the first one lies on top. With children A and B,
        // B is pushed before A, and A's whole subtree is visited before B. A child without a game
        // object is left out together with what is below it.
        if (Transform* transform = go->QueryComponentTransform())
            for (Transform::iterator it = transform->end(); it != transform->begin();)
                if (Transform* child = *--it; child != nullptr && child->GetGameObjectPtr() != nullptr)
                    stack.Push(child->GetGameObjectPtr());
    }
    return false;
}

template<class Visit>
void VisitQueryOrder(const ComponentQuery& query, Visit& visit)
{
    // Without recursion only the object itself is visited, and the direction is not looked at.
    if (!query.recursive)
    {
        visit(*query.gameObject);
        return;
    }
    if (query.direction == kQueryChildren)
    {
        VisitDown(*query.gameObject, visit);
        return;
    }
    if (visit(*query.gameObject))
        return;
    Transform* transform = query.gameObject->QueryComponentTransform();
    // A parent without a game object is passed over, but the climb goes on above it.
    for (Transform* up = transform != nullptr ? transform->GetParent() : nullptr; up != nullptr; up = up->GetParent())
        if (up->GetGameObjectPtr() != nullptr && visit(up->GetGameObject()))
            return;
}

// The element class of a List`1: the element type of its item array field.
MonoClass* ListElementClass(MonoObject* list)
{
    // A List of Foo keeps its items in a Foo[] field, so that field's type leads to Foo. An object
    // without such a field, or with one that is not a one-dimensional array, gives null, which
    // GetComponentsImpl logs.
    MonoClassField* items = scripting_class_get_field_from_name(scripting_object_get_class(list), "_items");
    MonoType* type = items != nullptr ? scripting_field_get_type(items) : nullptr;
    if (type == nullptr || scripting_type_get_type(type) != kScriptingTypeSZArray)
        return nullptr;
    return scripting_type_get_class(type);
}

bool SendToScripts(Velka::GameObject& gameObject, const char* name, MonoObject* value)
{
    // Tested once, before the first call. The result tells whether some script had the method, so
    // an inactive object counts as not reached.
    if (!gameObject.IsActive())
        return false;
    // Kept now, because the object may no longer be there to ask after a receiver has run.
    const int gameObjectID = gameObject.GetInstanceID();
    bool called = false;
    // By index and re-checked: a receiver may add or remove components.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != kScriptComponentClassID)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i));
        if (behaviour.GetInstance() == nullptr)
            continue;
        const ScriptingMethodMono method = behaviour.FindMethod(name);
        if (method.IsNull())
            continue;
        // Found is received: a call that fails reports its own error.
        CallMethodOrStartCoroutine(behaviour, method, value);
        called = true;
        // If the receiver destroyed its own game object, the loop condition would read a dead
        // object; the answer is true because a call has just been made.
        if (GameObjectByID(gameObjectID) == nullptr)
            return true;
    }
    return called;
}

// Each game object before its children, on an explicit stack of instance
// IDs (a chain of any depth): a game object's children are taken as they
// are once its scripts have been told, and each is resolved again when its
// turn comes, since receivers may re-parent or destroy them.
bool BroadcastByID(int gameObjectID, const char* name, MonoObject* value)
{
    bool called = false;
    WalkStack<int> stack;
    stack.Push(gameObjectID);
    while (!stack.Empty())
    {
        const int id = stack.Top();
        stack.Pop();
        Velka::GameObject* gameObject = GameObjectByID(id);
        if (gameObject == nullptr)
            continue;
        // The result is combined without short-circuiting, so later objects are told even after
        // one has received the message. An inactive object is not told, but its children are still
        // pushed and judged on their own.
        called |= SendToScripts(*gameObject, name, value);
        // The pointer from before the calls may be dead by now, so it is looked up again before
        // the children are read.
        gameObject = GameObjectByID(id);
        Transform* transform = gameObject != nullptr ? gameObject->QueryComponentTransform() : nullptr;
        if (transform == nullptr)
            continue;
        for (Transform::iterator it = transform->end(); it != transform->begin();)
            if (Transform* child = *--it; child != nullptr)
                stack.Push(child->GetGameObjectInstanceID());
    }
    return called;
}
}

ComponentQueryRule ComponentQueryRuleForClass(MonoClass* klass)
{
    ComponentQueryRule rule;
    const uintptr_t tag = scripting_class_get_class_id_tag(klass);
    // The tag packs a class ID and a flag. Tag 16 gives class 4 including derived classes; tag 18
    // has bit 2 set and gives exactly class 4. Zero and values from 0xFFFFFFFC up carry no class
    // ID, and the class is then treated as a script class.
    if (tag != 0 && tag < 0xFFFFFFFCu)
    {
        rule.classID = int(tag / 4);
        rule.kind = (tag & 2) != 0 ? ComponentQueryRule::kExactClassID : ComponentQueryRule::kDerivedClassID;
        return rule;
    }
    // The kind is not set here: the callers count on a new rule being kScriptClass.
    rule.scriptClass = klass;
    return rule;
}

bool ComponentMatchesQueryRule(const ComponentQueryRule& rule, int classID, Velka::Component& component)
{
    switch (rule.kind)
    {
    case ComponentQueryRule::kDerivedClassID: return Object::IsDerivedFromClassID(classID, rule.classID);
    case ComponentQueryRule::kExactClassID: return classID == rule.classID;
    case ComponentQueryRule::kScriptClass: break;
    }
    // Must come before the cast below, since only components with this class ID are taken as
    // MonoBehaviour.
    if (classID != kScriptComponentClassID || rule.scriptClass == nullptr)
        return false;
    MonoObject* instance = static_cast<MonoBehaviour&>(component).GetInstance();
    // Compares the class of the live instance, so a script derived from the requested class
    // matches too. Without an instance there is no match.
    return instance != nullptr && scripting_class_is_subclass_of(scripting_object_get_class(instance), rule.scriptClass);
}

MonoObject* GetComponentFastPath(Velka::GameObject& gameObject, MonoObject* requestedType, bool fromRawCall)
{
    const ComponentQueryRule rule = ComponentQueryRuleForClass(scripting_class_from_systemtype(requestedType));
    // Script classes can't be found by class ID, so they take the general search, stopping at the
    // first match. The raw-call flag has no effect on this path.
    if (rule.kind == ComponentQueryRule::kScriptClass)
    {
        ComponentQuery query;
        query.gameObject = &gameObject;
        query.requestedType = requestedType;
        query.single = true;
        query.includeInactive = true;
        return GetComponentsImpl(query);
    }
    // The Transform, the most asked for, without the class-tree test per component.
    Velka::Component* component = rule.kind == ComponentQueryRule::kExactClassID
                                      ? gameObject.QueryComponentExactTypeImplementation(rule.classID)
                                  : rule.classID == CLASS_ID(Transform) ? gameObject.QueryComponentTransform()
                                                                        : gameObject.QueryComponentImplementation(rule.classID);
    if (component == nullptr)
        return nullptr;
    return fromRawCall ? Scripting::ScriptingWrapperForFromRawCall(component) : WrapperOf(*component);
}

MonoObject* GetComponentsImpl(const ComponentQuery& query)
{
    MonoClass* requested = scripting_class_from_systemtype(query.requestedType);
    const ComponentQueryRule rule = ComponentQueryRuleForClass(requested);
    // Wrappers are pinned by their objects, so a native list may hold them.
    std::vector<MonoObject*> found;
    auto visit = [&](Velka::GameObject& gameObject) {
        // Returning false only moves on: an inactive object's own components are skipped, but the
        // walk still reaches its children or parents.
        if (!query.includeInactive && !gameObject.IsActive())
            return false;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Velka::Component& component = gameObject.GetComponentAtIndex(i);
            if (!ComponentMatchesQueryRule(rule, gameObject.GetComponentClassIDAtIndex(i), component))
                continue;
            // A script component without instance has nothing to hand out.
            MonoObject* wrapper = WrapperOf(component);
            if (wrapper == nullptr)
                continue;
            found.push_back(wrapper);
            // Returning true ends the whole walk, not just this object's loop.
            if (query.single)
                return true;
        }
        return false;
    };
    VisitQueryOrder(query, visit);
    // Decided before the list is looked at, so a single query returns its object and leaves a
    // given list untouched.
    if (query.single)
        return found.empty() ? nullptr : found.front();
    if (query.resultList != nullptr)
    {
        MonoClass* element = ListElementClass(query.resultList);
        if (element == nullptr)
        {
            VELKA_ERROR_RETURN("GetComponents: the result list is not a generic list", nullptr);
        }
        scripting_list_fill(query.resultList, element, found.data(), int(found.size()));
        // The matches are in the caller's list, so null here does not mean that nothing was found.
        return nullptr;
    }
    // A typed query gets an array of the requested class, an untyped one an array of components.
    MonoClass* arrayClass = query.typedArray ? requested : Scripting::ClassIDToScriptingClass(kComponentClassID);
    return reinterpret_cast<MonoObject*>(scripting_array_from_objects(found.data(), int(found.size()), arrayClass));
}

MonoObject* GetComponentByName(Velka::GameObject& gameObject, const char* name)
{
    const int classID = Object::StringToClassID(name);
    // A negative ID means that no native class has this name. A native class that is not a
    // component is not accepted either, and the name is then tried as a script's.
    if (classID >= 0 && Object::IsDerivedFromClassID(classID, kComponentClassID))
    {
        Velka::Component* component = gameObject.QueryComponentImplementation(classID);
        return component != nullptr ? WrapperOf(*component) : nullptr;
    }
    MonoClass* scriptClass = nullptr;
    if (ScriptingManager* manager = GetScriptingManager())
        if (MonoScript* script = manager->GetMonoScriptManager().FindRuntimeScript(VelkaStr(name)))
            scriptClass = script->GetClass();
    // Falls back to the scripts attached to this object, compared by full class name, when the
    // script manager gave no class. An empty name is never compared.
    if (scriptClass == nullptr && name[0] != '\0')
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (gameObject.GetComponentClassIDAtIndex(i) != kScriptComponentClassID)
                continue;
            MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i));
            if (behaviour.GetClass() != nullptr && behaviour.GetScriptFullClassName() == name)
                scriptClass = behaviour.GetClass();
        }
    }
    if (scriptClass == nullptr)
        return nullptr;
    ComponentQueryRule rule;
    rule.scriptClass = scriptClass;
    // The first match in component order wins, and it may be of a class derived from the named
    // one.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (ComponentMatchesQueryRule(rule, gameObject.GetComponentClassIDAtIndex(i), gameObject.GetComponentAtIndex(i)))
            return static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i)).GetInstance();
    return nullptr;
}

bool SendMessageToGameObject(Velka::GameObject& gameObject, const char* name, MonoObject* value)
{
    return SendToScripts(gameObject, name, value);
}

bool BroadcastMessageToGameObject(Velka::GameObject& gameObject, const char* name, MonoObject* value)
{
    // Only the ID is handed on, so the walk does not depend on this reference staying valid.
    return BroadcastByID(gameObject.GetInstanceID(), name, value);
}

bool SendMessageUpwardsFromGameObject(Velka::GameObject& gameObject, const char* name, MonoObject* value)
{
    // The chain as it is now, each resolved again when its turn comes.
    std::vector<int> chain;
    Transform* transform = gameObject.QueryComponentTransform();
    // Collected before any script runs, nearest parent first. A receiver that re-parents the
    // object doesn't change who is told; an ancestor destroyed meanwhile is skipped below.
    for (Transform* up = transform != nullptr ? transform->GetParent() : nullptr; up != nullptr; up = up->GetParent())
        chain.push_back(up->GetGameObjectInstanceID());
    bool called = SendToScripts(gameObject, name, value);
    for (int id : chain)
        if (Velka::GameObject* ancestor = GameObjectByID(id))
            called |= SendToScripts(*ancestor, name, value);
    return called;
}
