/*
 * Builds a baked navigation mesh and a scene of agents, an obstacle and a link that use it.
 * NavigationGameNavMesh collects the maze, platform and hall as one list of polygons in world
 * coordinates, then sorts them into square tiles and adds the generated link. AddNavigationGame
 * stores that data, the settings that point at it, and the game objects with their components and
 * scripts. Positions and sizes come from the shared constants in the NavigationGame namespace, so
 * the mesh and the objects placed on it agree. Objects refer to each other by local ID, which must
 * stay unique.
 */
#include "Platform/Windows/Fixtures/NavigationGame.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Mono/Fixtures/ScriptFieldStandIn.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Navigation/Fixtures/NavComponentFixtures.h"
#include "Runtime/Navigation/Fixtures/NavMeshDataFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"

// A named namespace: the unity build joins this file with the other games.
namespace navigationgame
{
// Past the other games' local IDs.
constexpr SInt64 kWalker = 19000;
constexpr SInt64 kCrate = 19010;
constexpr SInt64 kLink = 19020;
constexpr SInt64 kLinkStartObject = 19030;
constexpr SInt64 kLinkEndObject = 19040;
constexpr SInt64 kHallObject = 19050;
// The last of the 50 agents gets 19100 + 4 * 49 = 19296 and its component 19298, well below
// kSettings. A larger crowd must stay below 19600.
constexpr SInt64 kHallAgents = 19100; // 4 apart
constexpr SInt64 kSettings = 19600;
constexpr SInt64 kData = 19601;
constexpr SInt64 kWalkerScript = 19700;
constexpr SInt64 kCrateScript = 19701;
constexpr SInt64 kCrowdScript = 19702;

// Appends a flat rectangle at the given height. The corners run clockwise seen from above as long
// as x0 < x1 and z0 < z1; swapping one pair would turn the winding round.
void AddRect(std::vector<NavSoupPolygon>& soup, float x0, float z0, float x1, float z1, float height)
{
    NavSoupPolygon quad;
    quad.vertCount = 4;
    const float corners[4][2] = {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}};
    std::memcpy(quad.xz, corners, sizeof(corners));
    quad.baseHeight = height;
    soup.push_back(quad);
}

// Compares the polygon's bounding box with the rectangle, so a slanted polygon may count although
// it misses the rectangle itself. The comparisons are strict: the hall starts at x = 40 and
// doesn't overlap a tile that ends there. Needs at least one vertex.
bool Overlaps(const NavSoupPolygon& polygon, float x0, float z0, float x1, float z1)
{
    float lx = polygon.xz[0][0], hx = lx, lz = polygon.xz[0][1], hz = lz;
    for (int i = 1; i < polygon.vertCount; ++i)
    {
        lx = std::fmin(lx, polygon.xz[i][0]);
        hx = std::fmax(hx, polygon.xz[i][0]);
        lz = std::fmin(lz, polygon.xz[i][1]);
        hz = std::fmax(hz, polygon.xz[i][1]);
    }
    return lx < x1 && hx > x0 && lz < z1 && hz > z0;
}

// Starts from the stored defaults and overrides three fields by name. The stopping distance is the
// same for the walker and the crowd.
StoredNavComponent Agent(float radius, float speed)
{
    StoredNavComponent agent = MakeStoredNavMeshAgent();
    SetStoredNavField(agent, "m_Radius", radius);
    SetStoredNavField(agent, "m_Speed", speed);
    SetStoredNavField(agent, "m_StoppingDistance", NavigationGame::kStoppingDistance);
    return agent;
}

// localID must be the one the game object lists for its behaviour.
void AddScript(SceneFileFixture& fixture, SInt64 localID, SInt64 gameObject, SInt64 script)
{
    StoredMonoBehaviour behaviour;
    behaviour.localID = localID;
    behaviour.gameObject = gameObject;
    behaviour.script = script;
    AddMonoBehaviourToDescription(fixture.Description(), behaviour);
}
} // namespace navigationgame

// Fills each group row by row along x. For i = 32, group B, k = 7 gives column 2 and row 1: (52,
// 0, 10) + (3, 0, 1.5) = (55, 0, 11.5). i isn't checked; 50 would land on the start of agent 25.
Vector3f NavigationGame::HallStart(int i)
{
    const Vector3f corner = i < kGroupSide * kGroupSide ? kGroupA : kGroupB;
    const int k = i % (kGroupSide * kGroupSide);
    return corner + Vector3f(kHallSpacing * float(k % kGroupSide), 0.0f, kHallSpacing * float(k / kGroupSide));
}

// The goal is the agent's own start moved 20 m, so a group keeps its formation. A goes from x
// 42..48 to 62..68 and B from z 10..16 to 30..36; their ways cross at x 52..58, z 20..26.
Vector3f NavigationGame::HallGoal(int i)
{
    return HallStart(i) + (i < kGroupSide * kGroupSide ? Vector3f(kHallCrossing, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, kHallCrossing));
}

StoredNavMeshData NavigationGameNavMesh()
{
    using namespace NavigationGame;
    std::vector<NavSoupPolygon> soup = MakeNavMaze(kMazeCells, kMazeCells, kCellSize, kMazeSeed).soup;
    // Moves the maze to its place in the world. This must run before the rectangles are added,
    // because they are already in world coordinates and would be shifted too.
    for (NavSoupPolygon& polygon : soup)
        for (int i = 0; i < polygon.vertCount; ++i)
        {
            polygon.xz[i][0] += kMazeX;
            polygon.xz[i][1] += kMazeZ;
        }
    navigationgame::AddRect(soup, kPlatform[0], kPlatform[1], kPlatform[2], kPlatform[3], kPlatformHeight);
    navigationgame::AddRect(soup, kHall[0], kHall[1], kHall[2], kHall[3], 0.0f);
    StoredNavMeshData data;
    data.name = "NavigationGame";
    data.params[0] = kTileSize;
    data.params[2] = kWalkerRadius;
    data.params[3] = kClimb;
    // The grid starts at (0, 0) and takes its width from the hall, ceil(70 / 8) = 9, and its depth
    // from the maze, ceil(40 / 8) = 5. A hall reaching past z = 40, or anything at negative
    // coordinates, would be cut off.
    const int tilesX = int(std::ceil(kHall[2] / kTileSize)), tilesZ = int(std::ceil((kMazeZ + kCellSize * kMazeCells) / kTileSize));
    for (int y = 0; y < tilesZ; ++y)
        for (int x = 0; x < tilesX; ++x)
        {
            StoredNavTile tile;
            tile.desc.x = x;
            tile.desc.y = y;
            tile.desc.tileSize = kTileSize;
            const float x0 = float(x) * kTileSize, z0 = float(y) * kTileSize;
            // Polygons aren't clipped: each tile gets a whole copy of those that overlap it. The
            // hall goes into 4 x 4 = 16 tiles.
            for (const NavSoupPolygon& polygon : soup)
                if (navigationgame::Overlaps(polygon, x0, z0, x0 + kTileSize, z0 + kTileSize))
                    tile.soup.push_back(polygon);
            // Tiles without ground, such as (0, 0), are left out, so a tile's place in the list
            // says nothing about its position; desc.x and desc.y do.
            if (!tile.soup.empty())
                data.tiles.push_back(std::move(tile));
        }
    // The platform is 3 m up and kClimb is 0.4 m, so agents can't step between it and the maze;
    // links have to join them.
    StoredAutoLink drop;
    drop.start = {kDropStart.x, kDropStart.y, kDropStart.z};
    drop.end = {kDropEnd.x, kDropEnd.y, kDropEnd.z};
    drop.direction = 0;
    data.links.push_back(drop);
    return data;
}

std::vector<int64_t> NavigationGameScriptIDs()
{
    using namespace navigationgame;
    return {kWalkerScript, kCrateScript, kCrowdScript};
}

void AddNavigationGame(SceneFileFixture& fixture)
{
    using namespace navigationgame;
    using namespace NavigationGame;
    SerializedFileDescription& description = fixture.Description();
    AddMonoScriptToDescription(description, kWalkerScript, GameAssemblyScript("Demo", "MazeWalker"));
    AddMonoScriptToDescription(description, kCrateScript, GameAssemblyScript("Demo", "ObstacleMover"));
    AddMonoScriptToDescription(description, kCrowdScript, GameAssemblyScript("Demo", "CrowdCrossing"));
    AddNavMeshDataObject(description, kData, NavigationGameNavMesh());
    StoredNavMeshSettings settings;
    settings.dataLocalID = kData;
    AddNavMeshSettingsObject(description, kSettings, settings);

    // The component IDs must match those passed below. The offset + 1 is the transform's, as the
    // link's ends show.
    AddGameObjectWithTransform(fixture, kWalker, "Walker", {{195, kWalker + 2}, {114, kWalker + 3}}, 0, kWalkerStart);
    AddNavComponentToScene(fixture, kWalker + 2, Agent(kWalkerRadius, 3.5f), kWalker);
    AddScript(fixture, kWalker + 3, kWalker, kWalkerScript);

    AddGameObjectWithTransform(fixture, kCrate, "Crate", {{208, kCrate + 2}, {114, kCrate + 3}}, 0, kCrateStart);
    StoredNavComponent crate = MakeStoredNavMeshObstacle(3);
    SetStoredNavField(crate, "m_Extents", kCrateHalfSize, 0.5, kCrateHalfSize);
    SetStoredNavField(crate, "m_Carve", 1);
    // The crate cuts the mesh once it stands still, not while it slides, so the path changes at
    // its stop.
    SetStoredNavField(crate, "m_CarveOnlyStationary", 1);
    AddNavComponentToScene(fixture, kCrate + 2, crate, kCrate);
    AddScript(fixture, kCrate + 3, kCrate, kCrateScript);

    AddGameObjectWithTransform(fixture, kLinkStartObject, "Link Start", {}, 0, kLinkStart);
    AddGameObjectWithTransform(fixture, kLinkEndObject, "Link End", {}, 0, kLinkEnd);
    // Halfway between the ends (z 9.5 and 4.5). The ends come from the two transforms, not from
    // this position.
    AddGameObjectWithTransform(fixture, kLink, "Link", {{191, kLink + 2}}, 0, Vector3f(30.0f, 0.0f, 7.0f));
    StoredNavComponent link = MakeStoredOffMeshLink(3);
    // Refers to the transform, not the game object, hence + 1. A double holds the ID exactly.
    SetStoredNavField(link, "m_Start", double(kLinkStartObject + 1));
    SetStoredNavField(link, "m_End", double(kLinkEndObject + 1));
    SetStoredNavField(link, "m_BiDirectional", 0);
    AddNavComponentToScene(fixture, kLink + 2, link, kLink);

    // The middle of the hall. One script here serves the whole crowd; the agents carry none.
    AddGameObjectWithTransform(fixture, kHallObject, "Hall", {{114, kHallObject + 3}}, 0, Vector3f(55.0f, 0.0f, 23.0f));
    AddScript(fixture, kHallObject + 3, kHallObject, kCrowdScript);
    for (int i = 0; i < 2 * kGroupSide * kGroupSide; ++i)
    {
        const SInt64 id = kHallAgents + 4 * i;
        const std::string name = "Hall " + std::to_string(i);
        AddGameObjectWithTransform(fixture, id, name.c_str(), {{195, id + 2}}, 0, HallStart(i));
        AddNavComponentToScene(fixture, id + 2, Agent(kHallRadius, 3.0f), id);
    }
}
