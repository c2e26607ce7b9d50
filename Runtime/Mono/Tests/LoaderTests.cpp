/*
 * Checks how the Mono library is found, loaded, refused and unloaded, using data folders written
 * to temporary storage. A failing load is judged by three things that are global to the process:
 * the start-up error list, the loaded flag and the monoapi function pointers. The list is
 * therefore cleared before each load and read right after it. Tests that fail a first load or
 * overwrite the pointers take a process of their own; the path test only works with files, and the
 * last test uses the shared test runtime.
 */
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/LoadMonoRuntime.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/TestSupport/MonoTestRuntime.h"
#include "Runtime/Mono/TestSupport/OwnProcessTest.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/TemporaryFolder.h"

namespace
{
// The start-up error list, one entry per message (none has a line break).
std::vector<std::string> ReportedErrors()
{
    std::vector<VelkaStr> lines;
    Split(GetErrorMessages().c_str(), '\n', 0, lines);
    std::vector<std::string> messages;
    // A carriage return left at the end of a line is trimmed, so that messages can be compared
    // exactly.
    for (const VelkaStr& line : lines)
        messages.push_back(Trim(line.c_str(), "\r").c_str());
    return messages;
}

// Loads the way a player would from this data folder: assemblies are looked up in the managed
// folder and then the Mono folder, and the library is whichever one GetMonoLibraryPath picks.
bool LoadFromDataFolder(const std::string& data)
{
    const std::vector<VelkaStr> folders = {MonoManagedFolder(data).c_str(), MonoFolder(data).c_str()};
    const char* argv[] = {"velka-player"};
    return LoadMonoRuntime(folders, MonoConfigFolder(data).c_str(), GetMonoLibraryPath(MonoFolder(data).c_str()), 1, argv);
}
}

TEST(MonoLoader, LibraryLackingNamesWithoutStandInReportsEachInOrderAndKeepsNothing)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MonoLoader.LibraryLackingNamesWithoutStandInReportsEachInOrderAndKeepsNothing");
    TemporaryFolder folder;
    const std::string data = folder.PathOf("Data");
    // Creates the Mono folder that the fake library is copied into next, so it has to come first.
    ASSERT_TRUE(WriteMonoDataFolder(data, {}, nullptr));
    const std::string fake = MonoFolder(data) + "/libmonosgen-2.0.so";
    std::filesystem::copy_file(VELKA_FAKE_MONO_RUNTIME, fake);

    ClearErrorMessages();
    EXPECT_FALSE(LoadFromDataFolder(data));
    // The fake lacks mono_jit_init and mono_domain_get, and mono_free, which
    // the stand-ins of g_free and of the name parse need; the 36 other
    // stand-ins fill in silently.
    EXPECT_EQ(ReportedErrors(),
              (std::vector<std::string>{"mono: function mono_jit_init not found", "mono: function g_free not found",
                                        "mono: function mono_domain_get not found", "mono: function mono_assembly_name_parse not found"}));
    EXPECT_FALSE(IsMonoRuntimeLoaded());
    // This name was not reported as missing, yet its pointer is null: a single unresolved name
    // empties the whole table, not just its own entry.
    EXPECT_EQ(monoapi::mono_jit_init_version, nullptr);
    EXPECT_EQ(monoapi::mono_class_is_generic, nullptr);
    EXPECT_EQ(monoapi::mono_image_get_table_info, nullptr);
    // RTLD_NOLOAD yields a handle only for a library that is already in the process, so null shows
    // that the failed load closed the fake again.
    EXPECT_EQ(dlopen(fake.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    FinishNewTestProcess();
}

TEST(MonoLoader, UnloadableLibraryReportsThePathAndTheLoadersReason)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MonoLoader.UnloadableLibraryReportsThePathAndTheLoadersReason");
    TemporaryFolder folder;
    const std::string data = folder.PathOf("Data");
    ASSERT_TRUE(WriteMonoDataFolder(data, {}, nullptr));
    const std::string garbage = MonoFolder(data) + "/libmonosgen-2.0.so";
    // The file exists, so its path is chosen, but it has no ELF header and dlopen must fail. The
    // temporary stream closes at the end of this statement, so the content is on disk before the
    // load.
    std::ofstream(garbage, std::ios::binary) << std::string(4096, '\x5a');

    ClearErrorMessages();
    EXPECT_FALSE(LoadFromDataFolder(data));
    const std::vector<std::string> errors = ReportedErrors();
    ASSERT_EQ(errors.size(), 2u);
    const std::string head = "Unable to load mono library from \"" + garbage + "\" (error = ";
    // Only the start and the end are compared, because the error between them comes from the
    // system.
    EXPECT_EQ(errors[0].substr(0, head.size()), head) << errors[0];
    EXPECT_EQ(errors[0].substr(errors[0].size() - 2), ").");
    EXPECT_EQ(errors[1].rfind("dlerror: " + garbage, 0), 0u) << errors[1];
    EXPECT_FALSE(IsMonoRuntimeLoaded());
    EXPECT_EQ(monoapi::mono_jit_init_version, nullptr);
    FinishNewTestProcess();
}

TEST(MonoLoader, UnloadWithoutALibraryOnlyClearsTheTable)
{
    VELKA_IN_A_PROCESS_OF_ITS_OWN("MonoLoader.UnloadWithoutALibraryOnlyClearsTheTable");
    // Fills two entries without any library, so that the unload has something to clear while there
    // is no handle to close.
    monoapi::mono_jit_cleanup = [](MonoDomain*) {};
    monoapi::mono_free = [](void*) {};
    UnloadMonoRuntime();
    EXPECT_EQ(monoapi::mono_jit_cleanup, nullptr);
    EXPECT_EQ(monoapi::mono_free, nullptr);
    EXPECT_FALSE(IsMonoRuntimeLoaded());
    FinishNewTestProcess();
}

TEST(MonoLoader, LibraryPathPrefersTheDataFoldersFile)
{
    TemporaryFolder folder;
    const std::string mono = folder.PathOf("Mono");
    std::filesystem::create_directories(mono + "/libmonosgen-2.0.so"); // a folder of that name is no library
    // With no regular file in the folder the answer is a bare name, which leaves the search to the
    // system's loader.
    EXPECT_EQ(GetMonoLibraryPath(mono.c_str()), "libmonosgen-2.0.so.1");
    EXPECT_EQ(GetMonoLibraryPath(""), "libmonosgen-2.0.so.1");
    // The folder has to go before a file can take its name.
    std::filesystem::remove(mono + "/libmonosgen-2.0.so");
    // One byte is enough: the choice depends on the file being there, not on its content.
    std::ofstream(mono + "/libmonosgen-2.0.so") << "x";
    EXPECT_EQ(GetMonoLibraryPath(mono.c_str()), VelkaStr((mono + "/libmonosgen-2.0.so").c_str()));
    // A trailing slash on the folder must not end up doubled in the path.
    EXPECT_EQ(GetMonoLibraryPath((mono + "/").c_str()), VelkaStr((mono + "/libmonosgen-2.0.so").c_str()));
}

TEST(MonoLoader, ASecondLoadIsRefusedAndTheRuntimeStaysUp)
{
    ASSERT_TRUE(MonoTestRuntime::Start());
    ClearErrorMessages();
    // The running runtime's own data folder is used, so the refusal can't come from a bad path.
    EXPECT_FALSE(LoadFromDataFolder(MonoTestRuntime::DataFolder()));
    EXPECT_EQ(ReportedErrors(), (std::vector<std::string>{"mono: the runtime is already loaded (it starts once per process)"}));
    // Removes the expected error, so that it doesn't stay in the list for whatever runs next in
    // this process.
    ClearErrorMessages();
    EXPECT_TRUE(IsMonoRuntimeLoaded());
    // A managed call proves that the refused load left the function table usable: 4 goes in by
    // address, and the boxed result unboxes to 8.
    int value = 4;
    void* arguments[] = {&value};
    MonoObject* result = MonoTestRuntime::CallStatic("Calls", "Twice", arguments);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(*static_cast<int*>(monoapi::mono_object_unbox(result)), 8);
}
