// The initialise-on-load table read from fixture files and run against a
// fake scripting runtime: phase and list order, silent skips of missing
// classes, methods and out-of-range indices, a throwing method, and lists
// copied before they run.
#include "Runtime/Scene/Tests/Managers/SettingsTestSupport.h"
#include <deque>
#include <functional>

#include "TestSupport/LogCapture.h"

namespace
{
// Knows the classes "VelkaEngine"::EngineBoot and "Assembly-Game"::Game.Boot
// with every method the mixed table names except "NoSuchMethod"; records
// each call as "Class.Method". "Throws" reports a managed exception the way
// the scripting side does: logged, not passed on.
class FakeScripting : public IRuntimeInitializeScripting
{
public:
    struct Method
    {
        std::string klass, name;
    };
    void* FindClass(const VelkaStr& assembly, const VelkaStr& nameSpace, const VelkaStr& className) override
    {
        lookups.push_back(std::string(assembly.c_str()) + ":" + nameSpace.c_str() + ":" + className.c_str());
        if (assembly == "VelkaEngine" && nameSpace.empty() && className == "EngineBoot")
            return &m_Engine;
        if (assembly == "Assembly-Game" && nameSpace == "Game" && className == "Boot")
            return &m_Game;
        return nullptr;
    }
    void* FindMethod(void* klass, const VelkaStr& methodName) override
    {
        if (methodName == "NoSuchMethod")
            return nullptr;
        m_Methods.push_back({klass == &m_Engine ? "EngineBoot" : "Boot", methodName.c_str()});
        return &m_Methods.back();
    }
    void InvokeStatic(void* method) override
    {
        const Method& m = *static_cast<Method*>(method);
        calls.push_back(m.klass + "." + m.name);
        if (onInvoke)
            onInvoke(m.name);
        if (m.name == "Throws")
            DebugStringToFile("InvalidOperationException: boom", 0, __FILE__, __LINE__, kScriptingException, 0);
    }

    std::vector<std::string> calls;
    std::vector<std::string> lookups;
    std::function<void(const std::string&)> onInvoke;

private:
    int m_Engine = 0;
    int m_Game = 0;
    std::deque<Method> m_Methods;
};

class InitializeOnLoadTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        m_SceneHooks.Edit([this](SceneHooks& hooks) { hooks.runtimeInitializeScripting = &m_Scripting; });
    }
    RuntimeInitializeOnLoadManager* Load(const StoredInitializeOnLoad& table, bool bigEndian, bool trees)
    {
        SettingsFileFixture fixture(bigEndian, trees);
        fixture.AddInitializeOnLoad(1, table);
        m_Stored = fixture.Description().objects[0].data;
        return LoadObject<RuntimeInitializeOnLoadManager>(WriteSettingsFile(fixture), 1);
    }

    FakeScripting m_Scripting;
    SerializeByteArray m_Stored;
};
} // namespace

TEST_F(InitializeOnLoadTest, TheTableReadsInEveryFormWithItsAlignments)
{
    for (bool bigEndian : {false, true})
        for (bool trees : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "big endian " << bigEndian << " trees " << trees);
            RuntimeInitializeOnLoadManager* manager = Load(MakeMixedInitializeOnLoadTable(), bigEndian, trees);
            ASSERT_NE(manager, nullptr);
            EXPECT_EQ(manager->m_AssemblyNames, (std::vector<VelkaStr>{"VelkaEngine", "Assembly-Game"}));
            EXPECT_EQ(manager->m_NamespaceNames, (std::vector<VelkaStr>{"", "Game"}));
            ASSERT_EQ(manager->m_ClassInfos.size(), 5u);
            EXPECT_EQ(manager->m_ClassInfos[1].m_ClassName, "Boot");
            EXPECT_EQ(manager->m_ClassInfos[1].m_MethodIndex, 2);
            EXPECT_TRUE(manager->m_ClassInfos[0].m_IsVelkaClass);
            EXPECT_EQ(manager->m_ClassInfos[3].m_AssemblyNameIndex, 7);
            ASSERT_EQ(manager->m_ClassMethodInfos.size(), 10u);
            EXPECT_EQ(manager->m_ClassMethodInfos[4].m_MethodName, "Second");
            EXPECT_EQ(manager->m_ClassMethodInfos[2].m_OrderNumber, 9);
            EXPECT_EQ(manager->m_BeforeMethodExecutionOrders, (std::vector<int32_t>{4, 5, 3, 40, 6, 7, 8, -1, 9, 2}));
            EXPECT_EQ(manager->m_AfterMethodExecutionOrders, (std::vector<int32_t>{2}));
            if (!bigEndian)
            {
                SerializeByteArray written;
                SerializeObjectForFile(*manager, false, written);
                EXPECT_EQ(written, m_Stored);
            }
        }
}

TEST_F(InitializeOnLoadTest, EachPhaseRunsTheEngineListFirstAndSkipsWhatCannotBeFoundSilently)
{
    RuntimeInitializeOnLoadManager* manager = Load(MakeMixedInitializeOnLoadTable(), false, true);
    ASSERT_NE(manager, nullptr);
    LogCapture log;
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeBeforeSceneLoad);
    // Stored order, not order numbers; the throwing method does not stop
    // the list; the missing class, the bad indices and the missing method
    // are passed over.
    EXPECT_EQ(m_Scripting.calls, (std::vector<std::string>{"EngineBoot.EarlyEngine", "Boot.Second", "Boot.Throws", "Boot.First"}));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"InvalidOperationException: boom"}));
    // Bad assembly and namespace indices never reach a lookup.
    for (const std::string& lookup : m_Scripting.lookups)
        EXPECT_EQ(lookup.find("Bad"), std::string::npos) << lookup;
    EXPECT_NE(std::find(m_Scripting.lookups.begin(), m_Scripting.lookups.end(), "Assembly-Game:Game:Missing"), m_Scripting.lookups.end());

    m_Scripting.calls.clear();
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeAfterSceneLoad);
    EXPECT_EQ(m_Scripting.calls, (std::vector<std::string>{"EngineBoot.LateEngine", "Boot.First"}));
}

TEST_F(InitializeOnLoadTest, ListsAreCopiedBeforeTheyRunAndEmptyOnesDoNothing)
{
    RuntimeInitializeOnLoadManager* manager = Load(MakeMixedInitializeOnLoadTable(), false, false);
    ASSERT_NE(manager, nullptr);
    // The first game method empties the manager's lists and cuts its method
    // table while the list runs: the copy runs on, against the cut table.
    m_Scripting.onInvoke = [manager](const std::string& name) {
        if (name == "Second")
        {
            manager->m_BeforeMethodExecutionOrders.clear();
            manager->m_ClassMethodInfos.resize(4);
        }
    };
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeBeforeSceneLoad);
    EXPECT_EQ(m_Scripting.calls, (std::vector<std::string>{"EngineBoot.EarlyEngine", "Boot.Second", "Boot.Throws", "Boot.First"}));

    RuntimeInitializeOnLoadManager& empty = Install<RuntimeInitializeOnLoadManager>(ManagerContext::kRuntimeInitializeOnLoadManager);
    m_Scripting.calls.clear();
    empty.ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeBeforeSceneLoad);
    empty.ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeAfterSceneLoad);
    EXPECT_TRUE(m_Scripting.calls.empty());
    EXPECT_EQ(&GetRuntimeInitializeOnLoadManager(), &empty);

    // Without a scripting runtime nothing is looked up at all.
    m_SceneHooks.Edit([](SceneHooks& hooks) { hooks.runtimeInitializeScripting = nullptr; });
    manager->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kInitializeAfterSceneLoad);
    EXPECT_TRUE(m_Scripting.calls.empty());
}
