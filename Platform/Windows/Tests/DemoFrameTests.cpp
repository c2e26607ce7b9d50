// The demo's last frame as a user gets it: the real player in batch mode on
// a copy of the build's demo data folder draws on the software GL driver
// off screen, and the turntable script saves the picture. The expected
// colours are worked out here from the scene's numbers: where each visible
// face's quarters land on the screen, and texel × (ambient + light ×
// max(0, N·L)) there; above the horizon the clear colour. On the ground
// the cube's shadow is worked out too: the cube's corners moved along the
// light onto the ground give the shadow's outline; pixels well inside it
// show the ground lit by the ambient light only, pixels well outside it the
// ground lit by the light as well. The rest of the scene is checked where
// its numbers say it stands: the ramp and the resting bodies in their own
// colours, the ball's trail and sparks, the walking character's bent strip,
// the title and status line against FreeType's own rendering of DejaVu
// Sans, the sprite icon texel by texel and the GUI box.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Windows/Fixtures/DemoFrame.h"
#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"
#include "Platform/Windows/Tests/FrameTextTestSupport.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "Runtime/Sprites/Fixtures/SpriteFixtures.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace
{
using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>; // rows

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

Vec Mul(const Mat& m, const Vec& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}
Mat Mul(const Mat& a, const Mat& b)
{
    Mat out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    return out;
}
Mat Transposed(const Mat& m)
{
    Mat out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = m[c][r];
    return out;
}
double Dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec Sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec Add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec Scale(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec V(const Vector3f& v) { return {v.x, v.y, v.z}; }

Mat RotX(double degrees)
{
    const double c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    return Mat{Vec{1, 0, 0}, Vec{0, c, -s}, Vec{0, s, c}};
}
Mat RotY(double degrees)
{
    const double c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    return Mat{Vec{c, 0, s}, Vec{0, 1, 0}, Vec{-s, 0, c}};
}
Mat RotZ(double degrees)
{
    const double c = std::cos(degrees * kDegrees), s = std::sin(degrees * kDegrees);
    return Mat{Vec{c, -s, 0}, Vec{s, c, 0}, Vec{0, 0, 1}};
}
// Euler angles in degrees, z applied first, then x, then y.
Mat Euler(double x, double y, double z) { return Mul(RotY(y), Mul(RotX(x), RotZ(z))); }

struct Probe
{
    int x, y; // pixel, top row 0
    std::array<int, 3> rgb;
    std::string what;
    // Per channel; the ball's facets bend its normals a little.
    int tolerance = 3;
};

int Channel(double value) { return int(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

using Point = std::array<double, 2>;

double Cross(const Point& o, const Point& a, const Point& b) { return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]); }

// The convex hull, counter-clockwise in the points' axes.
std::vector<Point> ConvexHull(std::vector<Point> points)
{
    std::sort(points.begin(), points.end());
    std::vector<Point> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;)
    {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0)
            --k;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    return hull;
}

// Distance from p to the polygon's outline, negative inside it.
double SignedDistanceToHull(const Point& p, const std::vector<Point>& hull)
{
    double nearest = 1e30;
    bool inside = true;
    for (size_t i = 0; i < hull.size(); ++i)
    {
        const Point& a = hull[i];
        const Point& b = hull[(i + 1) % hull.size()];
        inside = inside && Cross(a, b, p) > 0;
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double t = std::clamp(((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        nearest = std::min(nearest, std::hypot(p[0] - a[0] - t * dx, p[1] - a[1] - t * dy));
    }
    return inside ? -nearest : nearest;
}

// The probes of the last frame on a width x height picture.
std::vector<Probe> ExpectedProbes(int width, int height)
{
    using namespace DemoFrame;
    std::vector<Probe> probes;
    const Mat camera = RotX(kCameraPitch);
    const Vec eye = V(kCameraPosition);
    const double tanHalf = std::tan(kFieldOfView * 0.5 * kDegrees), aspect = double(width) / height;
    auto project = [&](const Vec& world, int& px, int& py) {
        const Vec q = Mul(Transposed(camera), Sub(world, eye));
        const double nx = q[0] / (q[2] * tanHalf * aspect), ny = q[1] / (q[2] * tanHalf);
        px = int(std::floor((nx * 0.5 + 0.5) * width));
        py = height - 1 - int(std::floor((ny * 0.5 + 0.5) * height));
    };
    // The same on the continuous screen (y up), for outlines.
    auto screen = [&](const Vec& world) {
        const Vec q = Mul(Transposed(camera), Sub(world, eye));
        return Point{(q[0] / (q[2] * tanHalf * aspect) * 0.5 + 0.5) * width, (q[1] / (q[2] * tanHalf) * 0.5 + 0.5) * height};
    };

    const Mat cube = Euler(kCubeTilt, DemoGame::kFramesToRun * kDegreesPerFrame, 0.0);
    const Vec toLight = Scale(Mul(Euler(kLightEuler.x, kLightEuler.y, kLightEuler.z), Vec{0, 0, 1}), -1.0);
    struct Face
    {
        Vec normal, u, v;
        const char* name;
    };
    // As the demo's cube mesh lays them out; texture v runs along the face's v.
    const Face faces[] = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, "-z"}, {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, "+z"},
                          {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}, "+x"},  {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, "-x"},
                          {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}, "+y"},  {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, "-y"}};
    for (const Face& face : faces)
    {
        const Vec normal = Mul(cube, face.normal);
        const Vec centre = Mul(cube, Scale(face.normal, 0.5));
        // Faces seen nearly edge-on give too few pixels a quarter.
        const Vec toEye = Sub(eye, centre);
        if (Dot(normal, toEye) / std::sqrt(Dot(toEye, toEye)) < 0.25)
            continue;
        const double diffuse = std::max(0.0, Dot(normal, toLight));
        for (int qv = 0; qv < 2; ++qv)
            for (int qu = 0; qu < 2; ++qu)
            {
                const double u = 0.25 + 0.5 * qu, v = 0.25 + 0.5 * qv;
                const Vec local = Add(Scale(face.normal, 0.5), Add(Scale(face.u, u - 0.5), Scale(face.v, v - 0.5)));
                Probe probe;
                project(Mul(cube, local), probe.x, probe.y);
                const uint8_t* texel = kTexels[qv * 2 + qu];
                const double light[3] = {kLightColor.r * kLightIntensity, kLightColor.g * kLightIntensity, kLightColor.b * kLightIntensity};
                const double ambient[3] = {kAmbient.r, kAmbient.g, kAmbient.b};
                for (int c = 0; c < 3; ++c)
                    probe.rgb[c] = Channel(texel[c] / 255.0 * (ambient[c] + light[c] * diffuse));
                probe.what = std::string("face ") + face.name + " quarter " + std::to_string(qu) + "," + std::to_string(qv);
                probes.push_back(probe);
            }
    }
    // A lit surface of one texel with the normal, shadowed by nothing.
    auto surface = [&](const uint8_t* texel, const Vec& normal) {
        const double diffuse = std::max(0.0, Dot(normal, toLight));
        std::array<int, 3> rgb{};
        const double light[3] = {kLightColor.r * kLightIntensity, kLightColor.g * kLightIntensity, kLightColor.b * kLightIntensity};
        const double ambient[3] = {kAmbient.r, kAmbient.g, kAmbient.b};
        for (int c = 0; c < 3; ++c)
            rgb[c] = Channel(texel[c] / 255.0 * (ambient[c] + light[c] * diffuse));
        return rgb;
    };
    // The ramp's top face below its lower end, clear of the crate.
    {
        const Mat ramp = RotZ(kRampAngle);
        const Vec top = Add(V(kRampPosition), Mul(ramp, Vec{-0.35 * kRampSize.x, 0.5 * kRampSize.y, 0}));
        Probe probe;
        project(top, probe.x, probe.y);
        probe.rgb = surface(kRampTexel, Mul(ramp, Vec{0, 1, 0}));
        probe.what = "ramp";
        probes.push_back(probe);
    }
    // The ball at rest on the ground, on its upper half facing the eye,
    // above where its sparks fly.
    {
        const Vec centre{kBallDrop.x, kGroundHeight + kBallRadius, kBallDrop.z};
        const Vec toEye = Sub(eye, centre);
        const Vec up = Add(Scale(toEye, 1.0 / std::sqrt(Dot(toEye, toEye))), Vec{0, 1.2, 0});
        const Vec normal = Scale(up, 1.0 / std::sqrt(Dot(up, up)));
        Probe probe;
        project(Add(centre, Scale(normal, kBallRadius)), probe.x, probe.y);
        probe.rgb = surface(kBallTexel, normal);
        probe.what = "ball";
        probe.tolerance = 6;
        probes.push_back(probe);
    }

    // The top corners show the clear colour, the bottom ones the lit ground.
    const double light[3] = {kLightColor.r * kLightIntensity, kLightColor.g * kLightIntensity, kLightColor.b * kLightIntensity};
    const double ambient[3] = {kAmbient.r, kAmbient.g, kAmbient.b};
    const double groundDiffuse = std::max(0.0, toLight[1]);
    auto ground = [&](double lit) {
        std::array<int, 3> rgb{};
        for (int c = 0; c < 3; ++c)
            rgb[c] = Channel(kGroundTexel[c] / 255.0 * (ambient[c] + light[c] * groundDiffuse * lit));
        return rgb;
    };
    for (const auto& [x, y] : {std::pair{4, 4}, std::pair{width - 5, 4}})
        probes.push_back({x, y, {Channel(kBackground.r), Channel(kBackground.g), Channel(kBackground.b)}, "background"});
    for (const auto& [x, y] : {std::pair{4, height - 5}, std::pair{width - 5, height - 5}})
        probes.push_back({x, y, ground(1.0), "lit ground"});

    // The shadow's outline and the cube's, on the screen.
    std::vector<Point> shadowCorners, cubeCorners;
    const Vec towardsGround = Scale(toLight, -1.0);
    for (int i = 0; i < 8; ++i)
    {
        const Vec corner = Mul(cube, Vec{(i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5});
        cubeCorners.push_back(screen(corner));
        const double t = (kGroundHeight - corner[1]) / towardsGround[1];
        shadowCorners.push_back(screen(Add(corner, Scale(towardsGround, t))));
    }
    // The ramp beside them stands on the ground too.
    std::vector<Point> rampCorners;
    for (int i = 0; i < 8; ++i)
        rampCorners.push_back(screen(Add(V(kRampPosition), Mul(RotZ(kRampAngle), Vec{(i & 1) ? 0.5 * kRampSize.x : -0.5 * kRampSize.x,
                                                                                     (i & 2) ? 0.5 * kRampSize.y : -0.5 * kRampSize.y,
                                                                                     (i & 4) ? 0.5 * kRampSize.z : -0.5 * kRampSize.z}))));
    const std::vector<Point> shadowOutline = ConvexHull(shadowCorners), cubeOutline = ConvexHull(cubeCorners);
    const std::vector<Point> rampOutline = ConvexHull(rampCorners);
    // Ground points on a grid, kept well away from both outlines and from
    // the picture's edges; outside ones only near the shadow.
    constexpr double kMargin = 12.0;
    std::vector<Probe> inside, outside;
    for (double z = -2.0; z <= 5.0; z += 0.05)
        for (double x = -4.0; x <= 4.0; x += 0.05)
        {
            const Point at = screen(Vec{x, kGroundHeight, z});
            if (at[0] < kMargin || at[0] > width - kMargin || at[1] < kMargin || at[1] > height - kMargin ||
                SignedDistanceToHull(at, cubeOutline) < kMargin || SignedDistanceToHull(at, rampOutline) < kMargin)
                continue;
            const double d = SignedDistanceToHull(at, shadowOutline);
            Probe probe;
            probe.x = int(std::floor(at[0]));
            probe.y = height - 1 - int(std::floor(at[1]));
            if (d <= -kMargin)
            {
                probe.rgb = ground(0.0);
                probe.what = "ground in the shadow";
                inside.push_back(probe);
            }
            else if (d >= kMargin && d <= 4 * kMargin)
            {
                probe.rgb = ground(1.0);
                probe.what = "ground beside the shadow";
                outside.push_back(probe);
            }
        }
    // Eight of each, spread over what was found.
    for (const std::vector<Probe>* found : {&inside, &outside})
        for (size_t i = 0; i < 8 && !found->empty(); ++i)
            probes.push_back((*found)[i * found->size() / 8]);
    return probes;
}

struct FrameRun
{
    ProgramExit exit;
    std::string log;
    DecodedPng picture;
};

FrameRun RunDemo(const TemporaryFolder& folder, playertest::Environment environment = {}, std::vector<std::string> arguments = {})
{
    // Two rasteriser threads, as on a small CI machine.
    environment.push_back({"LP_NUM_THREADS", "2"});
    arguments.insert(arguments.begin(), "-batchmode");
    const playertest::PlayerRun player = playertest::RunBuiltGame(folder, "VelkaPlayer", VELKA_DEMO_DATA_FOLDER, std::move(arguments),
                                                                  environment, {DemoFrame::kScreenshotName});
    return {player.exit, player.Output(), ReadPngFile(player.data + "/" + DemoFrame::kScreenshotName)};
}

// The lit cube's faces, the four corners and the cube's shadow on the ground
// as ExpectedProbes works them out.
template<class Saved>
void ExpectLitCubeAndShadow(const DecodedPng& picture, const Saved& saved)
{
    const std::vector<Probe> probes = ExpectedProbes(picture.width, picture.height);
    // Two or three faces, the four corners and the shadow's probes.
    EXPECT_GE(probes.size(), 12u);
    int wrong = 0, faceProbes = 0, inShadow = 0, besideShadow = 0;
    std::string report;
    for (const Probe& probe : probes)
    {
        faceProbes += probe.what.rfind("face ", 0) == 0;
        inShadow += probe.what == "ground in the shadow";
        besideShadow += probe.what == "ground beside the shadow";
        const uint8_t* pixel = &picture.rgba[(size_t(probe.y) * size_t(picture.width) + size_t(probe.x)) * 4];
        bool right = true;
        for (int c = 0; c < 3; ++c)
            right = right && std::abs(int(pixel[c]) - probe.rgb[c]) <= probe.tolerance;
        if (!right)
        {
            ++wrong;
            report += probe.what + " at " + std::to_string(probe.x) + "," + std::to_string(probe.y) + ": " + std::to_string(pixel[0]) +
                      " " + std::to_string(pixel[1]) + " " + std::to_string(pixel[2]) + ", expected " + std::to_string(probe.rgb[0]) + " " +
                      std::to_string(probe.rgb[1]) + " " + std::to_string(probe.rgb[2]) + "\n";
        }
    }
    EXPECT_GE(faceProbes, 8);
    EXPECT_EQ(inShadow, 8);
    EXPECT_EQ(besideShadow, 8);
    EXPECT_EQ(wrong, 0) << report << saved();
}

// One glyph of DejaVu Sans as the player's font engine renders it: unhinted,
// at the size in pixels.
struct FaceGlyph
{
    int width = 0, rows = 0, left = 0, top = 0;
    double advance = 0;
    std::vector<uint8_t> coverage; // rows from the top
};

std::vector<FaceGlyph> DejaVuGlyphs(const std::string& text, int size)
{
    std::vector<FaceGlyph> glyphs;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return glyphs;
    FT_Face face = nullptr;
    const std::string path = DebianDejaVuFolder() + "/DejaVuSans.ttf";
    if (FT_New_Face(library, path.c_str(), 0, &face) == 0 && FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72) == 0)
        for (const char c : text)
        {
            if (FT_Load_Char(face, FT_ULong(c), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0)
                break;
            const FT_GlyphSlot slot = face->glyph;
            FaceGlyph glyph;
            glyph.width = int(slot->bitmap.width);
            glyph.rows = int(slot->bitmap.rows);
            glyph.left = slot->bitmap_left;
            glyph.top = slot->bitmap_top;
            // Whole pixels, as the font's character records hold them.
            glyph.advance = std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5);
            for (int row = 0; row < glyph.rows; ++row)
                for (int column = 0; column < glyph.width; ++column)
                    glyph.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + column]);
            glyphs.push_back(glyph);
        }
    if (face != nullptr)
        FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyphs;
}

// The logged quads of a line hold text's letters in DejaVu Sans at size: one
// a printable letter, each the size of its bitmap, an advance after the one
// before, all on one baseline; and the picture shows each bitmap in its quad
// (inset from the screen's upper left corner, y up), the colour over the
// background by the glyph's coverage.
template<class Saved>
void CheckLineInDejaVu(const DecodedPng& picture, const std::vector<frametext::GlyphRect>& quads, const std::string& text, int size,
                       const float* inset, const float* color, const uint8_t* background, const Saved& saved)
{
    const std::vector<FaceGlyph> glyphs = DejaVuGlyphs(text, size);
    ASSERT_EQ(glyphs.size(), text.size()) << "DejaVu Sans (fonts-dejavu-core) is needed";
    const size_t letters = size_t(std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
    ASSERT_EQ(quads.size(), letters);
    double pen = 0, firstPen = 0;
    size_t q = 0;
    int wrong = 0, inked = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const FaceGlyph& glyph = glyphs[i];
        if (text[i] != ' ')
        {
            SCOPED_TRACE(std::string(1, text[i]));
            const frametext::GlyphRect& quad = quads[q];
            if (q++ == 0)
                firstPen = quad.xMin - glyph.left;
            EXPECT_NEAR(quad.xMax - quad.xMin, glyph.width, 1.0);
            EXPECT_NEAR(quad.yMax - quad.yMin, glyph.rows, 1.0);
            EXPECT_NEAR(quad.xMin, firstPen + pen + glyph.left, 1.5);
            // The baseline: the first quad's top less its bitmap's top.
            EXPECT_NEAR(quad.yMax - glyph.top, quads[0].yMax - glyphs[text.find_first_not_of(' ')].top, 1.0);
            const int x0 = int(std::lround(inset[0] + quad.xMin)), y0 = int(std::lround(inset[1] - quad.yMax));
            for (int row = 0; row < glyph.rows; ++row)
                for (int column = 0; column < glyph.width; ++column)
                {
                    const int x = x0 + column, y = y0 + row;
                    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
                        continue;
                    const double a = glyph.coverage[size_t(row * glyph.width + column)] / 255.0;
                    inked += a > 0.5;
                    const uint8_t* pixel = &picture.rgba[(size_t(y) * size_t(picture.width) + size_t(x)) * 4];
                    for (int c = 0; c < 3; ++c)
                    {
                        const double expected = background[c] * (1 - a) + color[c] * 255.0 * a;
                        if (std::abs(pixel[c] - expected) > 12 && wrong++ < 8)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(pixel[0]) << " " << int(pixel[1]) << " "
                                          << int(pixel[2]) << ", coverage " << a << " " << saved();
                    }
                }
        }
        pen += glyph.advance;
    }
    EXPECT_EQ(wrong, 0);
    // Hundreds of inked pixels: the line is there, not just its quads.
    EXPECT_GT(inked, int(letters) * size / 4);
}
} // namespace

class DemoFrameTest : public ::testing::TestWithParam<const char*>
{
};

// The same picture on the main thread's device and through the threaded client.
std::string DeviceName(const ::testing::TestParamInfo<const char*>& device)
{
    return std::string(device.param).empty() ? "MainThread" : "GfxThread";
}
INSTANTIATE_TEST_SUITE_P(Devices, DemoFrameTest, ::testing::Values("", "-force-gfx-mt"), DeviceName);

TEST_P(DemoFrameTest, TheLastFrameShowsTheSceneAsComputed)
{
    TemporaryFolder folder{"velka-demo-frame"};
    ASSERT_TRUE(folder.IsValid());
    const FrameRun run =
        RunDemo(folder, {}, std::string(GetParam()).empty() ? std::vector<std::string>{} : std::vector<std::string>{GetParam()});
    ASSERT_TRUE(run.exit.Exited(0)) << run.log;
    ASSERT_TRUE(run.picture.ok) << run.picture.error << "\n" << run.log;
    // The batch screen of the demo's player settings; RGB as screenshots are.
    EXPECT_EQ(run.picture.width, 1024);
    EXPECT_EQ(run.picture.height, 768);
    EXPECT_FALSE(run.picture.alpha);

    const auto saved = [&] {
        return "picture: " + WriteTestImagePng("last-frame", run.picture.width, run.picture.height, run.picture.rgba.data());
    };
    ExpectLitCubeAndShadow(run.picture, saved);

    // The crate and the capsule, turned as they landed, show their own
    // colour at their resting centres, between the ambient-lit and the
    // fully lit texel.
    {
        using namespace DemoFrame;
        const double angle = kRampAngle * kDegrees, nx = -std::sin(angle), ny = std::cos(angle);
        const double topX = kRampPosition.x + nx * kRampSize.y * 0.5, topY = kRampPosition.y + ny * kRampSize.y * 0.5;
        const struct
        {
            const char* name;
            Vec centre;
            const uint8_t* texel;
        } bodies[] = {
            {"crate", {kCrateDrop.x, topY + (kCrateSize * 0.5 - (kCrateDrop.x - topX) * nx) / ny, kCrateDrop.z}, kCrateTexel},
            {"capsule", {kCapsuleDrop.x, kGroundHeight + kCapsuleRadius, kCapsuleDrop.z}, kCapsuleTexel},
        };
        const Mat camera = RotX(kCameraPitch);
        const double tanHalf = std::tan(kFieldOfView * 0.5 * kDegrees);
        const double aspect = double(run.picture.width) / run.picture.height;
        for (const auto& body : bodies)
        {
            const Vec q = Mul(Transposed(camera), Sub(body.centre, V(kCameraPosition)));
            const int x = int(std::floor((q[0] / (q[2] * tanHalf * aspect) * 0.5 + 0.5) * run.picture.width));
            const int y = run.picture.height - 1 - int(std::floor((q[1] / (q[2] * tanHalf) * 0.5 + 0.5) * run.picture.height));
            ASSERT_TRUE(x >= 0 && x < run.picture.width && y >= 0 && y < run.picture.height) << body.name;
            const uint8_t* pixel = &run.picture.rgba[(size_t(y) * size_t(run.picture.width) + size_t(x)) * 4];
            const double ambient[3] = {kAmbient.r, kAmbient.g, kAmbient.b};
            const double light[3] = {kLightColor.r, kLightColor.g, kLightColor.b};
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_GE(int(pixel[c]), Channel(body.texel[c] / 255.0 * ambient[c]) - 3) << body.name << " channel " << c << saved();
                EXPECT_LE(int(pixel[c]), Channel(body.texel[c] / 255.0 * (ambient[c] + light[c] * kLightIntensity)) + 3)
                    << body.name << " channel " << c << saved();
            }
        }
    }

    // The ball's trail stands above it, up to where it was dropped; the
    // sparks of its bursts lie around where it landed, red where the
    // particle sheet's red tile shows.
    {
        using namespace DemoFrame;
        const Mat camera = RotX(kCameraPitch);
        const double tanHalf = std::tan(kFieldOfView * 0.5 * kDegrees);
        const double aspect = double(run.picture.width) / run.picture.height;
        auto pixelAt = [&](const Vec& world, int& x, int& y) {
            const Vec q = Mul(Transposed(camera), Sub(world, V(kCameraPosition)));
            x = int(std::floor((q[0] / (q[2] * tanHalf * aspect) * 0.5 + 0.5) * run.picture.width));
            y = run.picture.height - 1 - int(std::floor((q[1] / (q[2] * tanHalf) * 0.5 + 0.5) * run.picture.height));
            return x >= 0 && y >= 0 && x < run.picture.width && y < run.picture.height;
        };
        int trail = 0, samples = 0;
        for (double height = 0.0; height <= kBallDrop.y - 0.1; height += 0.1)
        {
            int x = 0, y = 0;
            if (!pixelAt(Vec{kBallDrop.x, height, kBallDrop.z}, x, y))
                continue;
            ++samples;
            const uint8_t* pixel = &run.picture.rgba[(size_t(y) * size_t(run.picture.width) + size_t(x)) * 4];
            bool same = true;
            for (int c = 0; c < 3; ++c)
                same = same && std::abs(int(pixel[c]) - int(kTrailColor[c])) <= 8;
            trail += same;
        }
        EXPECT_GE(samples, 8);
        EXPECT_EQ(trail, samples) << saved();
        int left = 0, top = 0, right = 0, bottom = 0;
        pixelAt(Vec{kBallDrop.x - 2, kGroundHeight, kBallDrop.z + 2}, left, top);
        pixelAt(Vec{kBallDrop.x + 2, kGroundHeight, kBallDrop.z - 1}, right, bottom);
        int red = 0;
        for (int y = std::max(0, top - 40); y <= std::min(run.picture.height - 1, bottom); ++y)
            for (int x = std::max(0, left); x <= std::min(run.picture.width - 1, right); ++x)
            {
                const uint8_t* pixel = &run.picture.rgba[(size_t(y) * size_t(run.picture.width) + size_t(x)) * 4];
                red += pixel[0] > 120 && pixel[1] < 60 && pixel[2] < 60;
            }
        EXPECT_GT(red, 200) << saved();
    }

    // The character walks in the last frame: its strip's top is bent by the
    // Walk state's clip, so the strip's colour shows there and the sky
    // where Idle held it straight.
    {
        using namespace DemoFrame;
        const Mat camera = RotX(kCameraPitch);
        const double tanHalf = std::tan(kFieldOfView * 0.5 * kDegrees);
        const double aspect = double(run.picture.width) / run.picture.height;
        auto pixel = [&](double x, double y, double z) {
            const Vec q = Mul(Transposed(camera), Sub(Vec{x, y, z}, V(kCameraPosition)));
            const int px = int(std::floor((q[0] / (q[2] * tanHalf * aspect) * 0.5 + 0.5) * run.picture.width));
            const int py = run.picture.height - 1 - int(std::floor((q[1] / (q[2] * tanHalf) * 0.5 + 0.5) * run.picture.height));
            EXPECT_TRUE(px >= 0 && py >= 0 && px < run.picture.width && py < run.picture.height);
            return &run.picture.rgba[(size_t(std::clamp(py, 0, run.picture.height - 1)) * size_t(run.picture.width) +
                                      size_t(std::clamp(px, 0, run.picture.width - 1))) *
                                     4];
        };
        const double y = kCharacterPosition.y + 0.9 * SkinnedAnimatorGame::kHeight, z = kCharacterPosition.z;
        const uint8_t* bent = pixel(kCharacterPosition.x + SkinnedAnimatorGame::kShift[1] * 0.9, y, z);
        const uint8_t* straight = pixel(kCharacterPosition.x, y, z);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(bent[c], SkinnedAnimatorGame::kStripColor[c], 3) << "channel " << c << saved();
            EXPECT_NEAR(straight[c],
                        Channel(c == 0   ? kBackground.r
                                : c == 1 ? kBackground.g
                                         : kBackground.b),
                        3)
                << "channel " << c << saved();
        }
    }

    // The sprite icon beside the title, one texel a pixel: the ring's colour
    // where its texture is opaque, the sky where it is clear. Texels whose
    // neighbours (and mirror image across the rows) agree, so neither the
    // rows' order nor sampling at an edge matters.
    {
        using namespace DemoFrame;
        const SpriteFixturePattern ring = SpriteFixturePattern::kRing;
        const int w = SpriteFixtureWidth(ring), h = SpriteFixtureHeight(ring);
        const auto steady = [&](int x, int y) {
            const bool opaque = SpriteFixtureOpaque(ring, x, y);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = std::clamp(x + dx, 0, w - 1), ny = std::clamp(y + dy, 0, h - 1);
                    if (SpriteFixtureOpaque(ring, nx, ny) != opaque || SpriteFixtureOpaque(ring, nx, h - 1 - ny) != opaque)
                        return false;
                }
            return true;
        };
        int opaque = 0, clear = 0, off = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (!steady(x, y))
                    continue;
                const bool inked = SpriteFixtureOpaque(ring, x, y);
                const int expected[3] = {inked ? 200 : Channel(kBackground.r), inked ? 100 : Channel(kBackground.g),
                                         inked ? 50 : Channel(kBackground.b)};
                const uint8_t* pixel =
                    &run.picture.rgba[(size_t(int(kIconInset[1]) + y) * size_t(run.picture.width) + size_t(int(kIconInset[0]) + x)) * 4];
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(pixel[c] - expected[c]) <= 3;
                off += !same;
                (inked ? opaque : clear) += 1;
            }
        EXPECT_EQ(off, 0) << saved();
        EXPECT_GT(opaque, 300);
        EXPECT_GT(clear, 1000);
    }

    // The GUI box in the lower right corner: below its text, one flat colour
    // of the skin's box over the ground, the same across its width.
    {
        using namespace DemoFrame;
        const int x0 = run.picture.width - kHudInset - kHudSize[0], y0 = run.picture.height - kHudInset - kHudSize[1];
        const uint8_t* first = &run.picture.rgba[(size_t(y0 + kHudSize[1] - 8) * size_t(run.picture.width) + size_t(x0 + 8)) * 4];
        int same = 0, samples = 0;
        for (int y = y0 + kHudSize[1] - 10; y < y0 + kHudSize[1] - 4; ++y)
            for (int x = x0 + 6; x < x0 + kHudSize[0] - 6; ++x)
            {
                const uint8_t* pixel = &run.picture.rgba[(size_t(y) * size_t(run.picture.width) + size_t(x)) * 4];
                ++samples;
                same += std::abs(pixel[0] - first[0]) <= 2 && std::abs(pixel[1] - first[1]) <= 2 && std::abs(pixel[2] - first[2]) <= 2;
            }
        EXPECT_EQ(same, samples) << saved();
        const uint8_t* ground = &run.picture.rgba[(size_t(y0 + kHudSize[1] - 8) * size_t(run.picture.width) + size_t(x0 - 8)) * 4];
        EXPECT_GT(std::abs(first[0] - ground[0]) + std::abs(first[1] - ground[1]) + std::abs(first[2] - ground[2]), 60) << saved();

        // Its text in DejaVu Sans at kHudFontSize, centred across the box
        // and below its top padding: the lighter pixels span the glyphs'
        // bitmaps laid out by their advances, and the cores of the strokes
        // are the box style's text grey.
        SCOPED_TRACE("GUI box text");
        const std::vector<FaceGlyph> glyphs = DejaVuGlyphs(kHudText, kHudFontSize);
        ASSERT_EQ(glyphs.size(), std::strlen(kHudText)) << "DejaVu Sans (fonts-dejavu-core) is needed";
        double advances = 0, inkRight = 0;
        int ascent = 0, descent = 0;
        for (const FaceGlyph& glyph : glyphs)
        {
            if (glyph.width > 0)
            {
                inkRight = advances + glyph.left + glyph.width;
                ascent = std::max(ascent, glyph.top);
                descent = std::max(descent, glyph.rows - glyph.top);
            }
            advances += glyph.advance;
        }
        const double left = x0 + (kHudSize[0] - advances) / 2.0;
        int xMin = run.picture.width, xMax = -1, yMin = run.picture.height, yMax = -1, core = 0;
        for (int y = y0 + 2; y < y0 + kHudSize[1] - 2; ++y)
            for (int x = x0 + 2; x < x0 + kHudSize[0] - 2; ++x)
            {
                const uint8_t* pixel = &run.picture.rgba[(size_t(y) * size_t(run.picture.width) + size_t(x)) * 4];
                if (pixel[0] < first[0] + 40)
                    continue;
                xMin = std::min(xMin, x);
                xMax = std::max(xMax, x);
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
                core += std::abs(pixel[0] - 204) <= 6 && std::abs(pixel[1] - 204) <= 6 && std::abs(pixel[2] - 204) <= 6;
            }
        EXPECT_NEAR(xMin, left + glyphs[0].left, 2.0) << saved();
        EXPECT_NEAR(xMax + 1, left + inkRight, 2.0) << saved();
        EXPECT_NEAR(yMax + 1 - yMin, ascent + descent, 2.0) << saved();
        EXPECT_GE(yMin, y0 + 4) << saved();
        EXPECT_GT(core, 40) << saved();
    }

    // The title and the status line in DejaVu Sans, as FreeType draws it.
    EXPECT_TRUE(playertest::Has(run.log, std::string("Title: \"") + DemoFrame::kTitle + "\"")) << run.log;
    const uint8_t clear[3] = {uint8_t(Channel(DemoFrame::kBackground.r)), uint8_t(Channel(DemoFrame::kBackground.g)),
                              uint8_t(Channel(DemoFrame::kBackground.b))};
    {
        SCOPED_TRACE("title");
        CheckLineInDejaVu(run.picture, frametext::LoggedGlyphs(run.log, "Title: glyph "), DemoFrame::kTitle, DemoFrame::kTitleFontSize,
                          DemoFrame::kTitleInset, DemoFrame::kTitleColor, clear, saved);
    }
    const std::string status = "Frame " + std::to_string(DemoGame::kFramesToRun) + ": 3 of 3 bodies at rest";
    EXPECT_TRUE(playertest::Has(run.log, "Status: \"" + status + "\"")) << run.log;
    {
        SCOPED_TRACE("status line");
        CheckLineInDejaVu(run.picture, frametext::LoggedGlyphs(run.log, "Status: glyph "), status, DemoFrame::kStatusFontSize,
                          DemoFrame::kStatusInset, DemoFrame::kStatusColor, clear, saved);
    }
}

// Without DejaVu Sans where the font search looks (an empty Windows font
// folder), the font engine falls back to the built-in font, which draws the
// same title in its own glyphs; the game runs on to its quit.
TEST(DemoFrame, WithoutDejaVuTheTitleFallsBackAndTheGameStillQuitsItself)
{
    TemporaryFolder folder{"velka-demo-no-fonts"};
    ASSERT_TRUE(folder.IsValid());
    const std::string windows = folder.PathOf("windows");
    std::filesystem::create_directories(windows + "/Fonts");
    const FrameRun run = RunDemo(folder, {{"VELKA_WINDOWS_DIRECTORY", windows}});
    ASSERT_TRUE(run.exit.Exited(0)) << run.log;
    EXPECT_TRUE(playertest::Has(run.log, "Player: shut down after " + std::to_string(DemoGame::kFramesToRun) + " frames")) << run.log;
    EXPECT_TRUE(run.picture.ok) << run.picture.error;
    EXPECT_TRUE(playertest::Has(run.log, std::string("Title: \"") + DemoFrame::kTitle + "\"")) << run.log;
    const std::vector<frametext::GlyphRect> quads = frametext::LoggedGlyphs(run.log, "Title: glyph ");
    const std::string title = DemoFrame::kTitle;
    ASSERT_EQ(quads.size(), size_t(std::count_if(title.begin(), title.end(), [](char c) { return c != ' '; }))) << run.log;
    // Not DejaVu's letters: some quad is not its glyph's size.
    const std::vector<FaceGlyph> glyphs = DejaVuGlyphs(title, DemoFrame::kTitleFontSize);
    ASSERT_EQ(glyphs.size(), title.size());
    int other = 0;
    for (size_t i = 0, q = 0; i < title.size(); ++i)
        if (title[i] != ' ')
        {
            const frametext::GlyphRect& quad = quads[q++];
            other += std::abs(quad.xMax - quad.xMin - glyphs[i].width) > 1 || std::abs(quad.yMax - quad.yMin - glyphs[i].rows) > 1;
        }
    EXPECT_GT(other, 0) << run.log;
}

namespace
{
// No Vulkan driver to be found: the loader's instance has no device.
const playertest::Environment kNoVulkanDriver = {
    {"VK_ICD_FILENAMES", "/nonexistent/no-driver.json"}, {"VK_DRIVER_FILES", "/nonexistent/no-driver.json"}, {"VK_ADD_DRIVER_FILES", ""}};

// The OpenGL core device's last frame, which the other devices' pictures are
// held against: one run for every test here.
const FrameRun& OpenGLCoreFrame()
{
    static TemporaryFolder folder{"velka-demo-frame-glcore"};
    static const FrameRun run = RunDemo(folder);
    return run;
}

// Per pixel, the largest difference of its three channels.
struct PictureDifference
{
    size_t pixels = 0;
    size_t overThree = 0;
    size_t overTwentyFour = 0;
    int largest = 0;
    std::vector<uint8_t> rgba; // each channel's difference, eight times over
};

PictureDifference Difference(const DecodedPng& a, const DecodedPng& b)
{
    PictureDifference out;
    out.pixels = size_t(a.width) * size_t(a.height);
    out.rgba.assign(out.pixels * 4, 255);
    for (size_t i = 0; i < out.pixels; ++i)
    {
        int most = 0;
        for (int c = 0; c < 3; ++c)
        {
            const int d = std::abs(int(a.rgba[i * 4 + c]) - int(b.rgba[i * 4 + c]));
            most = std::max(most, d);
            out.rgba[i * 4 + c] = uint8_t(std::min(255, d * 8));
        }
        out.overThree += most > 3;
        out.overTwentyFour += most > 24;
        out.largest = std::max(out.largest, most);
    }
    return out;
}

// The two software drivers rasterise and filter a little apart: at most 3
// a channel on all but half a percent of the pixels, and never more than 24
// but on `steps` per thousand of them (the texel steps of hard shadow edges
// that a device's own raster moves).
void ExpectCloseToOpenGLCore(const DecodedPng& picture, const std::string& name, size_t steps = 0)
{
    const DecodedPng& gl = OpenGLCoreFrame().picture;
    ASSERT_TRUE(gl.ok) << gl.error << "\n" << OpenGLCoreFrame().log;
    ASSERT_EQ(picture.width, gl.width);
    ASSERT_EQ(picture.height, gl.height);
    const PictureDifference difference = Difference(gl, picture);
    const bool close = difference.overThree * 1000 <= difference.pixels * 5 &&
                       (steps == 0 ? difference.largest <= 24 : difference.overTwentyFour * 1000 <= difference.pixels * steps);
    EXPECT_TRUE(close) << difference.overThree << " of " << difference.pixels << " pixels differ by more than 3, "
                       << difference.overTwentyFour << " by more than 24, at most by " << difference.largest
                       << "; OpenGL core: " << WriteTestImagePng(name + "-glcore", gl.width, gl.height, gl.rgba.data()) << ", " << name
                       << ": " << WriteTestImagePng(name, picture.width, picture.height, picture.rgba.data()) << ", difference: "
                       << WriteTestImagePng(name + "-difference", picture.width, picture.height, difference.rgba.data());
}

class DemoFrameD3D12Test : public ::testing::TestWithParam<const char*>
{
};
class DemoFrameD3D11Test : public ::testing::TestWithParam<const char*>
{
};
class DemoFrameD3D9Test : public ::testing::TestWithParam<const char*>
{
};

std::string D3D12ModeName(const ::testing::TestParamInfo<const char*>& mode)
{
    return std::string(mode.param) == "-force-gfx-mt" ? "GfxThread" : "Direct";
}

// Forced onto a Direct3D device, through the threaded client or straight,
// the last frame is the OpenGL core device's within the drivers'
// differences, and the cube and its shadow stand where the scene's numbers
// put them.
void ExpectForcedDeviceFrame(const char* force, const char* mode, const std::string& deviceName, const std::string& version,
                             const std::string& name, size_t steps = 0)
{
    const bool threaded = std::string(mode) == "-force-gfx-mt";
    TemporaryFolder folder{"velka-demo-frame-" + name};
    ASSERT_TRUE(folder.IsValid());
    const FrameRun run = RunDemo(folder, {}, {force, mode});
    ASSERT_TRUE(run.exit.Exited(0)) << run.log;
    EXPECT_NE(run.log.find("Forcing GfxDevice: " + deviceName + "\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find(threaded ? "creating device client; threaded=1\n" : "creating device client; threaded=0\n"), std::string::npos)
        << run.log;
    // A version ending in "[" names the driver after it.
    EXPECT_NE(run.log.find("Direct3D:\n    Version:  " + version + (version.back() == '[' ? "" : "\n")), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Creating OpenGL"), std::string::npos) << run.log;
    EXPECT_TRUE(playertest::Has(run.log, "Player: shut down after " + std::to_string(DemoGame::kFramesToRun) + " frames")) << run.log;
    ASSERT_TRUE(run.picture.ok) << run.picture.error << "\n" << run.log;
    EXPECT_FALSE(run.picture.alpha);

    ExpectCloseToOpenGLCore(run.picture, name, steps);
    ExpectLitCubeAndShadow(
        run.picture, [&] { return "picture: " + WriteTestImagePng(name, run.picture.width, run.picture.height, run.picture.rgba.data()); });
}
} // namespace

INSTANTIATE_TEST_SUITE_P(Modes, DemoFrameD3D12Test, ::testing::Values("-force-gfx-mt", "-force-gfx-st"), D3D12ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, DemoFrameD3D11Test, ::testing::Values("-force-gfx-mt", "-force-gfx-st"), D3D12ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, DemoFrameD3D9Test, ::testing::Values("-force-gfx-mt", "-force-gfx-st"), D3D12ModeName);

TEST_P(DemoFrameD3D12Test, TheLastFrameMatchesTheOpenGLCoreDevicesPicture)
{
    const bool threaded = std::string(GetParam()) == "-force-gfx-mt";
    ExpectForcedDeviceFrame("-force-d3d12", GetParam(), "Direct3D 12", "Direct3D 12 [level 11.0]",
                            threaded ? "d3d12-threaded" : "d3d12-direct");
}

TEST_P(DemoFrameD3D11Test, TheLastFrameMatchesTheOpenGLCoreDevicesPicture)
{
    const bool threaded = std::string(GetParam()) == "-force-gfx-mt";
    ExpectForcedDeviceFrame("-force-d3d11", GetParam(), "Direct3D 11", "Direct3D 11.0 [level 11.0]",
                            threaded ? "d3d11-threaded" : "d3d11-direct");
}

// Direct3D 9 over the OpenGL layer runs the data folder's "d3d9"
// sub-programs; its pixel centres put a few steps of the hard shadow edges
// a shadow-map texel away (two per thousand pixels may differ by more).
TEST_P(DemoFrameD3D9Test, TheLastFrameMatchesTheOpenGLCoreDevicesPicture)
{
    const bool threaded = std::string(GetParam()) == "-force-gfx-mt";
    ExpectForcedDeviceFrame("-force-d3d9", GetParam(), "Direct3D 9", "Direct3D 9.0c [", threaded ? "d3d9-threaded" : "d3d9-direct", 3);
}

// Without a Vulkan driver, Direct3D 12 says why it cannot start, and the
// data folder's first graphics API, OpenGL core, draws the same picture as
// it does unforced.
TEST(DemoFrame, WithoutAVulkanDriverTheForcedDirect3D12FallsBackToTheOpenGLCorePicture)
{
    TemporaryFolder folder{"velka-demo-frame-no-vulkan"};
    ASSERT_TRUE(folder.IsValid());
    const FrameRun run = RunDemo(folder, kNoVulkanDriver, {"-force-d3d12"});
    ASSERT_TRUE(run.exit.Exited(0)) << run.log;
    const size_t forced = run.log.find("Forcing GfxDevice: Direct3D 12\n");
    const size_t reason = run.log.find("d3d12: could not find an adapter (0x8000ffff).\n");
    ASSERT_NE(forced, std::string::npos) << run.log;
    ASSERT_NE(reason, std::string::npos) << run.log;
    EXPECT_LT(forced, reason);
    // The OpenGL core device's block after it.
    const size_t renderer = run.log.find("Renderer: llvmpipe", reason);
    EXPECT_NE(renderer, std::string::npos) << run.log;
    EXPECT_NE(run.log.find("Version:  4.5 (Core Profile)", renderer), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n", reason), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Direct3D:\n"), std::string::npos) << "no half-made device\n" << run.log;
    ASSERT_TRUE(run.picture.ok) << run.picture.error << "\n" << run.log;

    const DecodedPng& gl = OpenGLCoreFrame().picture;
    ASSERT_TRUE(gl.ok) << gl.error;
    ASSERT_EQ(run.picture.width, gl.width);
    ASSERT_EQ(run.picture.height, gl.height);
    // The same device on the same frame.
    const PictureDifference difference = Difference(gl, run.picture);
    EXPECT_EQ(difference.overThree, 0u) << "OpenGL core: " << WriteTestImagePng("glcore", gl.width, gl.height, gl.rgba.data())
                                        << ", after the fall-back: "
                                        << WriteTestImagePng("fallback", run.picture.width, run.picture.height, run.picture.rgba.data())
                                        << ", difference: "
                                        << WriteTestImagePng("fallback-difference", gl.width, gl.height, difference.rgba.data());
}

// Without a Vulkan driver, a forced Direct3D 11 says why its device cannot
// be made over the Direct3D 12 layer, and the data folder's first graphics
// API draws the OpenGL core picture.
TEST(DemoFrame, WithoutAVulkanDriverTheForcedDirect3D11FallsBackToTheOpenGLCorePicture)
{
    TemporaryFolder folder{"velka-demo-frame-no-vulkan-d3d11"};
    ASSERT_TRUE(folder.IsValid());
    const FrameRun run = RunDemo(folder, kNoVulkanDriver, {"-force-d3d11"});
    ASSERT_TRUE(run.exit.Exited(0)) << run.log;
    const size_t forced = run.log.find("Forcing GfxDevice: Direct3D 11\n");
    const size_t reason = run.log.find("d3d11: failed to create D3D11 device (0x887a0004)\n");
    ASSERT_NE(forced, std::string::npos) << run.log;
    ASSERT_NE(reason, std::string::npos) << run.log;
    EXPECT_LT(forced, reason);
    EXPECT_NE(run.log.find("OPENGL LOG: Creating OpenGL 4.5 graphics device\n", reason), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Direct3D:\n"), std::string::npos) << "no half-made device\n" << run.log;
    ASSERT_TRUE(run.picture.ok) << run.picture.error << "\n" << run.log;
    const DecodedPng& gl = OpenGLCoreFrame().picture;
    ASSERT_TRUE(gl.ok) << gl.error;
    ASSERT_EQ(run.picture.width, gl.width);
    ASSERT_EQ(run.picture.height, gl.height);
    EXPECT_EQ(Difference(gl, run.picture).overThree, 0u);
}
