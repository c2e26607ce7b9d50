#include "Runtime/Mono/Fixtures/MonoDataFolder.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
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
}

std::string MonoManagedFolder(const std::string& dataFolder) { return dataFolder + "/Managed"; }
std::string MonoFolder(const std::string& dataFolder) { return dataFolder + "/Mono"; }
std::string MonoConfigFolder(const std::string& dataFolder) { return dataFolder + "/Mono/etc"; }

const char* InstalledMonoCorlibPath() { return VELKA_MONO_CORLIB; }
const char* InstalledMonoLibraryPath() { return VELKA_MONO_LIBRARY; }
const char* InstalledMonoConfigPath() { return VELKA_MONO_CONFIG; }
const char* BuiltEngineAssemblyPath() { return VELKA_ENGINE_DLL; }

bool WriteMonoDataFolder(const std::string& dataFolder, const std::vector<std::string>& extraAssemblies,
                         std::string* error)
{
    const fs::path managed = MonoManagedFolder(dataFolder);
    if (!CopyInto(VELKA_MONO_CORLIB, managed, error) || !CopyInto(VELKA_ENGINE_DLL, managed, error))
        return false;
    for (const std::string& assembly : extraAssemblies)
        if (!CopyInto(assembly, managed, error))
            return false;
    return CopyInto(VELKA_MONO_CONFIG, fs::path(MonoConfigFolder(dataFolder)) / "mono", error);
}

bool CopyInstalledMonoLibrary(const std::string& dataFolder, std::string* error)
{
    std::error_code code;
    const fs::path folder = MonoFolder(dataFolder);
    fs::create_directories(folder, code);
    if (!code)
        fs::copy_file(VELKA_MONO_LIBRARY, folder / "libmonosgen-2.0.so", fs::copy_options::overwrite_existing, code);
    if (code && error != nullptr)
        *error = std::string("cannot copy ") + VELKA_MONO_LIBRARY + " into " + folder.string() + ": " + code.message();
    return !code;
}
