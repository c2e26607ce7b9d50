/*
 * Sets up the object model and loads a small test game for script tests, each once per process.
 * LoadTestGame starts the runtime, sets up the object model, writes the game's files and loads its
 * managers, keeping the outcome with the captured output for later callers. The remaining
 * functions read a stored object into a live one and filter log entries.
 */
#include "Runtime/Mono/TestSupport/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectTestSupport.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/TemporaryFolder.h"

void ScriptTest::SetUpObjectModel(const std::vector<ClassRegistration>& moduleClasses)
{
    // The first call decides the class list. Module classes passed later are ignored, so a test
    // that needs them must call this before anything loads the game.
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    // The scripting classes, the scene classes scripts live on and their
    // bases first, so that the table's test objects fill only the other IDs.
    std::vector<ClassRegistration> classes{[] {
                                               Object::RegisterClass();
                                               MonoManager::RegisterClass();
                                               MonoScript::RegisterClass();
                                               LevelGameManager::RegisterClass();
                                           },
                                           &RegisterWholeClassTable,
                                           &RegisterSceneClasses,
                                           &RegisterClass_MonoBehaviour,
                                           &RegisterClass_DelayedCallManager,
                                           &RegisterClass_TimeManager};
    classes.insert(classes.end(), moduleClasses.begin(), moduleClasses.end());
    StartScene(classes);
    InitializeManagerContext();
    // Services that exist already are kept, so a process that made its own goes on using them.
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    if (GetPersistentManagerPtr() == nullptr)
        CreatePersistentManager(2);
}

const ScriptTest::GameLoad& ScriptTest::LoadTestGame(const ManagedFolderOptions& options)
{
    static GameLoad s_Load;
    static TemporaryFolder s_Folder("velka-scripts");
    // The result leaves its starting value of -1 on the first call, which makes any outcome final.
    // If the runtime fails to start, the result stays -2, and the second call returns the same
    // record without a retry. The options therefore count on the first call only.
    if (s_Load.manager != nullptr || s_Load.result != -1)
        return s_Load;
    s_Load.result = -2;
    if (!MonoTestRuntime::Start())
        return s_Load;
    // Has no effect when a test has already set up the model with its own module classes.
    SetUpObjectModel();
    s_Load.dataFolder = s_Folder.PathOf("Game_Data");
    std::string error;
    if (!WriteManagedFolder(s_Load.dataFolder, options, &error))
    {
        ADD_FAILURE() << error;
        return s_Load;
    }
    SerializeByteArray mainData;
    WriteTestGameMainData(mainData, false, true);
    const std::string path = s_Load.dataFolder + "/mainData";
    EXPECT_TRUE(WriteBytesToFile(path.c_str(), mainData));
    // The working directory moves to the game's folder before the load and is not put back here.
    GetFileSystem()->SetCurrentDirectory(s_Load.dataFolder.c_str());
    {
        // The captures cover the load alone. Their contents are copied into the record because
        // they end with this block, while the record lasts for the process.
        LogCapture log;
        ConsoleCapture console;
        // The mask has just the script manager's bit set.
        const VelkaStr loadError = PlayerLoadGlobalManagers(path.c_str(), 1u << ManagerContext::kMonoManager);
        s_Load.console = console.Finish();
        s_Load.log = log.Entries();
        EXPECT_EQ(loadError, "");
    }
    // Taken from the context after the load, so it stays null when the load produced no manager,
    // and callers test for that.
    s_Load.manager = GetMonoManagerPtr();
    if (s_Load.manager != nullptr)
        s_Load.result = s_Load.manager->GetLoadResult();
    return s_Load;
}

// Reads the same stored bytes by one of three routes, chosen by the caller. The bytes must really
// be in the given byte order, as nothing here detects it.
void ScriptTest::ReadStored(Object& object, const FixtureType& type, const FixtureObject& stored, bool bigEndian, bool typeTrees)
{
    ByteArrayCacheReader source(stored.data);
    const size_t size = stored.data.size();
    if (typeTrees)
    {
        // This route follows the stored type tree, so the data may differ in layout from the
        // current class. Byte order is a run-time flag here.
        SafeBinaryRead reader;
        CachedReader& cache = reader.Init(type.tree.Root(), 0, size, bigEndian ? UInt32(kTransferSwapBytes) : 0u, kMemDefault);
        cache.Open(source, 0, size);
        SafeBinaryReadObject(object, reader);
        cache.Close();
    }
    else if (bigEndian)
    {
        // Without a type tree the bytes must match the class's own layout exactly. Byte order is a
        // template argument of this reader, which is why the two orders need separate branches.
        StreamedBinaryRead<true> reader;
        CachedReader& cache = reader.Init(0);
        cache.Open(source, 0, size);
        object.VirtualRedirectTransfer(reader);
        cache.Close();
    }
    else
    {
        StreamedBinaryRead<false> reader;
        CachedReader& cache = reader.Init(0);
        cache.Open(source, 0, size);
        object.VirtualRedirectTransfer(reader);
        cache.Close();
    }
}

std::vector<std::string> ScriptTest::Messages(const std::vector<LogCapture::Entry>& log, LogType type)
{
    std::vector<std::string> messages;
    // Keeps the order in which the messages were logged, and drops entries of other types.
    for (const LogCapture::Entry& entry : log)
        if (entry.type == type)
            messages.push_back(entry.message);
    return messages;
}
