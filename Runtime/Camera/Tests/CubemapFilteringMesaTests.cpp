// Cube mip filtering on the OpenGL core device (EGL, Mesa llvmpipe) with the
// built-in resource file's blur and copy shaders: cube render textures with
// known face colours are filtered and every level read back.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/CubemapFiltering.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace cubefiltermesa
{
// A face pass of one colour, "_Color".
std::string ColourShaderText()
{
    // The same text serves both programs: VERTEX or FRAGMENT picks the half. The vertex half maps
    // quad corners from 0..1 to clip space, so (0,0) becomes (-1,-1) and (1,1) becomes (1,1), and
    // the quad covers the whole viewport.
    const std::string glsl = "!!GL3x\n#ifdef VERTEX\n#version 330\nin vec4 in_POSITION0;\n"
                             "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); }\n#endif\n"
                             "#ifdef FRAGMENT\n#version 330\nuniform vec4 _Color;\nlayout(location = 0) out vec4 SV_Target0;\n"
                             "void main() { SV_Target0 = _Color; }\n#endif\n";
    return "Shader \"Test/FaceColour\" { Properties { _Color (\"Color\", Color) = (1,1,1,1) } SubShader { Pass { ZTest Always ZWrite Off "
           "Cull Off Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Vector 0 [_Color] \"" +
           glsl + "\" } } Program \"fp\" { SubProgram \"glcore \" { Vector 0 [_Color] \"" + glsl + "\" } } } } }";
}

using Texel = std::array<int, 4>;
} // namespace cubefiltermesa

// Each test opens a frame, fills two cubes through Fill, filters them and checks the first cube
// through Read. The helpers need the device and the colour shader that SetUp prepares.
class MesaCubemapFilteringTest : public MesaCameraTest
{
protected:
    using Texel = cubefiltermesa::Texel;

    void SetUp() override
    {
        // A fatal failure here ends SetUp and keeps the test body from running, but gtest still
        // calls TearDown.
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                                     &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_RenderTexture}))
            << "EGL with Mesa must start for these tests";
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        m_SavedShadersHooks = GetShadersHooks();
        // A copy with one entry replaced, so the other hooks keep working as installed.
        ShadersHooks shaders = m_SavedShadersHooks;
        // The cast is unchecked: whatever object reaches this hook must be a Texture.
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        // The filter finds its blur and copy shaders through this mapper and returns -1 when
        // either is absent, so it has to be in place before a test runs.
        SetManagerPtrInContext(4, mapper);
        // The resource file's two shaders, named as the player's mapper names them.
        for (const ShaderAssetFixture& asset : MakeCubeFilterShaderAssets())
        {
            Shader* shader = MakeShader(asset.text);
            ASSERT_TRUE(shader->IsSupported()) << asset.text;
            mapper->AddShader(*shader);
        }
        // This shader stays out of the mapper; Fill hands it to its material directly.
        m_Colour = MakeShader(cubefiltermesa::ColourShaderText());
        ASSERT_TRUE(m_Colour->IsSupported());
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed early, when there may be no device; then
        // only StopMesaCamera is called.
        if (m_Device != nullptr)
        {
            // The saved table was taken after the rows were installed, so it goes back before they
            // are removed.
            SetShadersHooks(m_SavedShadersHooks);
            UninstallHookRows(ShadersHookRows());
            SetManagerPtrInContext(4, nullptr);
            // Read leaves its cube as the active target, so it is unbound before the scene is
            // reset.
            RenderTexture::SetActive(nullptr);
            ResetMesaShaderScene();
        }
        StopMesaCamera();
    }

    // The text is set before AwakeFromLoad so that the shader wakes with it. Support is not
    // checked here; callers do that themselves.
    static Shader* MakeShader(const std::string& text)
    {
        auto* shader = static_cast<Shader*>(Object::Produce(48, 0, kMemBaseObject, kObjectCreationLocked));
        shader->SetScriptText(VelkaStr(text.c_str()));
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }
    RenderTexture* MakeCube(int size)
    {
        auto* cube = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        cube->SetWidth(size);
        cube->SetHeight(size);
        cube->SetDimension(kTexDimCube);
        cube->SetDepthFormat(kDepthFormatNone);
        cube->SetMipMap(true);
        // The levels are the filter's to write, not generated from level 0.
        cube->SetGenerateMips(false);
        // A non-fatal check, because gtest's ASSERT macros need a function returning void. The
        // cube is returned even when creation fails.
        EXPECT_TRUE(cube->Create());
        return cube;
    }
    // Level `level` of each face := its colour (0-255 per channel).
    void Fill(RenderTexture& cube, int level, const std::array<Texel, 6>& colours)
    {
        // One material serves the six faces of this call and is destroyed after the last draw.
        auto* material = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        material->SetShader(m_Colour);
        for (int face = 0; face < 6; ++face)
        {
            const Texel& c = colours[size_t(face)];
            // Channels go from 0-255 to 0-1, for example 51 becomes 0.2, which an 8-bit target
            // stores as 51 again.
            material->SetColor(Corvex::FastPropertyName("_Color"), ColorRGBAf(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f));
            CubeFacePassState pass;
            // The pass is set again for each face, after SetColor, so that the draw below uses
            // this face's colour.
            pass.channels = material->SetPassSlow(0, GetDefaultPassContext(), 0);
            // All six faces can share one depth, since the colour shader writes a constant z and
            // its pass has ZTest Always.
            DrawCubeFace(level, cube, *m_Device, pass, face, kCubeFaceFirstDepth);
        }
        DestroySingleObject(material);
    }
    void FillAllLevels(RenderTexture& cube, const Texel& colour)
    {
        // Stops when the shifted width reaches zero: a 16 wide cube gives 16, 8, 4, 2 and 1,
        // levels 0 to 4.
        for (int level = 0; (cube.GetWidth() >> level) > 0; ++level)
            Fill(cube, level, {colour, colour, colour, colour, colour, colour});
    }
    // One face and level, bottom row first.
    std::vector<Texel> Read(RenderTexture& cube, int face, int level)
    {
        const int size = cube.GetWidth() >> level;
        // Selects the face and level that the readback below takes its pixels from.
        RenderTexture::SetActive(&cube, level, face);
        Image image(size, size, kTexFormatRGBA32);
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, size, size, 0, 0));
        std::vector<Texel> out;
        for (int i = 0; i < size * size; ++i)
        {
            // Texels are taken as four bytes each with no gap between rows. At size 8, column 3 of
            // row 2 is texel 19, at byte 76.
            const uint8_t* p = image.GetImageData() + size_t(i) * 4;
            out.push_back({p[0], p[1], p[2], p[3]});
        }
        return out;
    }

    Shader* m_Colour = nullptr;
    ShadersHooks m_SavedShadersHooks;
};

TEST_F(MesaCubemapFilteringTest, UniformCubeKeepsItsColourAtEveryLevel)
{
    constexpr int kCube = 16;
    RenderTexture* a = MakeCube(kCube);
    RenderTexture* b = MakeCube(kCube);
    m_Device->BeginFrame();
    // Levels below 0 start black in both, so only the filter can colour them.
    FillAllLevels(*a, {0, 0, 0, 255});
    FillAllLevels(*b, {0, 0, 0, 255});
    // The three colour channels differ, so swapped channels would show up as well as a wrong
    // brightness.
    const Texel colour = {51, 153, 204, 255};
    Fill(*a, 0, {colour, colour, colour, colour, colour, colour});
    // Mask 63 has the bits of all six faces, and levels 1 to 4 end at 1x1. The result is 1 only
    // because the call gets as far as face 5 at that last level.
    EXPECT_EQ(FilterCubemapMips(a, b, false, 63, 1, 4, true), 1);
    EXPECT_EQ(a->GetFilterMode(), 2);
    for (int level = 0; level <= 4; ++level)
        for (int face = 0; face < 6; ++face)
        {
            const std::vector<Texel> texels = Read(*a, face, level);
            for (size_t i = 0; i < texels.size(); ++i)
                for (size_t ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(texels[i][ch], colour[ch], 2)
                        << "level " << level << " face " << face << " texel " << i << " channel " << ch;
        }
    m_Device->EndFrame();
}

TEST_F(MesaCubemapFilteringTest, OneBrightFaceBleedsIntoItsNeighboursEdgesButNotTheOppositeFace)
{
    constexpr int kCube = 16;
    RenderTexture* a = MakeCube(kCube);
    RenderTexture* b = MakeCube(kCube);
    m_Device->BeginFrame();
    const Texel black = {0, 0, 0, 255}, white = {255, 255, 255, 255};
    FillAllLevels(*a, black);
    FillAllLevels(*b, black);
    Fill(*a, 0, {white, black, black, black, black, black});
    EXPECT_EQ(FilterCubemapMips(a, b, false, 63, 1, 4, true), 1);
    // The column of each neighbour of +X that meets it, and the one that
    // meets -X; middle row.
    struct Neighbour
    {
        int face;
        // Follows from the quad's corner directions: on face 2 the x=1 side points to +X, so its
        // last column touches the bright face, while on face 5 the x=0 side does.
        bool nearIsLastColumn;
    } neighbours[] = {{2, true}, {3, true}, {4, true}, {5, false}};
    // Level 4 is left out because at 1x1 the near and far edges would be the same texel.
    for (int level = 1; level <= 3; ++level)
    {
        const int size = kCube >> level;
        // Index of the middle row's first texel: at level 1, size 8, it is 32 and the row ends at
        // 39; at level 3, size 2, it is 2 and ends at 3.
        const size_t row = size_t(size / 2) * size_t(size);
        for (const Neighbour& n : neighbours)
        {
            const std::vector<Texel> texels = Read(*a, n.face, level);
            const int last = texels[row + size_t(size - 1)][0], first = texels[row][0];
            const int nearEdge = n.nearIsLastColumn ? last : first, farEdge = n.nearIsLastColumn ? first : last;
            EXPECT_GT(nearEdge, 40) << "level " << level << " face " << n.face;
            EXPECT_GT(nearEdge, farEdge + 30) << "level " << level << " face " << n.face;
            if (level == 1)
            {
                // Checked at level 1 only, where the blur is still too narrow to cross a whole
                // face.
                EXPECT_LE(farEdge, 2) << "face " << n.face;
            }
        }
        // The bright face darkens towards its edges; its centre stays bright.
        const std::vector<Texel> bright = Read(*a, 0, level);
        // At level 3 the face is 2x2, so this texel and the one checked next are neighbours in one
        // row, and both limits apply close together.
        EXPECT_GT(bright[row + size_t(size / 2)][0], 75) << level;
        EXPECT_LT(bright[row][0], 230) << level;
        // Little or nothing reaches the face opposite.
        int opposite = 0;
        for (const Texel& t : Read(*a, 1, level))
            opposite = std::max(opposite, t[0]);
        // The limit is looser at level 3, where the blur has spread furthest of the levels tested.
        EXPECT_LE(opposite, level < 3 ? 4 : 15) << level;
    }
    // Level 0 is the source and stays as it was.
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(Read(*a, face, 0)[5][0], face == 0 ? 255 : 0) << face;
    m_Device->EndFrame();
}

TEST_F(MesaCubemapFilteringTest, DistinctFacesKeepTheirHueWhileTheyBlendWithTheirNeighbours)
{
    constexpr int kCube = 16;
    RenderTexture* a = MakeCube(kCube);
    RenderTexture* b = MakeCube(kCube);
    m_Device->BeginFrame();
    // Every channel is either 0 or 255; the hue check below depends on that to tell a face's own
    // channels from those it lacks.
    const std::array<Texel, 6> colours = {Texel{255, 0, 0, 255},   Texel{0, 255, 0, 255},   Texel{0, 0, 255, 255},
                                          Texel{255, 255, 0, 255}, Texel{0, 255, 255, 255}, Texel{255, 0, 255, 255}};
    FillAllLevels(*a, {0, 0, 0, 255});
    FillAllLevels(*b, {0, 0, 0, 255});
    Fill(*a, 0, colours);
    EXPECT_EQ(FilterCubemapMips(a, b, false, 63, 1, 4, true), 1);
    for (int face = 0; face < 6; ++face)
    {
        const Texel& own = colours[size_t(face)];
        double lastDistance = 0;
        for (int level = 1; level <= 4; ++level)
        {
            const int size = kCube >> level;
            // The centre texel at level 1, the face's mean further down
            // (at 2x2 and 1x1 no texel lies at the centre).
            const std::vector<Texel> texels = Read(*a, face, level);
            // At level 1 the size is 8, so this is texel 4 * 8 + 4 = 36.
            Texel t = texels[size_t(size / 2 * size + size / 2)];
            if (level > 1)
                for (size_t ch = 0; ch < 3; ++ch)
                {
                    int sum = 0;
                    for (const Texel& texel : texels)
                        sum += texel[ch];
                    // Integer division drops the fraction, so four texels summing to 511 give 127.
                    t[ch] = sum / int(texels.size());
                }
            SCOPED_TRACE("face " + std::to_string(face) + " level " + std::to_string(level));
            double distance = 0;
            for (size_t ch = 0; ch < 3; ++ch)
            {
                // Squared distance in colour space: a red face reading (200, 40, 40) gives 55² +
                // 40² + 40² = 6225.
                distance += double(t[ch] - own[ch]) * double(t[ch] - own[ch]);
                // Level 1 reaches no other face from the centre; further
                // down every channel is a blend.
                if (level == 1)
                {
                    EXPECT_NEAR(t[ch], own[ch], 3) << ch;
                }
                else
                {
                    // Neither a pure 0 nor a pure 255 may remain, which shows that neighbouring
                    // faces have mixed in.
                    EXPECT_TRUE(t[ch] >= 20 && t[ch] <= 235) << ch << ": " << t[ch];
                }
                // The face's own channels stay above the ones it lacks.
                for (size_t other = 0; other < 3; ++other)
                    if (own[ch] == 255 && own[other] == 0)
                    {
                        // On the yellow face red and green are each compared with blue, but not
                        // with each other.
                        EXPECT_GT(t[ch], t[other] + 8) << ch << " over " << other;
                    }
            }
            // Each level lies further from the face's own colour than the one above.
            if (level > 1)
            {
                // Level 1 only supplies the starting distance; comparison begins at level 2, and
                // the margin of 100 keeps rounding from passing as progress.
                EXPECT_GT(distance, lastDistance + 100.0);
            }
            lastDistance = distance;
        }
    }
    m_Device->EndFrame();
}
