// The mesh, texture, material, graphics, GL and command-buffer scripting API
// in the real player: the "mesh-api" game's script builds a quad from
// arrays, paints a 2 x 2 texture, blits it into a render texture through a
// command buffer and draws both with Graphics.DrawMesh (one tinted by a
// property block), a GL quad after the camera and Graphics.DrawTexture. Batch mode on the
// software GL driver off screen: each texel and the GL quad show where the
// test computes them; the unreadable assets refuse the script and the DXT
// texture keeps its format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Windows/Fixtures/MeshApiGame.h"
#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

TEST(MeshApiPlayer, AScriptsMeshTexturesBlitAndGLQuadShowWhereTheTestComputes)
{
    TemporaryFolder folder{"velka-mesh-api-player"};
    ASSERT_TRUE(folder.IsValid());
    const playertest::PlayerRun run = playertest::RunBuiltGame(folder, "VelkaMeshApi", VELKA_MESHAPI_DATA_FOLDER, {"-batchmode"},
                                                               {{"LP_NUM_THREADS", "2"}}, {MeshApiGame::kPicture});
    const std::string log = run.Output();
    ASSERT_TRUE(run.exit.Exited(0)) << log;
    EXPECT_FALSE(playertest::Has(log, "Trying to call")) << log;
    // Four vertices and two triangles; a PNG signature; the unreadable mesh
    // gives no vertices with its error and the unreadable texture raises.
    EXPECT_TRUE(playertest::Has(log, "Not allowed to access vertices on mesh 'Locked'")) << log;
    EXPECT_TRUE(playertest::Has(log, " True locked 0 False texture VelkaException packed DXT1 64x64")) << log;
    EXPECT_TRUE(playertest::Has(log, "MeshApi: mesh 4 6 png ")) << log;

    const DecodedPng picture = ReadPngFile((std::filesystem::path(run.data) / MeshApiGame::kPicture).string());
    ASSERT_TRUE(picture.ok) << picture.error << "\n" << log;
    const auto saved = [&] { return "picture: " + WriteTestImagePng("mesh-api", picture.width, picture.height, picture.rgba.data()); };
    const auto expectPixel = [&](const std::string& what, int x, int y, const int(&rgb)[3]) {
        ASSERT_TRUE(x >= 0 && y >= 0 && x < picture.width && y < picture.height) << what;
        const uint8_t* p = &picture.rgba[(size_t(y) * picture.width + x) * 4];
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(std::abs(int(p[c]) - rgb[c]), 3) << what << " channel " << c << " at " << x << "," << y << "\n" << saved();
    };
    // World to pixels on the plane z = 0, 10 units in front of the camera.
    const double scale = picture.height / 2.0 / std::tan(MeshApiGame::kFieldOfView * 0.5 * 3.14159265358979 / 180.0) / 10.0;
    const auto px = [&](double x) { return int(std::floor(picture.width / 2.0 + x * scale)); };
    const auto py = [&](double y) { return int(std::floor(picture.height / 2.0 - y * scale)); };
    for (int texel = 0; texel < 4; ++texel)
    {
        const int i = texel % 2, j = texel / 2; // row by row from the bottom
        const uint8_t* t = MeshApiGame::kTexels[texel];
        for (const bool left : {true, false})
        {
            const float* quad = left ? MeshApiGame::kLeftQuad : MeshApiGame::kRightQuad;
            const double x = quad[0] + (i + 0.5) * (quad[2] - quad[0]) / 2, y = quad[1] + (j + 0.5) * (quad[3] - quad[1]) / 2;
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = left ? int(std::lround(t[c] * MeshApiGame::kTint[c])) : t[c];
            expectPixel(std::string(left ? "tinted" : "blitted") + " texel " + std::to_string(texel), px(x), py(y), rgb);
        }
    }
    const float* gl = MeshApiGame::kGLQuad;
    const int flat[3] = {MeshApiGame::kFlatColor[0], MeshApiGame::kFlatColor[1], MeshApiGame::kFlatColor[2]};
    expectPixel("GL quad", int((gl[0] + gl[2]) / 2 * picture.width), int((1 - (gl[1] + gl[3]) / 2) * picture.height), flat);
    // Graphics.DrawTexture's copy: row 0 at the bottom, as on the quads.
    const int size = MeshApiGame::kDrawnSize;
    for (int texel = 0; texel < 4; ++texel)
    {
        const uint8_t* t = MeshApiGame::kTexels[texel];
        const int rgb[3] = {t[0], t[1], t[2]};
        const int x = picture.width / 2 - size / 2 + (texel % 2) * size / 2 + size / 4;
        const int y = picture.height - size - (texel / 2) * size / 2 - size / 4;
        expectPixel("drawn texel " + std::to_string(texel), x, y, rgb);
    }
    const int black[3] = {0, 0, 0};
    expectPixel("between the quads", picture.width / 2, picture.height / 2, black);
}
