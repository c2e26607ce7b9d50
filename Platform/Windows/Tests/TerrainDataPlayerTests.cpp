// Terrain data in the player: the terrain module registers TerrainData, so
// a data folder's stored TerrainData loads through the persistent manager
// and, with the physics module of the player, wakes up with its physics
// height field. The engine starts in a fresh run of the test executable
// (its start-up is once per process).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlayerShell/MessageLoop.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Platform/Windows/PlayerShell/PlayerWiring.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Platform/Windows/Tests/PlayerStartTestSupport.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Terrain/TerrainData.h"

namespace
{
std::string Describe(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", value);
    return text;
}

std::string LoadedTerrain(const std::string& parent)
{
    const std::string failed = playertest::StartPlayerOnNullDevice(parent);
    if (!failed.empty())
        return failed;
    PersistentManager& manager = GetPersistentManager();
    Object* object = manager.ReadObject(manager.GetInstanceIDFromPathAndFileID("sharedassets0.assets", 1));
    std::string report;
    if (object == nullptr || !object->IsDerivedFrom(CLASS_ID(TerrainData)))
        report = "no TerrainData\n";
    else
    {
        TerrainData& data = *static_cast<TerrainData*>(object);
        Heightmap& heightmap = data.GetHeightmap();
        report = std::string(data.GetName()) + " " + std::to_string(heightmap.GetWidth()) + " x " + std::to_string(heightmap.GetHeight()) +
                 ", height (4, 24) " + Describe(heightmap.GetHeight(4, 24)) + ", physics height field " +
                 (heightmap.GetExistingPhysicsHeightField() != nullptr ? "yes" : "no") + "\n";
    }
    ShutdownPlayer();
    return report;
}

// The fixture's hills at sample (x, z) of a 33 heightmap 100 units high.
float HillHeight(int x, int z)
{
    const double u = x / 32.0, v = z / 32.0;
    const double h = 0.5 + 0.25 * std::sin(u * 6.2831853 * 2.0) * std::cos(v * 6.2831853 * 1.5);
    return float(std::lround(h * 32766.0)) * 100.0f / 32766.0f;
}
} // namespace

TEST(PlayerTerrainData, AStoredTerrainDataLoadsWithItsPhysicsHeightField)
{
    if (playertest::WriteReportIfChild("VELKA_TERRAIN_DATA_PLAYER", &LoadedTerrain))
        return;
    DataFolderOptions options;
    options.terrainData = true;
    const playertest::ChildReport child =
        playertest::ReportFromChild("VELKA_TERRAIN_DATA_PLAYER", "PlayerTerrainData.AStoredTerrainDataLoadsWithItsPhysicsHeightField",
                                    "velka-terrain-data-player", options);
    ASSERT_EQ(child.error, "");
    EXPECT_TRUE(child.exited) << child.console;
    EXPECT_EQ(child.report, "Hills 33 x 33, height (4, 24) " + Describe(HillHeight(4, 24)) + ", physics height field yes\n")
        << child.console;
}
