#include "Runtime/Mono/Fixtures/ScriptFieldGame.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/StyleValueCalls.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
template<int kClassID>
class PlainObject : public Object
{
public:
    PlainObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
    ClassIDType GetClassIDVirtualInternal() const override { return ClassIDType(kClassID); }
    static Object* Produce(MemLabelId label, ObjectCreationMode mode)
    {
        void* memory = operator new(sizeof(PlainObject), label, false, 16, __FILE__, __LINE__);
        return memory ? new (memory) PlainObject(label, mode) : nullptr;
    }
};

// The class list is expanded into one case per class. Abstract classes and unknown IDs give null,
// so there is no factory for them.
Object::FactoryFunction* PlainFactory(int classID)
{
    switch (classID)
    {
#define VELKA_CLASS(id, Name, baseID, flags) \
    case id:                                 \
        return ((flags)&kClassAbstract) ? nullptr : &PlainObject<id>::Produce;
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
    }
    return nullptr;
}

// Registers a class after its bases by calling itself for a base that has no type information yet.
// Classes missing from the table or already registered are left as they are, which also makes
// repeated calls harmless.
void RegisterPlainClass(int classID)
{
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    if (entry == nullptr || Object::ClassIDToRTTI(classID))
        return;
    if (entry->baseClassID != kUndefinedClassID && Object::ClassIDToRTTI(entry->baseClassID) == nullptr)
        RegisterPlainClass(entry->baseClassID);
    Object::RegisterClass(entry->classID, entry->baseClassID, entry->name, int(sizeof(Object)), PlainFactory(classID),
                          (entry->flags & kClassAbstract) != 0, (entry->flags & kClassSealed) != 0);
}

// Registration callbacks take no arguments, so the class ID is carried in the template parameter.
template<int kClassID>
void RegisterPlainClassThunk()
{
    RegisterPlainClass(kClassID);
}

// Object, the scripting managers, and every class of the table as a plain
// stand-in that the real classes registered after it replace.
void RegisterScriptFieldGameBaseClasses()
{
    Object::RegisterClass();
    MonoManager::RegisterClass();
    MonoScript::RegisterClass();
    LevelGameManager::RegisterClass();
#define VELKA_CLASS(id, Name, baseID, flags) RegisterInitializeClassCallback(id, &RegisterPlainClassThunk<id>, nullptr, nullptr, nullptr);
#include "Runtime/Serialize/BaseClasses/ClassIDList.h"
#undef VELKA_CLASS
}

void SetUpObjectModel()
{
    StartObjectModel(
        {&RegisterScriptFieldGameBaseClasses, &RegisterSceneClasses, &RegisterClass_MonoBehaviour, &RegisterClass_DelayedCallManager});
    InitializeMessageIdentifierRegistry();
    Velka::GameObject::InitializeMessageIdentifiers();
    Object::CallInitializeClass();
    Object::CallPostInitializeClass();
    Velka::GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    // The file system and persistent manager are created only if absent, so ones the process
    // already has are kept.
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    if (GetPersistentManagerPtr() == nullptr)
        CreatePersistentManager(2);
}
} // namespace

// The error pointer must not be null, since failures here write through it unchecked. A later call
// ignores its folder and returns the first outcome, leaving the error text untouched.
bool StartScriptFieldGame(const std::string& folder, std::string* error)
{
    // 0 is not started, 1 is running and -1 is failed.
    static int s_State = 0;
    if (s_State != 0)
        return s_State > 0;
    // Marked as failed before any work, so each early return below leaves that state behind and a
    // half-finished start is never tried again. Only the last step changes it to 1.
    s_State = -1;
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    const std::string data = folder + "/Game_Data";
    if (!WriteMonoDataFolder(data, {}, error) || !WriteManagedFolder(data, {}, error))
        return false;
    // The core list as the player registers it (without the scene-management tables).
    AddInternalCallRegistration(&RegisterCoreInternalCalls);
    AddInternalCallRegistration(&RegisterStyleValueCallsForTests);
    const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
    const char* argv[] = {"velka-script-fields"};
    if (!LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), 1, argv))
    {
        *error = "the runtime did not start";
        return false;
    }
    InstallMonoNativeLibraryHooks(MonoFolder(data).c_str());
    SetUpObjectModel();
    SerializeByteArray mainData;
    WriteTestGameMainData(mainData, false, true);
    const std::string path = data + "/mainData";
    if (!WriteBytesToFile(path.c_str(), mainData))
    {
        *error = "mainData could not be written";
        return false;
    }
    GetFileSystem()->SetCurrentDirectory(data.c_str());
    // The mask has only the script manager's bit set, so that is the one manager asked for from
    // the file.
    const VelkaStr loadError = PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kMonoManager);
    // An empty error text alone is not enough: the manager must also exist. If only the manager is
    // missing, the message ends after the colon.
    if (!loadError.empty() || GetMonoManagerPtr() == nullptr)
    {
        *error = "mainData did not load: " + std::string(loadError.c_str());
        return false;
    }
    s_State = 1;
    return true;
}
