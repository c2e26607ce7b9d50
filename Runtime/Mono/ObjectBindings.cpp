/*
 * Implements the native side of the managed Object, Component, GameObject and Behaviour classes,
 * one free function for each kind of call a script can make. A call turns its wrapper into a
 * native object, checks its other arguments, hands the work to the engine's scene, query or
 * message functions, and wraps the result for the script. Most calls raise a managed exception
 * when the wrapper has no native object, while a few accept that and answer quietly. The order
 * inside each function matters, because a raise leaves without running destructors, so strings and
 * lists are made after the checks that can raise. The macro lists at the end pair each managed
 * method name with its function, and several names may share one function.
 */
#include "Runtime/Mono/ObjectBindings.h"

#include <cmath>
#include <cstdio>

#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ComponentQueries.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/CloneObject.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace objectbindings
{
// Raising skips destructors: each call makes its checks before anything
// with a destructor exists on its frame.
Object* NativeOrNull(MonoObject* wrapper)
{
    // Both a null reference and a wrapper whose native object is gone come out as null, so callers
    // such as ToString and DestroyImmediate can tolerate them instead of raising.
    return wrapper != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(wrapper)) : nullptr;
}

// The result is dereferenced at once, which relies on GetNativeOrRaise leaving by the raise rather
// than returning null. Callers therefore need no null test of their own.
Velka::GameObject& GameObjectOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<Velka::GameObject>(self); }
// A valid component may still be detached, so callers must test GetGameObjectPtr for null
// separately; this check covers only the component itself.
Velka::Component& ComponentOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<Velka::Component>(self); }

// Called after the self check, so a call with both a dead self and a null type reports the dead
// self.
void RaiseIfNullType(MonoObject* type)
{
    if (type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
}

// ---- Object

MonoString* Object_get_name(MonoObject* self) { return scripting_string_new(Scripting::GetNativeOrRaise<Object>(self)->GetName()); }
void Object_set_name(MonoObject* self, ICallString name)
{
    // Resolved before the name is converted: the UTF-8 string has a destructor and must not exist
    // yet if this raises.
    Object* object = Scripting::GetNativeOrRaise<Object>(self);
    // The temporary string lives until the end of the statement, so the pointer stays valid for
    // the whole SetName call.
    object->SetName(name.AsUTF8().c_str());
}
int Object_get_hideFlags(MonoObject* self) { return Scripting::GetNativeOrRaise<Object>(self)->GetHideFlags(); }
void Object_set_hideFlags(MonoObject* self, int flags) { Scripting::GetNativeOrRaise<Object>(self)->SetHideFlags(flags); }

// Works from the instance ID instead of a native pointer, so it makes no GetNativeOrRaise check of
// its own. The managed Destroy and DestroyObject are both bound here.
void Object_Destroy(MonoObject* object, float delay)
{
    Scripting::DestroyObjectFromScripting(Scripting::GetInstanceIDFromScriptingWrapper(object), delay);
}
// The allow-assets flag changes nothing here.
void Object_DestroyImmediate(MonoObject* object, bool)
{
    // A null or already destroyed argument is ignored without an exception, so destroying the same
    // object twice in a row does nothing the second time.
    if (Object* native = NativeOrNull(object))
        Scripting::DestroyImmediateFromScripting(native);
}
// The second argument is the only difference from the variant that includes assets: 1 here, 0
// there. FindSceneObjectsOfType is bound to this function too.
MonoArray* Object_FindObjectsOfType(MonoObject* type) { return FindObjectsOfTypeFromScripting(type, 1); }
MonoArray* Object_FindObjectsOfTypeIncludingAssets(MonoObject* type) { return FindObjectsOfTypeFromScripting(type, 0); }

// Must work on any reference a script can print, so it goes through NativeOrNull and never raises
// for a missing native object.
MonoString* Object_ToString(MonoObject* object)
{
    Object* native = NativeOrNull(object);
    // A destroyed object prints as "null" too, although the managed reference itself is not null.
    if (native == nullptr)
        return scripting_string_new("null");
    VelkaStr type;
    // Every script component has the same native class ID, so the native class name would not tell
    // scripts apart; the script's own class name is used instead, without the engine prefix.
    if (native->GetClassID() == CLASS_ID(MonoBehaviour))
        type = static_cast<MonoBehaviour*>(native)->GetScriptClassName();
    else
        type = VelkaStr("VelkaEngine.") + native->GetClassName();
    // For example, an object named "Player" with the class name "GameObject" gives "Player
    // (VelkaEngine.GameObject)", while a script class Mover on it gives "Player (Mover)".
    const VelkaStr text = VelkaStr(native->GetName()) + " (" + type + ")";
    return scripting_string_new(text.c_str());
}

// The copy is named "<name>(Clone)" by the duplication.
MonoObject* Object_Internal_CloneSingle(MonoObject* source)
{
    // The source must be alive: a destroyed original raises here, before any duplication begins.
    Object& original = *Scripting::GetNativeOrRaise<Object>(source);
    return Scripting::ScriptingWrapperFor(DuplicateObject(original));
}
// A NaN or infinity would spread through the copy's cached matrices: such a
// placement is refused (said once) and the copy keeps the original's.
MonoObject* Object_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* source, const Vector3f* position, const Quaternionf* rotation)
{
    Object& original = *Scripting::GetNativeOrRaise<Object>(source);
    // Position and rotation are accepted or refused together: one NaN in the position also
    // discards a valid rotation. The script still gets a copy, so it need not handle a null result
    // for this case.
    if (!VELKA_FINITE_OR_ERROR_ONCE(
            IsFinite(*position) && IsFinite(*rotation), 0,
            "Object.Instantiate given a position or rotation that is not a finite number; the copy keeps the original's placement"))
        return Scripting::ScriptingWrapperFor(DuplicateObject(original));
    return Scripting::ScriptingWrapperFor(DuplicateObjectAt(original, *position, *rotation));
}

// True for an object in memory and also for one that is not loaded but that the persistent manager
// can supply. The argument is a plain number, so nothing here raises.
bool Object_DoesObjectWithInstanceIDExist(int instanceID)
{
    // Zero is the ID of no object, so it is answered without taking the lock.
    if (instanceID == 0)
        return false;
    // The lock keeps the ID table steady during the lookup. Only the yes or no is kept, never the
    // pointer, since the object could be destroyed as soon as the lock is released.
    LockObjectCreation();
    const bool inMemory = Object::IDToPointer(instanceID) != nullptr;
    // Released before the persistent manager is asked, so object creation is not held up by that
    // second lookup.
    UnlockObjectCreation();
    if (inMemory)
        return true;
    // The manager may be absent; an object that is not in memory then counts as not existing.
    PersistentManager* persistent = GetPersistentManagerPtr();
    return persistent != nullptr && persistent->IsObjectAvailable(instanceID);
}

// ---- Component

MonoObject* Component_get_transform(MonoObject* self)
{
    // Detached components are treated differently across these calls: this one raises, whereas the
    // component queries find nothing and messages are dropped.
    Velka::GameObject* gameObject = ComponentOf(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseMonoException("The component is not attached to any game object!");
    return Scripting::ScriptingWrapperForFromRawCall(gameObject->QueryComponentTransform());
}
MonoObject* Component_get_gameObject(MonoObject* self)
{
    // Unlike get_transform, there is no raise for a detached component; the null pointer is passed
    // on to the wrapper lookup.
    return Scripting::ScriptingWrapperForFromRawCall(ComponentOf(self).GetGameObjectPtr());
}

// A detached component finds nothing.
void Component_GetComponentFastPath(MonoObject* self, MonoObject* type, MonoObject** result)
{
    Velka::GameObject* gameObject = ComponentOf(self).GetGameObjectPtr();
    // Checked before the detached case is considered, so a null type raises even when there is no
    // game object to search.
    RaiseIfNullType(type);
    *result = gameObject != nullptr ? GetComponentFastPath(*gameObject, type, true) : nullptr;
}
// The matching components of the game object itself, inactive ones
// included, replace the list's entries.
void Component_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* resultList)
{
    Velka::GameObject* gameObject = ComponentOf(self).GetGameObjectPtr();
    RaiseIfNullType(type);
    // Without a list there is nothing to fill.
    if (gameObject == nullptr || resultList == nullptr)
        return;
    // Only four fields are set; the rest keep the defaults of ComponentQuery. The function's
    // return value is dropped because the answer is delivered through the list.
    ComponentQuery query;
    query.gameObject = gameObject;
    query.requestedType = type;
    query.resultList = resultList;
    query.includeInactive = true;
    GetComponentsImpl(query);
}

// ---- GameObject

MonoObject* GameObject_GetComponent(MonoObject* self, MonoObject* type)
{
    // The self check comes first, then the type check, and only then the search; the other type
    // queries keep the same order.
    Velka::GameObject& gameObject = GameObjectOf(self);
    RaiseIfNullType(type);
    return GetComponentFastPath(gameObject, type);
}
// The answer goes through the caller's out slot, null when nothing matches.
void GameObject_GetComponentFastPath(MonoObject* self, MonoObject* type, MonoObject** result)
{
    Velka::GameObject& gameObject = GameObjectOf(self);
    RaiseIfNullType(type);
    *result = GetComponentFastPath(gameObject, type, true);
}
MonoObject* GameObject_GetComponentByName(MonoObject* self, ICallString name)
{
    // Must precede the string conversion, since a raise after it would leave the string's memory
    // behind.
    Velka::GameObject& gameObject = GameObjectOf(self);
    const VelkaStr text = name.AsUTF8();
    return GetComponentByName(gameObject, text.c_str());
}
// The general form of the component search: the script's choices are copied into one query, and
// the implementation decides whether the answer is an array or goes into resultList. A null
// resultList is allowed through here.
MonoObject* GameObject_GetComponentsInternal(MonoObject* self, MonoObject* type, MonoObject* resultList, bool recursive, bool single,
                                             bool includeInactive, int direction, bool typedArray)
{
    Velka::GameObject& gameObject = GameObjectOf(self);
    RaiseIfNullType(type);
    ComponentQuery query;
    query.gameObject = &gameObject;
    query.requestedType = type;
    query.resultList = resultList;
    query.recursive = recursive;
    query.single = single;
    query.includeInactive = includeInactive;
    // The direction arrives as a plain int. Anything other than kQueryAncestors is taken as a
    // search of the children, so an unexpected number never reaches the query.
    query.direction = direction == kQueryAncestors ? kQueryAncestors : kQueryChildren;
    query.typedArray = typedArray;
    return GetComponentsImpl(query);
}
MonoObject* GameObject_get_transform(MonoObject* self)
{
    return Scripting::ScriptingWrapperForFromRawCall(GameObjectOf(self).QueryComponentTransform());
}
int GameObject_get_layer(MonoObject* self) { return GameObjectOf(self).GetLayer(); }
void GameObject_set_layer(MonoObject* self, int layer) { GameObjectOf(self).SetLayer(layer); }
// The managed get_active is bound here as well, while set_active writes the object's own flag
// through SetActive. An object activated under an inactive parent can therefore still read back as
// inactive.
bool GameObject_get_activeInHierarchy(MonoObject* self) { return GameObjectOf(self).IsActive(); }
bool GameObject_get_activeSelf(MonoObject* self) { return GameObjectOf(self).IsSelfActive(); }
void GameObject_SetActive(MonoObject* self, bool value) { GameObjectOf(self).SetSelfActive(value); }
void GameObject_SetActiveRecursively(MonoObject* self, bool value) { GameObjectOf(self).SetActiveRecursivelyDeprecated(value); }
// Static batching is no part of this player: never static.
bool GameObject_get_isStatic(MonoObject* self)
{
    // Called only for its check: a script asking about a destroyed object gets the exception, not
    // a plain false.
    GameObjectOf(self);
    return false;
}
// The value is dropped, but the wrapper is still checked, so setting it on a destroyed object
// raises as other setters do.
void GameObject_set_isStatic(MonoObject* self, bool) { GameObjectOf(self); }

MonoString* GameObject_get_tag(MonoObject* self)
{
    Velka::GameObject& gameObject = GameObjectOf(self);
    TagManager* tags = GetTagManagerPtr();
    // Copied out before a raise: the raise runs no destructor.
    char name[1024] = {};
    // At most 1023 bytes and the terminator are kept. Without a tag manager the buffer stays
    // zeroed and falls into the undefined-tag raise below.
    if (tags != nullptr)
        snprintf(name, sizeof(name), "%s", tags->TagToString(int(gameObject.GetTag())).c_str());
    // An empty name stands for both an index without a name and a missing tag manager; the script
    // sees the same exception for either.
    if (name[0] == '\0')
        Scripting::RaiseMonoException("GameObject has undefined tag!");
    return scripting_string_new(name);
}

// The tag index for a tag argument; raises for a null or unknown name.
int ScriptTag(ICallString tag)
{
    // Null is passed on as nullptr and not as an empty string, which leaves the lookup to raise
    // its own error for a null tag.
    if (tag.IsNull())
        return TagIndexOfNameForScripts(nullptr);
    // Plain storage needs no destructor, so the lookup below may raise while it is on the frame.
    char name[1024];
    {
        // The inner block ends the string's life before the lookup. If text were still alive when
        // the lookup raised, its memory would never be freed.
        const VelkaStr text = tag.AsUTF8();
        snprintf(name, sizeof(name), "%s", text.c_str());
    }
    // The lookup sees at most 1023 bytes of the name, as the buffer holds no more.
    return TagIndexOfNameForScripts(name);
}

void GameObject_set_tag(MonoObject* self, ICallString tag)
{
    // Resolved before the tag is looked up, so a destroyed object is reported ahead of an unknown
    // tag, and the tag is left untouched when either raises.
    Velka::GameObject& gameObject = GameObjectOf(self);
    gameObject.SetTag(uint32_t(ScriptTag(tag)));
}
bool GameObject_CompareTag(MonoObject* self, ICallString tag)
{
    Velka::GameObject& gameObject = GameObjectOf(self);
    // Compares indices, not text. A tag name that does not exist raises in ScriptTag instead of
    // comparing as false, so a misspelled name is noticed.
    return int(gameObject.GetTag()) == ScriptTag(tag);
}
bool Component_CompareTag(MonoObject* self, ICallString tag)
{
    Velka::GameObject* gameObject = ComponentOf(self).GetGameObjectPtr();
    // Looked up even when the component is detached, so an unknown tag raises in that case too;
    // with a known tag a detached component answers false.
    const int index = ScriptTag(tag);
    return gameObject != nullptr && int(gameObject->GetTag()) == index;
}
MonoObject* GameObject_FindGameObjectWithTag(ICallString tag)
{
    return Scripting::ScriptingWrapperFor(FindGameObjectWithTagIndex(ScriptTag(tag)));
}
MonoArray* GameObject_FindGameObjectsWithTag(ICallString tag)
{
    // Must come before the list is declared: ScriptTag can raise, and the list's destructor would
    // then be skipped.
    const int index = ScriptTag(tag);
    GameObjectList found;
    FindGameObjectsWithTagIndex(index, found);
    ScriptingManager* manager = GetScriptingManager();
    MonoClass* klass = manager != nullptr ? manager->ClassIDToScriptingClass(CLASS_ID(GameObject)) : nullptr;
    // Without the managed GameObject class no typed array can be made, so the script gets null.
    // When nothing carries the tag it gets an array of length zero instead.
    if (klass == nullptr)
        return nullptr;
    // The elements are references, hence the pointer size; the array is sized from the finished
    // list and filled in the list's order.
    MonoArray* array = scripting_array_new(klass, sizeof(MonoObject*), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        scripting_array_set_object(array, int(i), Scripting::ScriptingWrapperFor(found[i]));
    return array;
}
MonoObject* GameObject_CreatePrimitive(int kind)
{
    // Primitive creation is reached through a hook, so this code does not depend on it directly.
    // While no hook is installed the script gets null.
    Velka::GameObject* (*create)(int) = GetMonoHooks().createPrimitive;
    return create != nullptr ? Scripting::ScriptingWrapperFor(create(kind)) : nullptr;
}
MonoObject* GameObject_Find(ICallString path)
{
    const VelkaStr text = path.AsUTF8();
    // The search yields a transform, and its game object is what the script receives. As the
    // function's name says, only active objects are searched, so null does not prove that no such
    // object exists.
    Transform* found = FindActiveTransformWithPath(text.c_str());
    return found != nullptr ? Scripting::ScriptingWrapperFor(found->GetGameObjectPtr()) : nullptr;
}
// Runs for a managed object that has no native side yet, so self is not resolved with
// GetNativeOrRaise as elsewhere; the native object is made here and then tied to it.
void GameObject_Internal_CreateGameObject(MonoObject* self, ICallString name)
{
    // Only a null name gets the default; an empty string from the script is used as it is.
    const VelkaStr text = name.IsNull() ? VelkaStr("New Game Object") : name.AsUTF8();
    Velka::GameObject* created = CreateGameObject(text, "Transform", nullptr);
    // After this step the other calls can resolve self. The wrapper already exists, so it is
    // connected to the new object and no second one is requested.
    Scripting::ConnectScriptingWrapperToObject(self, created);
}
MonoObject* GameObject_AddComponentInternal(MonoObject* self, ICallString className)
{
    Velka::GameObject& gameObject = GameObjectOf(self);
    const VelkaStr text = className.AsUTF8();
    VelkaStr error;
    Velka::Component* added = AddComponentByName(gameObject, text.c_str(), &error);
    // A failure is logged against the game object instead of raised, and only when there is a text
    // for it; an empty error leaves a silent null.
    if (added == nullptr && !error.empty())
        ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
    return Scripting::ScriptingWrapperFor(added);
}

// Adds by managed type: the class is mapped to a native class ID first, and the class itself is
// kept only for scripts.
MonoObject* GameObject_Internal_AddComponentWithType(MonoObject* self, MonoObject* type)
{
    Velka::GameObject& gameObject = GameObjectOf(self);
    MonoClass* klass = type != nullptr ? scripting_class_from_systemtype(type) : nullptr;
    // A null type, a type without a class and a class without a native counterpart all end as a
    // negative ID and share the one error below; none of them raises.
    const int classID = klass != nullptr ? Scripting::NativeClassIDForScriptingClass(klass) : -1;
    if (classID < 0)
    {
        ErrorStringObject("AddComponent asking for invalid type", gameObject.GetInstanceID());
        return nullptr;
    }
    VelkaStr error;
    // For a script the ID names only MonoBehaviour, so the class must go along to say which script
    // to add. For other components the ID is enough and null is passed.
    Velka::Component* added =
        AddComponentWithRequirements(gameObject, classID, classID == CLASS_ID(MonoBehaviour) ? klass : nullptr, &error);
    if (added == nullptr && !error.empty())
        ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
    return Scripting::ScriptingWrapperFor(added);
}

// ---- messages by name; the options value has no effect.

enum MessageKind
{
    kSendMessage,
    kBroadcastMessage,
    kSendMessageUpwards,
};

// Common path of the six message calls. Callers resolve the object before entering, so the name
// string is made only once that check has passed. The value is handed on unchanged, null included.
void SendByName(Velka::GameObject& gameObject, ICallString methodName, MonoObject* value, MessageKind kind)
{
    const VelkaStr name = methodName.AsUTF8();
    switch (kind)
    {
    case kBroadcastMessage: BroadcastMessageToGameObject(gameObject, name.c_str(), value); break;
    case kSendMessageUpwards: SendMessageUpwardsFromGameObject(gameObject, name.c_str(), value); break;
    // Covers kSendMessage, which reaches the given game object only; a new kind without its own
    // case would also be sent this way.
    default: SendMessageToGameObject(gameObject, name.c_str(), value); break;
    }
}
void GameObject_SendMessage(MonoObject* self, ICallString name, MonoObject* value, int)
{
    // GameObjectOf is evaluated as an argument, so a destroyed object raises before SendByName
    // starts and creates its string.
    SendByName(GameObjectOf(self), name, value, kSendMessage);
}
void GameObject_BroadcastMessage(MonoObject* self, ICallString name, MonoObject* value, int)
{
    SendByName(GameObjectOf(self), name, value, kBroadcastMessage);
}
void GameObject_SendMessageUpwards(MonoObject* self, ICallString name, MonoObject* value, int)
{
    SendByName(GameObjectOf(self), name, value, kSendMessageUpwards);
}
// Adds the detached case to SendByName: a component without a game object drops the message
// without an error, although a destroyed component still raises.
void ComponentSend(MonoObject* self, ICallString name, MonoObject* value, MessageKind kind)
{
    Velka::GameObject* gameObject = ComponentOf(self).GetGameObjectPtr();
    if (gameObject != nullptr)
        SendByName(*gameObject, name, value, kind);
}
void Component_SendMessage(MonoObject* self, ICallString name, MonoObject* value, int) { ComponentSend(self, name, value, kSendMessage); }
void Component_BroadcastMessage(MonoObject* self, ICallString name, MonoObject* value, int)
{
    ComponentSend(self, name, value, kBroadcastMessage);
}
void Component_SendMessageUpwards(MonoObject* self, ICallString name, MonoObject* value, int)
{
    ComponentSend(self, name, value, kSendMessageUpwards);
}
// Takes a class name, whereas the managed GameObject method of the same name takes a type; the
// GameObject counterpart of this one is GetComponentByName. A detached component gives null.
MonoObject* Component_GetComponent(MonoObject* self, ICallString name)
{
    Velka::GameObject* gameObject = ComponentOf(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    const VelkaStr text = name.AsUTF8();
    return GetComponentByName(*gameObject, text.c_str());
}

// ---- Behaviour

Behaviour& BehaviourOf(MonoObject* self) { return *Scripting::GetNativeOrRaise<Behaviour>(self); }
bool Behaviour_get_enabled(MonoObject* self) { return BehaviourOf(self).GetEnabled(); }
void Behaviour_set_enabled(MonoObject* self, bool value) { BehaviourOf(self).SetEnabled(value); }
// Reports whether the behaviour is registered with its manager at this moment, rather than
// combining the enabled flag with the object's active state here.
bool Behaviour_get_isActiveAndEnabled(MonoObject* self) { return BehaviourOf(self).IsAddedToManager(); }
} // namespace objectbindings

// Each entry pairs the full managed name with its function. The runtime matches by name and does
// not compare signatures, so a changed parameter list must be changed on the managed side as well.
// Destroy and DestroyObject share a function, as do FindObjectsOfType and FindSceneObjectsOfType.
#define VELKA_OBJECT_BINDINGS_LIST(X)                                                                                                  \
    X("VelkaEngine.Object::Internal_CloneSingle", objectbindings::Object_Internal_CloneSingle)                                         \
    X("VelkaEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", objectbindings::Object_INTERNAL_CALL_Internal_InstantiateSingle) \
    X("VelkaEngine.Object::get_name", objectbindings::Object_get_name)                                                                 \
    X("VelkaEngine.Object::set_name", objectbindings::Object_set_name)                                                                 \
    X("VelkaEngine.Object::Destroy", objectbindings::Object_Destroy)                                                                   \
    X("VelkaEngine.Object::DestroyImmediate", objectbindings::Object_DestroyImmediate)                                                 \
    X("VelkaEngine.Object::FindObjectsOfType", objectbindings::Object_FindObjectsOfType)                                               \
    X("VelkaEngine.Object::get_hideFlags", objectbindings::Object_get_hideFlags)                                                       \
    X("VelkaEngine.Object::set_hideFlags", objectbindings::Object_set_hideFlags)                                                       \
    X("VelkaEngine.Object::DestroyObject", objectbindings::Object_Destroy)                                                             \
    X("VelkaEngine.Object::FindSceneObjectsOfType", objectbindings::Object_FindObjectsOfType)                                          \
    X("VelkaEngine.Object::FindObjectsOfTypeIncludingAssets", objectbindings::Object_FindObjectsOfTypeIncludingAssets)                 \
    X("VelkaEngine.Object::ToString", objectbindings::Object_ToString)                                                                 \
    X("VelkaEngine.Object::DoesObjectWithInstanceIDExist", objectbindings::Object_DoesObjectWithInstanceIDExist)
// Expands the list into the named table; the list macro is dropped right after it, and the three
// tables below follow the same pattern. A new binding needs its entry in the list, since defining
// the function alone does not make it callable by scripts.
VELKA_INTERNAL_CALL_TABLE(kObjectBindings, VELKA_OBJECT_BINDINGS_LIST)
#undef VELKA_OBJECT_BINDINGS_LIST

#define VELKA_COMPONENT_BINDINGS_LIST(X)                                                                             \
    X("VelkaEngine.Component::get_transform", objectbindings::Component_get_transform)                               \
    X("VelkaEngine.Component::get_gameObject", objectbindings::Component_get_gameObject)                             \
    X("VelkaEngine.Component::GetComponentFastPath", objectbindings::Component_GetComponentFastPath)                 \
    X("VelkaEngine.Component::GetComponent", objectbindings::Component_GetComponent)                                 \
    X("VelkaEngine.Component::GetComponentsForListInternal", objectbindings::Component_GetComponentsForListInternal) \
    X("VelkaEngine.Component::CompareTag", objectbindings::Component_CompareTag)                                     \
    X("VelkaEngine.Component::SendMessageUpwards", objectbindings::Component_SendMessageUpwards)                     \
    X("VelkaEngine.Component::SendMessage", objectbindings::Component_SendMessage)                                   \
    X("VelkaEngine.Component::BroadcastMessage", objectbindings::Component_BroadcastMessage)
VELKA_INTERNAL_CALL_TABLE(kComponentBindings, VELKA_COMPONENT_BINDINGS_LIST)
#undef VELKA_COMPONENT_BINDINGS_LIST

#define VELKA_GAME_OBJECT_BINDINGS_LIST(X)                                                                               \
    X("VelkaEngine.GameObject::CreatePrimitive", objectbindings::GameObject_CreatePrimitive)                             \
    X("VelkaEngine.GameObject::GetComponent", objectbindings::GameObject_GetComponent)                                   \
    X("VelkaEngine.GameObject::GetComponentFastPath", objectbindings::GameObject_GetComponentFastPath)                   \
    X("VelkaEngine.GameObject::GetComponentByName", objectbindings::GameObject_GetComponentByName)                       \
    X("VelkaEngine.GameObject::GetComponentsInternal", objectbindings::GameObject_GetComponentsInternal)                 \
    X("VelkaEngine.GameObject::AddComponentInternal", objectbindings::GameObject_AddComponentInternal)                   \
    X("VelkaEngine.GameObject::get_transform", objectbindings::GameObject_get_transform)                                 \
    X("VelkaEngine.GameObject::get_layer", objectbindings::GameObject_get_layer)                                         \
    X("VelkaEngine.GameObject::set_layer", objectbindings::GameObject_set_layer)                                         \
    X("VelkaEngine.GameObject::get_active", objectbindings::GameObject_get_activeInHierarchy)                            \
    X("VelkaEngine.GameObject::set_active", objectbindings::GameObject_SetActive)                                        \
    X("VelkaEngine.GameObject::SetActive", objectbindings::GameObject_SetActive)                                         \
    X("VelkaEngine.GameObject::get_activeSelf", objectbindings::GameObject_get_activeSelf)                               \
    X("VelkaEngine.GameObject::get_activeInHierarchy", objectbindings::GameObject_get_activeInHierarchy)                 \
    X("VelkaEngine.GameObject::SetActiveRecursively", objectbindings::GameObject_SetActiveRecursively)                   \
    X("VelkaEngine.GameObject::get_isStatic", objectbindings::GameObject_get_isStatic)                                   \
    X("VelkaEngine.GameObject::set_isStatic", objectbindings::GameObject_set_isStatic)                                   \
    X("VelkaEngine.GameObject::get_isStaticBatchable", objectbindings::GameObject_get_isStatic)                          \
    X("VelkaEngine.GameObject::get_tag", objectbindings::GameObject_get_tag)                                             \
    X("VelkaEngine.GameObject::set_tag", objectbindings::GameObject_set_tag)                                             \
    X("VelkaEngine.GameObject::CompareTag", objectbindings::GameObject_CompareTag)                                       \
    X("VelkaEngine.GameObject::FindGameObjectWithTag", objectbindings::GameObject_FindGameObjectWithTag)                 \
    X("VelkaEngine.GameObject::FindGameObjectsWithTag", objectbindings::GameObject_FindGameObjectsWithTag)               \
    X("VelkaEngine.GameObject::SendMessageUpwards", objectbindings::GameObject_SendMessageUpwards)                       \
    X("VelkaEngine.GameObject::SendMessage", objectbindings::GameObject_SendMessage)                                     \
    X("VelkaEngine.GameObject::BroadcastMessage", objectbindings::GameObject_BroadcastMessage)                           \
    X("VelkaEngine.GameObject::Internal_AddComponentWithType", objectbindings::GameObject_Internal_AddComponentWithType) \
    X("VelkaEngine.GameObject::Internal_CreateGameObject", objectbindings::GameObject_Internal_CreateGameObject)         \
    X("VelkaEngine.GameObject::Find", objectbindings::GameObject_Find)
VELKA_INTERNAL_CALL_TABLE(kGameObjectBindings, VELKA_GAME_OBJECT_BINDINGS_LIST)
#undef VELKA_GAME_OBJECT_BINDINGS_LIST

#define VELKA_BEHAVIOUR_BINDINGS_LIST(X)                                           \
    X("VelkaEngine.Behaviour::get_enabled", objectbindings::Behaviour_get_enabled) \
    X("VelkaEngine.Behaviour::set_enabled", objectbindings::Behaviour_set_enabled) \
    X("VelkaEngine.Behaviour::get_isActiveAndEnabled", objectbindings::Behaviour_get_isActiveAndEnabled)
VELKA_INTERNAL_CALL_TABLE(kBehaviourBindings, VELKA_BEHAVIOUR_BINDINGS_LIST)
#undef VELKA_BEHAVIOUR_BINDINGS_LIST
