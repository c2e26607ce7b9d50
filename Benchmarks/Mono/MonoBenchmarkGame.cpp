/*
 * Brings up a scripting runtime and a small test game for the Mono benchmarks, ending the process
 * on the first failure. Control runs through three steps in order, as LoadedGame does: start the
 * runtime on a data folder, set up the object model and its managers, then write and load mainData
 * from that folder. The steps hand over through process-wide state (registered classes, the
 * manager context, the file system) rather than through return values, and the last one yields the
 * loaded MonoManager.
 */
#include "Benchmarks/Mono/MonoBenchmarkGame.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/CullingGroupBindings.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/Fixtures/FixtureClass.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"

// Does not return, since abort ends the process. Callers rely on that: they use a pointer right
// after its null check, with no return in between.
void FailMonoBenchmark(const char* what)
{
    fprintf(stderr, "%s\n", what);
    abort();
}

// With managedAssemblies false, neither the managed folder is written nor the native library hooks
// installed; the rest of the start is the same.
void StartMonoBenchmarkRuntime(const std::string& data, std::initializer_list<const char*> argv, bool managedAssemblies)
{
    std::string error;
    if (!WriteMonoDataFolder(data, {}, &error) || (managedAssemblies && !WriteManagedFolder(data, {}, &error)))
        FailMonoBenchmark(error.c_str());
    // The core list as the player registers it (without the scene-management tables).
    AddInternalCallRegistration(&RegisterCoreInternalCalls);
    const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
    // The argument count comes from the list itself: the frame benchmark passes two strings, so
    // the runtime gets 2.
    if (!LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), int(argv.size()),
                         argv.begin()))
        FailMonoBenchmark("the scripting runtime did not start");
    InstallHookRows(MonoHookRows());
    InstallMonoSteps();
    InstallHookRows(CullingGroupScriptingHookRows());
    if (managedAssemblies)
        InstallMonoNativeLibraryHooks(MonoFolder(data).c_str());
}

// Object, the scripting managers, and every class of the table as an
// abstract stand-in that the real classes registered after it replace.
void RegisterMonoBenchmarkBaseClasses()
{
    Object::RegisterClass();
    MonoManager::RegisterClass();
    MonoScript::RegisterClass();
    LevelGameManager::RegisterClass();
// Including the class list expands this macro once per row, and only the id of a row is used.
#define VELKA_CLASS(id, Name, baseID, flags) \
    RegisterInitializeClassCallback(id, &RegisterAbstractFixtureClassWithBasesThunk<id>, nullptr, nullptr, nullptr);
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
}

void SetUpMonoBenchmarkObjectModel(const MonoBenchmarkClasses& classes)
{
    if (classes.scene)
        Thread::mainThreadId = Thread::GetCurrentThreadID();
    std::vector<ClassRegistration> registrations = {&RegisterMonoBenchmarkBaseClasses};
    if (classes.scene)
        registrations.insert(registrations.end(),
                             {&RegisterClass_EditorExtension, &Velka::RegisterClass_GameObject, &Velka::RegisterClass_Component,
                              &RegisterClass_Transform, &RegisterClass_Behaviour, &RegisterClass_MonoBehaviour});
    if (classes.delayedCallManager)
        registrations.push_back(&RegisterClass_DelayedCallManager);
    StartObjectModel(registrations);
    if (classes.scene)
    {
        InitializeMessageIdentifierRegistry();
        Velka::GameObject::InitializeMessageIdentifiers();
        Object::CallInitializeClass();
        Object::CallPostInitializeClass();
        Velka::GameObject::InitializeMessageHandlers();
    }
    // The context is initialised before the delayed call manager is stored in it below.
    InitializeManagerContext();
    CreateFileSystem();
    CreatePersistentManager(2);
    if (classes.delayedCallManager)
        SetManagerPtrInContext(ManagerContext::kDelayedCallManager,
                               Object::Produce(CLASS_ID(DelayedCallManager), 0, kMemBaseObject, kObjectCreationLocked));
}

// Needs the file system and manager context made by the object model setup. loadSeconds may be
// null when no timing is wanted.
MonoManager& LoadMonoBenchmarkMainData(const std::string& data, double* loadSeconds)
{
    SerializeByteArray mainData;
    WriteTestGameMainData(mainData, false, true);
    const std::string path = data + "/mainData";
    if (!WriteBytesToFile(path.c_str(), mainData))
        FailMonoBenchmark("cannot write mainData");
    GetFileSystem()->SetCurrentDirectory(data.c_str());
    // The clock starts after mainData is written and the directory changed, so loadSeconds covers
    // the load alone.
    const auto start = std::chrono::steady_clock::now();
    PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kMonoManager);
    if (loadSeconds != nullptr)
        *loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || manager->GetEngineImage() == nullptr)
        FailMonoBenchmark("the test game did not load");
    return *manager;
}
