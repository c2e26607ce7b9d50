/*
 * Runs one scripting runtime for a whole test process and gives tests a short way to call into the
 * test scripts. Start() lays out the data folder, registers the internal calls, loads the runtime
 * and opens two assemblies once, then reinstalls the hooks on each call. The state lives in
 * file-level variables and moves one way, from not started to started to stopped. A global test
 * environment calls Stop() after the last test, so single tests need not do it.
 */
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "Runtime/Mono/CullingGroupBindings.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/Fixtures/StyleValueCalls.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Scene/GameObjectQueries.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/ThreadState.h"
#include "TestSupport/WaitUntil.h"

namespace
{
// s_Stopped is also set when the first start fails. The two flags together make a failed or ended
// runtime final: Start() then returns false and does not try again.
bool s_Started = false;
bool s_Stopped = false;
MonoImage* s_Engine = nullptr;
MonoImage* s_Scripts = nullptr;

// The message is copied out of any engine string before raising: the
// runtime's unwinding skips destructors.
thread_local char t_Message[8192];

// Leaves the text in t_Message with no engine string alive afterwards, so a raise that follows has
// no destructor to skip. A null message gives an empty buffer and not the text of an earlier call.
void CopyMessage(ICallString message)
{
    t_Message[0] = '\0';
    if (!message.IsNull())
    {
        const VelkaStr text = message.AsUTF8();
        std::strncpy(t_Message, text.c_str(), sizeof(t_Message) - 1);
        // strncpy writes no terminator when the source fills the whole length, so a message of
        // 8191 bytes or more is cut there and ended by hand.
        t_Message[sizeof(t_Message) - 1] = '\0';
    }
}

// Lets a managed test pick a raising function by number and check the exception that arrives.
void RaiseProbe_Raise(int kind, ICallString message)
{
    CopyMessage(message);
    // The cases without a return rely on the raising call never coming back; otherwise control
    // would fall into the next case.
    switch (kind)
    {
    case 0: Scripting::RaiseNullException("%s", t_Message);
    case 1: Scripting::RaiseArgumentException("%s", t_Message);
    case 2: Scripting::RaiseOutOfRangeException("%s", t_Message);
    case 3: Scripting::RaiseInvalidOperationException("%s", t_Message);
    case 4: Scripting::RaiseSecurityException("%s", t_Message);
    case 5: Scripting::RaiseNullExceptionObject(nullptr);
    case 6: Scripting::RaiseMonoException("%s", t_Message);
    // RaiseIfNull returns normally for a non-null pointer, so these two cases need their own
    // return. Kind 7 must raise and kind 8 must come back to the script without an exception.
    case 7: Scripting::RaiseIfNull(nullptr); return;
    case 8: Scripting::RaiseIfNull(t_Message); return;
    // Checks that format arguments are applied: the message "abc" arrives as "abc #42".
    case 9: Scripting::RaiseArgumentException("%s #%d", t_Message, 42);
    default: return;
    }
}

int RaiseProbe_TagIndex(ICallString name)
{
    CopyMessage(name);
    // A null name is passed on as null, because the buffer alone could not tell it from an empty
    // name.
    return TagIndexOfNameForScripts(name.IsNull() ? nullptr : t_Message);
}

void RegisterTestCalls()
{
    RegisterInternalCall("VelkaTests.RaiseProbe::Raise", reinterpret_cast<const void*>(&RaiseProbe_Raise));
    RegisterInternalCall("VelkaTests.RaiseProbe::TagIndex", reinterpret_cast<const void*>(&RaiseProbe_TagIndex));
}

MonoImage* OpenAssembly(const std::string& path)
{
    MonoAssembly* assembly = monoapi::mono_domain_assembly_open(monoapi::mono_get_root_domain(), path.c_str());
    return assembly != nullptr ? monoapi::mono_assembly_get_image(assembly) : nullptr;
}

class RuntimeEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { MonoTestRuntime::Stop(); }
};
// The variable exists for its initialiser, which registers the environment before the tests run.
// The test framework takes ownership of the object, so it is not deleted here.
const auto* s_Environment = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);
}

const std::string& MonoTestRuntime::DataFolder()
{
    static std::unique_ptr<TemporaryFolder> s_Folder;
    static std::string s_Path;
    // The layout is made on the first call only. A failure is reported once, and the path is
    // returned all the same.
    if (s_Folder == nullptr)
    {
        s_Folder = std::make_unique<TemporaryFolder>("velka-mono");
        // A non-ASCII folder name: paths reach the runtime as UTF-8.
        s_Path = s_Folder->PathOf("Game Data \xc3\xa9\xe6\x97\xa5");
        std::string error;
        if (!WriteMonoDataFolder(s_Path, {VELKA_MONO_TEST_SCRIPTS}, &error))
            ADD_FAILURE() << error;
        // Comes after the layout because the target folder has to exist; this overload throws when
        // the copy fails.
        std::filesystem::copy_file(VELKA_FALLBACK_LIBRARY, MonoFolder(s_Path) + "/libVelkaFallbackTest.so");
    }
    return s_Path;
}

void MonoTestRuntime::WaitForTheFinalizerThread()
{
    const bool idle = WaitUntil([] {
        const std::vector<pid_t> threads = ThreadsNamed("Finalizer");
        // An empty list means that the thread has not appeared yet, and testing for that first
        // also keeps front() off an empty vector.
        return !threads.empty() && IsThreadBlockedInConditionWait(threads.front());
    });
    // A timeout is only printed, so it does not fail the test that happened to be waiting.
    if (!idle)
        fprintf(stderr, "MonoTestRuntime: the runtime's finalizer thread did not reach its wait\n");
}

bool MonoTestRuntime::Start()
{
    if (s_Stopped)
        return false;
    if (!s_Started)
    {
        const std::string& data = DataFolder();
        // The player reaches the core list through the scene-management
        // library's registration; tests of this library start it directly.
        AddInternalCallRegistration(&RegisterCoreInternalCalls);
        // The registrations sit inside the first-start branch so that later calls do not add them
        // again.
        AddInternalCallRegistration(&RegisterTestCalls);
        AddInternalCallRegistration(&RegisterStyleValueCallsForTests);
        const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
        const int argc = static_cast<int>(std::size(kArguments));
        if (!LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), argc, kArguments))
        {
            ADD_FAILURE() << "the runtime did not start";
            s_Stopped = true;
            return false;
        }
        s_Started = true;
        WaitForTheFinalizerThread();
        InstallMonoNativeLibraryHooks(MonoFolder(data).c_str());
        s_Engine = OpenAssembly(MonoManagedFolder(data) + "/VelkaEngine.dll");
        s_Scripts = OpenAssembly(MonoManagedFolder(data) + "/VelkaMonoTestScripts.dll");
        SetScriptingEngineImage(s_Engine);
    }
    // Every start, not only the first: a test that put a hook table back may
    // have taken the runtime's entries out with it. The library's rows and
    // steps as the player installs them, and the culling groups' entries.
    InstallHookRows(MonoHookRows());
    InstallMonoSteps();
    InstallHookRows(CullingGroupScriptingHookRows());
    // Checked on every call, so a missing assembly fails each test that needs it and not just the
    // first.
    EXPECT_NE(s_Engine, nullptr);
    EXPECT_NE(s_Scripts, nullptr);
    return s_Engine != nullptr && s_Scripts != nullptr;
}

// Does nothing when the runtime never started or has stopped already, so a test may stop it itself
// before the environment does.
void MonoTestRuntime::Stop()
{
    if (!s_Started || s_Stopped)
        return;
    s_Stopped = true;
    // The engine image belongs to the runtime, so the reference goes first. The library is
    // unloaded last, because the cleanup still runs code in it.
    SetScriptingEngineImage(nullptr);
    CleanupMono();
    UnloadMonoRuntime();
}

MonoImage* MonoTestRuntime::EngineImage() { return s_Engine; }

MonoObject* MonoTestRuntime::WrapInEngineClass(Object& object, const char* className)
{
    if (MonoObject* cached = object.GetCachedScriptingObject())
        return cached;
    MonoClass* klass = scripting_class_from_name(EngineImage(), "VelkaEngine", className);
    EXPECT_NE(klass, nullptr) << className;
    return klass != nullptr ? Scripting::ConnectScriptingWrapperToObject(scripting_object_new(klass), &object) : nullptr;
}
MonoImage* MonoTestRuntime::ScriptsImage() { return s_Scripts; }

MonoClass* MonoTestRuntime::ScriptClass(const char* name)
{
    return s_Scripts != nullptr ? monoapi::mono_class_from_name(s_Scripts, "VelkaTests", name) : nullptr;
}

MonoObject* MonoTestRuntime::CallStatic(const char* className, const char* method, void** arguments, MonoObject** exception)
{
    MonoClass* klass = ScriptClass(className);
    // A missing class gives an empty method, so both lookups end in the one failure below. In that
    // case *exception is left unwritten.
    ScriptingMethodMono found =
        klass != nullptr ? FindScriptingMethod(klass, method, -1, kScriptingStaticMethodsOnly) : ScriptingMethodMono();
    if (found.IsNull())
    {
        ADD_FAILURE() << "no static method " << className << "." << method;
        return nullptr;
    }
    MonoObject* thrown = nullptr;
    MonoObject* result = scripting_method_invoke(found, nullptr, arguments, &thrown);
    // A caller that passes a place for the exception expects to inspect it, and gets null there
    // when nothing was thrown. Without one, a throw fails the test.
    if (exception != nullptr)
        *exception = thrown;
    else if (thrown != nullptr)
        ADD_FAILURE() << className << "." << method << " threw";
    return result;
}

std::string MonoTestRuntime::CallStaticString(const char* className, const char* method, void** arguments)
{
    // The method must return a string, as the result is cast without a check.
    MonoObject* result = CallStatic(className, method, arguments);
    return scripting_cpp_string_for(reinterpret_cast<MonoString*>(result)).c_str();
}
