/*
 * Checks how the engine embeds Mono: loading the library, binding its functions, starting and
 * stopping the runtime, and answering its callbacks for plug-ins, platform assemblies and
 * unhandled exceptions. Most tests start the runtime through MonoTestRuntime, call a static C#
 * method and compare the returned value or the captured console or log. The two tests that end the
 * runtime run again in a new process, where the outer run only compares the exit status. The
 * others can share one process, so a test that changes global state, such as the library folder or
 * the hooks, puts it back.
 */
#include <csignal>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Mono/MonoRootDomain.h"
#include "Runtime/Mono/MonoStandIns.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/NamedPipeWatchdog.h"
#include "TestSupport/TemporaryFolder.h"

#include <filesystem>

namespace
{
// The format must contain exactly one %s. Results longer than 1023 characters are cut off, so a
// very long data folder path would make the comparisons fail.
std::string Line(const char* format, const std::string& value)
{
    char buffer[1024];
    snprintf(buffer, sizeof(buffer), format, value.c_str());
    return buffer;
}
}

// The whole life of the runtime: start from a data folder, call C# in the
// engine and script assemblies, catch an internal call's exception in C#, stop.
TEST(MonoRuntimeLife, StartsCallsCatchesAndStopsInAProcessOfItsOwn)
{
    // Mono can't be started again in a process that has shut it down, so stopping it here would
    // break the tests that follow. The outer run starts this same test by its full name, which
    // must be changed together with the TEST line.
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("MonoRuntimeLife.StartsCallsCatchesAndStopsInAProcessOfItsOwn").exitStatus, kNewTestProcessPassed);
        return;
    }
    // The data folder's own copy of the runtime library wins over the system's.
    const std::string data = MonoTestRuntime::DataFolder();
    std::string error;
    // The copy has to be in place before Start, which picks the library to load.
    ASSERT_TRUE(CopyInstalledMonoLibrary(data, &error)) << error;
    std::string console;
    {
        ConsoleCapture capture;
        const bool started = MonoTestRuntime::Start();
        // The capture is finished before the assertion, so a failed start is reported on the real
        // console.
        console = capture.Finish();
        ASSERT_TRUE(started);
    }
    // The path lines: index 0 the "Managed" folder, 1 the "Mono" folder.
    EXPECT_NE(console.find(Line("Mono path[0] = '%s'\n", MonoManagedFolder(data)) + Line("Mono path[1] = '%s'\n", MonoFolder(data)) +
                           Line("Mono config path = '%s'\n", MonoConfigFolder(data))),
              std::string::npos)
        << console;
    EXPECT_TRUE(IsMonoRuntimeLoaded());
    Dl_info info;
    // dladdr names the file that a bound function lives in, which proves that the data folder's
    // copy was loaded and not an installed one.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(monoapi::mono_jit_init_version), &info), 0);
    EXPECT_EQ(std::string(info.dli_fname), MonoFolder(data) + "/libmonosgen-2.0.so");

    int value = 21;
    // Mono takes value types as pointers to their storage, hence &value. References such as the
    // string in the raise array below are passed as the object pointer itself.
    void* arguments[] = {&value};
    MonoObject* boxed = MonoTestRuntime::CallStatic("Calls", "Twice", arguments);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int*>(monoapi::mono_object_unbox(boxed)), 42);
    float number = 1.25f;
    void* numberArguments[] = {&number};
    // 1.25 has an exact binary form, so the last part, 1.3, is a true tie rounded up and not the
    // effect of an inexact float.
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Calls", "FormatNumbers", numberArguments), "1.25|2.50|1.3");

    int kind = 6;
    void* raise[] = {&kind, scripting_string_new("from native code")};
    EXPECT_EQ(MonoTestRuntime::CallStaticString("RaiseProbe", "Catch", raise), "VelkaEngine.VelkaException|from native code");

    // Stop also unbinds the function table. The checks below find null pointers in it, so nothing
    // may call through monoapi after this line.
    MonoTestRuntime::Stop();
    EXPECT_FALSE(IsMonoRuntimeLoaded());
    EXPECT_EQ(monoapi::mono_jit_init_version, nullptr);
    EXPECT_EQ(monoapi::g_free, nullptr);
    EXPECT_EQ(GetMonoEntrySource("mono_domain_get"), kMonoEntryUnbound);
    // Ends the new process with the status that the outer run compares with kNewTestProcessPassed.
    FinishNewTestProcess();
}

TEST(MonoRootDomain, SetUpLeavesTheDocumentedStateBehind)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    const MonoStandInStore& store = GetMonoStandInStore();
    EXPECT_EQ(store.unhandledExceptionPolicy, 0);
    EXPECT_EQ(store.embeddingHostName, "Velka");
    EXPECT_EQ(store.findPluginCallback, &FindPluginCallback);
    EXPECT_NE(monoapi::mono_get_root_domain(), nullptr);
    EXPECT_EQ(monoapi::mono_domain_get(), monoapi::mono_get_root_domain());
    // The main thread is the runtime's main thread and has a current thread.
    EXPECT_NE(monoapi::mono_thread_current(), nullptr);

    // Every name the stock runtime exports comes from it; only the 38 it
    // lacks are ours.
    int fromLibrary = 0;
    int fromStandIn = 0;
// The included list expands this macro once for each function, so the block becomes one check per
// name. The macro has to be defined before the include and is removed after it, which lets the
// list be included elsewhere with another meaning.
#define VELKA_MONO_FUNCTION(standIn, ret, name, params)                                      \
    {                                                                                        \
        const MonoEntrySource source = GetMonoEntrySource(#name);                            \
        EXPECT_EQ(source, standIn ? kMonoEntryFromStandIn : kMonoEntryFromLibrary) << #name; \
        (source == kMonoEntryFromLibrary ? fromLibrary : fromStandIn) += 1;                  \
    }
#include "Runtime/Mono/MonoFunctionList.h"
#undef VELKA_MONO_FUNCTION
    // The two totals cover the whole list, 213 functions. Adding or removing an entry there means
    // changing one of these numbers.
    EXPECT_EQ(fromLibrary, 175);
    EXPECT_EQ(fromStandIn, 38);
}

TEST(MonoRootDomain, ArgumentsReachTheRuntimeWholeAndAsUTF8)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    std::string expected;
    for (const char* argument : MonoTestRuntime::kArguments)
        expected += (expected.empty() ? "" : "|") + std::string(argument);
    EXPECT_EQ(MonoTestRuntime::CallStaticString("Calls", "Arguments", nullptr), expected);
}

TEST(MonoRootDomain, DebugLogWritesOnePlainEntry)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    LogCapture log;
    void* arguments[] = {scripting_string_new("hello from C#")};
    MonoTestRuntime::CallStatic("Calls", "Log", arguments);
    // The argument is a null reference, which the log shows as the text "Null".
    void* none[] = {nullptr};
    MonoTestRuntime::CallStatic("Calls", "Log", none);
    EXPECT_EQ(log.Messages(LogType_Log), (std::vector<std::string>{"hello from C#", "Null"}));
}

TEST(MonoRootDomain, PlatformAssembliesAreThoseOfTheAssemblyFolders)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    const std::string data = MonoTestRuntime::DataFolder();
    const std::string managed = MonoManagedFolder(data);
    struct Case
    {
        std::string path;
        bool platform;
    };
    // Only files directly inside one of the two folders count, so a subfolder of "Managed" is not
    // a platform folder. The paths are compared as text, and the files named here need not exist.
    const Case cases[] = {
        {managed + "/VelkaEngine.dll", true},
        {MonoFolder(data) + "/System.dll", true},
        {managed + "\\Other.dll", true},                // either separator
        {data + "/Managed/../Managed/Again.dll", true}, // folded lexically
        {data + "/Plugins/Game.dll", false},
        {managed + "/Sub/Nested.dll", false},
        {"Relative.dll", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case ties the one expected line to its own path.
        ConsoleCapture capture;
        const int answer = PlatformAssemblyCallback(c.path.c_str());
        const std::string console = capture.Finish();
        EXPECT_EQ(answer != 0, c.platform) << c.path;
        EXPECT_EQ(console, Line(c.platform ? "Platform assembly: %s (this message is harmless)\n"
                                           : "Non platform assembly: %s (this message is harmless)\n",
                                c.path))
            << c.path;
    }
    // The folder itself with a trailing separator passes, although no file name follows it.
    EXPECT_TRUE(IsPlatformAssemblyPath((managed + "/").c_str()));
    EXPECT_FALSE(IsPlatformAssemblyPath(""));
    EXPECT_EQ(GetPlatformAssemblyFolders(),
              (std::vector<VelkaStr>{MakeAbsolutePathLexically(managed.c_str()), MakeAbsolutePathLexically(MonoFolder(data).c_str())}));
}

TEST(MonoRootDomain, AbsolutePathsAreLexical)
{
    const std::filesystem::path cwd = std::filesystem::current_path();
    struct Case
    {
        std::string in;
        std::string out;
    };
    // A trailing slash is dropped except for the root. A relative path is joined to the current
    // directory, but an empty one stays empty and doesn't turn into that directory.
    const Case cases[] = {
        {"/a/b/../c/./d/", "/a/c/d"},
        {"/", "/"},
        {"", ""},
        {"x/y", (cwd / "x/y").lexically_normal().string()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeAbsolutePathLexically(c.in.c_str()), VelkaStr(c.out.c_str())) << c.in;
}

namespace
{
// Takes the place of the engine's plug-in resolver in one test below. It returns a string literal,
// so the pointer stays valid after the call, and null means that the name is no plug-in.
const char* ResolvePlugin(const char* name) { return std::string(name) == "GamePlugin" ? VELKA_FALLBACK_LIBRARY : nullptr; }
}

TEST(MonoRootDomain, FallbackLoaderFindsLibrariesOfTheRuntimeFolderOnly)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    const std::string mono = MonoFolder(MonoTestRuntime::DataFolder());
    EXPECT_EQ(GetMonoRuntimeLibraryFolder(), VelkaStr(mono.c_str()));
    char* error = nullptr;

    // A platform-invoke declaration that only the fallback resolves.
    int value = 20;
    void* arguments[] = {&value};
    MonoObject* answer = MonoTestRuntime::CallStatic("Calls", "NativeAnswer", arguments);
    ASSERT_NE(answer, nullptr);
    // The library answers twice the number plus one: 20 gives 41 here through C#, and 5 gives 11
    // below through the symbol.
    EXPECT_EQ(*static_cast<int*>(monoapi::mono_object_unbox(answer)), 41);

    // Captures everything up to the Finish call below, which compares the text exactly. Calls in
    // between that print nothing are therefore checked as well.
    ConsoleCapture capture;
    void* handle = DllImportFallbackLoad("libVelkaFallbackTest.so", 0, &error, nullptr);
    ASSERT_NE(handle, nullptr);
    using Answer = int (*)(int);
    Answer function = reinterpret_cast<Answer>(DllImportFallbackSymbol(handle, "velka_fallback_answer", &error, nullptr));
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function(5), 11);
    EXPECT_EQ(DllImportFallbackSymbol(handle, "no_such_symbol", nullptr, nullptr), nullptr);
    EXPECT_EQ(DllImportFallbackSymbol(handle, "no_such_symbol", &error, nullptr), nullptr);
    EXPECT_EQ(DllImportFallbackClose(handle, nullptr), nullptr);

    // Each failing lookup is made without and with a place for the error. Only the call that has
    // one prints a message, which is why the expected text names libNowhere.so once.
    EXPECT_EQ(DllImportFallbackLoad("libNowhere.so", 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(DllImportFallbackLoad("libNowhere.so", 0, &error, nullptr), nullptr);
    // A named pipe in the folder is refused at once, not waited on.
    const std::string pipe = mono + "/libPipe.so";
    // Opening a named pipe for reading normally blocks until a writer appears, so a loader that
    // simply opened the file would hang the test.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    {
        NamedPipeWatchdog watchdog(pipe);
        EXPECT_EQ(DllImportFallbackLoad("libPipe.so", 0, &error, nullptr), nullptr);
        EXPECT_FALSE(watchdog.Finish()) << "the loader waited on the pipe";
    }
    // The data folder is shared with other tests, so the pipe must not stay behind in it.
    ASSERT_EQ(unlink(pipe.c_str()), 0);
    // Absolute names are left to the runtime's own loader: nothing is tried.
    // (A drive letter means nothing here: "C:/libs" is a relative path.)
    EXPECT_EQ(DllImportFallbackLoad("//server/share/x.so", 0, &error, nullptr), nullptr);
    // The library exists at this very path and loads by its bare name above, so the null answer
    // comes from the name being absolute.
    EXPECT_EQ(DllImportFallbackLoad((mono + "/libVelkaFallbackTest.so").c_str(), 0, &error, nullptr), nullptr);
    EXPECT_EQ(capture.Finish(), "Fallback handler could not load symbol no_such_symbol\n"
                                "Fallback handler could not load library " +
                                    mono +
                                    "/libNowhere.so\n"
                                    "Fallback handler could not load library " +
                                    mono + "/libPipe.so\n");
    // The failed calls leave the error pointer null, so there is no message for the caller to
    // free.
    EXPECT_EQ(error, nullptr);

    // Plug-in names go through the plug-in resolver first.
    {
        // The resolver is replaced only inside this block. The handle it led to stays usable
        // afterwards, and the last check shows that the name means nothing once the old hooks are
        // back.
        HookOverride<&GetMonoHooks, &SetMonoHooks> hooks([](MonoHooks& h) { h.nativePluginPath = &ResolvePlugin; });
        handle = DllImportFallbackLoad("GamePlugin", 0, &error, nullptr);
    }
    ASSERT_NE(handle, nullptr);
    EXPECT_NE(DllImportFallbackSymbol(handle, "velka_fallback_answer", &error, nullptr), nullptr);
    DllImportFallbackClose(handle, nullptr);
    EXPECT_EQ(FindPluginCallback("GamePlugin"), nullptr);
}

TEST(MonoRootDomain, RuntimeLibraryFolderPrefersTheArchitectureFolder)
{
    TemporaryFolder folder;
    const std::string mono = folder.PathOf("Mono");
    std::filesystem::create_directories(mono);
    // The folder is global state that the fallback loader uses, so it is kept here and restored on
    // the last line.
    const VelkaStr previous = GetMonoRuntimeLibraryFolder();
    SetMonoRuntimeLibraryFolder((mono + "/").c_str());
    EXPECT_EQ(GetMonoRuntimeLibraryFolder(), VelkaStr(mono.c_str()));
    // With only "x86" present, that folder is taken. Once "x86_64" exists too, it wins. The folder
    // is set again after each step, so the test doesn't depend on whether the choice is made on
    // setting or on reading.
    std::filesystem::create_directories(mono + "/x86");
    SetMonoRuntimeLibraryFolder(mono.c_str());
    EXPECT_EQ(GetMonoRuntimeLibraryFolder(), VelkaStr((mono + "/x86").c_str()));
    std::filesystem::create_directories(mono + "/x86_64");
    SetMonoRuntimeLibraryFolder(mono.c_str());
    EXPECT_EQ(GetMonoRuntimeLibraryFolder(), VelkaStr((mono + "/x86_64").c_str()));
    SetMonoRuntimeLibraryFolder(previous);
}

namespace
{
// Set in the child process before the callback is added, because ReportEntry has no parameter
// through which it could receive the descriptor.
int s_ReportDescriptor = -1;
// Sends each log entry to the parent process as its type number, a colon and the text. Text beyond
// 4095 characters is cut off.
bool ReportEntry(LogType type, const char* format, va_list args)
{
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    WriteToDescriptor(s_ReportDescriptor, std::to_string(static_cast<int>(type)) + ":" + text + "\n");
    return true;
}
}

// An exception that no managed frame catches reaches the hook, which logs it
// as fatal before the runtime ends the process.
TEST(MonoRootDomain, UnhandledManagedExceptionIsLoggedAsFatal)
{
    // Three processes take part: the outer run, a new process without a runtime, and a child of
    // that one which starts Mono and is ended by a signal. The middle one survives to examine the
    // child's output.
    if (!IsInNewTestProcess())
    {
        EXPECT_EQ(RunTestInNewProcess("MonoRootDomain.UnhandledManagedExceptionIsLoggedAsFatal").exitStatus, kNewTestProcessPassed);
        return;
    }
    MonoTestRuntime::DataFolder();
    const ChildProcessResult result = RunInChildProcess([](int output) {
        s_ReportDescriptor = output;
        // Added before Start, so that entries logged during startup reach the parent too and show
        // up if the test fails.
        AddLogCallback(&ReportEntry);
        if (!MonoTestRuntime::Start())
            return 3;
        MonoClass* calls = MonoTestRuntime::ScriptClass("Calls");
        // The last argument is null, so Mono has nowhere to store the exception and treats it as
        // unhandled. Passing an address there would hand the exception back, and the child would
        // return 0 without a signal.
        monoapi::mono_runtime_invoke(FindScriptingMethod(calls, "Throw", 0, 0).method, nullptr, nullptr, nullptr);
        return 0;
    });
    EXPECT_NE(result.output.find(std::to_string(static_cast<int>(LogType_Error)) +
                                 ":Fatal unhandled managed exception: System.ArgumentException: thrown by a script"),
              std::string::npos)
        << result.output;
    EXPECT_EQ(result.signal, SIGABRT);
    FinishNewTestProcess();
}

// What the engine finds in its own assembly by name.
TEST(MonoRootDomain, EngineAssemblyOffersItsEntryPoints)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    MonoImage* engine = MonoTestRuntime::EngineImage();
    MonoClass* initializer = scripting_class_from_name(engine, "VelkaEngine", "ClassLibraryInitializer");
    ASSERT_NE(initializer, nullptr);
    const ScriptingMethodMono init = FindScriptingMethod(initializer, "Init", 0, kScriptingStaticMethodsOnly);
    ASSERT_FALSE(init.IsNull());
    MonoObject* exception = nullptr;
    scripting_method_invoke(init, nullptr, nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    // Reading the static field back shows that Init really ran, which the absence of an exception
    // alone would not.
    MonoClassField* initialized = scripting_class_get_field_from_name(initializer, "initialized");
    ASSERT_NE(initialized, nullptr);
    uint8_t value = 0;
    // Static fields belong to a class within a domain, so the read goes through the class's vtable
    // for the current domain. A C# bool takes one byte here, hence uint8_t.
    monoapi::mono_field_static_get_value(monoapi::mono_class_vtable(monoapi::mono_domain_get(), initializer), initialized, &value);
    EXPECT_EQ(value, 1);

    MonoClass* object = scripting_class_from_name(engine, "VelkaEngine", "Object");
    MonoClass* velkaException = scripting_class_from_name(engine, "VelkaEngine", "VelkaException");
    ASSERT_NE(object, nullptr);
    ASSERT_NE(velkaException, nullptr);
    // The base class has to be System.Exception, or the runtime could not throw the engine's
    // exception type.
    EXPECT_TRUE(scripting_class_is_subclass_of(velkaException, monoapi::mono_get_exception_class()));
    EXPECT_EQ(scripting_type_get_type(scripting_field_get_type(scripting_class_get_field_from_name(object, "m_InstanceID"))),
              kScriptingTypeI4);
    // On a 64-bit runtime the header takes 16 bytes and the int 4, then 4 bytes of padding align
    // the 8-byte pointer at 24, which gives 32. A field added to the C# class would change the
    // sum.
    EXPECT_EQ(scripting_class_instance_size(object), 32); // header, int, then the pointer at 24
}
