#pragma once
// The games of the demo assembly ("Assembly-CSharp.dll", built from
// Platform/Windows/DemoWriter/Scripts), each a row: the name the data-folder
// options and the demo writer know it by, its script assets for the
// scripting manager, what it puts into the first scene in place of the plain
// game objects, and files it needs beside "mainData".
// Threading: the table is constant; the writers are one per process at a time.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"

class SceneFileFixture;

struct DataFolderGame
{
    const char* name;
    std::vector<int64_t> (*scriptIDs)();
    void (*addToScene)(SceneFileFixture& scene);
    // Writes what the game reads from its data folder besides "mainData";
    // null when it reads nothing else. False on failure.
    bool (*writeFiles)(const std::string& dataFolder);
    // The player settings' "virtualRealitySupported": only a VR game asks
    // for a VR device.
    bool virtualReality = false;
    // The player settings' "m_ShowVelkaSplashScreen", with the splash's
    // built-in textures (written by a process with the real texture class).
    bool splashScreen = false;
    // The resource manager's paths (lower case) and the local IDs in
    // "mainData" of the objects they name; null for none.
    std::vector<std::pair<VelkaStr, int64_t>> (*resources)() = nullptr;
};

std::span<const DataFolderGame> DataFolderGames();
// The row named so; null for an unknown name.
const DataFolderGame* FindDataFolderGame(std::string_view name);
