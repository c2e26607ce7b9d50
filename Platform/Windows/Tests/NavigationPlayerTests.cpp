// Baked navigation in the player: the AI module registers the navigation
// classes, so the first scene's NavMeshSettings and its NavMeshData load
// with the scene and the world answers queries on its floor; the module's
// classes hold the manager slots 15 and 24. The engine starts in a fresh run
// of the test executable (its start-up is once per process).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerStartTestSupport.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Navigation/Core/NavMeshQuery.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Navigation/NavMeshAreas.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Managers/GlobalManagerLoading.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

namespace
{
constexpr SInt64 kNavSettingsLocalID = 7000;
constexpr SInt64 kNavDataLocalID = 7001;

void AddNavigation(SceneFileFixture& scene)
{
    StoredNavMeshData floor = MakeStoredFloorNavMesh(3, 2, 2.0f, 2);
    floor.name = "Courtyard";
    floor.params[0] = 2.0f;
    AddNavMeshDataObject(scene.Description(), kNavDataLocalID, floor);
    StoredNavMeshSettings settings;
    settings.dataLocalID = kNavDataLocalID;
    AddNavMeshSettingsObject(scene.Description(), kNavSettingsLocalID, settings);
}

std::string LoadedNavigation(const std::string& parent)
{
    const std::string failed = playertest::StartPlayerOnNullDevice(parent);
    if (!failed.empty())
        return failed;
    // The global managers as the player's graphics start loads them.
    const VelkaStr managers = PlayerLoadGlobalManagers((parent + "/Game_Data/mainData").c_str(), kAllManagerSlots);
    if (!managers.empty())
        return std::string(managers.c_str());
    std::string report = std::string("module ") + (GetModuleRegistrationFunction(kModuleAI) != nullptr ? "yes" : "no") + "\n";
    const NavMeshAreas* areas = dynamic_cast<NavMeshAreas*>(GetManagerPtrFromContext(ManagerContext::kNavMeshAreas));
    report += std::string("slot 15 ") +
              (areas != nullptr ? "NavMeshAreas, walkable " + std::to_string(areas->GetAreaFromName("Walkable")) : "other") + "\n";
    LoadFirstScene(false);
    NavMeshSettings* settings = GetNavMeshSettingsPtr();
    NavMeshWorld* world = GetNavMeshWorld();
    report += std::string("slot 24 ") + (settings != nullptr ? "NavMeshSettings" : "other") + "\n";
    const bool steps = PlayerLoopSlotCallback(PlayerLoopSlot::NavMeshUpdate) == &NavMeshUpdateHook &&
                       PlayerLoopSlotCallback(PlayerLoopSlot::NavMeshCarving) == &NavMeshObstacleHook;
    report += std::string("loop steps ") + (steps ? "installed" : "missing") + "\n";
    if (world != nullptr && !world->GetSurfaces().empty())
    {
        const NavSurfaceRecord& surface = world->GetSurfaces().begin()->second;
        report += std::string("surface ") + surface.source->GetName() + ", " + std::to_string(surface.tiles.size()) + " tiles\n";
        NavMeshPath path;
        QueryFilter filter;
        const int polygons = world->CalculatePolygonPath(path, Vector3f(0.5f, 0.0f, 0.5f), Vector3f(5.5f, 0.0f, 3.5f), filter);
        Vector3f corners[8];
        const int count = world->CalculatePathCorners(corners, 8, path);
        char text[96];
        std::snprintf(text, sizeof(text), "path status %d, %s, last corner (%.1f, %.1f)\n", path.status, polygons > 0 ? "polygons" : "none",
                      count > 0 ? double(corners[count - 1].x) : -1.0, count > 0 ? double(corners[count - 1].z) : -1.0);
        report += text;
    }
    else
        report += "no surface\n";
    ShutdownPlayer();
    return report;
}
} // namespace

TEST(PlayerNavigation, TheFirstScenesBakedNavigationLoadsAndAnswersPaths)
{
    if (playertest::WriteReportIfChild("VELKA_NAVIGATION_PLAYER", &LoadedNavigation))
        return;
    DataFolderOptions options;
    options.addToFirstScene = &AddNavigation;
    const playertest::ChildReport child =
        playertest::ReportFromChild("VELKA_NAVIGATION_PLAYER", "PlayerNavigation.TheFirstScenesBakedNavigationLoadsAndAnswersPaths",
                                    "velka-navigation-player", options);
    ASSERT_EQ(child.error, "");
    EXPECT_TRUE(child.exited) << child.console;
    EXPECT_EQ(child.report,
              "module yes\nslot 15 NavMeshAreas, walkable 0\nslot 24 NavMeshSettings\nloop steps installed\nsurface Courtyard, 6 tiles\n"
              "path status 0, polygons, last corner (5.5, 3.5)\n")
        << child.console;
}
