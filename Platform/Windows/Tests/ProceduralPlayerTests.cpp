// Procedural materials in the real player: the "procedural" game's four
// cubes in batch mode on the software GL driver off screen. The layer's own
// package generates its outputs, arranged as each texture asks (a normal
// map's inverted green, DXT5); a material of loading behaviour 3 keeps its
// baked texture; the package of random bytes is refused at its first link
// with both messages once, and its texture keeps the placeholder.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/ProceduralGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace
{
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}
} // namespace

TEST(ProceduralPlayer, CubesShowGeneratedBakedAndPlaceholderTextures)
{
    using namespace ProceduralGame;
    TemporaryFolder folder{"velka-procedural-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaProcedural", VELKA_PROCEDURAL_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {kPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_TRUE(playertest::Has(log, "ProceduralShow: waited, found False")) << log;
    EXPECT_EQ(Count(log, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), 1u) << log;
    EXPECT_EQ(Count(log, "Procedural materials: Substance packages are not supported by this player; procedural textures keep their "
                         "baked data."),
              1u)
        << log;
    // The refused material is the only one that failed.
    EXPECT_FALSE(playertest::Has(log, "Failed to start substance computation")) << log;
    EXPECT_FALSE(playertest::Has(log, "Failed to pack substances")) << log;

    const DecodedPng picture = ReadPngFile((std::filesystem::path(run.data) / kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] { return "picture: " + WriteTestImagePng("procedural", picture.width, picture.height, picture.rgba.data()); };
    // World to pixels through the orthographic camera, y up.
    const double scale = picture.height / 2.0 / kOrthoSize;
    const auto expectPixel = [&](const std::string& what, double x, double y, const int(&rgb)[3], int tolerance) {
        const int px = int(std::floor(picture.width / 2.0 + x * scale)), py = int(std::floor(picture.height / 2.0 - y * scale));
        ASSERT_TRUE(px >= 0 && py >= 0 && px < picture.width && py < picture.height) << what;
        const uint8_t* p = &picture.rgba[(size_t(py) * picture.width + px) * 4];
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(p[c]) - rgb[c]), tolerance)
                << what << " channel " << c << " at " << px << "," << py << " is " << int(p[c]) << "\n"
                << saved();
    };
    const auto rgbOf = [](const uint8_t(&c)[4], bool invertGreen) {
        return std::array<int, 3>{c[0], invertGreen ? 255 - c[1] : c[1], c[2]};
    };
    struct Face
    {
        const char* what;
        std::array<int, 3> left, right;
        int tolerance;
    };
    const Face faces[kCubes] = {
        {"generated normal map", rgbOf(kNormalLeft, true), rgbOf(kNormalRight, true), 2},
        {"generated DXT5", rgbOf(kDXTLeft, false), rgbOf(kDXTRight, false), 8},
        {"baked", rgbOf(kBakedLeft, false), rgbOf(kBakedRight, false), 2},
        // The placeholder's bytes FF 00 00 FF as ARGB32: opaque blue.
        {"placeholder", {0, 0, 255}, {0, 0, 255}, 2},
    };
    for (int cube = 0; cube < kCubes; ++cube)
    {
        const Face& face = faces[cube];
        const double h = kCubeHalfSize * 0.5;
        for (const double y : {-h, h})
        {
            const int left[3] = {face.left[0], face.left[1], face.left[2]};
            const int right[3] = {face.right[0], face.right[1], face.right[2]};
            expectPixel(std::string(face.what) + " left", kCubeX[cube] - h, y, left, face.tolerance);
            expectPixel(std::string(face.what) + " right", kCubeX[cube] + h, y, right, face.tolerance);
        }
    }
    const int black[3] = {0, 0, 0};
    expectPixel("between the cubes", (kCubeX[0] + kCubeX[1]) / 2, 0, black, 2);
}
