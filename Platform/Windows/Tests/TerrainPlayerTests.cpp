// Terrains as a user sees them: the real player in batch mode draws a copy
// of the build's data folder of a terrain game (TerrainGame.h) on the
// software GL driver and its script saves the screen. The test casts a ray
// through probe pixels against the stored hills and expects at the point it
// meets the layers the splat passes weight by the alpha map near the
// camera, and the base map's blend of them beyond the base-map distance:
// red on the terrain's lower-x half and green on the rest, within 3 per
// channel. Two terrains side by side seen
// from above, drawn at different levels, leave no pixel of the magenta
// clear along their shared edge or anywhere else over them. The hill with
// grass shows the grass within the detail distance and the terrain beyond,
// and its box trees in their colour where they stand. The hill with trees
// at three ranges shows the imposter's picture of the box where the middle
// ones stand and the hill where the farthest ones do, on Direct3D 9 too;
// without render textures the middle ones leave the hill showing too.
// A ball dropped on the hill's collider lands on its surface and rolls
// downhill. A failing probe writes the picture beside the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/TerrainBillboardGame.h"
#include "Platform/Windows/Fixtures/TerrainGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Math/Vector2.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace terrainplayer
{
constexpr int kSide = (1 << TerrainGame::kHeightmapLevels) * 16 + 1;

// The stored hills (FillHillsHeightmap) at sample (x, z).
float SampleHeight(int x, int z)
{
    using namespace TerrainGame;
    const double u = double(x) / (kSide - 1), v = double(z) / (kSide - 1);
    const double h = 0.5 + 0.25 * std::sin(u * 6.2831853 * 2.0) * std::cos(v * 6.2831853 * 1.5);
    return float(std::lround(h * 32766.0)) * kHeightScale / 32766.0f;
}

// Bilinear between the samples, at a point of one terrain (local x, z).
float HeightAt(float x, float z)
{
    using namespace TerrainGame;
    static const std::vector<float> samples = [] {
        std::vector<float> out(size_t(kSide) * kSide);
        for (int sz = 0; sz < kSide; ++sz)
            for (int sx = 0; sx < kSide; ++sx)
                out[size_t(sz) * kSide + size_t(sx)] = SampleHeight(sx, sz);
        return out;
    }();
    auto Sample = [&](int sx, int sz) { return samples[size_t(sz) * kSide + size_t(sx)]; };
    const float fx = std::clamp(x / kSampleSpacing, 0.0f, float(kSide - 1)), fz = std::clamp(z / kSampleSpacing, 0.0f, float(kSide - 1));
    const int x0 = std::min(int(fx), kSide - 2), z0 = std::min(int(fz), kSide - 2);
    const float tx = fx - float(x0), tz = fz - float(z0);
    const float a = Sample(x0, z0) * (1 - tx) + Sample(x0 + 1, z0) * tx;
    const float b = Sample(x0, z0 + 1) * (1 - tx) + Sample(x0 + 1, z0 + 1) * tx;
    return a * (1 - tz) + b * tz;
}

struct View
{
    Vector3f position;
    float pitch; // degrees down about x
    int width, height;
    int terrains; // side by side along x from the origin
};

// The ray through the pixel's centre (x right, y down from the top row).
Vector3f RayDirection(const View& view, double px, double py)
{
    using namespace TerrainGame;
    const double tanHalf = std::tan(kFieldOfView * 0.5 * 0.017453292519943295);
    const double nx = ((px + 0.5) / view.width * 2.0 - 1.0) * tanHalf * view.width / view.height;
    const double ny = (1.0 - (py + 0.5) / view.height * 2.0) * tanHalf;
    const double p = view.pitch * 0.017453292519943295;
    const Vector3f forward(0.0f, float(-std::sin(p)), float(std::cos(p))), up(0.0f, float(std::cos(p)), float(std::sin(p)));
    const Vector3f d = Vector3f(1, 0, 0) * float(nx) + up * float(ny) + forward;
    return d / Magnitude(d);
}

bool Below(const View& view, const Vector3f& p)
{
    using namespace TerrainGame;
    if (p.x < 0 || p.z < 0 || p.z > kSize || p.x > kSize * float(view.terrains))
        return false;
    const int t = std::min(int(p.x / kSize), view.terrains - 1);
    return p.y <= HeightAt(p.x - kSize * float(t), p.z);
}

// The first point of the terrains the ray meets; false when it meets none.
bool Hit(const View& view, double px, double py, Vector3f& out)
{
    using namespace TerrainGame;
    const Vector3f d = RayDirection(view, px, py);
    // No hill reaches the height scale: the march starts there.
    if (d.y >= 0.0f)
        return false;
    constexpr float kStep = 0.25f;
    for (float t = std::max(0.0f, (view.position.y - kHeightScale) / -d.y); t < 1000.0f; t += kStep)
        if (Below(view, view.position + d * t))
        {
            float low = t - kStep, high = t;
            for (int i = 0; i < 20; ++i)
            {
                const float mid = 0.5f * (low + high);
                (Below(view, view.position + d * mid) ? high : low) = mid;
            }
            out = view.position + d * high;
            return true;
        }
    return false;
}

// The pixel a point projects to (x right, y down); false behind the camera.
bool Project(const View& view, const Vector3f& point, float& px, float& py)
{
    using namespace TerrainGame;
    const double tanHalf = std::tan(kFieldOfView * 0.5 * 0.017453292519943295);
    const double p = view.pitch * 0.017453292519943295;
    const Vector3f forward(0.0f, float(-std::sin(p)), float(std::cos(p))), up(0.0f, float(std::cos(p)), float(std::sin(p)));
    const Vector3f d = point - view.position;
    const float z = Dot(d, forward);
    if (z <= 0.0f)
        return false;
    const double nx = d.x / z / (tanHalf * view.width / view.height), ny = Dot(d, up) / z / tanHalf;
    px = float((nx + 1.0) * 0.5 * view.width - 0.5);
    py = float((1.0 - ny) * 0.5 * view.height - 0.5);
    return true;
}

// A tree's box, at the hill's height under its point: the mesh trees' and
// the LOD-group trees'.
struct TreeBox
{
    Vector3f base;
    ColorRGBA32 colour;
    float minX, maxX, minY, maxY; // its screen rectangle
};

std::vector<TreeBox> TreeBoxes(const View& view)
{
    using namespace TerrainGame;
    std::vector<std::pair<Vector2f, ColorRGBA32>> points;
    for (const auto& point : kTreePoints)
        points.push_back({Vector2f(point[0], point[1]), kTreeColour});
    for (const auto& point : kLODTreePoints)
        points.push_back({Vector2f(point[0], point[1]), kLODTreeColour});
    std::vector<TreeBox> out;
    for (const auto& [point, colour] : points)
    {
        TreeBox box{Vector3f(point.x, HeightAt(point.x, point.y), point.y), colour, 1e9f, -1e9f, 1e9f, -1e9f};
        for (int corner = 0; corner < 8; ++corner)
        {
            const Vector3f c = box.base + Vector3f((corner & 1 ? 0.5f : -0.5f) * kTreeWidth, corner & 2 ? kTreeHeight : 0.0f,
                                                   (corner & 4 ? 0.5f : -0.5f) * kTreeWidth);
            float px = 0, py = 0;
            if (!Project(view, c, px, py))
                continue;
            box.minX = std::min(box.minX, px);
            box.maxX = std::max(box.maxX, px);
            box.minY = std::min(box.minY, py);
            box.maxY = std::max(box.maxY, py);
        }
        out.push_back(box);
    }
    return out;
}

// Whether the pixel may show a tree (its rectangle widened by a margin).
bool OnATree(const std::vector<TreeBox>& boxes, int px, int py)
{
    constexpr float kMargin = 3.0f;
    return std::any_of(boxes.begin(), boxes.end(), [&](const TreeBox& b) {
        return float(px) >= b.minX - kMargin && float(px) <= b.maxX + kMargin && float(py) >= b.minY - kMargin &&
               float(py) <= b.maxY + kMargin;
    });
}

ColorRGBA32 PixelAt(const DecodedPng& picture, int x, int y)
{
    const uint8_t* p = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
    return ColorRGBA32(p[0], p[1], p[2], 255);
}

bool Near(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return std::abs(int(a.r) - int(b.r)) <= 3 && std::abs(int(a.g) - int(b.g)) <= 3 && std::abs(int(a.b) - int(b.b)) <= 3;
}

std::string Describe(const ColorRGBA32& c)
{
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

const ColorRGBA32 kMagenta(255, 0, 255, 255);

// The build's data folder of the game run to its screenshot; the picture
// decoded.
DecodedPng RunTerrainGame(const TemporaryFolder& folder, const char* name, const char* builtData, std::string& log,
                          const std::vector<std::string>& options = {})
{
    using namespace TerrainGame;
    std::vector<std::string> arguments = {"-batchmode"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, name, builtData, arguments, {{"LP_NUM_THREADS", "2"}}, {kScreenshot});
    log = run.error + run.Output();
    DecodedPng picture;
    if (!run.error.empty() || !run.exit.Exited(0))
    {
        picture.error = "the player did not run to its end";
        return picture;
    }
    return ReadPngFile(run.data + "/" + kScreenshot);
}
} // namespace terrainplayer

TEST(TerrainPlayer, AHillShowsItsSplatLayersNearAndTheirBlendBeyondItsBasemapDistance)
{
    using namespace terrainplayer;
    using namespace TerrainGame;
    TemporaryFolder folder{"velka-terrain-hill"};
    ASSERT_TRUE(folder.IsValid());
    std::string log;
    const DecodedPng picture = RunTerrainGame(folder, "VelkaTerrainHill", VELKA_TERRAINHILL_DATA_FOLDER, log);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const View view{kHillCamera, kHillPitch, picture.width, picture.height, 1};

    // Probes away from the halves' blend, the terrain's sides and any
    // silhouette: the rays around a probe meet the terrain about as far.
    constexpr float kMiddleMargin = 12.0f;
    // A patch draws its splats while its bounds are within the base-map
    // distance: a point nearer than that is on one, a point farther than
    // that by a patch's diagonal (with its rise) is on the base map.
    constexpr float kPatchReach = 50.0f;
    // [near, far][half]
    int probes[2][2] = {{0, 0}, {0, 0}}, bad = 0;
    for (int py = 4; py < picture.height - 4; py += 8)
        for (int px = 4; px < picture.width - 4; px += 8)
        {
            Vector3f hit;
            if (!Hit(view, px, py, hit))
                continue;
            const float distance = Magnitude(hit - view.position);
            bool steady = true;
            for (const auto& [dx, dy] : {std::pair{-4, 0}, std::pair{4, 0}, std::pair{0, -4}, std::pair{0, 4}})
            {
                Vector3f around;
                steady = steady && Hit(view, px + dx, py + dy, around) &&
                         std::fabs(Magnitude(around - view.position) - distance) < 0.05f * distance;
            }
            if (!steady || std::fabs(hit.x - kSize * 0.5f) < kMiddleMargin || hit.x < 4.0f || hit.x > kSize - 4.0f || hit.z > kSize - 4.0f)
                continue;
            const int half = hit.x < kSize * 0.5f ? 0 : 1;
            const ColorRGBA32 expected = half == 0 ? kLeftColour : kRightColour;
            const ColorRGBA32 got = PixelAt(picture, px, py);
            if (distance < kBasemapDistance)
                ++probes[0][half];
            else if (distance > kBasemapDistance + kPatchReach)
                ++probes[1][half];
            if (!Near(got, expected) && bad++ < 8)
                ADD_FAILURE() << "probe (" << px << ", " << py << ") on (" << hit.x << ", " << hit.z << ") at " << distance << ": "
                              << Describe(got) << ", expected " << Describe(expected);
        }
    EXPECT_EQ(bad, 0) << "picture: " << WriteTestImagePng("terrain-hill", picture.width, picture.height, picture.rgba.data());
    // Both halves are there to be read, on splat patches and on the base map.
    for (int regime = 0; regime < 2; ++regime)
        for (int half = 0; half < 2; ++half)
            EXPECT_GE(probes[regime][half], 20) << (regime == 0 ? "near" : "far") << " half " << half;
}

TEST(TerrainPlayer, TwoTerrainsSideBySideShowNoGapAlongTheirSharedEdge)
{
    using namespace terrainplayer;
    using namespace TerrainGame;
    TemporaryFolder folder{"velka-terrain-pair"};
    ASSERT_TRUE(folder.IsValid());
    std::string log;
    const DecodedPng picture = RunTerrainGame(folder, "VelkaTerrainPair", VELKA_TERRAINPAIR_DATA_FOLDER, log);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const View view{kPairCamera, 90.0f, picture.width, picture.height, 2};

    // No pixel over the terrains, away from their outer sides, shows the
    // clear; along the shared edge each shows the layer of its side, the
    // first terrain's right half (green) or the second's left half (red).
    // Every pixel near the edge is read, every 16th elsewhere.
    int edgePixels = 0, gaps = 0;
    for (int py = 0; py < picture.height; ++py)
        for (int px = 0; px < picture.width; ++px)
        {
            const Vector3f d = RayDirection(view, px, py);
            const float roughX = view.position.x + d.x * (view.position.y - 0.5f * kHeightScale) / -d.y;
            const bool nearEdge = std::fabs(roughX - kSize) < 12.0f;
            Vector3f hit;
            if ((!nearEdge && (px % 4 != 0 || py % 4 != 0)) || !Hit(view, px, py, hit) || hit.x < 2.0f || hit.x > 2.0f * kSize - 2.0f ||
                hit.z < 2.0f || hit.z > kSize - 2.0f)
                continue;
            const ColorRGBA32 got = PixelAt(picture, px, py);
            const bool onEdge = std::fabs(hit.x - kSize) < 6.0f;
            edgePixels += onEdge ? 1 : 0;
            const bool wrong = Near(got, kMagenta) || (onEdge && !Near(got, hit.x < kSize ? kRightColour : kLeftColour));
            if (wrong && gaps++ < 8)
                ADD_FAILURE() << (onEdge ? "edge " : "") << "pixel (" << px << ", " << py << ") on (" << hit.x << ", " << hit.z
                              << "): " << Describe(got);
        }
    EXPECT_EQ(gaps, 0) << "picture: " << WriteTestImagePng("terrain-pair", picture.width, picture.height, picture.rgba.data());
    EXPECT_GT(edgePixels, 100) << "the shared edge is in the picture";
}

// The grassy hill: probes on the terrain nearer than the detail distance
// (less a patch's reach) show the grass: no red or green, and the blue of
// the grass colour the quads' vertex colours scale (160 at the foot, 255 at
// the top, the healthy and dry colours being the same). Probes farther than
// the distance by a patch's reach show the terrain's layers: no patch there
// keeps a mesh.
TEST(TerrainPlayer, GrassGrowsWithinTheDetailDistanceOnly)
{
    using namespace terrainplayer;
    using namespace TerrainGame;
    TemporaryFolder folder{"velka-terrain-grass"};
    ASSERT_TRUE(folder.IsValid());
    std::string log;
    const DecodedPng picture = RunTerrainGame(folder, "VelkaTerrainGrass", VELKA_TERRAINGRASS_DATA_FOLDER, log);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const View view{kHillCamera, kHillPitch, picture.width, picture.height, 1};
    // A patch of 8 units is drawn whole once its bounds are within the
    // distance: its far corner and its grass reach this much beyond.
    constexpr float kPatchReach = 20.0f;
    const std::vector<TreeBox> trees = TreeBoxes(view);
    const auto grass = [](const ColorRGBA32& c) { return c.r <= 3 && c.g <= 3 && c.b >= 157; };
    int nearProbes = 0, nearGrass = 0, farProbes = 0, bad = 0;
    for (int py = 4; py < picture.height - 4; py += 8)
        for (int px = 4; px < picture.width - 4; px += 8)
        {
            Vector3f hit;
            if (OnATree(trees, px, py) || !Hit(view, px, py, hit) || hit.x < 8.0f || hit.x > kSize - 8.0f || hit.z > kSize - 8.0f)
                continue;
            const float distance = Magnitude(hit - view.position);
            const ColorRGBA32 got = PixelAt(picture, px, py);
            if (distance < kGrassDistance - kPatchReach)
            {
                ++nearProbes;
                nearGrass += grass(got) ? 1 : 0;
            }
            else if (distance > kGrassDistance + kPatchReach)
            {
                ++farProbes;
                const ColorRGBA32 expected = hit.x < kSize * 0.5f ? kLeftColour : kRightColour;
                // The blend of the halves is wide on the base map: the far probe only
                // has to show terrain, red or green, and never grass.
                const bool terrain = got.b <= 3 && (Near(got, expected) || std::abs(hit.x - kSize * 0.5f) < 16.0f);
                if (!terrain && bad++ < 8)
                    ADD_FAILURE() << "far probe (" << px << ", " << py << ") at " << distance << ": " << Describe(got);
            }
        }
    // Written only when a check fails.
    const auto picturePath = [&] { return WriteTestImagePng("terrain-grass", picture.width, picture.height, picture.rgba.data()); };
    EXPECT_EQ(bad, 0) << "picture: " << picturePath();
    ASSERT_GE(nearProbes, 40) << picturePath();
    EXPECT_GE(farProbes, 40) << picturePath();
    // Dense grass hides nearly all of the ground it grows on.
    EXPECT_GE(nearGrass * 10, nearProbes * 9) << nearGrass << " of " << nearProbes << " near probes; picture: " << picturePath();
}

// The same picture: each box tree, nearer than the billboard distance, is
// drawn as its mesh, and each LOD-group tree as its level's box. Probes up
// the middle of a box's near face, from above the grass to below its top,
// show the tree's colour (within 4 a channel)
// wherever the hill does not hide them; the grass test above reads the
// ground around them.
TEST(TerrainPlayer, TreesNearerThanTheBillboardDistanceAreDrawnAsTheirMeshesOrLODLevels)
{
    using namespace terrainplayer;
    using namespace TerrainGame;
    TemporaryFolder folder{"velka-terrain-trees"};
    ASSERT_TRUE(folder.IsValid());
    std::string log;
    const DecodedPng picture = RunTerrainGame(folder, "VelkaTerrainGrass", VELKA_TERRAINGRASS_DATA_FOLDER, log);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const View view{kHillCamera, kHillPitch, picture.width, picture.height, 1};
    const auto picturePath = [&] { return WriteTestImagePng("terrain-trees", picture.width, picture.height, picture.rgba.data()); };
    const auto close = [](const ColorRGBA32& a, const ColorRGBA32& b) {
        return std::abs(int(a.r) - int(b.r)) <= 4 && std::abs(int(a.g) - int(b.g)) <= 4 && std::abs(int(a.b) - int(b.b)) <= 4;
    };
    int bad = 0;
    for (const TreeBox& tree : TreeBoxes(view))
    {
        SCOPED_TRACE("tree at (" + std::to_string(tree.base.x) + ", " + std::to_string(tree.base.z) + ")");
        int probes = 0;
        const Vector3f face = tree.base - Vector3f(0.0f, 0.0f, 0.5f * kTreeWidth);
        for (float h = 4.0f; h <= kTreeHeight - 2.0f; h += 1.0f)
        {
            const Vector3f point = face + Vector3f(0.0f, h, 0.0f);
            float fx = 0, fy = 0;
            ASSERT_TRUE(Project(view, point, fx, fy));
            const int px = int(std::lround(fx)), py = int(std::lround(fy));
            ASSERT_TRUE(px >= 0 && py >= 0 && px < picture.width && py < picture.height)
                << "the tree is in the picture: " << px << ", " << py;
            // Hidden by a hill in front of it.
            Vector3f hit;
            if (Hit(view, px, py, hit) && Magnitude(hit - view.position) < Magnitude(point - view.position))
                continue;
            ++probes;
            const ColorRGBA32 got = PixelAt(picture, px, py);
            if (!close(got, tree.colour) && bad++ < 8)
                ADD_FAILURE() << "probe (" << px << ", " << py << ") at height " << h << ": " << Describe(got);
        }
        EXPECT_GE(probes, 8) << picturePath();
    }
    EXPECT_EQ(bad, 0) << "picture: " << picturePath();
}

namespace terrainplayer
{
struct BallSample
{
    int step;
    Vector3f position;
};

// The "BallRoller: step <n> <x> <y> <z>" lines in order.
std::vector<BallSample> ReadBallSamples(const std::string& log)
{
    std::vector<BallSample> out;
    const std::string key = "BallRoller: step ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + key.size()))
    {
        BallSample s{};
        if (std::sscanf(log.c_str() + at + key.size(), "%d %f %f %f", &s.step, &s.position.x, &s.position.y, &s.position.z) == 4)
            out.push_back(s);
    }
    return out;
}

// Where a sphere resting on the hill at (x, z) has its centre: the radius
// along the surface's normal above the surface.
float RestingCentreHeight(float x, float z, float radius)
{
    constexpr float d = 0.5f;
    const float gx = (HeightAt(x + d, z) - HeightAt(x - d, z)) / (2 * d);
    const float gz = (HeightAt(x, z + d) - HeightAt(x, z - d)) / (2 * d);
    return HeightAt(x, z) + radius * std::sqrt(1.0f + gx * gx + gz * gz);
}
} // namespace terrainplayer

// The ball lands on the hill's collider where the stored heights put the
// surface, and from there rolls down the flank towards the bowl's floor
// (lower x) along the bowl's axis (its z), always lower than before. A
// collider built from the wrong samples, axes or scale leaves the ball
// falling through, floating, or rolling the wrong way.
TEST(TerrainPlayer, ABallDroppedOnTheHillLandsOnItsSurfaceAndRollsDownhill)
{
    using namespace terrainplayer;
    using namespace TerrainGame;
    TemporaryFolder folder{"velka-terrain-ball"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaTerrainBall", VELKA_TERRAINBALL_DATA_FOLDER, {"-batchmode", "-nographics"});
    const std::string log = run.error + run.Output();
    ASSERT_TRUE(run.error.empty() && run.exit.Exited(0)) << log;
    const std::vector<BallSample> samples = ReadBallSamples(log);
    ASSERT_EQ(samples.size(), size_t(kBallSteps / kBallLogSteps)) << log;
    ASSERT_EQ(samples.back().step, kBallSteps) << log;
    // The start is where the fixture thinks it is: half a metre over the surface.
    ASSERT_NEAR(kBallStartY, RestingCentreHeight(kBallStartX, kBallStartZ, kBallRadius) + kBallDrop, 0.1f);

    // Half a metre of fall takes 16 steps; by 30 it has landed and settled.
    constexpr int kLanded = 30;
    // The default contact offset, and the collider's triangles against the
    // bilinear heights.
    constexpr float kTolerance = 0.02f;
    const BallSample* previous = nullptr;
    int onSurface = 0;
    for (const BallSample& s : samples)
    {
        if (s.step < kLanded)
            continue;
        const Vector3f& p = s.position;
        EXPECT_NEAR(p.y, RestingCentreHeight(p.x, p.z, kBallRadius), kTolerance) << "step " << s.step << " at " << p.x << ", " << p.z;
        EXPECT_NEAR(p.z, kBallStartZ, 0.5f) << "step " << s.step;
        if (previous)
        {
            EXPECT_LT(p.x, previous->position.x) << "step " << s.step;
            EXPECT_LT(p.y, previous->position.y + 1e-3f) << "step " << s.step;
        }
        previous = &s;
        ++onSurface;
    }
    ASSERT_GE(onSurface, 20);
    // Rolling from rest down a slope of about a half, it covers metres.
    const Vector3f& last = samples.back().position;
    EXPECT_LT(last.x, kBallStartX - 4.0f) << log;
    EXPECT_LT(last.y, kBallStartY - kBallDrop - 1.5f) << log;
    // It never reaches the bowl's floor at x = 32.
    EXPECT_GT(last.x, 32.0f) << log;
}

// On Direct3D 9, through the threaded client and straight, the splat
// programs' shader-model 3 forms give the OpenGL core device's picture: at
// most 3 a channel on all but half a percent of the pixels, never more
// than 24.
TEST(TerrainPlayer, OnDirect3D9TheHillIsTheOpenGLCoreDevicesPicture)
{
    using namespace terrainplayer;
    TemporaryFolder glFolder{"velka-terrain-hill-glcore"};
    ASSERT_TRUE(glFolder.IsValid());
    std::string glLog;
    const DecodedPng gl = RunTerrainGame(glFolder, "VelkaTerrainHill", VELKA_TERRAINHILL_DATA_FOLDER, glLog);
    ASSERT_TRUE(gl.ok) << gl.error << "\n" << glLog;
    for (const char* mode : {"-force-gfx-mt", "-force-gfx-st"})
    {
        SCOPED_TRACE(mode);
        TemporaryFolder folder{std::string("velka-terrain-hill-d3d9") + mode};
        ASSERT_TRUE(folder.IsValid());
        std::string log;
        const DecodedPng picture = RunTerrainGame(folder, "VelkaTerrainHill", VELKA_TERRAINHILL_DATA_FOLDER, log, {"-force-d3d9", mode});
        ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
        EXPECT_NE(log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << log;
        ASSERT_EQ(picture.width, gl.width);
        ASSERT_EQ(picture.height, gl.height);
        size_t overThree = 0;
        int largest = 0;
        const size_t pixels = size_t(gl.width) * size_t(gl.height);
        for (size_t i = 0; i < pixels; ++i)
        {
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(gl.rgba[i * 4 + c]) - int(picture.rgba[i * 4 + c])));
            overThree += most > 3;
            largest = std::max(largest, most);
        }
        EXPECT_TRUE(overThree * 1000 <= pixels * 5 && largest <= 24)
            << overThree << " of " << pixels << " pixels differ by more than 3, at most by " << largest
            << "; OpenGL core: " << WriteTestImagePng("terrain-hill-glcore", gl.width, gl.height, gl.rgba.data())
            << ", Direct3D 9: " << WriteTestImagePng("terrain-hill-d3d9", picture.width, picture.height, picture.rgba.data());
    }
}

namespace terrainplayer
{
// The pixels up the middle of a tree's billboard (the box's picture cut
// from the imposter), which spreads from the tree's base along the
// camera's up axis, without those a hill in front hides.
std::vector<std::pair<int, int>> BillboardProbes(const View& view, const float (&point)[2])
{
    using namespace TerrainGame;
    const Vector3f base(point[0], HeightAt(point[0], point[1]), point[1]);
    const double p = view.pitch * 0.017453292519943295;
    const Vector3f up(0.0f, float(std::cos(p)), float(std::sin(p)));
    std::vector<std::pair<int, int>> out;
    // Off the picture's bottom and top rows, which the box's outline blurs.
    for (float h = 5.0f; h <= kTreeHeight - 5.0f; h += 1.0f)
    {
        const Vector3f at = base + up * h;
        float fx = 0, fy = 0;
        if (!Project(view, at, fx, fy))
            continue;
        const int px = int(std::lround(fx)), py = int(std::lround(fy));
        Vector3f hit;
        if (px < 0 || py < 0 || px >= view.width || py >= view.height ||
            (Hit(view, px, py, hit) && Magnitude(hit - view.position) < Magnitude(at - view.position)))
            continue;
        out.push_back({px, py});
    }
    return out;
}

bool Close4(const ColorRGBA32& a, const ColorRGBA32& b)
{
    return std::abs(int(a.r) - int(b.r)) <= 4 && std::abs(int(a.g) - int(b.g)) <= 4 && std::abs(int(a.b) - int(b.b)) <= 4;
}

// What shows at the pixel without trees: the terrain's colour where its
// ray meets the terrain, the clear where it meets none. False near a
// silhouette (the pixels around disagree) and on the wide blend of the
// halves on the base map.
bool TerrainColourAt(const View& view, int px, int py, ColorRGBA32& out)
{
    using namespace TerrainGame;
    Vector3f hit;
    const bool meets = Hit(view, px, py, hit);
    for (const auto& [dx, dy] : {std::pair{-3, 0}, std::pair{3, 0}, std::pair{0, -3}, std::pair{0, 3}})
    {
        Vector3f around;
        if (Hit(view, px + dx, py + dy, around) != meets)
            return false;
    }
    if (!meets)
    {
        out = kMagenta;
        return true;
    }
    if (std::fabs(hit.x - kSize * 0.5f) < 16.0f)
        return false;
    out = hit.x < kSize * 0.5f ? kLeftColour : kRightColour;
    return true;
}

// Box trees between the billboard distance (with its cross-fade) and the
// tree distance are drawn as billboards of the imposter's picture of the
// box, in its flat colour; the trees past the tree distance are not drawn,
// the hill behind them shows; the near trees stay meshes.
void ExpectBillboardsAndNoneBeyond(const std::vector<std::string>& options, const char* pictureName)
{
    using namespace TerrainGame;
    using namespace TerrainBillboardGame;
    TemporaryFolder folder{std::string("velka-") + pictureName};
    ASSERT_TRUE(folder.IsValid());
    std::string log;
    const DecodedPng picture = RunTerrainGame(folder, "VelkaTerrainBillboards", VELKA_TERRAINBILLBOARDS_DATA_FOLDER, log, options);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    EXPECT_EQ(log.find("Unable to find shaders used for the terrain engine"), std::string::npos) << log;
    if (std::find(options.begin(), options.end(), "-force-d3d9") != options.end())
    {
        EXPECT_NE(log.find("Forcing GfxDevice: Direct3D 9\n"), std::string::npos) << log;
    }
    const View view{kHillCamera, kHillPitch, picture.width, picture.height, 1};
    const auto picturePath = [&] { return WriteTestImagePng(pictureName, picture.width, picture.height, picture.rgba.data()); };
    int bad = 0;
    for (const auto& point : kBillboardPoints)
    {
        const float d = std::hypot(point[0] - kHillCamera.x, point[1] - kHillCamera.z);
        ASSERT_GT(d, kBillboardDistance + kCrossFadeLength);
        ASSERT_LT(d, kTreeDistance);
        const auto probes = BillboardProbes(view, point);
        EXPECT_GE(probes.size(), 8u) << "billboard at (" << point[0] << ", " << point[1] << ") " << picturePath();
        for (const auto& [px, py] : probes)
        {
            const ColorRGBA32 got = PixelAt(picture, px, py);
            if (!Close4(got, kTreeColour) && bad++ < 8)
                ADD_FAILURE() << "billboard at (" << point[0] << ", " << point[1] << "), probe (" << px << ", " << py
                              << "): " << Describe(got);
        }
    }
    for (const auto& point : kBeyondPoints)
    {
        ASSERT_GT(std::hypot(point[0] - kHillCamera.x, point[1] - kHillCamera.z), kTreeDistance);
        int probes = 0;
        for (const auto& [px, py] : BillboardProbes(view, point))
        {
            ColorRGBA32 expected;
            if (!TerrainColourAt(view, px, py, expected))
                continue;
            ++probes;
            const ColorRGBA32 got = PixelAt(picture, px, py);
            if (!Close4(got, expected) && bad++ < 8)
                ADD_FAILURE() << "past the tree distance at (" << point[0] << ", " << point[1] << "), probe (" << px << ", " << py
                              << "): " << Describe(got) << ", expected " << Describe(expected);
        }
        EXPECT_GE(probes, 8) << "beyond (" << point[0] << ", " << point[1] << ") " << picturePath();
    }
    EXPECT_EQ(bad, 0) << "picture: " << picturePath();
}
} // namespace terrainplayer

TEST(TerrainPlayer, TreesBetweenTheBillboardStartAndTheTreeDistanceShowTheImposterAndNoneBeyond)
{
    terrainplayer::ExpectBillboardsAndNoneBeyond({}, "terrain-billboards");
}

// The billboard programs' shader-model 3 forms: on Direct3D 9 the same
// trees show as billboards and the same far ones are folded away.
TEST(TerrainPlayer, OnDirect3D9TheBillboardsShowAndTheTreesPastTheTreeDistanceDoNot)
{
    terrainplayer::ExpectBillboardsAndNoneBeyond({"-force-d3d9"}, "terrain-billboards-d3d9");
}

// Without render textures there is no imposter: the tree distance is the
// billboard distance, so the trees that were billboards leave the hill
// behind them showing, while the near trees are still their meshes.
TEST(TerrainPlayer, WithoutRenderTexturesNoBillboardsAreDrawn)
{
    using namespace terrainplayer;
    using namespace TerrainGame;
    using namespace TerrainBillboardGame;
    TemporaryFolder folder{"velka-terrain-billboards-no-rt"};
    ASSERT_TRUE(folder.IsValid());
    std::string log;
    const DecodedPng picture = RunTerrainGame(folder, "VelkaTerrainBillboardsNoRT", VELKA_TERRAINBILLBOARDSNORT_DATA_FOLDER, log);
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    ASSERT_NE(log.find("RenderTexturesOff: render textures off"), std::string::npos) << log;
    const View view{kHillCamera, kHillPitch, picture.width, picture.height, 1};
    const auto picturePath = [&] {
        return WriteTestImagePng("terrain-billboards-no-rt", picture.width, picture.height, picture.rgba.data());
    };
    int bad = 0, terrainProbes = 0, meshProbes = 0;
    for (const auto& point : kBillboardPoints)
        for (const auto& [px, py] : BillboardProbes(view, point))
        {
            ColorRGBA32 expected;
            if (!TerrainColourAt(view, px, py, expected))
                continue;
            ++terrainProbes;
            const ColorRGBA32 got = PixelAt(picture, px, py);
            if (!Close4(got, expected) && bad++ < 8)
                ADD_FAILURE() << "billboard point (" << point[0] << ", " << point[1] << "), probe (" << px << ", " << py
                              << "): " << Describe(got) << ", expected " << Describe(expected);
        }
    // The middle of each near box's face towards the camera.
    for (const auto& point : kTreePoints)
    {
        const Vector3f face(point[0], HeightAt(point[0], point[1]) + 0.5f * kTreeHeight, point[1] - 0.5f * kTreeWidth);
        float fx = 0, fy = 0;
        ASSERT_TRUE(Project(view, face, fx, fy));
        Vector3f hit;
        const int px = int(std::lround(fx)), py = int(std::lround(fy));
        if (Hit(view, px, py, hit) && Magnitude(hit - view.position) < Magnitude(face - view.position))
            continue;
        ++meshProbes;
        const ColorRGBA32 got = PixelAt(picture, px, py);
        if (!Close4(got, kTreeColour) && bad++ < 8)
            ADD_FAILURE() << "near tree at (" << point[0] << ", " << point[1] << "): " << Describe(got);
    }
    EXPECT_EQ(bad, 0) << "picture: " << picturePath();
    EXPECT_GE(terrainProbes, 16) << picturePath();
    EXPECT_GE(meshProbes, 3) << picturePath();
}
