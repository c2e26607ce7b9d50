// Cubemap creation checks, cube upload, mip rebuild over six faces and its
// serialized form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cstring>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Fixtures/TransferFixtures.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "Runtime/Textures/Cubemap.h"
#include "TestSupport/LogCapture.h"

namespace
{
// Gives each test a RecordingGfxDevice in place of a real one, fixed graphics caps and a freshly
// started object model. A test creates cubemaps through Make, acts on them, then compares either
// the text lines the device recorded or the errors a LogCapture collected.
class CubemapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are a global, so they are copied before the two limits are overwritten and put
        // back at the end of TearDown. Without that, the values set here would leak into other
        // tests.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Cubemap});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        // The device is detached only after the object model reset and the texture class cleanup,
        // so both still run with a device installed. It has to be detached before the fixture
        // ends, because the global pointer refers to the member m_Device.
        ResetObjectModel();
        Texture::CleanupClass();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // The result has no image data yet, so a test must call InitTexture, or read serialized data
    // into it, before it touches a face.
    Cubemap* Make() { return static_cast<Cubemap*>(Object::Produce(CLASS_ID(Cubemap), 0, kMemBaseObject, kObjectCreationLocked)); }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start of the line, which makes it a prefix
        // test. Matches keep the recorded order, and they are copies, so a later ClearLog does not
        // affect them.
        for (const std::string& line : m_Device.Lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(CubemapTest, FaceShapeChecks)
{
    struct Case
    {
        int w, h;
        const char* message;
    };
    // Each bad size pins one check. 64 x 32 has two powers of two, so only the square rule can
    // fail; 48 x 48 is square, so only the size rule can. 16 x 0 breaks both and expects just the
    // size message, so that rule is tested first and ends the call.
    const Case cases[] = {{64, 32, "Cubemap faces must be square"},
                          {48, 48, "Texture has non-power of two size"},
                          {16, 0, "Texture has non-power of two size"},
                          {16, 16, nullptr}};
    for (const Case& c : cases)
    {
        Cubemap* cube = Make();
        LogCapture log;
        EXPECT_EQ(cube->InitTexture(c.w, c.h, kTexFormatRGBA32, kTextureCreateMipChain, 1), c.message == nullptr) << c.w << "x" << c.h;
        const std::vector<std::string> expected = c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(LogType_Error), expected) << c.w << "x" << c.h;
        // A refused InitTexture must leave the cubemap with no data at all, not with a partly
        // built set of faces.
        EXPECT_EQ(cube->GetSharedTextureData() == nullptr, c.message != nullptr);
        DestroySingleObject(cube);
    }
}

TEST_F(CubemapTest, AssigningToA2DPropertyNamesTheCubemap)
{
    ShaderTest::ResetPropertyNames();
    for (const char* name : {"Sky", ""})
    {
        Cubemap* cube = Make();
        ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, 0));
        cube->SetName(name);
        Corvex::PropertySheet sheet;
        Corvex::FastPropertyName bump;
        bump.index = Corvex::PropertyNameToIndex("_BumpMap");
        // The entry must exist and be declared 2D before SetTexture runs, since the error comes
        // from comparing this declared dimension with the cube's own.
        sheet.GetOrCreateTextureEntry(bump).texEnv->declaredDimension = kTexDim2D;
        LogCapture log;
        sheet.SetTexture(bump, &cube->GetShaderTexture());
        // With a name the message quotes it; when the first character is zero it gives the
        // instance id instead, read from the object because its value is not fixed by the test.
        const std::string who = name[0] != 0 ? "Cubemap 'Sky'" : "unnamed Cubemap, instance id " + std::to_string(cube->GetInstanceID());
        // One assignment logs two errors in this order: a general one, then one that also names
        // the property.
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Error assigning cubemap texture to 2D texture property: Dimensions must match (" + who + ")",
                                            "Error assigning cubemap texture to 2D texture property '_BumpMap': Dimensions must match (" +
                                                who + ")"}));
        DestroySingleObject(cube);
    }
    ShaderTest::ResetPropertyNames();
}

TEST_F(CubemapTest, UploadsSixFacesAsOneCubeAndClampsWrap)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBA32, kTextureCreateMipChain));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
    EXPECT_EQ(cube->GetSourceTextures().size(), 6u);
    // Asks for wrap mode 0 so that the later check for 1 shows the request was overridden.
    cube->SetWrapMode(0);
    const std::string id = std::to_string(cube->GetTextureID());
    m_Device.ClearLog();
    cube->Apply(false, false);
    cube->Apply(false, false);
    // Bytes of one face with its whole mip chain: 16, 8, 4, 2 and 1 texels wide make 341 texels,
    // times 4 bytes is 1364. The upload carries six of these, 8184 bytes, in a single call.
    const int face = (256 + 64 + 16 + 4 + 1) * 4;
    const std::vector<std::string> expected = {
        "UploadTextureCube " + id + " bytes=" + std::to_string(6 * face) + " face=" + std::to_string(face) +
            " size=16 format=4 mips=5 flags=3 space=0",
        "UploadTextureCube " + id + " bytes=" + std::to_string(6 * face) + " face=" + std::to_string(face) +
            " size=16 format=4 mips=5 flags=1 space=0",
    };
    EXPECT_EQ(Lines("UploadTextureCube"), expected);
    EXPECT_EQ(cube->GetWrapMode(), 1);
    // The settings go to a cube texture, without the master limit.
    Texture::SetMasterTextureLimit(2, false);
    m_Device.ClearLog();
    cube->Apply(false, false);
    // The size must still be 16 with a limit of 2 in force; taking two levels off would have given
    // 4.
    EXPECT_NE(Lines("UploadTextureCube")[0].find(" size=16 "), std::string::npos);
    EXPECT_NE(Lines("SetTextureParams")[0].find(" dim=4 "), std::string::npos);
    // The limit is static and outlives this cubemap, so it goes back to 0 before the test ends.
    Texture::SetMasterTextureLimit(0, false);

    // Once the texture is marked unreadable, the next Apply uploads and then drops the CPU copy,
    // so the shared data becomes null.
    cube->SetIsReadable(false);
    cube->Apply(false, false);
    EXPECT_EQ(cube->GetSharedTextureData(), nullptr);
}

TEST_F(CubemapTest, DataOfFewerThanSixImagesIsNotUploaded)
{
    Cubemap* cube = Make();
    // A damaged file can leave a cubemap with one image of data.
    ASSERT_TRUE(cube->Texture2D::InitTexture(4, 4, kTexFormatRGBA32, 0, 1));
    // The faces are 4 x 4 and therefore square, which leaves the image count as the only reason
    // for the upload to be refused.
    ASSERT_EQ(cube->GetImageCount(), 1);
    m_Device.ClearLog();
    LogCapture log;
    cube->Apply(false, false);
    EXPECT_EQ(log.Messages(LogType_Error),
              (std::vector<std::string>{"GetGLWidth() != GetGLHeight() || GetImageCount() != 6", "Cubemap data does not hold six faces"}));
    EXPECT_TRUE(Lines("UploadTextureCube").empty());
    EXPECT_FALSE(cube->IsUploaded());
}

TEST_F(CubemapTest, RebuildMipMapCoversEveryFace)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(4, 4, kTexFormatRGBA32, kTextureCreateMipChain));
    // Fills only level 0, 64 bytes per face, with 10 to 60. The average of a constant is that
    // constant, so the 1 x 1 level must repeat it, and a level built from the wrong face would
    // show another face's number.
    for (int f = 0; f < 6; ++f)
        std::memset(cube->GetWritableImageData(f), 10 * (f + 1), 4 * 4 * 4);
    cube->RebuildMipMap();
    for (int f = 0; f < 6; ++f)
    {
        // The size of the first two levels, 64 + 16 = 80 bytes, is the offset of level 2 within
        // the face.
        const uint8_t* level2 = cube->GetImageData(f) + CalculateImageMipMapSize(4, 4, kTexFormatRGBA32, 2);
        EXPECT_EQ(level2[0], 10 * (f + 1)) << "face " << f;
    }

    Cubemap* compressed = Make();
    ASSERT_TRUE(compressed->InitTexture(8, 8, kTexFormatDXT1, kTextureCreateMipChain));
    LogCapture log;
    compressed->RebuildMipMap();
    // The refusal is logged once for the whole cubemap, not once per face.
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Rebuilding mipmaps of compressed textures is not supported"});
}

// Texel (x, y) of level 0 of a face of an RGBAFloat cubemap, rows as stored.
float* FloatTexel(Cubemap& cube, int face, int x, int y)
{
    // Counts in floats, four per texel: on a 16-wide face, texel (5, 2) starts at float (2 * 16 +
    // 5) * 4 = 148. Nothing is range checked, so x and y must stay below the data width and the
    // format must be RGBAFloat.
    return reinterpret_cast<float*>(cube.GetWritableImageData(face)) + (y * cube.GetDataWidth() + x) * 4;
}

// Writes all four channels of level 0 only; smaller mip levels keep whatever they held.
void FillFloatFace(Cubemap& cube, int face, float value)
{
    const int n = cube.GetDataWidth();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            for (int c = 0; c < 4; ++c)
                FloatTexel(cube, face, x, y)[c] = value;
}

TEST_F(CubemapTest, SmoothEdgesAveragesTheThreeTexelsOfEveryCubeCorner)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBAFloat, kTextureCreateMipChain));
    ASSERT_EQ(cube->CountMipmaps(), 2);
    // Distinct powers of two give each set of three faces its own sum, so a wrong neighbour cannot
    // produce the right average by chance.
    const float values[6] = {1, 2, 4, 8, 16, 32};
    for (int f = 0; f < 6; ++f)
        FillFloatFace(*cube, f, values[f]);
    // Level 0 takes 2 * 2 texels of 16 bytes, so this points at the single texel of level 1 on
    // face 3. The 5 is a marker that must survive.
    float* level1 = reinterpret_cast<float*>(cube->GetWritableImageData(3) + 2 * 2 * 16);
    level1[0] = 5.0f;
    cube->SmoothEdges(4);
    // Faces meeting at each face corner (top-left, top-right, bottom-left,
    // bottom-right): one face of each opposite pair.
    const int meeting[6][4][3] = {
        {{0, 2, 4}, {0, 2, 5}, {0, 3, 4}, {0, 3, 5}}, {{1, 2, 5}, {1, 2, 4}, {1, 3, 5}, {1, 3, 4}},
        {{1, 2, 5}, {0, 2, 5}, {1, 2, 4}, {0, 2, 4}}, {{1, 3, 4}, {0, 3, 4}, {1, 3, 5}, {0, 3, 5}},
        {{1, 2, 4}, {0, 2, 4}, {1, 3, 4}, {0, 3, 4}}, {{0, 2, 5}, {1, 2, 5}, {0, 3, 5}, {1, 3, 5}},
    };
    // Indexed by the same c as the second dimension of meeting, so the corner order of the two
    // must stay in step.
    const int cornerX[4] = {0, 1, 0, 1};
    const int cornerY[4] = {0, 0, 1, 1};
    for (int f = 0; f < 6; ++f)
        for (int c = 0; c < 4; ++c)
        {
            const int* m = meeting[f][c];
            // Face 0's top-left corner meets faces 0, 2 and 4: (1 + 4 + 16) / 3 = 7. Faces 2 and 4
            // list the same trio at their own corner, so all three agree. Averaging in pairs would
            // fail here, as ((1 + 4) / 2 + 16) / 2 is 9.25.
            const float expected = (values[m[0]] + values[m[1]] + values[m[2]]) / 3.0f;
            for (int channel = 0; channel < 4; ++channel)
                EXPECT_FLOAT_EQ(FloatTexel(*cube, f, cornerX[c], cornerY[c])[channel], expected)
                    << "face " << f << " corner " << c << " channel " << channel;
        }
    // A 1 x 1 level has no seams to fix.
    EXPECT_EQ(level1[0], 5.0f);
}

TEST_F(CubemapTest, SmoothEdgesBlendsInwardByTheWidth)
{
    struct Case
    {
        int width;
        float inward[9]; // face 4, column 5, rows 0 to 8
    };
    // 16-texel faces: the fix-up width is min(8, width); t = (W - k) / W, weight t * t * (3 - 2t).
    const Case cases[] = {
        {20,
         {0.5f, 1 - 0.5f * 0.95703125f, 1 - 0.5f * 0.84375f, 1 - 0.5f * 0.68359375f, 1 - 0.5f * 0.5f, 1 - 0.5f * 0.31640625f,
          1 - 0.5f * 0.15625f, 1 - 0.5f * 0.04296875f, 1}},
        {2, {0.5f, 0.75f, 1, 1, 1, 1, 1, 1, 1}},
        {1, {0.5f, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const Case& c : cases)
    {
        Cubemap* cube = Make();
        ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBAFloat, kTextureCreateMipChain));
        // Only face 2 differs, so its seam with face 4 averages to 0.5 and a row inward reads 1 -
        // 0.5 * weight. For width 20, cut to 8, row 1 has t = 7/8 and weight 0.95703125; row 8 has
        // t = 0 and stays 1. For width 2, row 1 has t = 1/2 and reads 0.75.
        for (int f = 0; f < 6; ++f)
            FillFloatFace(*cube, f, f == 2 ? 0.0f : 1.0f);
        cube->SmoothEdges(c.width);
        // Face 4's top row meets face 2's bottom row, walked the same way;
        // face 4's other edges meet faces of its own value.
        for (int k = 0; k < 9; ++k)
            EXPECT_FLOAT_EQ(FloatTexel(*cube, 4, 5, k)[0], c.inward[k]) << "width " << c.width << " row " << k;
        // Both sides of a seam must end on the same value, so face 2's last row is checked too,
        // while face 4's opposite row keeps its 1.
        EXPECT_FLOAT_EQ(FloatTexel(*cube, 2, 5, 15)[0], 0.5f) << "width " << c.width;
        EXPECT_FLOAT_EQ(FloatTexel(*cube, 4, 5, 15)[0], 1.0f) << "width " << c.width;
        DestroySingleObject(cube);
    }
}

TEST_F(CubemapTest, SmoothEdgesWalksMismatchedEdgesInReverse)
{
    Cubemap* cube = Make();
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGBAFloat, kTextureCreateMipChain));
    for (int f = 0; f < 6; ++f)
        FillFloatFace(*cube, f, 0.0f);
    // Face 0's top row meets face 2's right column from its far end.
    FloatTexel(*cube, 2, 15, 10)[0] = 1.0f;
    // Face 1's left column meets face 5's right column in the same direction.
    FloatTexel(*cube, 5, 15, 3)[1] = 1.0f;
    // Width 1 changes only the texels on the seams, so each marker can reach just the one texel it
    // is paired with.
    cube->SmoothEdges(1);
    // Row 10 counted from the far end is 15 - 10 = 5, so the marker arrives at column 5 as (0 + 1)
    // / 2. Column 10, where a walk in the same direction would put it, must stay 0.
    EXPECT_FLOAT_EQ(FloatTexel(*cube, 0, 5, 0)[0], 0.5f);
    EXPECT_FLOAT_EQ(FloatTexel(*cube, 0, 10, 0)[0], 0.0f);
    EXPECT_FLOAT_EQ(FloatTexel(*cube, 2, 15, 10)[0], 0.5f);
    EXPECT_FLOAT_EQ(FloatTexel(*cube, 1, 0, 3)[1], 0.5f);
    // 15 - 3 = 12 is where a reversed walk would have put the second marker.
    EXPECT_FLOAT_EQ(FloatTexel(*cube, 1, 0, 12)[1], 0.0f);
    EXPECT_FLOAT_EQ(FloatTexel(*cube, 5, 15, 3)[1], 0.5f);
}

TEST_F(CubemapTest, SmoothEdgesAveragesInTheStoredColourSpacesLinearForm)
{
    struct Case
    {
        TextureColorSpace space;
        uint8_t color; // the corner's red after averaging 255, 0 and 0
    };
    // One corner texel of 255 and two of 0 average to 1/3 in linear form. Stored linearly that is
    // 255 / 3 = 85; the other spaces encode 1/3 again first, and the piecewise curve gives 0.58333
    // * 255 = 148.75, rounded to 149.
    const Case cases[] = {
        {kTexColorSpaceLinear, 85},
        {kTexColorSpaceSRGB, uint8_t(LinearToGammaSpace(1.0f / 3.0f) * 255.0f + 0.5f)},
        // The piecewise curve: 1/3 encodes as (1/3 - 0.125) + 0.375.
        {kTexColorSpaceSRGBXenon, 149},
    };
    for (const Case& c : cases)
    {
        Cubemap* cube = Make();
        ASSERT_TRUE(cube->InitTexture(2, 2, kTexFormatRGBA32, kTextureCreateMipChain));
        cube->SetStoredColorSpaceNoDirtyNoApply(c.space);
        // The fill covers alpha as well, so alpha also averages 255, 0 and 0 and must come out as
        // 85 in each colour space.
        for (int f = 0; f < 6; ++f)
            std::memset(cube->GetWritableImageData(f), f == 0 ? 255 : 0, 2 * 2 * 4);
        cube->SmoothEdges(1);
        // Face 0's top-left texel meets faces 2 and 4; alpha is never converted.
        const uint8_t* texel = cube->GetImageData(0);
        EXPECT_EQ(texel[0], c.color) << "space " << c.space;
        EXPECT_EQ(texel[2], c.color) << "space " << c.space;
        EXPECT_EQ(texel[3], 85) << "space " << c.space;
        DestroySingleObject(cube);
    }
}

TEST_F(CubemapTest, SmoothEdgesLeavesDataItCannotOrNeedNotChange)
{
    struct Case
    {
        TextureFormat format;
        int flags;
        int width;
        bool readable;
        int messages; // "Can't draw into cubemap", once per level
    };
    // Width 0 and a texture without a mip chain are skipped silently. A compressed format and
    // released data are reported for each level instead: 8, 4, 2 and 1 texels wide make four
    // messages.
    const Case cases[] = {
        {kTexFormatRGBA32, kTextureCreateMipChain, 0, true, 0},
        {kTexFormatRGBA32, 0, 4, true, 0},
        {kTexFormatDXT1, kTextureCreateMipChain, 4, true, 4},
        {kTexFormatRGBA32, kTextureCreateMipChain, 4, false, 4},
    };
    for (const Case& c : cases)
    {
        Cubemap* cube = Make();
        ASSERT_TRUE(cube->InitTexture(8, 8, c.format, c.flags));
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < cube->GetRawImageDataSize(); ++i)
                cube->GetWritableImageData(f)[i] = uint8_t(i * 7 + f * 40);
        // Copies the six faces as one block, which relies on them lying one after another from
        // face 0.
        const std::vector<uint8_t> before(cube->GetImageData(0), cube->GetImageData(0) + 6 * cube->GetRawImageDataSize());
        // This has to follow the fill and the copy, because after Apply there is no CPU data left
        // to write or read.
        if (!c.readable)
        {
            cube->SetIsReadable(false);
            cube->Apply(false, false);
            ASSERT_EQ(cube->GetSharedTextureData(), nullptr);
        }
        LogCapture log;
        cube->SmoothEdges(c.width);
        EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>(size_t(c.messages), "Can't draw into cubemap"))
            << "format " << c.format << " width " << c.width;
        if (c.readable)
        {
            const std::vector<uint8_t> after(cube->GetImageData(0), cube->GetImageData(0) + 6 * cube->GetRawImageDataSize());
            EXPECT_EQ(after, before) << "format " << c.format << " width " << c.width;
        }
        DestroySingleObject(cube);
    }
}

// Lets the transfer fixtures treat a cubemap as their root object under the type name "Cubemap".
// It only borrows the pointer, so the cubemap must outlive it.
struct CubeRoot
{
    Cubemap* cube;
    static const char* GetTypeString() { return "Cubemap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        cube->VirtualRedirectTransfer(transfer);
    }
};

TEST_F(CubemapTest, SerializedFormKeepsSixFacesAndTheSourceList)
{
    Cubemap* source = Make();
    ASSERT_TRUE(source->InitTexture(2, 2, kTexFormatAlpha8, 0));
    // An Alpha8 texel is one byte, so a 2 x 2 face is four bytes. Marking the first byte of each
    // with 1 to 6 shows whether the faces come back in order and at the right spacing.
    for (int f = 0; f < 6; ++f)
        source->GetWritableImageData(f)[0] = uint8_t(f + 1);
    SerializeByteArray bytes;
    CubeRoot writeRoot{source};
    WriteToBytes(writeRoot, bytes);
    // The target gets no InitTexture call, so its size, format and image count must come from the
    // bytes.
    Cubemap* read = Make();
    CubeRoot readRoot{read};
    ReadFromBytes(readRoot, bytes);
    // Stops the test if the count is wrong, since the loop below reads faces 0 to 5.
    ASSERT_EQ(read->GetImageCount(), 6);
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(read->GetImageData(f)[0], f + 1) << f;
    // The source list keeps its six entries even though none was assigned; the first reads back
    // with instance id 0.
    EXPECT_EQ(read->GetSourceTextures().size(), 6u);
    EXPECT_EQ(read->GetSourceTextures()[0].GetInstanceID(), 0);
}
} // namespace
