/*
 * Answers script calls about the loaded level and loads, unloads or looks up scenes. Loading and
 * unloading share their first step: the scene manager turns a name or index into a scene path, a
 * shared asset path and a build index, and a failure there ends the call with null or false. The
 * table at the end ties each function to its script method.
 */
#include "Runtime/Scene/SceneManagement/ApplicationLevelBindings.h"

#include "Runtime/Mono/ApplicationBindings.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/SceneManagement/SceneManager.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

namespace
{
int Application_get_loadedLevel() { return GetSceneManager().GetLoadedLevelIndex(); }

MonoString* Application_get_loadedLevelName() { return scripting_string_from_engine_string(GetSceneManager().GetLoadedLevelName()); }

// An index of -1 goes by name.
MonoObject* Application_LoadLevelAsync(ICallString name, int index, bool additive, bool mustCompleteNextFrame)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    // A null script string becomes an empty name, so the text is read only from a string that
    // exists.
    const VelkaStr sceneName = name.IsNull() ? VelkaStr() : name.AsUTF8();
    VelkaStr path;
    VelkaStr sharedAssetsPath;
    int buildIndex = -1;
    if (!scenes.GetSceneAndSharedAssetPath(sceneName, index, path, sharedAssetsPath, buildIndex))
        return nullptr;
    // Needed for the call alone; the script receives the operation, not the scene.
    VelkaScene* scene = nullptr;
    AsyncOperation* operation = scenes.LoadSceneAsync(path, sharedAssetsPath, buildIndex, additive ? kSceneLoadAdditive : kSceneLoadSingle,
                                                      mustCompleteNextFrame, scene);
    return ScriptingAsyncOperationFor(operation);
}

bool Application_UnloadLevel(ICallString name, int index)
{
    RuntimeSceneManager& scenes = GetSceneManager();
    const VelkaStr sceneName = name.IsNull() ? VelkaStr() : name.AsUTF8();
    VelkaStr path;
    VelkaStr sharedAssetsPath;
    int buildIndex = -1;
    if (!scenes.GetSceneAndSharedAssetPath(sceneName, index, path, sharedAssetsPath, buildIndex))
        return false;
    // A path can resolve although the manager holds no such scene; the answer is then false, as it
    // is when UnloadScene refuses.
    VelkaScene* scene = scenes.FindSceneByPath(path);
    return scene != nullptr && scenes.UnloadScene(scene);
}

bool Application_CanStreamedLevelBeLoadedByName(ICallString name)
{
    if (name.IsNull())
        return false;
    const VelkaStr sceneName = name.AsUTF8();
    // Without build settings the asset bundles alone decide. An index of -1 means that the build
    // does not list the name.
    const BuildSettings* build = GetBuildSettingsPtr();
    return (build != nullptr && build->GetSceneIndex(sceneName) != -1) || GetSceneManager().IsSceneAvailableFromAssetBundle(sceneName);
}
} // namespace

#define VELKA_APPLICATION_LEVEL_BINDINGS_LIST(X)                                       \
    X("VelkaEngine.Application::get_loadedLevel", Application_get_loadedLevel)         \
    X("VelkaEngine.Application::get_loadedLevelName", Application_get_loadedLevelName) \
    X("VelkaEngine.Application::LoadLevelAsync", Application_LoadLevelAsync)           \
    X("VelkaEngine.Application::UnloadLevel", Application_UnloadLevel)                 \
    X("VelkaEngine.Application::CanStreamedLevelBeLoadedByName", Application_CanStreamedLevelBeLoadedByName)
VELKA_INTERNAL_CALL_TABLE(kApplicationLevelBindings, VELKA_APPLICATION_LEVEL_BINDINGS_LIST)
#undef VELKA_APPLICATION_LEVEL_BINDINGS_LIST
