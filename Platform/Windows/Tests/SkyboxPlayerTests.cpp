// A script that gives its camera a sky of its own, as a user gets it: the
// real player in batch mode on a copy of the build's skybox data folder
// draws on the software GL driver off screen; the camera clears with its
// skybox, the scene's sky at first, and the "SkyboxSwapper" script assigns
// Skybox.material in the second frame, logs what it reads back, and saves
// the screen before and after. Both skies are flat colours, so every pixel
// of each picture is the sky's colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DeferredGame.h"
#include "Platform/Windows/Fixtures/SkyboxGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace skyboxplayer
{
int SkyChannel(float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

// The pixels (every 16th) that are not the colour, within 2.
int PixelsOtherThan(const DecodedPng& picture, const ColorRGBAf& color)
{
    const int expected[3] = {SkyChannel(color.r), SkyChannel(color.g), SkyChannel(color.b)};
    int other = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 16 * 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(picture.rgba[i + size_t(c)]) - expected[c]) > 2)
            {
                ++other;
                break;
            }
    return other;
}
} // namespace skyboxplayer

TEST(SkyboxPlayer, AScriptsSkyboxMaterialReplacesTheScenesSkyBehindTheCamera)
{
    using skyboxplayer::PixelsOtherThan;
    TemporaryFolder folder{"velka-skybox-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaSkybox", VELKA_SKYBOX_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {SkyboxGame::kBefore, SkyboxGame::kAfter});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_NE(log.find(std::string("SkyboxSwapper: frame 2 - material read back: ") + SkyboxGame::kOwnSkyName), std::string::npos) << log;

    const DecodedPng before = ReadPngFile(run.data + "/" + SkyboxGame::kBefore);
    const DecodedPng after = ReadPngFile(run.data + "/" + SkyboxGame::kAfter);
    ASSERT_TRUE(before.ok) << before.error << "\n" << log;
    ASSERT_TRUE(after.ok) << after.error << "\n" << log;
    ASSERT_FALSE(before.rgba.empty());
    ASSERT_FALSE(after.rgba.empty());
    EXPECT_EQ(PixelsOtherThan(before, SkyboxGame::kSceneSky), 0)
        << "picture: " << WriteTestImagePng("sky-before", before.width, before.height, before.rgba.data());
    EXPECT_EQ(PixelsOtherThan(after, SkyboxGame::kOwnSky), 0)
        << "picture: " << WriteTestImagePng("sky-after", after.width, after.height, after.rgba.data());
}

// A script that switches its camera to deferred shading and then to the
// light pre-pass, as a user does: the real player draws the deferred game
// (DeferredGame.h) on the software GL driver and the script saves both
// pictures. The camera looks straight down, so every pixel shows a known
// point of the white plane or the cube's top; the plane's shader gives
// albedo x (ambient + the lights), each light adding colour x N.L x the
// attenuation texture at d^2 / range^2 (the spot only inside its pyramid,
// the sun only outside the cube's shadow), and the forward-only cube draws
// its colour.
namespace deferredplayer
{
int Channel(float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); }

Vector3f Rgb(const ColorRGBAf& c, float scale) { return Vector3f(c.r * scale, c.g * scale, c.b * scale); }

Vector3f LocalLight(const Vector3f& light, const ColorRGBAf& color, float intensity, float range, const Vector3f& p)
{
    const Vector3f offset = light - p;
    const float d2 = SqrMagnitude(offset);
    if (d2 >= range * range)
        return Vector3f(0, 0, 0);
    const float nDotL = std::max(0.0f, offset.y / std::sqrt(d2));
    return Rgb(color, intensity * nDotL * BuiltinTextures::LightAttenuateNormalized(d2 / (range * range)));
}

// Whether the ray from p towards the sun meets the cube.
bool InCubeShadow(const Vector3f& p, const Vector3f& towardsSun)
{
    float enter = 0.0f, leave = 1e9f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float low = DeferredGame::kCubeCentre[axis] - 0.5f, high = DeferredGame::kCubeCentre[axis] + 0.5f;
        if (std::fabs(towardsSun[axis]) < 1e-6f)
        {
            if (p[axis] < low || p[axis] > high)
                return false;
            continue;
        }
        float a = (low - p[axis]) / towardsSun[axis], b = (high - p[axis]) / towardsSun[axis];
        if (a > b)
            std::swap(a, b);
        enter = std::max(enter, a);
        leave = std::min(leave, b);
    }
    return enter <= leave;
}

enum Region
{
    kCubeTop,
    kPlaneInShadow,
    kPlaneLit,
    kRegionCount
};

struct Probe
{
    Region region = kPlaneLit;
    bool inSpot = false;
    float red = 0.0f; // the red lamp's term
    Vector3f expected;
    bool operator==(const Probe& o) const { return region == o.region && inSpot == o.inSpot; }
};

// What the pixel (x right, y down from the top row) shows.
Probe ProbeAt(double px, double py, int width, int height)
{
    const float tanHalf = std::tan(DeferredGame::kFieldOfView * 0.5f * 0.017453292f);
    const float nx = float((px / width) * 2.0 - 1.0) * tanHalf * float(width) / float(height);
    const float ny = float(1.0 - (py / height) * 2.0) * tanHalf;
    Probe probe;
    // The top face, nearer the camera than the plane.
    const float topHeight = DeferredGame::kCubeCentre.y + 0.5f, topDistance = DeferredGame::kCameraHeight - topHeight;
    if (std::fabs(nx * topDistance - DeferredGame::kCubeCentre.x) <= 0.5f &&
        std::fabs(ny * topDistance - DeferredGame::kCubeCentre.z) <= 0.5f)
    {
        probe.region = kCubeTop;
        probe.expected = Rgb(DeferredGame::kCubeColor, 1.0f);
        return probe;
    }
    const Vector3f p(nx * DeferredGame::kCameraHeight, 0.0f, ny * DeferredGame::kCameraHeight);
    const Vector3f along = RotateVectorByQuat(EulerToQuaternion(DeferredGame::kSunEuler * 0.017453292f), Vector3f(0, 0, 1));
    probe.region = InCubeShadow(p, -along) ? kPlaneInShadow : kPlaneLit;
    probe.expected = Rgb(DeferredGame::kAmbient, 1.0f);
    if (probe.region == kPlaneLit)
        probe.expected += Rgb(DeferredGame::kSunColor, std::max(0.0f, -along.y));
    const Vector3f red =
        LocalLight(DeferredGame::kRedPosition, DeferredGame::kRedColor, DeferredGame::kRedIntensity, DeferredGame::kRedRange, p);
    probe.red = red.x;
    probe.expected += red;
    // A square pyramid straight down, as the white cookie lights it.
    const Vector3f fromSpot = p - DeferredGame::kBluePosition;
    const float spread = std::max(std::fabs(fromSpot.x), std::fabs(fromSpot.z)) /
                         (-fromSpot.y * std::tan(DeferredGame::kBlueSpotAngle * 0.5f * 0.017453292f));
    probe.inSpot = spread < 1.0f;
    if (probe.inSpot)
        probe.expected +=
            LocalLight(DeferredGame::kBluePosition, DeferredGame::kBlueColor, DeferredGame::kBlueIntensity, DeferredGame::kBlueRange, p);
    return probe;
}

// Every 8th pixel not within 4 pixels of an edge (cube, shadow, spot
// pyramid) against its expected colour within 8/255; the counts of probes in
// each region and in each local light are returned.
std::string CheckPicture(const DecodedPng& picture, int counts[kRegionCount + 2])
{
    std::string failures;
    int failed = 0;
    for (int py = 4; py < picture.height - 4; py += 8)
        for (int px = 4; px < picture.width - 4; px += 8)
        {
            const Probe probe = ProbeAt(px + 0.5, py + 0.5, picture.width, picture.height);
            bool nearEdge = false;
            for (int dy = -4; dy <= 4 && !nearEdge; dy += 4)
                for (int dx = -4; dx <= 4 && !nearEdge; dx += 4)
                    nearEdge = !(ProbeAt(px + dx + 0.5, py + dy + 0.5, picture.width, picture.height) == probe);
            if (nearEdge)
                continue;
            ++counts[probe.region];
            if (probe.red > 0.05f)
                ++counts[kRegionCount];
            if (probe.inSpot)
                ++counts[kRegionCount + 1];
            const uint8_t* pixel = &picture.rgba[(size_t(py) * size_t(picture.width) + size_t(px)) * 4];
            for (int c = 0; c < 3; ++c)
                if (std::abs(int(pixel[c]) - Channel(probe.expected[c])) > 8)
                {
                    if (failed++ < 8)
                        failures += "at " + std::to_string(px) + "," + std::to_string(py) + " channel " + std::to_string(c) + ": " +
                                    std::to_string(int(pixel[c])) + ", expected " + std::to_string(Channel(probe.expected[c])) + "\n";
                    break;
                }
        }
    if (failed > 0)
        failures += std::to_string(failed) + " probes differ\n";
    return failures;
}
} // namespace deferredplayer

namespace deferredplayer
{
// Both deferred paths' pictures against the scene's numbers, on the device
// the arguments choose, whose log names it with `forced`; `prefix` names
// the pictures written on failure. The pictures go to `shots` when given.
void ExpectBothDeferredPaths(const std::vector<std::string>& args, const std::string& forced, const std::string& prefix,
                             std::vector<DecodedPng>* shots = nullptr)
{
    TemporaryFolder folder{"velka-deferred-player"};
    ASSERT_TRUE(folder.IsValid());
    std::vector<std::string> all = {"-batchmode"};
    all.insert(all.end(), args.begin(), args.end());
    const playertest::PlayerRun run =
        playertest::RunBuiltGame(folder, "VelkaDeferred", VELKA_DEFERRED_DATA_FOLDER, all, {{"LP_NUM_THREADS", "2"}},
                                 {DeferredGame::kDeferredShot, DeferredGame::kPrePassShot});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    if (!forced.empty())
    {
        EXPECT_NE(log.find(forced), std::string::npos) << log;
    }
    EXPECT_NE(log.find("PathSwitcher: frame 3 draws with path 3"), std::string::npos) << log;
    EXPECT_NE(log.find("PathSwitcher: frame 6 draws with path 2"), std::string::npos) << log;
    // The camera's own texture reaches the screen through the built-in copy.
    EXPECT_EQ(log.find("Unable to use Blit"), std::string::npos) << log;

    const struct
    {
        const char* shot;
        const char* picture; // written on failure
    } paths[] = {{DeferredGame::kDeferredShot, "deferred-shading"}, {DeferredGame::kPrePassShot, "light-pre-pass"}};
    for (const auto& [shot, name] : paths)
    {
        SCOPED_TRACE(shot);
        const DecodedPng picture = ReadPngFile(run.data + "/" + shot);
        ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
        ASSERT_GT(picture.width, 64);
        ASSERT_GT(picture.height, 64);
        int counts[kRegionCount + 2] = {};
        const std::string failures = CheckPicture(picture, counts);
        EXPECT_EQ(failures, "") << "picture: " << WriteTestImagePng(prefix + name, picture.width, picture.height, picture.rgba.data());
        EXPECT_GE(counts[kCubeTop], 20) << "probes on the cube";
        EXPECT_GE(counts[kPlaneInShadow], 20) << "probes in the shadow";
        EXPECT_GE(counts[kPlaneLit], 20) << "probes on the lit plane";
        EXPECT_GE(counts[kRegionCount], 20) << "probes the red lamp lights";
        EXPECT_GE(counts[kRegionCount + 1], 20) << "probes in the blue spot";
        if (shots != nullptr)
            shots->push_back(picture);
    }
}

// Another device's picture against OpenGL core's: at most 3 a channel on
// all but half a percent of the pixels, more than 24 on at most three per
// thousand (the shadow map's texel steps a device's raster moves).
void ExpectCloseToOpenGLCore(const DecodedPng& gl, const DecodedPng& picture, const std::string& name)
{
    ASSERT_EQ(picture.width, gl.width);
    ASSERT_EQ(picture.height, gl.height);
    const size_t pixels = size_t(gl.width) * size_t(gl.height);
    size_t overThree = 0, overTwentyFour = 0;
    int largest = 0;
    for (size_t i = 0; i < pixels; ++i)
    {
        int most = 0;
        for (int c = 0; c < 3; ++c)
            most = std::max(most, std::abs(int(gl.rgba[i * 4 + size_t(c)]) - int(picture.rgba[i * 4 + size_t(c)])));
        overThree += most > 3;
        overTwentyFour += most > 24;
        largest = std::max(largest, most);
    }
    EXPECT_TRUE(overThree * 1000 <= pixels * 5 && overTwentyFour * 1000 <= pixels * 3)
        << overThree << " of " << pixels << " pixels differ by more than 3, " << overTwentyFour << " by more than 24, at most by "
        << largest << "; OpenGL core: " << WriteTestImagePng(name + "-glcore", gl.width, gl.height, gl.rgba.data()) << ", " << name << ": "
        << WriteTestImagePng(name, picture.width, picture.height, picture.rgba.data());
}
} // namespace deferredplayer

TEST(DeferredPlayer, AScriptsRenderingPathDrawsTheLitShadowedSceneOnBothDeferredPaths)
{
    deferredplayer::ExpectBothDeferredPaths({}, "", "");
}

// The Direct3D 9 device draws both paths through its own G-buffer, depth
// texture and light programs, threaded and straight, to OpenGL core's
// pictures of the same frames.
class DeferredPlayerD3D9Test : public ::testing::TestWithParam<const char*>
{
};

INSTANTIATE_TEST_SUITE_P(Modes, DeferredPlayerD3D9Test, ::testing::Values("-force-gfx-mt", "-force-gfx-st"),
                         [](const ::testing::TestParamInfo<const char*>& mode) {
                             return std::string(mode.param) == "-force-gfx-mt" ? "GfxThread" : "Direct";
                         });

TEST_P(DeferredPlayerD3D9Test, AScriptsRenderingPathDrawsTheLitShadowedSceneOnBothDeferredPaths)
{
    using namespace deferredplayer;
    const std::string prefix = std::string(GetParam()) == "-force-gfx-mt" ? "d3d9-threaded-" : "d3d9-direct-";
    std::vector<DecodedPng> gl, d3d9;
    ExpectBothDeferredPaths({}, "", "glcore-", &gl);
    ExpectBothDeferredPaths({"-force-d3d9", GetParam()}, "Forcing GfxDevice: Direct3D 9\n", prefix, &d3d9);
    ASSERT_EQ(gl.size(), 2u);
    ASSERT_EQ(d3d9.size(), 2u);
    deferredplayer::ExpectCloseToOpenGLCore(gl[0], d3d9[0], prefix + "deferred-shading");
    deferredplayer::ExpectCloseToOpenGLCore(gl[1], d3d9[1], prefix + "light-pre-pass");
}
