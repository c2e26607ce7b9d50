// Baked navigation in the player: the AI module registers the navigation
// classes, so the first scene's NavMeshSettings and its NavMeshData load
// with the scene and the world answers queries on its floor; the module's
// classes hold the manager slots 15 and 24. The engine starts in a fresh run
// of the test executable (its start-up is once per process).
// The navigation game (NavigationGame.h) in the real player in batch mode:
// the walker's first path has the corners a funnel through the maze's
// corridor finds, it crosses the link once upwards and arrives on the
// platform; every logged position of every agent lies on the floor the
// layout gives; the 50 hall agents arrive and never come closer than half
// the sum of their radii; the crate stops where it was sent, leaves no
// floor at its centre, changes the triangle count, and the walker's later
// path keeps out of its widened footprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/Fixtures/NavigationGame.h"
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
#include "TestSupport/TemporaryFolder.h"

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

namespace navigationplayer
{
struct Rect
{
    float x0, z0, x1, z1;
    bool Holds(const Vector3f& p, float margin) const
    {
        return p.x >= x0 - margin && p.x <= x1 + margin && p.z >= z0 - margin && p.z <= z1 + margin;
    }
};

// The maze's corridor pieces as the layout gives them: each cell's centre
// square half a cell wide, and a passage of the same width to each open
// neighbour.
Rect Square(int x, int z)
{
    using namespace NavigationGame;
    const float x0 = kMazeX + float(x) * kCellSize, z0 = kMazeZ + float(z) * kCellSize, q = kCellSize * 0.25f;
    return {x0 + q, z0 + q, x0 + 3 * q, z0 + 3 * q};
}

Rect Passage(int x, int z, int dx, int dz)
{
    const Rect a = Square(x, z), b = Square(x + dx, z + dz);
    return {std::min(a.x0, b.x0), std::min(a.z0, b.z0), std::max(a.x1, b.x1), std::max(a.z1, b.z1)};
}

const NavMaze& Maze()
{
    using namespace NavigationGame;
    static const NavMaze maze = MakeNavMaze(kMazeCells, kMazeCells, kCellSize, kMazeSeed);
    return maze;
}

constexpr int kDx[4] = {1, 0, -1, 0};
constexpr int kDz[4] = {0, 1, 0, -1};
constexpr uint8_t kBits[4] = {NavMaze::kOpenPosX, NavMaze::kOpenPosZ, NavMaze::kOpenNegX, NavMaze::kOpenNegZ};

bool OnFloor(const Vector3f& p)
{
    using namespace NavigationGame;
    constexpr float kMargin = 1e-3f;
    if (std::fabs(p.y - kPlatformHeight) <= kClimb && Rect{kPlatform[0], kPlatform[1], kPlatform[2], kPlatform[3]}.Holds(p, kMargin))
        return true;
    if (std::fabs(p.y) > kClimb)
        return false;
    if (Rect{kHall[0], kHall[1], kHall[2], kHall[3]}.Holds(p, kMargin))
        return true;
    const NavMaze& maze = Maze();
    for (int z = 0; z < maze.height; ++z)
        for (int x = 0; x < maze.width; ++x)
        {
            if (Square(x, z).Holds(p, kMargin))
                return true;
            for (int d = 0; d < 2; ++d)
                if ((maze.open[size_t(z * maze.width + x)] & kBits[d]) != 0 && Passage(x, z, kDx[d], kDz[d]).Holds(p, kMargin))
                    return true;
        }
    return false;
}

float DistanceToSegment(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f ab = b - a;
    const float t = std::clamp(Dot(p - a, ab) / Dot(ab, ab), 0.0f, 1.0f);
    return Magnitude(p - (a + ab * t));
}

// Twice the signed area of the triangle in x, z.
float Area2(const Vector3f& a, const Vector3f& b, const Vector3f& c) { return (c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z); }

// The shortest way from start to end through the portals (left, right as
// seen along the way): the funnel that keeps tightening from its apex.
std::vector<Vector3f> Funnel(const Vector3f& start, const Vector3f& end, std::vector<std::pair<Vector3f, Vector3f>> portals)
{
    portals.insert(portals.begin(), {start, start});
    portals.push_back({end, end});
    std::vector<Vector3f> out = {start};
    Vector3f apex = start, left = start, right = start;
    size_t apexAt = 0, leftAt = 0, rightAt = 0;
    for (size_t i = 1; i < portals.size(); ++i)
    {
        const Vector3f& l = portals[i].first;
        const Vector3f& r = portals[i].second;
        if (Area2(apex, right, r) <= 0.0f)
        {
            if (apex == right || Area2(apex, left, r) > 0.0f)
            {
                right = r;
                rightAt = i;
            }
            else
            {
                out.push_back(left);
                apex = right = left;
                apexAt = rightAt = leftAt;
                i = apexAt;
                continue;
            }
        }
        if (Area2(apex, left, l) >= 0.0f)
        {
            if (apex == left || Area2(apex, right, l) < 0.0f)
            {
                left = l;
                leftAt = i;
            }
            else
            {
                out.push_back(right);
                apex = left = right;
                apexAt = leftAt = rightAt;
                i = apexAt;
                continue;
            }
        }
    }
    out.push_back(end);
    return out;
}

int CellOf(const Vector3f& p)
{
    using namespace NavigationGame;
    return int((p.z - kMazeZ) / kCellSize) * kMazeCells + int((p.x - kMazeX) / kCellSize);
}

// The walker's corners from the layout: the one way through the maze's
// cells to the link's start, the funnel through the corridor's portals,
// then the link's end and the goal on the flat platform.
std::vector<Vector3f> DerivedCorners()
{
    using namespace NavigationGame;
    const NavMaze& maze = Maze();
    const int from = CellOf(kWalkerStart), to = CellOf(kLinkStart);
    std::vector<int> previous(maze.open.size(), -1);
    std::queue<int> open;
    open.push(from);
    previous[size_t(from)] = from;
    while (!open.empty())
    {
        const int cell = open.front();
        open.pop();
        for (int d = 0; d < 4; ++d)
            if ((maze.open[size_t(cell)] & kBits[d]) != 0)
            {
                const int next = cell + kDz[d] * maze.width + kDx[d];
                if (previous[size_t(next)] == -1)
                {
                    previous[size_t(next)] = cell;
                    open.push(next);
                }
            }
    }
    std::vector<int> cells = {to};
    while (cells.back() != from)
        cells.push_back(previous[size_t(cells.back())]);
    std::reverse(cells.begin(), cells.end());
    std::vector<std::pair<Vector3f, Vector3f>> portals;
    for (size_t i = 0; i + 1 < cells.size(); ++i)
    {
        const int x = cells[i] % maze.width, z = cells[i] / maze.width;
        const int dx = cells[i + 1] % maze.width - x, dz = cells[i + 1] / maze.width - z;
        const Rect a = Square(x, z), b = Square(x + dx, z + dz);
        // The passage's two ends, each an edge across the way; right lies at
        // (dz, -dx) from the way.
        for (float along : {dx > 0 ? a.x1 : dx < 0 ? a.x0 : dz > 0 ? a.z1 : a.z0, dx > 0 ? b.x0 : dx < 0 ? b.x1 : dz > 0 ? b.z0 : b.z1})
        {
            Vector3f p, q;
            if (dx != 0)
            {
                p = Vector3f(along, 0.0f, a.z0);
                q = Vector3f(along, 0.0f, a.z1);
            }
            else
            {
                p = Vector3f(a.x0, 0.0f, along);
                q = Vector3f(a.x1, 0.0f, along);
            }
            const float side = (p.x - q.x) * float(dz) - (p.z - q.z) * float(dx);
            portals.push_back(side > 0.0f ? std::make_pair(q, p) : std::make_pair(p, q));
        }
    }
    std::vector<Vector3f> corners = Funnel(kWalkerStart, kLinkStart, portals);
    corners.push_back(kLinkEnd);
    corners.push_back(kWalkerGoal);
    return corners;
}

// Without repeated points, or points on the straight line between their
// neighbours (a way along a wall may or may not stop at its vertices).
std::vector<Vector3f> Essential(const std::vector<Vector3f>& points)
{
    std::vector<Vector3f> out;
    for (const Vector3f& p : points)
    {
        if (!out.empty() && Magnitude(out.back() - p) < 1e-3f)
            continue;
        if (out.size() >= 2 && std::fabs(p.y - out.back().y) < 1e-3f && std::fabs(out.back().y - out[out.size() - 2].y) < 1e-3f &&
            std::fabs(Area2(out[out.size() - 2], out.back(), p)) < 1e-3f)
            out.back() = p;
        else
            out.push_back(p);
    }
    return out;
}

bool ReadPoint(const std::string& text, Vector3f& out) { return std::sscanf(text.c_str(), "%f,%f,%f", &out.x, &out.y, &out.z) == 3; }

std::vector<Vector3f> ReadPoints(std::istringstream& in)
{
    size_t count = 0;
    in >> count;
    std::vector<Vector3f> points;
    std::string word;
    while (points.size() < count && in >> word)
        if (Vector3f p; ReadPoint(word, p))
            points.push_back(p);
    return points;
}

struct Logged
{
    std::string name;
    Vector3f p;
};

// What the game's scripts logged, in order.
struct GameLog
{
    std::vector<Vector3f> corners;
    std::map<int, std::vector<Logged>> positions; // by frame
    std::vector<Vector3f> walker;                 // each logged position, in order
    // How many of them came before the link's traversal, and before its end.
    size_t walkerBeforeLink = 0, walkerAfterLink = 0;
    int linksOn = 0, linksOff = 0;
    Vector3f linkStart, linkEnd;
    std::map<std::string, Vector3f> arrivals;
    bool crateStopped = false, done = false, gaveUp = false;
    Vector3f crate;
    bool sampled = false;
    std::string sampleHit; // SamplePosition at the crate's centre once it stands
    int trianglesBefore = 0, trianglesAfter = 0;
    std::vector<Vector3f> after; // the walker's path once the crate stands
    std::string summary;         // every line but the positions
};

GameLog ReadGameLog(const std::string& log)
{
    GameLog out;
    std::istringstream lines(log);
    std::string line;
    const std::string head = "NavGame: ";
    while (std::getline(lines, line))
    {
        if (line.compare(0, head.size(), head) != 0)
            continue;
        std::istringstream in(line.substr(head.size()));
        std::string what;
        in >> what;
        if (what != "at")
            out.summary += line + "\n";
        if (what == "corners")
            out.corners = ReadPoints(in);
        else if (what == "at" || what == "arrived")
        {
            int frame = 0;
            if (what == "at")
                in >> frame;
            std::string name, word, point;
            while (in >> word)
            {
                if (!point.empty())
                    name += (name.empty() ? "" : " ") + point;
                point = word;
            }
            Logged logged{name, Vector3f()};
            if (!ReadPoint(point, logged.p))
                continue;
            if (what == "arrived")
                out.arrivals[name] = logged.p;
            else
            {
                out.positions[frame].push_back(logged);
                if (name == "Walker")
                {
                    out.walker.push_back(logged.p);
                    if (out.linksOn == 0)
                        out.walkerBeforeLink = out.walker.size();
                }
            }
        }
        else if (what == "link")
        {
            std::string state, start, end;
            in >> state >> start >> end;
            if (state == "on" && ReadPoint(start, out.linkStart) && ReadPoint(end, out.linkEnd))
                ++out.linksOn;
            else if (state == "off")
            {
                ++out.linksOff;
                out.walkerAfterLink = out.walker.size();
            }
        }
        else if (what == "crate")
        {
            std::string state, point;
            in >> state >> point;
            if (state == "stopped")
                out.crateStopped = ReadPoint(point, out.crate);
            else if (state == "sample")
            {
                std::string word;
                out.sampleHit = point;
                out.sampled = bool(in >> word >> out.trianglesBefore >> out.trianglesAfter) && word == "triangles";
            }
        }
        else if (what == "after")
            out.after = ReadPoints(in);
        else if (what == "done")
            out.done = true;
        else if (what == "gave")
            out.gaveUp = true;
    }
    return out;
}

std::string Describe(const std::vector<Vector3f>& points)
{
    std::string text;
    char point[64];
    for (const Vector3f& p : points)
    {
        std::snprintf(point, sizeof(point), " (%.3f, %.3f, %.3f)", double(p.x), double(p.y), double(p.z));
        text += point;
    }
    return text;
}

float Horizontal(const Vector3f& a, const Vector3f& b) { return std::hypot(a.x - b.x, a.z - b.z); }
} // namespace navigationplayer

TEST(NavigationPlayer, AWalkerCrossesTheMazeAndTheLinkWhileTheHallsCrowdCrossesWithoutTouching)
{
    using namespace navigationplayer;
    using namespace NavigationGame;
    TemporaryFolder folder{"velka-navigation-game"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaNavigation", VELKA_NAVIGATION_DATA_FOLDER, {"-batchmode", "-nographics"});
    ASSERT_EQ(run.error, "");
    const GameLog game = ReadGameLog(run.log);
    ASSERT_TRUE(run.exit.Exited(0)) << run.console << game.summary;
    ASSERT_TRUE(game.done) << game.summary;
    EXPECT_FALSE(game.gaveUp);

    // The first path: the corridor's funnel, then over the link.
    const std::vector<Vector3f> expected = Essential(DerivedCorners()), corners = Essential(game.corners);
    ASSERT_EQ(corners.size(), expected.size()) << "logged" << Describe(game.corners) << "\nderived" << Describe(expected);
    for (size_t i = 0; i < corners.size(); ++i)
        EXPECT_LT(Magnitude(corners[i] - expected[i]), 1e-3f)
            << "corner " << i << "\nlogged" << Describe(corners) << "\nderived" << Describe(expected);

    // Once over the link, from the maze's floor up to the platform.
    EXPECT_EQ(game.linksOn, 1) << game.summary;
    EXPECT_EQ(game.linksOff, 1) << game.summary;
    EXPECT_LT(Magnitude(game.linkStart - kLinkStart), 1e-3f) << game.summary;
    EXPECT_LT(Magnitude(game.linkEnd - kLinkEnd), 1e-3f) << game.summary;
    ASSERT_GT(game.walkerBeforeLink, 0u);
    ASSERT_LT(game.walkerAfterLink, game.walker.size());
    for (size_t i = 0; i < game.walker.size(); ++i)
    {
        if (i < game.walkerBeforeLink)
        {
            EXPECT_NEAR(game.walker[i].y, 0.0f, kClimb) << "walker position " << i;
        }
        else if (i >= game.walkerAfterLink)
        {
            EXPECT_NEAR(game.walker[i].y, kPlatformHeight, kClimb) << "walker position " << i;
        }
    }
    ASSERT_EQ(game.arrivals.count("Walker"), 1u) << game.summary;
    EXPECT_LE(Magnitude(game.arrivals.at("Walker") - kWalkerGoal), kStoppingDistance + 0.05f) << game.summary;

    // Every agent stays on the floor; on the link, on its way up.
    size_t logged = 0;
    for (const auto& [frame, positions] : game.positions)
        for (const Logged& at : positions)
        {
            ++logged;
            const bool onLink = at.name == "Walker" && DistanceToSegment(at.p, kLinkStart, kLinkEnd) <= 0.05f;
            EXPECT_TRUE(onLink || OnFloor(at.p)) << at.name << " at frame " << frame << Describe({at.p});
        }
    EXPECT_GT(logged, 51u * 100u);

    // The hall: all arrive, and keep their distances once under way.
    for (int i = 0; i < 2 * kGroupSide * kGroupSide; ++i)
    {
        const std::string name = "Hall " + std::to_string(i);
        ASSERT_EQ(game.arrivals.count(name), 1u) << name << "\n" << game.summary;
        EXPECT_LE(Horizontal(game.arrivals.at(name), HallGoal(i)), kStoppingDistance + 0.05f) << name;
    }
    bool first = true;
    int closest = 0;
    float nearest = 1e9f;
    for (const auto& [frame, positions] : game.positions)
    {
        std::vector<Vector3f> hall;
        for (const Logged& at : positions)
            if (at.name != "Walker")
                hall.push_back(at.p);
        if (hall.empty())
            continue;
        EXPECT_EQ(hall.size(), size_t(2 * kGroupSide * kGroupSide)) << "frame " << frame;
        if (first)
        {
            first = false;
            continue;
        }
        for (size_t a = 0; a < hall.size(); ++a)
            for (size_t b = a + 1; b < hall.size(); ++b)
                if (const float d = Horizontal(hall[a], hall[b]); d < nearest)
                {
                    nearest = d;
                    closest = frame;
                }
    }
    EXPECT_GE(nearest, kHallRadius - 1e-3f) << "frame " << closest;

    // The crate stops where it was sent and cuts the mesh: no floor at its
    // centre, another triangle count, and the walker's later path to the
    // cell beside it keeps out of its footprint widened by the agent radius.
    ASSERT_TRUE(game.crateStopped) << game.summary;
    EXPECT_LT(Magnitude(game.crate - kCrateStop), 1e-3f);
    ASSERT_TRUE(game.sampled) << game.summary;
    EXPECT_EQ(game.sampleHit, "False") << game.summary;
    EXPECT_GT(game.trianglesBefore, 0) << game.summary;
    EXPECT_NE(game.trianglesAfter, game.trianglesBefore) << game.summary;
    ASSERT_GE(game.after.size(), 2u) << game.summary;
    EXPECT_LT(Magnitude(game.after.back() - kAfterGoal), 1e-3f) << Describe(game.after);
    const float reach = kCrateHalfSize + kWalkerRadius;
    const Rect footprint{kCrateStop.x - reach, kCrateStop.z - reach, kCrateStop.x + reach, kCrateStop.z + reach};
    // Uncut, the way from the cell above into the one on the left would turn
    // at the cell's inside corner, which the footprint covers.
    const Rect cell = Square(int((kCrateStop.x - kMazeX) / kCellSize), int((kCrateStop.z - kMazeZ) / kCellSize));
    ASSERT_TRUE(footprint.Holds(Vector3f(cell.x0, 0.0f, cell.z1), 0.0f));
    for (size_t i = 0; i + 1 < game.after.size(); ++i)
        for (int step = 0; step <= 100; ++step)
        {
            const Vector3f p = game.after[i] + (game.after[i + 1] - game.after[i]) * (float(step) / 100.0f);
            EXPECT_TRUE(OnFloor(p) || DistanceToSegment(p, kDropStart, kDropEnd) <= 0.05f) << "after path" << Describe({p});
            // The way may run along the hole's edge, not into it.
            EXPECT_FALSE(footprint.Holds(p, -1e-3f)) << "after path" << Describe({p});
        }
}
