/*
 * Creates game objects and attaches components to them, by class ID, script class or name. Adding
 * works in two phases: a recursive walk first checks the requested component and everything it
 * requires, without touching the game object, and only a fully accepted plan is then attached in
 * order. Two lists carry the walk: one holds each request as soon as it is accepted for checking,
 * the other receives it once its requirements are listed. Failures come back as false or null,
 * with text appended to an optional error string. The creation functions build the object first
 * and then add components by name through the same route.
 */
#include "Runtime/Scene/GameObjectUtility.h"

#include <cstdarg>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/IScriptComponentBridge.h"

using Velka::Component;
using Velka::GameObject;

namespace
{
// Used as a bit mask on the hide flags, so flags of 8 or 12 match and 4 does not.
constexpr int kGeneratedPrefabHideFlag = 8;

// Callers may pass a null error to drop the message. Text is appended without a separator, so a
// string reused across calls accumulates messages.
void Report(VelkaStr* error, const TempString& text)
{
    if (error)
        error->append(text.c_str(), text.size());
}

const char* ClassName(int classID) { return Object::ClassIDToString(classID); }

// Script components are compared by their script class, native ones by the
// managed class of their class ID.
bool GameObjectHasScriptClass(const GameObject& gameObject, MonoClass* scriptClass, IScriptComponentBridge& bridge)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const int classID = gameObject.GetComponentClassIDAtIndex(i);
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        MonoClass* klass = nullptr;
        if (Object::IsDerivedFromClassID(classID, CLASS_ID(MonoBehaviour)))
            klass = component ? bridge.GetComponentScriptClass(*component) : nullptr;
        else
            klass = bridge.ClassIDToScriptingClass(classID);
        if (klass && bridge.IsSubclassOf(klass, scriptClass))
            return true;
    }
    return false;
}

// Does the actual creation and attachment; requirements and conflicts are not examined here, apart
// from the duplicate Transform test. Returns null if production fails or the component does not
// survive the binding of its script.
Component* ProduceAndAttachComponent(MonoScript* script, int classID, GameObject& gameObject, MonoClass* scriptClass, VelkaStr* error)
{
    if (classID == CLASS_ID(Transform) && gameObject.QueryComponentExactTypeImplementation(CLASS_ID(Transform)))
    {
        Report(error, FormatTempString("Can't add a %s component because one is already added.", ClassName(classID)));
        return nullptr;
    }
    Object* object = Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked);
    // An object of the wrong type has already been created by this point, so it must be destroyed
    // before returning or it would leak.
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(Component)))
    {
        if (object)
            DestroySingleObject(object);
        Report(error, FormatTempString("Can't add component because the component '%s' can't be produced.", ClassName(classID)));
        return nullptr;
    }
    Component* component = static_cast<Component*>(object);
    // Puts the fields in their default state before the game object gets to see the component.
    component->Reset();
    gameObject.AddComponentInternal(component);

    if (classID == CLASS_ID(MonoBehaviour))
    {
        // Taken before any script is bound, because the pointer may dangle afterwards. Looking the
        // ID up again and comparing pointers detects that without dereferencing the component.
        const int instanceID = component->GetInstanceID();
        if (IScriptComponentBridge* bridge = GetIScriptComponentBridge())
        {
            // A known script asset takes precedence; without one the component is bound straight
            // to the class.
            if (script)
                bridge->SetScript(*component, script);
            else
                bridge->SetClass(*component, scriptClass);
        }
        // Script code may have destroyed it.
        if (Object::IDToPointer(instanceID) != component)
            return nullptr;
    }

    // Runs again because a script component has only now been given its class. The defaults have
    // to be in place before the awake call below.
    component->Reset();
    component->SmartReset();
    if (classID == CLASS_ID(Transform) || classID == CLASS_ID(RectTransform))
        gameObject.EnsureUniqueTransform(classID == CLASS_ID(Transform), true);
    component->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return component;
}

// Reads names until it meets a null pointer, so every caller's argument list must end with one. A
// null firstName adds nothing, and the variable arguments are then never read.
void AddComponentsByNameV(GameObject& gameObject, const char* firstName, va_list names)
{
    for (const char* name = firstName; name != nullptr; name = va_arg(names, const char*))
    {
        // A fresh string per name keeps one failure's text out of the next. A failed name is
        // logged against the game object and the loop goes on with the remaining names.
        VelkaStr error;
        if (AddComponentByName(gameObject, name, &error) == nullptr)
            ErrorStringObject(error.c_str(), gameObject.GetInstanceID());
    }
}

// Returns null if production fails. The hide flags are written only when setHideFlags is true;
// otherwise hideFlags is ignored.
GameObject* NewGameObject(const VelkaStr& name, bool active, int hideFlags, bool setHideFlags)
{
    GameObject* gameObject = static_cast<GameObject*>(ObjectProducer<GameObject>::Produce(kMemBaseObject, kObjectCreationLocked));
    if (gameObject == nullptr)
        return nullptr;
    // The ID is assigned before the object is set up and awakened, and activation comes last, once
    // the name and defaults are in place.
    Object::AllocateAndAssignInstanceID(gameObject);
    if (setHideFlags)
        gameObject->SetHideFlags(hideFlags);
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (active)
        gameObject->Activate();
    return gameObject;
}
} // namespace

// Stops an abstract requirement from being added automatically, since there is no single class to
// pick. The error lists the concrete choices so the user can add one first. A class ID without
// type information passes.
bool CheckRequiredComponentIsConcrete(GameObject& gameObject, int classID, VelkaStr* error)
{
    if (!Object::ClassIDToRTTI(classID) || !Object::ClassIDToRTTI(classID)->isAbstract)
        return true;
    ObjectArray<ClassIDType> concrete;
    Object::FindAllDerivedClasses(classID, concrete, true);
    TempString names;
    for (size_t i = 0; i < concrete.size(); ++i)
    {
        // Two candidates A and B produce 'A' or 'B'; the separator is skipped before the first.
        if (i > 0)
            names += " or ";
        names += "'";
        names += ClassName(concrete[i]);
        names += "'";
    }
    Report(error, FormatTempString("Adding component failed. Add required component of type %s to the game object '%s' first.",
                                   names.c_str(), gameObject.GetName()));
    return false;
}

// Turns the script's status into an error message. Passing a null script is a valid way to get the
// "couldn't be found" message.
bool CheckScriptCanBeAdded(MonoScript* script, VelkaStr* error)
{
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    if (script == nullptr || bridge == nullptr)
    {
        Report(error, TempString("Can't add script behaviour because the script couldn't be found."));
        return false;
    }
    const char* name = bridge->GetScriptName(script);
    const int status = bridge->GetScriptStatus(script);
    // Stays null when the script is acceptable. Every message assigned below has exactly one %s,
    // which the script name fills at the end, so a new message must keep to that.
    const char* format = nullptr;
    // The order decides which message wins: an editor script with status -3 gets the file name
    // message, while one with status 0 is still refused by the next test. Nonzero codes not
    // listed, such as -2, end in the last branch.
    if (status == -3)
        format = "Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!";
    else if (bridge->IsEditorScript(script))
        format =
            "Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.";
    else if (status == -1)
        format = "Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.";
    else if (status == -4)
        format = "Can't add script behaviour %s. The script class can't be abstract!";
    else if (status == -5)
        format = "Can't add script behaviour %s. The script can't be an interface!";
    else if (status == -6)
        format = "Can't add script behaviour %s. Generic MonoBehaviours are not supported!";
    else if (status != 0)
        format = "Can't add script behaviour %s. The script needs to derive from MonoBehaviour!";
    if (format == nullptr)
        return true;
    Report(error, FormatTempString(format, name));
    return false;
}

// Handles the requirements declared by a script class, calling back into CollectComponentsToAdd
// for each unmet one. With no bridge or no class there is nothing to require, so it succeeds.
bool CollectScriptRequiredComponents(MonoClass* scriptClass, GameObject& gameObject, ComponentRequestList& toAdd,
                                     ComponentRequestList& inProgress, VelkaStr* error)
{
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    if (bridge == nullptr || scriptClass == nullptr)
        return true;
    dynamic_array<MonoClass*> types(kMemTempAlloc);
    bridge->GetRequiredComponentTypes(scriptClass, types);
    for (MonoClass* type : types)
    {
        // Skips requirements already met by the game object or by a request being processed. The
        // second case also ends cycles between scripts that require each other.
        if (type == nullptr || ComponentRequestListHasScriptClass(inProgress, type) || GameObjectHasScriptClass(gameObject, type, *bridge))
            continue;
        // Stays -1 until the type resolves to a native component; a negative value sends it to the
        // script lookup below.
        int classID = -1;
        MonoClass* requiredScriptClass = nullptr;
        const char* nameSpace = bridge->GetClassNamespace(type);
        if (nameSpace && strcmp(nameSpace, "VelkaEngine") == 0)
        {
            const int native = Object::StringToClassID(bridge->GetClassName(type));
            if (native >= 0 && Object::IsDerivedFromClassID(native, CLASS_ID(Component)))
                classID = native;
        }
        if (classID < 0)
        {
            MonoScript* script = bridge->FindRuntimeScript(type);
            // A type that is neither a native component nor a known script is passed over and does
            // not fail the whole add.
            if (script == nullptr)
                continue;
            classID = CLASS_ID(MonoBehaviour);
            requiredScriptClass = bridge->GetScriptClass(script);
        }
        if (!CheckRequiredComponentIsConcrete(gameObject, classID, error))
            return false;
        if (!CollectComponentsToAdd(gameObject, classID, requiredScriptClass, toAdd, inProgress, error))
            return false;
    }
    return true;
}

// Checks one component, then recurses into its requirements, and appends it to toAdd last. That
// order puts every requirement ahead of what needs it. On failure both lists may be left partly
// filled, so callers must discard them.
bool CollectComponentsToAdd(GameObject& gameObject, int classID, MonoClass* scriptClass, ComponentRequestList& toAdd,
                            ComponentRequestList& inProgress, VelkaStr* error)
{
    const char* name = ClassName(classID);
    const char* owner = gameObject.GetName();
    if (gameObject.IsDestroying())
    {
        Report(error, TempString("Can't add component to object that is being destroyed."));
        return false;
    }
    if (!Object::IsDerivedFromClassID(classID, CLASS_ID(Component)))
    {
        Report(error, FormatTempString("Can't add component because '%s' is not derived from Component.", name));
        return false;
    }
    if (Component* present = gameObject.FindConflictingComponentPtr(classID))
    {
        Report(error, FormatTempString("Can't add component '%s' to %s because it conflicts with the existing '%s' derived component!",
                                       name, owner, present->GetClassName()));
        return false;
    }
    // The check above sees only attached components. This one covers requests that are accepted
    // but not yet attached, so two components in the same plan cannot conflict.
    const ComponentClassIDList& conflicts = GetConflictingComponents(classID);
    for (const ComponentRequest& request : inProgress)
        for (int conflicting : conflicts)
            if (Object::IsDerivedFromClassID(request.classID, conflicting))
            {
                Report(error, FormatTempString("Can't add component '%s' to %s because it conflicts with the '%s' derived component!", name,
                                               owner, ClassName(conflicting)));
                return false;
            }
    if (!CanAddComponentOfClass(gameObject, classID))
    {
        Report(error, FormatTempString("Can't add component '%s' to %s because such a component is already added to the game object!", name,
                                       owner));
        return false;
    }
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kGeneratedPrefabHideFlag))
    {
        Report(
            error,
            FormatTempString(
                "Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                name, owner));
        return false;
    }
    if (Object::ClassIDToRTTI(classID)->isAbstract)
    {
        Report(error,
               FormatTempString(
                   "Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                   name, name));
        return false;
    }

    // Must come before the recursion. If A requires B and B requires A, then A is listed here, B
    // is visited, B finds A in inProgress and skips it, and toAdd ends up as B, A. Without this
    // line the recursion would not end.
    inProgress.push_back({classID, scriptClass});

    // Copied: building the tables happens once, but the recursion below may
    // not hold a reference into them across other queries.
    const ComponentClassIDList required = GetRequiredComponents(classID);
    for (int requiredClass : required)
    {
        // A derived class is enough in the pending list, so a requirement is not added again when
        // a more specific component is on its way.
        if (gameObject.QueryComponentImplementation(requiredClass) || ComponentRequestListHasDerivedClass(inProgress, requiredClass))
            continue;
        if (!CheckRequiredComponentIsConcrete(gameObject, requiredClass, error))
            return false;
        if (!CollectComponentsToAdd(gameObject, requiredClass, nullptr, toAdd, inProgress, error))
            return false;
    }

    if (classID == CLASS_ID(MonoBehaviour))
    {
        IScriptComponentBridge* bridge = GetIScriptComponentBridge();
        if (bridge == nullptr || scriptClass == nullptr)
        {
            // Called only for its message; a null script always makes it report and return false.
            CheckScriptCanBeAdded(nullptr, error);
            return false;
        }
        // A class with no script asset skips the status check and can still be added, in which
        // case it is later bound by class.
        if (MonoScript* script = bridge->FindRuntimeScript(scriptClass))
            if (!CheckScriptCanBeAdded(script, error))
                return false;

        // If the class or one of its bases allows a single instance, any attached script deriving
        // from that base blocks the add, even when it is a different subclass.
        if (MonoClass* single = FindSingleInstanceBaseClass(scriptClass))
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            {
                if (!Object::IsDerivedFromClassID(gameObject.GetComponentClassIDAtIndex(i), CLASS_ID(MonoBehaviour)))
                    continue;
                Component* component = gameObject.GetComponentPtrAtIndex(i);
                MonoClass* present = component ? bridge->GetComponentScriptClass(*component) : nullptr;
                if (present == nullptr || !bridge->IsSubclassOf(present, single))
                    continue;
                // The longer message is for siblings: if B and C both derive from single-instance
                // A and B is attached, adding C has to name A to explain the refusal.
                if (present == single)
                    Report(error, FormatTempString("Can't add '%s' to %s because a '%s' is already added to the game object!",
                                                   bridge->GetClassName(scriptClass), owner, bridge->GetClassName(present)));
                else
                    Report(
                        error,
                        FormatTempString(
                            "Can't add '%s' to %s because a '%s' is already added to the game object!\nA GameObject can only contain one '%s' component",
                            bridge->GetClassName(scriptClass), owner, bridge->GetClassName(present), bridge->GetClassName(single)));
                return false;
            }

        if (!CollectScriptRequiredComponents(scriptClass, gameObject, toAdd, inProgress, error))
            return false;
    }

    // Reached only after all requirements were collected, which makes the originally requested
    // component the last entry.
    toAdd.push_back({classID, scriptClass});
    return true;
}

// Skips all collection and checking, so callers must have done that or not need it. The script
// asset is looked up when possible; otherwise null is passed on and the class alone is used.
Component* AttachComponentDirectly(GameObject& gameObject, int classID, MonoClass* scriptClass, VelkaStr* error)
{
    IScriptComponentBridge* bridge = GetIScriptComponentBridge();
    MonoScript* script = bridge && scriptClass ? bridge->FindRuntimeScript(scriptClass) : nullptr;
    return ProduceAndAttachComponent(script, classID, gameObject, scriptClass, error);
}

// Returns the requested component, not one of its requirements: attaching runs front to back and
// the request is last. For toAdd of B, A, B is attached first and A is returned. If an attachment
// fails, those made before it stay on the game object.
Component* AddComponentWithRequirements(GameObject& gameObject, int classID, MonoClass* scriptClass, VelkaStr* error)
{
    ComponentRequestList toAdd(kMemTempAlloc);
    ComponentRequestList inProgress(kMemTempAlloc);
    if (!CollectComponentsToAdd(gameObject, classID, scriptClass, toAdd, inProgress, error) || toAdd.empty())
        return nullptr;
    Component* component = nullptr;
    for (const ComponentRequest& request : toAdd)
    {
        component = AttachComponentDirectly(gameObject, request.classID, request.scriptClass, error);
        // What follows requires this one.
        if (component == nullptr)
            return nullptr;
    }
    return component;
}

// Resolves native classes before scripts, so a native component wins when a script shares its
// name. A name that matches a native class which is not a component still gets the script lookup.
Component* AddComponentByName(GameObject& gameObject, const char* className, VelkaStr* error)
{
    static const char kPrefix[] = "VelkaEngine.";
    // The terminator is left out of the comparison, so 12 characters are matched and skipped:
    // "VelkaEngine.Transform" becomes "Transform". Names without the prefix are used as they are.
    if (strncmp(className, kPrefix, sizeof(kPrefix) - 1) == 0)
        className += sizeof(kPrefix) - 1;
    const int classID = Object::StringToClassID(className);
    if (classID >= 0 && Object::IsDerivedFromClassID(classID, CLASS_ID(Component)))
        return AddComponentWithRequirements(gameObject, classID, nullptr, error);
    if (IScriptComponentBridge* bridge = GetIScriptComponentBridge())
        if (MonoScript* script = bridge->FindRuntimeScriptByName(className))
            return AddComponentWithRequirements(gameObject, CLASS_ID(MonoBehaviour), bridge->GetScriptClass(script), error);
    // Both lookups failed. The class ID tells an unknown name apart from a known class that cannot
    // be a component.
    if (classID < 0)
        Report(error, FormatTempString("Can't add component because class '%s' doesn't exist!", className));
    else
        Report(error, FormatTempString("Can't add component because '%s' is not derived from Component.", className));
    return nullptr;
}

// The list must end with a null pointer. Failures are logged per name and not returned to the
// caller.
void AddComponentsByName(GameObject& gameObject, const char* firstName, ...)
{
    va_list names;
    va_start(names, firstName);
    AddComponentsByNameV(gameObject, firstName, names);
    va_end(names);
}

// The object is already active when its components are added. A component that fails to be added
// does not prevent the object from being returned; null means the object itself could not be
// produced. The name list must end with a null pointer.
GameObject* CreateGameObject(const VelkaStr& name, const char* firstComponent, ...)
{
    GameObject* gameObject = NewGameObject(name, true, 0, false);
    if (gameObject == nullptr)
        return nullptr;
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNameV(*gameObject, firstComponent, names);
    va_end(names);
    return gameObject;
}

// Differs from CreateGameObject in that the caller chooses activation, and the hide flags are set
// before any component is added, so the checks made while adding see them.
GameObject* CreateGameObjectWithHideFlags(const VelkaStr& name, bool active, int hideFlags, const char* firstComponent, ...)
{
    GameObject* gameObject = NewGameObject(name, active, hideFlags, true);
    if (gameObject == nullptr)
        return nullptr;
    va_list names;
    va_start(names, firstComponent);
    AddComponentsByNameV(*gameObject, firstComponent, names);
    va_end(names);
    return gameObject;
}

// Resets an existing object in the same order as a new component, but wakes it with the default
// mode instead of the one for creation from code.
void SmartResetObject(Object& object)
{
    object.Reset();
    object.SmartReset();
    object.AwakeFromLoad(kDefaultAwakeFromLoad);
}
