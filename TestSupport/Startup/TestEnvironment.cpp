// Linked into every test executable: before the first test, the process drops
// what a desktop session puts into the environment, so that the tests see the
// same machine on a bare CI box and on a developer's desktop.
//   - OpenAL Soft tries no sound back end: the tests mix into its loopback
//     device, which needs none, so no test loads the system's audio client
//     libraries, reaches a sound server or lists a desktop's sound devices. A
//     test of an output device names the back end it tests.
//   - No display: a test that needs one starts its own Xvfb.
//   - HOME and the XDG folders point into one fresh folder of the run, so the
//     user's settings, fonts, caches and runtime files are neither read nor
//     written.
// A process started by a test (a test run in a new process, the player)
// inherits what that test set: only the first test process of a run sets
// the environment up, and only it removes the folder again.
#include "TestSupport/Startup/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace
{
constexpr const char* kMarker = "VELKA_TEST_ENVIRONMENT";

std::string g_Folder;
pid_t g_Owner = 0;

void RemoveFolder()
{
    if (getpid() != g_Owner || g_Folder.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(g_Folder, ignored);
}

void SetUpTestEnvironment()
{
    if (const char* marker = getenv(kMarker); marker != nullptr && *marker != '\0')
        return;
    setenv("ALSOFT_DRIVERS", kNoSoundBackEnds, 1);
    // The file of OpenAL Soft settings a user may name, besides those it
    // reads from HOME and the XDG folders (which point below).
    unsetenv("ALSOFT_CONF");
    // The proxy variables too: downloads to the tests' own loopback servers must not go through a desktop's proxy.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "PULSE_SERVER", "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "VELKA_PROXYSERVER",
                             "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);

    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/velka-test-home-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return; // the tests that need a home say so themselves
    g_Folder = pattern;
    g_Owner = getpid();
    atexit(&RemoveFolder);
    const struct
    {
        const char* variable;
        const char* folder;
    } kFolders[] = {{"HOME", "home"},
                    {"XDG_CONFIG_HOME", "config"},
                    {"XDG_DATA_HOME", "data"},
                    {"XDG_CACHE_HOME", "cache"},
                    {"XDG_RUNTIME_DIR", "runtime"}};
    for (const auto& entry : kFolders)
    {
        const std::string path = g_Folder + "/" + entry.folder;
        std::error_code ignored;
        std::filesystem::create_directory(path, ignored);
        setenv(entry.variable, path.c_str(), 1);
    }
    std::error_code ignored;
    std::filesystem::permissions(g_Folder + "/runtime", std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ignored);
    setenv(kMarker, g_Folder.c_str(), 1);
}

// Before main, so before any test or test-framework thread.
const bool g_SetUp = (SetUpTestEnvironment(), true);
} // namespace

bool IsTestEnvironmentSetUp() { return g_SetUp && getenv(kMarker) != nullptr; }
