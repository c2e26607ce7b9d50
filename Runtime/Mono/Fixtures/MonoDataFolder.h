#pragma once
// Lays out the part of a player data folder that the scripting runtime reads:
//   <data>/Managed/mscorlib.dll        the installed runtime's core library
//   <data>/Managed/System.dll          and its System library
//   <data>/Managed/VelkaEngine.dll     the engine assembly of this build
//   <data>/Managed/<extra assemblies>  copies of the given files
//   <data>/Mono/etc/mono/config        the installed runtime's configuration
// and names the paths the player hands to LoadMonoRuntime. Test code only.
#include <string>
#include <vector>

// False, with the reason in *error, when a file cannot be copied.
bool WriteMonoDataFolder(const std::string& dataFolder, const std::vector<std::string>& extraAssemblies, std::string* error);

// Copies the installed runtime library into <data>/Mono/libmonosgen-2.0.so,
// which the loader then prefers to the system's.
bool CopyInstalledMonoLibrary(const std::string& dataFolder, std::string* error);

std::string MonoManagedFolder(const std::string& dataFolder); // <data>/Managed
std::string MonoFolder(const std::string& dataFolder);        // <data>/Mono
std::string MonoConfigFolder(const std::string& dataFolder);  // <data>/Mono/etc

// The files the layout copies, as this build found them.
const char* InstalledMonoCorlibPath();
const char* InstalledMonoLibraryPath();
const char* InstalledMonoConfigPath();
const char* BuiltEngineAssemblyPath();
