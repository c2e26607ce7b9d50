/*
 * Binds two managed DontDestroyOnLoad names to one function that turns the managed wrapper into
 * its native object and passes it to the scene manager.
 */
#include "Runtime/Scene/SceneManagement/ObjectSceneBindings.h"

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

namespace objectscenebindings
{
void Object_DontDestroyOnLoad(MonoObject* target)
{
    // A null target is caught before the wrapper is read, and a wrapper with no native object left
    // gives null too, so both end at the check below.
    Object* object = target != nullptr ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(target)) : nullptr;
    if (object != nullptr)
        GetSceneManager().DontDestroyOnLoad(object);
}
} // namespace objectscenebindings

#define VELKA_OBJECT_SCENE_BINDINGS_LIST(X) X("VelkaEngine.Object::DontDestroyOnLoad", objectscenebindings::Object_DontDestroyOnLoad)
VELKA_INTERNAL_CALL_TABLE(kObjectSceneBindings, VELKA_OBJECT_SCENE_BINDINGS_LIST)
#undef VELKA_OBJECT_SCENE_BINDINGS_LIST

#define VELKA_APPLICATION_SCENE_BINDINGS_LIST(X) \
    X("VelkaEngine.Application::DontDestroyOnLoad", objectscenebindings::Object_DontDestroyOnLoad)
VELKA_INTERNAL_CALL_TABLE(kApplicationSceneBindings, VELKA_APPLICATION_SCENE_BINDINGS_LIST)
#undef VELKA_APPLICATION_SCENE_BINDINGS_LIST
