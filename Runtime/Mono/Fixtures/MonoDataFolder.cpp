/*
 * Fills a data folder with copies of the installed runtime's files and the built engine assembly,
 * whose source paths are macros set by the build. Assemblies go through CopyInto, while the
 * configuration is rewritten on the way by WriteMonoConfig. Failures are collected in a
 * std::error_code and come back as false plus a message. The folder functions at the centre give
 * writers and callers the same paths.
 */
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
// Keeps the source's file name and replaces a copy left by an earlier run. If the folder cannot be
// created the copy is skipped, so the message reports that first error. A null error pointer is
// allowed and only drops the message.
bool CopyInto(const std::string& source, const fs::path& folder, std::string* error)
{
    std::error_code code;
    fs::create_directories(folder, code);
    if (!code)
        fs::copy_file(source, folder / fs::path(source).filename(), fs::copy_options::overwrite_existing, code);
    if (code && error != nullptr)
        *error = "cannot copy " + source + " into " + folder.string() + ": " + code.message();
    return !code;
}

// The installed configuration names the runtime's native helpers (number
// formatting, sockets) under "$mono_libdir", which the runtime takes for the
// data folder's Managed folder; they live beside the installed runtime.
bool WriteMonoConfig(const fs::path& folder, std::string* error)
{
    std::ifstream in(VELKA_MONO_CONFIG, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    const std::string libraries = fs::path(VELKA_MONO_LIBRARY).parent_path().string();
    const std::string variable = "$mono_libdir";
    // The search resumes behind the inserted path, not at its start. A library path that itself
    // contained the variable would otherwise be replaced again without end.
    for (size_t at = config.find(variable); at != std::string::npos; at = config.find(variable, at + libraries.size()))
        config.replace(at, variable.size(), libraries);
    std::error_code code;
    fs::create_directories(folder, code);
    std::ofstream out(folder / "config", std::ios::binary | std::ios::trunc);
    // Catches a configuration that could not be opened. The write below is then skipped, but the
    // output was already truncated when it was opened, so an empty file can remain.
    if (in.fail() && !in.eof())
        code = std::make_error_code(std::errc::io_error);
    if (!code && !(out << config))
        code = std::make_error_code(std::errc::io_error);
    if (code && error != nullptr)
        *error = std::string("cannot write the runtime configuration from ") + VELKA_MONO_CONFIG + " into " + folder.string() + ": " +
                 code.message();
    return !code;
}
}

std::string MonoManagedFolder(const std::string& dataFolder) { return dataFolder + "/Managed"; }
std::string MonoFolder(const std::string& dataFolder) { return dataFolder + "/Mono"; }
std::string MonoConfigFolder(const std::string& dataFolder) { return dataFolder + "/Mono/etc"; }

const char* InstalledMonoCorlibPath() { return VELKA_MONO_CORLIB; }
const char* InstalledMonoLibraryPath() { return VELKA_MONO_LIBRARY; }
const char* InstalledMonoConfigPath() { return VELKA_MONO_CONFIG; }
const char* BuiltEngineAssemblyPath() { return VELKA_ENGINE_DLL; }

// Stops at the first file that fails, and the files copied before it stay in place. Repeating the
// call is possible because existing copies are overwritten.
bool WriteMonoDataFolder(const std::string& dataFolder, const std::vector<std::string>& extraAssemblies, std::string* error)
{
    const fs::path managed = MonoManagedFolder(dataFolder);
    if (!CopyInto(VELKA_MONO_CORLIB, managed, error) || !CopyInto(VELKA_MONO_SYSTEM, managed, error) ||
        !CopyInto(VELKA_ENGINE_DLL, managed, error))
        return false;
    for (const std::string& assembly : extraAssemblies)
        if (!CopyInto(assembly, managed, error))
            return false;
    return WriteMonoConfig(fs::path(MonoConfigFolder(dataFolder)) / "mono", error);
}

bool CopyInstalledMonoLibrary(const std::string& dataFolder, std::string* error)
{
    std::error_code code;
    const fs::path folder = MonoFolder(dataFolder);
    fs::create_directories(folder, code);
    // The copy gets this fixed name whatever the installed library file is called.
    if (!code)
        fs::copy_file(VELKA_MONO_LIBRARY, folder / "libmonosgen-2.0.so", fs::copy_options::overwrite_existing, code);
    if (code && error != nullptr)
        *error = std::string("cannot copy ") + VELKA_MONO_LIBRARY + " into " + folder.string() + ": " + code.message();
    return !code;
}
