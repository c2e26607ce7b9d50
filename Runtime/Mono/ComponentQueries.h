#pragma once
// Components found for scripts, by managed type or by name, and messages
// sent by method name to the scripts of a game object and its hierarchy.
// A requested managed class is turned into a native matching rule once per
// query, read from its class-ID tag; the hierarchy is walked natively and
// the answers are the components' wrappers (a script component's wrapper is
// its instance).
//
// Threading: main thread (the internal calls behind the managed bindings).
// Ownership: the returned managed objects belong to the collector; the
// wrappers they hold are pinned by their objects.
// Errors: a null requested type is the caller's to refuse (the bindings
// raise ArgumentException "Type cannot be null."); a message that cannot be
// passed to the found method is logged against the receiving behaviour and
// that method is not called. Script exceptions are logged, never thrown on.
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace Velka
{
class Component;
class GameObject;
}
class MonoBehaviour;

// How a requested class matches components: by engine class ID (derived or
// exact) or, for every other class, as a script class.
struct ComponentQueryRule
{
    enum Kind
    {
        kDerivedClassID,
        kExactClassID,
        kScriptClass,
    };
    Kind kind = kScriptClass;
    int classID = -1;
    MonoClass* scriptClass = nullptr;
};
// A tag that is non-zero and below 0xFFFFFFFC names tag / 4, exact when bit
// 1 is set; anything else (no tag, interfaces, script classes) is the script
// rule.
ComponentQueryRule ComponentQueryRuleForClass(MonoClass* klass);
bool ComponentMatchesQueryRule(const ComponentQueryRule& rule, int classID, Velka::Component& component);

enum ComponentQueryDirection : int
{
    kQueryChildren = 0,
    kQueryAncestors = 1,
};

struct ComponentQuery
{
    Velka::GameObject* gameObject = nullptr;
    MonoObject* requestedType = nullptr;
    // A managed List`1 to fill, or null for a new array.
    MonoObject* resultList = nullptr;
    bool recursive = false;
    bool single = false;
    bool includeInactive = false;
    ComponentQueryDirection direction = kQueryChildren;
    // The new array is of the requested class, else of Component.
    bool typedArray = false;
};

// The first matching component of the game object itself (inactive ones
// included) or null. fromRawCall: called in the body of a raw internal call
// (RawInternalCalls.h), which binds a new wrapper outside the unsafe mode.
MonoObject* GetComponentFastPath(Velka::GameObject& gameObject, MonoObject* requestedType, bool fromRawCall = false);
// Single: the first match or null. Many: a new array, or null once the list
// was filled. The requested type must not be null.
MonoObject* GetComponentsImpl(const ComponentQuery& query);
// An engine component class name, else a script class by runtime script or
// by full class name on the game object.
MonoObject* GetComponentByName(Velka::GameObject& gameObject, const char* name);

// True when at least one method was called, or when the receiver vanished
// during a call. value may be null (no argument).
bool SendMessageToGameObject(Velka::GameObject& gameObject, const char* name, MonoObject* value);
bool BroadcastMessageToGameObject(Velka::GameObject& gameObject, const char* name, MonoObject* value);
bool SendMessageUpwardsFromGameObject(Velka::GameObject& gameObject, const char* name, MonoObject* value);
