// Property sheets: the layout of values by kind, texture slots with their
// derived vectors, the scale and offset snaps, lerp and copy, and the
// resolution of program parameters through material, device and global values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TestSupport/ShaderTestSupport.h"
#include "TestSupport/LogCapture.h"

namespace
{
using Corvex::FastPropertyName;
using Corvex::PropertySheet;

// Sheets are filled through their setters, then their raw layout, texture slots and resolved
// values are read back. A sheet keeps names, offsets and flags grouped by kind, while the value
// bytes lie in the order they were added. A texture entry points to a separate slot that knows its
// sheet, so a change made on either side reaches the derived vectors. Resolution goes from the
// material sheet to the device's built-in values, the global sheet and a default. Device, shader
// globals and names are global state, set up before each test and taken down after it.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.index = Corvex::PropertyNameToIndex(text);
    return name;
}

// The six numbers are the borders between five kinds, in the order floats, vectors, matrices,
// textures, buffers. {0, 2, 3, 4, 4, 5} means two floats, one vector, one matrix, no texture and
// one buffer.
std::vector<int32_t> Bounds(const PropertySheet& sheet) { return std::vector<int32_t>(sheet.GetBounds(), sheet.GetBounds() + 6); }
std::vector<int32_t> Offsets(const PropertySheet& sheet)
{
    return std::vector<int32_t>(sheet.GetOffsets().begin(), sheet.GetOffsets().end());
}

Vector4f VectorOf(const PropertySheet& sheet, const char* text)
{
    // A missing vector is reported here and then returned as -99 in each component, so the test
    // goes on without reading at offset -1.
    const int offset = sheet.FindVectorOffset(Name(text));
    EXPECT_GE(offset, 0) << text;
    return offset >= 0 ? *sheet.GetValueAt<Vector4f>(offset) : Vector4f(-99, -99, -99, -99);
}

void ExpectVector(const Vector4f& actual, const Vector4f& expected, const std::string& what)
{
    // Components are compared exactly, without a tolerance, so expected values are written with
    // the same arithmetic that produces the actual ones.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(actual[c], expected[c]) << what << " component " << c;
}

class PropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShaderTest::ResetPropertyNames();
        SetGfxDevice(&m_Device);
        InitializeShaderGlobals();
    }
    void TearDown() override
    {
        CleanupShaderGlobals();
        // The pass context outlives a test unless it is destroyed here. One of the tests below
        // expects to find no instance at its start.
        gDefaultPassContext.Destroy(&gDefaultPassContext);
        SetGfxDevice(nullptr);
        ShaderTest::ResetPropertyNames();
    }

    // Gives a reference into the device's own block, so a test can set what the resolution will
    // read. The name has to be a built-in one, because the index is used even after a failed
    // expectation.
    TexEnvData& BuiltinSlot(const char* text)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinTexParam(text, index)) << text;
        return m_Device.GetBuiltinParamValues().textures[index];
    }
    Vector4f& BuiltinVector(const char* text)
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinVectorParam(text, index)) << text;
        return m_Device.GetBuiltinParamValues().vectors[index];
    }

    RecordingGfxDevice m_Device;
    ShaderTest::ScopedTextureHooks m_TextureHooks;
};
} // namespace

TEST_F(PropertySheetTest, ValuesGoToTheEndOfTheirKindAndNeverMove)
{
    PropertySheet sheet;
    // A new sheet already counts one reference, the one of its creator.
    EXPECT_EQ(sheet.GetRefCount(), 1);
    sheet.SetVector(Name("_Color"), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 0, 1, 1, 1, 1}));
    EXPECT_EQ(Offsets(sheet), (std::vector<int32_t>{0}));

    // The float's name is inserted before the vector's, since floats come first, but its 4 bytes
    // go behind the vector's 16. Names change their position in the list; stored bytes keep their
    // offset.
    sheet.SetFloat(Name("_Glossiness"), 0.5f);
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 1, 2, 2, 2, 2}));
    EXPECT_EQ(Offsets(sheet), (std::vector<int32_t>{16, 0})) << "the float goes first; the vector keeps its bytes";
    EXPECT_EQ(sheet.GetNames()[0], Name("_Glossiness").index);
    EXPECT_EQ(sheet.GetNames()[1], Name("_Color").index);
    ExpectVector(VectorOf(sheet, "_Color"), Vector4f(1, 2, 3, 4), "_Color");

    Matrix4x4f m = Matrix4x4f::identity;
    // Element 12 lies 48 bytes into the matrix, at 4 bytes each. The read at offset + 48 below
    // checks that the whole matrix was stored.
    m[12] = 5.0f;
    sheet.SetMatrix(Name("_Transform"), m);
    sheet.SetBuffer(Name("_Points"), 77);
    sheet.SetFloat(Name("_Cutoff"), 0.25f);
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 2, 3, 4, 4, 5}));
    // In order of adding, the vector takes bytes 0 to 15, the first float 16 to 19, the matrix 20
    // to 83, the buffer 84 to 87 and "_Cutoff" 88 to 91. The list shows them by kind: 16 and 88
    // for the floats, then 0, 20 and 84.
    EXPECT_EQ(Offsets(sheet), (std::vector<int32_t>{16, 88, 0, 20, 84}));
    EXPECT_EQ(sheet.GetData().size(), 92u);
    EXPECT_EQ(*sheet.GetValueAt<float>(sheet.FindMatrixOffset(Name("_Transform")) + 48), 5.0f);
    EXPECT_EQ(*sheet.GetValueAt<ComputeBufferID>(sheet.FindBufferOffset(Name("_Points"))), 77u);

    // Setting again overwrites in place; the kinds are searched apart.
    sheet.SetFloat(Name("_Glossiness"), 0.75f);
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 2, 3, 4, 4, 5}));
    // Read at the fixed offset 16 and not by name, to prove that the second set wrote to the old
    // place.
    EXPECT_EQ(*sheet.GetValueAt<float>(16), 0.75f);
    EXPECT_EQ(sheet.FindVectorOffset(Name("_Glossiness")), -1);
    // This index counts through all kinds, and the buffer comes last of the five names.
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_Points")), 4);
    EXPECT_EQ(sheet.FindPropertyIndex(Name("_Missing")), -1);
    EXPECT_EQ(sheet.FindTextureEntry(Name("_Color")), nullptr);

    const Corvex::PropertySheetMemoryUsage usage = sheet.GetMemoryUsage();
    EXPECT_EQ(usage.objectBytes, sizeof(PropertySheet));
    // Names, offsets and flags are counted in elements, one for each property, while data is
    // counted in bytes.
    EXPECT_EQ(usage.names, 5u);
    EXPECT_EQ(usage.offsets, 5u);
    EXPECT_EQ(usage.data, 92u);
    EXPECT_EQ(usage.flags, 5u);
}

TEST_F(PropertySheetTest, ATextureBringsItsDerivedVectorsFirstAndItsEntryIsAlignedForItsOwnType)
{
    PropertySheet sheet;
    sheet.SetFloat(Name("_Cutoff"), 1.0f); // 4 bytes: the entry's alignment has to pad
    ShaderTest::FakeTexture texture(21, kTexDim2D, 64, 32);
    texture.m_UsageMode = 3;
    sheet.SetTexture(Name("_MainTex"), &texture);

    // One call added four properties behind the float: three vectors and the texture entry.
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 1, 4, 4, 5, 5}));
    const std::vector<std::string> vectors = {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sheet.GetNames()[static_cast<size_t>(1 + i)], Name(vectors[static_cast<size_t>(i)].c_str()).index) << vectors[i];
        EXPECT_EQ(sheet.GetFlags()[static_cast<size_t>(1 + i)], Corvex::kPropertyFlagTextureDerived) << vectors[i];
    }
    // The texture entry itself is not marked as derived; the mark belongs to the three vectors
    // that follow from it.
    EXPECT_EQ(sheet.GetFlags()[4], 0);
    const int entryOffset = sheet.GetOffsets()[4];
    EXPECT_EQ(entryOffset % static_cast<int>(alignof(Corvex::TextureProperty)), 0);
    // Rounds up to the next multiple of the alignment. The float and three vectors end at 4 + 48 =
    // 52, so with an alignment of 8 the entry starts at (52 + 7) / 8 * 8 = 56.
    EXPECT_EQ(static_cast<size_t>(entryOffset),
              (4 + 3 * 16 + alignof(Corvex::TextureProperty) - 1) / alignof(Corvex::TextureProperty) * alignof(Corvex::TextureProperty));
    EXPECT_EQ(sheet.GetData().size(), static_cast<size_t>(entryOffset) + sizeof(Corvex::TextureProperty));

    ExpectVector(VectorOf(sheet, "_MainTex_ST"), Vector4f(1, 1, 0, 0), "_ST");
    ExpectVector(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1.0f / 64, 1.0f / 32, 64, 32), "_TexelSize");
    ExpectVector(VectorOf(sheet, "_MainTex_HDR"), Vector4f(3, kNoTextureColorSpace, 7, 9), "_HDR in gamma space: no colour space");

    const Corvex::TextureProperty* entry = sheet.FindTextureEntry(Name("_MainTex"));
    ASSERT_NE(entry, nullptr);
    // The entry remembers where its vectors lie, so later writes need no search by name. This
    // holds because stored bytes do not move to another offset.
    EXPECT_EQ(entry->stOffset, sheet.FindVectorOffset(Name("_MainTex_ST")));
    EXPECT_EQ(entry->texelSizeOffset, sheet.FindVectorOffset(Name("_MainTex_TexelSize")));
    EXPECT_EQ(entry->hdrOffset, sheet.FindVectorOffset(Name("_MainTex_HDR")));
    const Corvex::TexEnv& slot = *entry->texEnv;
    // The link back to the sheet lets a call on the slot alone update the sheet's vectors.
    EXPECT_EQ(slot.sheet, &sheet);
    EXPECT_EQ(slot.textureID, 21u);
    EXPECT_EQ(slot.bindTextureID, 21u);
    EXPECT_EQ(slot.dimension, kTexDim2D);
    // The declared dimension is what the property accepts, not what it holds, so assigning a 2D
    // texture leaves it at "any".
    EXPECT_EQ(slot.declaredDimension, kTexDimAny);
    EXPECT_EQ(slot.stOffset, entry->stOffset);

    {
        // Linear colour space lasts to the end of this block. The cleared vector checked further
        // down expects the gamma result again.
        ShaderTest::ScopedColorSpace linear(true);
        texture.m_ColorSpace = 1;
        sheet.SetTexture(Name("_MainTex"), &texture);
        ExpectVector(VectorOf(sheet, "_MainTex_HDR"), Vector4f(3, 1, 7, 9), "_HDR in linear space: the stored colour space");
    }

    // Clearing empties the slot but keeps the entry and its vectors, so the layout stays and the
    // slot reference taken above can still be read.
    sheet.SetTexture(Name("_MainTex"), nullptr);
    EXPECT_EQ(Bounds(sheet), (std::vector<int32_t>{0, 1, 4, 4, 5, 5})) << "nothing added the second time";
    EXPECT_EQ(slot.textureID, 0u);
    EXPECT_EQ(slot.dimension, kTexDimNone);
    ExpectVector(VectorOf(sheet, "_MainTex_TexelSize"), Vector4f(1, 1, 1, 1), "cleared _TexelSize");
    // Just the usage mode falls back to 0. The values 7 and 9 are there without a texture too.
    ExpectVector(VectorOf(sheet, "_MainTex_HDR"), Vector4f(0, kNoTextureColorSpace, 7, 9), "cleared _HDR");
}

TEST_F(PropertySheetTest, ADimensionMismatchIsReportedTwiceAndTheTextureStays)
{
    PropertySheet sheet;
    // Creating the entry first lets the declared dimension be set before a texture arrives.
    // "_AnyMap" keeps the "any" it was created with.
    sheet.GetOrCreateTextureEntry(Name("_BumpMap")).texEnv->declaredDimension = kTexDim2D;
    sheet.GetOrCreateTextureEntry(Name("_AnyMap"));
    ShaderTest::FakeTexture cube(30, kTexDimCube, 16, 16);
    {
        // The block ends this capture before the next one starts, so the check for an empty log
        // below does not see these two errors.
        LogCapture log;
        sheet.SetTexture(Name("_BumpMap"), &cube);
        // The same mismatch is reported once without the property's name and once with it, in that
        // order.
        EXPECT_EQ(log.Messages(LogType_Error),
                  (std::vector<std::string>{"Error assigning cubemap texture to 2D texture property: Dimensions must match",
                                            "Error assigning cubemap texture to 2D texture property '_BumpMap': Dimensions must match"}));
    }
    const Corvex::TexEnv& slot = *sheet.FindTextureEntry(Name("_BumpMap"))->texEnv;
    // A mismatch is an error message and not a refusal: number, dimension and texel size are all
    // those of the cube map.
    EXPECT_EQ(slot.textureID, 30u);
    EXPECT_EQ(slot.dimension, kTexDimCube);
    ExpectVector(VectorOf(sheet, "_BumpMap_TexelSize"), Vector4f(1.0f / 16, 1.0f / 16, 16, 16), "written all the same");

    LogCapture log;
    sheet.SetTexture(Name("_AnyMap"), &cube);
    ShaderTest::FakeTexture flat(31, kTexDim2D, 8, 8);
    sheet.SetTexture(Name("_BumpMap"), &flat);
    EXPECT_TRUE(log.Messages().empty()) << "'any' takes every dimension, 2D takes 2D";

    const char* const names[] = {"NONE", "1D", "2D", "3D", "cubemap", "any", ""};
    // The loop pins the name of each dimension number, because the error texts above are built
    // from these names.
    for (int d = 0; d < 7; ++d)
        EXPECT_STREQ(GetTextureDimensionName(d), names[d]);

    // A dimension without a name (stored data can hold any) is given by its number.
    ShaderTest::FakeTexture odd(32, 7, 8, 8);
    {
        LogCapture unknown;
        sheet.SetTexture(Name("_BumpMap"), &odd);
        EXPECT_EQ(
            unknown.Messages(LogType_Error),
            (std::vector<std::string>{"Error assigning unknown (7) texture to 2D texture property: Dimensions must match",
                                      "Error assigning unknown (7) texture to 2D texture property '_BumpMap': Dimensions must match"}));
    }
}

TEST_F(PropertySheetTest, ScaleAndOffsetSnapWithinAMillionthButComponentsAreStoredAsGiven)
{
    // A slot that belongs to no sheet: its setters have to work with no "_ST" vector to update.
    Corvex::TexEnv slot;
    // A scale snaps to (1, 1) when both parts are within a millionth of 1, and an offset to (0, 0)
    // when both are that near 0. So (1.0000005, 1) is snapped as a scale and kept as an offset.
    // The limit itself counts as near, as (-1e-6, 1e-6) shows for the offset, while 1.00001 is ten
    // times too far off.
    const struct
    {
        float x, y;
        float scaleX, scaleY;   // stored by SetTextureScale
        float offsetX, offsetY; // stored by SetTextureOffset
    } cases[] = {
        {1.0000005f, 1.0f, 1.0f, 1.0f, 1.0000005f, 1.0f}, {1e-7f, 0.0f, 1e-7f, 0.0f, 0.0f, 0.0f},
        {1.00001f, 1.0f, 1.00001f, 1.0f, 1.00001f, 1.0f}, {0.9999995f, 1.0000009f, 1.0f, 1.0f, 0.9999995f, 1.0000009f},
        {-1e-6f, 1e-6f, -1e-6f, 1e-6f, 0.0f, 0.0f},       {1.0f, 2.0f, 1.0f, 2.0f, 1.0f, 2.0f}, // both must be near
    };
    for (const auto& c : cases)
    {
        slot.SetTextureScale(c.x, c.y);
        slot.SetTextureOffset(c.x, c.y);
        EXPECT_EQ(slot.scaleX, c.scaleX) << c.x << "," << c.y;
        EXPECT_EQ(slot.scaleY, c.scaleY) << c.x << "," << c.y;
        EXPECT_EQ(slot.offsetX, c.offsetX) << c.x << "," << c.y;
        EXPECT_EQ(slot.offsetY, c.offsetY) << c.x << "," << c.y;
    }
    // Components 0 and 1 are the scale and 2 and 3 the offset. One component alone says nothing
    // about its partner, so no snapping takes place.
    slot.SetScaleOffsetComponent(0, 1.0000005f);
    slot.SetScaleOffsetComponent(3, 1e-7f);
    EXPECT_EQ(slot.scaleX, 1.0000005f);
    EXPECT_EQ(slot.offsetY, 1e-7f);

    // Through a sheet "_ST" follows, with the multipliers on the scale.
    PropertySheet sheet;
    ShaderTest::FakeTexture texture(40, kTexDim2D, 4, 4);
    sheet.SetTextureWithScaleAndOffset(Name("_MainTex"), &texture, 2.0f, 3.0f, 1e-7f, 0.5f);
    ExpectVector(VectorOf(sheet, "_MainTex_ST"), Vector4f(2, 3, 1e-7f, 0.5f), "scale and offset");
    Corvex::TexEnv& inSheet = *sheet.FindTextureEntry(Name("_MainTex"))->texEnv;
    EXPECT_EQ(inSheet.offsetX, 1e-7f) << "only both offsets near 0 snap";
    // Called on the slot and not on the sheet, yet "_ST" follows: 2 * 0.5 = 1 and 3 * 4 = 12. The
    // multipliers leave the offsets alone.
    inSheet.SetUVScaleMultipliers(0.5f, 4.0f);
    ExpectVector(VectorOf(sheet, "_MainTex_ST"), Vector4f(1, 12, 1e-7f, 0.5f), "multiplied scale");
    sheet.SetTextureScale(Name("_MainTex"), 1.0000005f, 1.0f);
    ExpectVector(VectorOf(sheet, "_MainTex_ST"), Vector4f(0.5f * 1.0000005f, 4, 1e-7f, 0.5f), "the vector takes the value as given");
    // The slot keeps the snapped 1 while the vector was given 1.0000005 times the multiplier, so
    // the two may differ by that tiny amount.
    EXPECT_EQ(inSheet.scaleX, 1.0f);
    sheet.SetTextureOffset(Name("_MainTex"), 0.25f, 0.75f);
    // Just the y scale is rewritten, 2 * 4 = 8. The x part keeps what the earlier call stored.
    sheet.SetTextureScaleOffsetComponent(Name("_MainTex"), 1, 2.0f);
    ExpectVector(VectorOf(sheet, "_MainTex_ST"), Vector4f(0.5f * 1.0000005f, 8, 0.25f, 0.75f), "component 1 times its multiplier");

    // By ID only: the multipliers reach "_ST" and the texel size is given.
    sheet.SetTextureWithTexelSize(Name("_CameraDepthTexture"), 50, 640, 480, 1.0f / 640, 1.0f / 480, 0.5f, 0.25f);
    // The slot's scale is still 1, so "_ST" shows the bare multipliers.
    ExpectVector(VectorOf(sheet, "_CameraDepthTexture_ST"), Vector4f(0.5f, 0.25f, 0, 0), "depth _ST");
    // The call takes width and height before their inverses, while the vector stores the inverses
    // first.
    ExpectVector(VectorOf(sheet, "_CameraDepthTexture_TexelSize"), Vector4f(1.0f / 640, 1.0f / 480, 640, 480), "depth _TexelSize");
    const Corvex::TexEnv& depth = *sheet.FindTextureEntry(Name("_CameraDepthTexture"))->texEnv;
    EXPECT_EQ(depth.dimension, kTexDim2D);
    EXPECT_EQ(depth.bindTextureID, 50u);
    // With texture number 0 the given sizes and multipliers are ignored in favour of neutral
    // values, so a shader that still reads the vectors gets ones and not stale sizes.
    sheet.SetTextureWithTexelSize(Name("_CameraDepthTexture"), 0, 640, 480, 1.0f / 640, 1.0f / 480, 0.5f, 0.25f);
    ExpectVector(VectorOf(sheet, "_CameraDepthTexture_ST"), Vector4f(1, 1, 0, 0), "no texture: multipliers reset");
    ExpectVector(VectorOf(sheet, "_CameraDepthTexture_TexelSize"), Vector4f(1, 1, 1, 1), "no texture: unit texel size");
    EXPECT_EQ(depth.dimension, kTexDimNone);
}

TEST_F(PropertySheetTest, AnEmptySlotBindsItsDefaultTexture)
{
    TexEnvData& white = BuiltinSlot("white");
    white.bindTextureID = 55;
    // The global values live in the default pass context. They have to be filled before the loop,
    // because assigning null looks up the default's texture at that moment.
    PropertySheet& global = GetDefaultPassContext().properties;
    ShaderTest::FakeTexture globalTexture(60, kTexDim2D, 2, 2);
    global.SetTexture(Name("_GlobalNoise"), &globalTexture);

    const struct
    {
        const char* defaultName; // null: none
        TextureID bound;
    } cases[] = {
        {"white", 55},        // the device's built-in slot
        {"_GlobalNoise", 60}, // the global sheet's slot
        {"_Nowhere", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
    {
        PropertySheet sheet;
        Corvex::TexEnv& slot = *sheet.GetOrCreateTextureEntry(Name("_DetailTex")).texEnv;
        // The default is stored as a name's number, with -1 for none. "_Nowhere" has a valid
        // number but no texture behind it, and ends with 0 just as -1 does.
        slot.defaultName = c.defaultName != nullptr ? Name(c.defaultName).index : -1;
        // A multiplier left over from an earlier texture; clearing the slot has to put it back to
        // 1.
        slot.uvScaleX = 3.0f;
        sheet.SetTexture(Name("_DetailTex"), nullptr);
        EXPECT_EQ(slot.textureID, 0u) << (c.defaultName ? c.defaultName : "none");
        EXPECT_EQ(slot.bindTextureID, c.bound) << (c.defaultName ? c.defaultName : "none");
        EXPECT_EQ(slot.uvScaleX, 1.0f) << "multipliers reset";

        // Unit and sampler start at -1, so the checks below prove that PrepareBinding filled them
        // in.
        GfxTextureParam binding{-1, -1, 0};
        slot.PrepareBinding(3, 9, binding);
        EXPECT_EQ(binding.textureUnit, 3);
        EXPECT_EQ(binding.samplerIndex, 9);
        // Nothing bound: the default texture of the declared dimension ("any").
        EXPECT_EQ(binding.texture, c.bound != 0 ? c.bound : 100u + kTexDimAny);
        // A default that was found is bound while the slot's dimension stays "none", since that
        // dimension describes the slot's own texture. With nothing to bind, PrepareBinding leaves
        // the slot marked as 2D although it is declared "any".
        EXPECT_EQ(slot.dimension, c.bound != 0 ? kTexDimNone : kTexDim2D);
    }
}

TEST_F(PropertySheetTest, AssigningABuiltinTextureWritesItsVectors)
{
    TexEnvData& slot = BuiltinSlot("velka_Lightmap");
    ShaderTest::FakeTexture lightmap(70, kTexDim2D, 128, 64);
    lightmap.m_UsageMode = 2;
    Vector4f texelSize, decode;
    int lightmapST = -1, lightmapFade = -1;
    ASSERT_TRUE(IsBuiltinVectorParam("velka_LightmapST", lightmapST));
    ASSERT_TRUE(IsBuiltinVectorParam("velka_LightmapFade", lightmapFade));
    // Each vector is followed by the index of the built-in vector that receives the same value.
    // The texel size goes to the index found for "velka_LightmapST" and the decode values to that
    // of "velka_LightmapFade".
    Corvex::TexEnv::AssignTexture(slot, &lightmap, texelSize, lightmapST, decode, lightmapFade);
    EXPECT_EQ(slot.textureID, 70u);
    EXPECT_EQ(slot.bindTextureID, 70u);
    ExpectVector(texelSize, Vector4f(1.0f / 128, 1.0f / 64, 128, 64), "texel size");
    ExpectVector(decode, Vector4f(2, kNoTextureColorSpace, 7, 9), "decode");
    ExpectVector(m_Device.GetBuiltinParamValues().vectors[lightmapST], texelSize, "built-in texel size");
    ExpectVector(m_Device.GetBuiltinParamValues().vectors[lightmapFade], decode, "built-in decode");

    // Without a vector index nothing reaches the block.
    Vector4f& before = m_Device.GetBuiltinParamValues().vectors[lightmapST];
    // A recognisable value in the block, so that a write the next call should not make would be
    // seen.
    before = Vector4f(-1, -1, -1, -1);
    // The index -1 turns off the copy into the block for the texel size alone; the output vector
    // is still filled.
    Corvex::TexEnv::AssignTexture(slot, nullptr, texelSize, -1, decode, lightmapFade);
    EXPECT_EQ(slot.textureID, 0u);
    ExpectVector(texelSize, Vector4f(1, 1, 1, 1), "no texture");
    ExpectVector(before, Vector4f(-1, -1, -1, -1), "block untouched");
}

TEST_F(PropertySheetTest, LerpMixesFloatsAndVectorsAndCountsMissingOnesAsZero)
{
    PropertySheet start, end, result;
    start.SetFloat(Name("_A"), 2.0f);
    start.SetFloat(Name("_B"), 1.0f);
    end.SetFloat(Name("_B"), 3.0f);
    end.SetFloat(Name("_OnlyInEnd"), 5.0f);
    start.SetVector(Name("_V"), Vector4f(0, 2, 4, 8));
    end.SetVector(Name("_V"), Vector4f(2, 2, 0, 0));
    start.SetVector(Name("_W"), Vector4f(4, 4, 4, 4));
    start.SetMatrix(Name("_M"), Matrix4x4f::identity);
    // The start sheet decides what is lerped. "_A" has no partner, so it becomes (2 + 0) / 2 = 1,
    // and "_B" becomes (1 + 3) / 2 = 2.
    result.LerpProperties(start, end, 0.5f);

    const struct
    {
        const char* name;
        float value;
    } floats[] = {{"_A", 1.0f}, {"_B", 2.0f}};
    for (const auto& f : floats)
        EXPECT_EQ(*result.GetValueAt<float>(result.FindFloatOffset(Name(f.name))), f.value) << f.name;
    // A name found in the end sheet alone is left out, not lerped up from zero.
    EXPECT_EQ(result.FindFloatOffset(Name("_OnlyInEnd")), -1);
    EXPECT_EQ(result.FindMatrixOffset(Name("_M")), -1) << "matrices are not lerped";
    ExpectVector(VectorOf(result, "_V"), Vector4f(1, 2, 2, 4), "_V");
    ExpectVector(VectorOf(result, "_W"), Vector4f(2, 2, 2, 2), "_W");
}

TEST_F(PropertySheetTest, ACopyOwnsCopiesOfTheSlots)
{
    PropertySheet original;
    ShaderTest::FakeTexture texture(80, kTexDim2D, 4, 4);
    original.SetFloat(Name("_A"), 1.0f);
    original.SetTexture(Name("_MainTex"), &texture);
    // Flags are set by position in the property list, and 0 is the float "_A". The copy has to
    // carry the flag along.
    original.SetColorFlag(0);

    PropertySheet copy(original, kMemShader);
    EXPECT_EQ(Bounds(copy), Bounds(original));
    EXPECT_EQ(Offsets(copy), Offsets(original));
    EXPECT_EQ(copy.GetData().size(), original.GetData().size());
    EXPECT_EQ(copy.GetFlags()[0], Corvex::kPropertyFlagColor);
    const Corvex::TexEnv* copied = copy.FindTextureEntry(Name("_MainTex"))->texEnv;
    const Corvex::TexEnv* own = original.FindTextureEntry(Name("_MainTex"))->texEnv;
    // The entry holds a pointer, so copying the bytes alone would leave two sheets with one slot
    // and both freeing it. The copy makes its own slot and points it back to itself.
    EXPECT_NE(copied, own);
    EXPECT_EQ(copied->sheet, &copy);
    EXPECT_EQ(copied->textureID, 80u);

    copy.SetTexture(Name("_MainTex"), nullptr);
    EXPECT_EQ(own->textureID, 80u) << "the original keeps its slot";

    PropertySheet other;
    other.SetTexture(Name("_Other"), &texture);
    other.CopyFrom(original); // frees its own slot, takes copies
    EXPECT_EQ(other.FindTextureEntry(Name("_Other")), nullptr);
    EXPECT_EQ(other.FindTextureEntry(Name("_MainTex"))->texEnv->sheet, &other);
    // CopyFrom frees the target's slots before it takes copies, so copying a sheet onto itself
    // must leave them alone or it would read freed ones.
    other.CopyFrom(other);
    EXPECT_EQ(other.FindTextureEntry(Name("_MainTex"))->texEnv->textureID, 80u);
}

TEST_F(PropertySheetTest, ValuesResolveFromMaterialThenDeviceThenGlobalThenDefault)
{
    PropertySheet material, global;
    material.SetFloat(Name("_Both"), 1.0f);
    global.SetFloat(Name("_Both"), 2.0f);
    global.SetFloat(Name("_GlobalOnly"), 3.0f);
    // The same name now stands for a float and a vector in one sheet. Each resolver searches its
    // own kind, so the two do not get in each other's way.
    material.SetVector(Name("_Both"), Vector4f(1, 1, 1, 1));
    global.SetVector(Name("_GlobalOnly"), Vector4f(3, 3, 3, 3));
    Matrix4x4f scaled = Matrix4x4f::identity;
    scaled[0] = 4.0f;
    global.SetMatrix(Name("_GlobalOnly"), scaled);
    material.SetBuffer(Name("_Buffer"), 0); // a stored 0 counts as absent
    global.SetBuffer(Name("_Buffer"), 9);
    BuiltinVector("_Time") = Vector4f(7, 8, 9, 10);
    int viewMatrix = -1;
    ASSERT_TRUE(IsBuiltinMatrixParam("velka_MatrixV", viewMatrix));
    m_Device.GetBuiltinParamValues().matrices[viewMatrix] = scaled;

    using Corvex::PropertyLocation;
    // A name that was never initialised has the number -1 and must be told apart from a name
    // without a value: the source is "no name" and not "default".
    const FastPropertyName none;
    const struct
    {
        const char* name; // null: -1
        float value;
        int source;
        bool locationIsBuiltinIndex;
    } floats[] = {
        {"_Both", 1.0f, Corvex::kPropertySourceMaterial, false}, {"_GlobalOnly", 3.0f, Corvex::kPropertySourceGlobal, false},
        {"_Time", 7.0f, Corvex::kPropertySourceBuiltin, true},   {"_Missing", 0.0f, Corvex::kPropertySourceDefault, false},
        {nullptr, 0.0f, Corvex::kPropertySourceNoName, false},
    };
    for (const auto& c : floats)
    {
        // Filled with values that no case expects, so a resolver that leaves the location
        // unwritten fails.
        PropertyLocation where{-5, -5};
        const FastPropertyName name = c.name != nullptr ? Name(c.name) : none;
        EXPECT_EQ(Corvex::ResolveFloatProperty(&material, &global, name, where), c.value) << (c.name ? c.name : "-1");
        EXPECT_EQ(where.source, c.source) << (c.name ? c.name : "-1");
        // What a location means depends on the source: a byte offset into the sheet that held the
        // value, the device slot for a built-in, and -1 when no stored value was found. A float
        // read from the vector "_Time" gives its first component, 7.
        if (c.source == Corvex::kPropertySourceMaterial)
            EXPECT_EQ(where.location, material.FindFloatOffset(name));
        else if (c.source == Corvex::kPropertySourceGlobal)
            EXPECT_EQ(where.location, global.FindFloatOffset(name));
        else if (c.locationIsBuiltinIndex)
            EXPECT_EQ(where.location, name.BuiltinIndex());
        else
            EXPECT_EQ(where.location, -1);
    }

    PropertyLocation where{};
    ExpectVector(Corvex::ResolveVectorProperty(&material, &global, Name("_Both"), where), Vector4f(1, 1, 1, 1), "material vector");
    EXPECT_EQ(where.source, Corvex::kPropertySourceMaterial);
    ExpectVector(Corvex::ResolveVectorProperty(&material, &global, Name("_GlobalOnly"), where), Vector4f(3, 3, 3, 3), "global vector");
    EXPECT_EQ(where.source, Corvex::kPropertySourceGlobal);
    // Both sheets may be null; a built-in value needs neither.
    ExpectVector(Corvex::ResolveVectorProperty(nullptr, nullptr, Name("_Time"), where), Vector4f(7, 8, 9, 10), "built-in vector");
    EXPECT_EQ(where.source, Corvex::kPropertySourceBuiltin);
    ExpectVector(Corvex::ResolveVectorProperty(&material, &global, Name("_GlobalOnly_X"), where), Vector4f(), "default vector");
    EXPECT_EQ(where.source, Corvex::kPropertySourceDefault);

    EXPECT_EQ(Corvex::ResolveMatrixProperty(&material, &global, Name("_GlobalOnly"), where)[0], 4.0f);
    EXPECT_EQ(where.source, Corvex::kPropertySourceGlobal);
    EXPECT_EQ(Corvex::ResolveMatrixProperty(&material, &global, Name("velka_MatrixV"), where)[0], 4.0f);
    EXPECT_EQ(where.source, Corvex::kPropertySourceBuiltin);
    EXPECT_EQ(where.location, viewMatrix);
    // "_Both" exists as a float and a vector but not as a matrix, so the identity comes back as
    // the default.
    const Matrix4x4f& identity = Corvex::ResolveMatrixProperty(&material, &global, Name("_Both"), where);
    EXPECT_EQ(std::memcmp(identity.m_Data, Matrix4x4f::identity.m_Data, sizeof(identity.m_Data)), 0);
    EXPECT_EQ(where.source, Corvex::kPropertySourceDefault);

    EXPECT_EQ(Corvex::ResolveBufferProperty(&material, &global, Name("_Buffer"), where), 9u);
    EXPECT_EQ(where.source, Corvex::kPropertySourceGlobal);
    EXPECT_EQ(where.location, global.FindBufferOffset(Name("_Buffer")));
    // The material still stores 0 for this name, but 0 counts as absent, so without a global sheet
    // the source is the default and not the material.
    EXPECT_EQ(Corvex::ResolveBufferProperty(&material, nullptr, Name("_Buffer"), where), 0u);
    EXPECT_EQ(where.source, Corvex::kPropertySourceDefault);
}

TEST_F(PropertySheetTest, TexturesResolveThroughTheSlotsThatHoldOneOfTheWantedDimension)
{
    TexEnvData& white = BuiltinSlot("white");
    white.textureID = white.bindTextureID = 11;
    white.dimension = kTexDim2D;
    TexEnvData& blackCube = BuiltinSlot("blackCube");
    blackCube.textureID = blackCube.bindTextureID = 12;
    blackCube.dimension = kTexDimCube;

    PropertySheet material, global;
    ShaderTest::FakeTexture flat(90, kTexDim2D, 4, 4), cube(91, kTexDimCube, 4, 4);
    material.SetTexture(Name("_MainTex"), &flat);
    // The slot is empty but names a default, which is tried before the search moves on to the
    // global sheet.
    material.GetOrCreateTextureEntry(Name("_Empty")).texEnv->defaultName = Name("white").index;
    material.GetOrCreateTextureEntry(Name("_EmptyCube")).texEnv->defaultName = Name("white").index;
    // The name exists in the material with nothing bound, so the global sheet's texture has to be
    // found behind it.
    material.SetTexture(Name("_Shared"), nullptr);
    global.SetTexture(Name("_Shared"), &flat);
    global.SetTexture(Name("_Cube"), &cube);

    const auto slotOf = [](const PropertySheet& sheet, const char* text) -> const TexEnvData* {
        return sheet.FindTextureEntry(Name(text))->texEnv;
    };
    // A slot is taken when it holds a texture of the wanted dimension, and "any" accepts whatever
    // is there. "_MainTex" is 2D, so asking for 3D passes it over and ends at the 3D default.
    // "_EmptyCube" reaches "white" through its default name but refuses it, because "white" is 2D.
    const struct
    {
        const char* name; // null: -1
        int dimension;
        const TexEnvData* slot;
        int source;
    } cases[] = {
        {"_MainTex", kTexDim2D, slotOf(material, "_MainTex"), Corvex::kPropertySourceMaterial},
        {"_MainTex", kTexDimAny, slotOf(material, "_MainTex"), Corvex::kPropertySourceMaterial},
        {"_MainTex", kTexDim3D, gDefaultTexEnvs[kTexDim3D], Corvex::kPropertySourceDefault},
        {"_Empty", kTexDim2D, &white, Corvex::kPropertySourceBuiltin},                             // the slot's built-in default
        {"_EmptyCube", kTexDimCube, gDefaultTexEnvs[kTexDimCube], Corvex::kPropertySourceDefault}, // "white" is 2D
        {"_Shared", kTexDim2D, slotOf(global, "_Shared"), Corvex::kPropertySourceGlobal},
        {"_Cube", kTexDimCube, slotOf(global, "_Cube"), Corvex::kPropertySourceGlobal},
        {"_Cube", kTexDim2D, gDefaultTexEnvs[kTexDim2D], Corvex::kPropertySourceDefault},
        {"blackCube", kTexDimCube, &blackCube, Corvex::kPropertySourceBuiltin},
        {"_Nowhere", kTexDimAny, gDefaultTexEnvs[kTexDimAny], Corvex::kPropertySourceDefault},
        {nullptr, kTexDim2D, gDefaultTexEnvs[kTexDim2D], Corvex::kPropertySourceNoName},
    };
    for (const auto& c : cases)
    {
        const FastPropertyName name = c.name != nullptr ? Name(c.name) : FastPropertyName();
        Corvex::PropertyLocation where{-5, -5};
        const TexEnvData* resolved = Corvex::ResolveTextureProperty(&material, &global, name, c.dimension, where);
        // Compares addresses, so it is the very slot that is expected and not another one with the
        // same texture.
        EXPECT_EQ(resolved, c.slot) << (c.name ? c.name : "-1") << " as " << c.dimension;
        EXPECT_EQ(where.source, c.source) << (c.name ? c.name : "-1") << " as " << c.dimension;
    }
    // There is one default slot for each dimension. All of them are empty, so the resolver can
    // always return a slot, even when there is no texture.
    for (int d = 0; d < kTexDimCount; ++d)
    {
        ASSERT_NE(gDefaultTexEnvs[d], nullptr);
        EXPECT_EQ(gDefaultTexEnvs[d]->dimension, d);
        EXPECT_EQ(gDefaultTexEnvs[d]->declaredDimension, d);
        EXPECT_EQ(gDefaultTexEnvs[d]->textureID, 0u);
    }
    EXPECT_EQ(gGlobalMaximumLOD, 2147483647);
}

TEST_F(PropertySheetTest, ThePassContextStartsClearedAndItsHolderFreesOnce)
{
    // The context is made on first use, so the holder must be empty before the next line.
    EXPECT_EQ(gDefaultPassContext.instance, nullptr);
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    EXPECT_EQ(&GetDefaultPassContext(), &context) << "made once";
    EXPECT_EQ(context.reserved, 0u);
    EXPECT_TRUE(context.keywords.IsEmpty());
    EXPECT_EQ(context.properties.GetPropertyCount(), 0);
    EXPECT_EQ(gDefaultPassContext.label, kMemShader);
    EXPECT_EQ(gDefaultPassContext.alignment, 16);
    // After this call the reference taken above no longer refers to a live context. The second
    // call finds no instance and must do nothing.
    gDefaultPassContext.Destroy(&gDefaultPassContext);
    EXPECT_EQ(gDefaultPassContext.instance, nullptr);
    gDefaultPassContext.Destroy(&gDefaultPassContext);
    EXPECT_EQ(gDefaultPassContext.instance, nullptr);
}

TEST_F(PropertySheetTest, ManyAddsCopiesAndAssignmentsGiveEveryByteBack)
{
    // The manager started as the player starts it, so its allocators count
    // every block (before that, blocks come from the uncounted fallback).
    MemoryManager& manager = GetMemoryManager();
    // The manager is shared by the whole process, so it is started here just when nothing has
    // started it yet.
    if (!manager.IsInitialized())
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        manager.ThreadInitialize(0);
    }
    // Names first: the registry keeps its texts for good.
    std::vector<FastPropertyName> names;
    for (int i = 0; i < 64; ++i)
    {
        const std::string base = "_Stress" + std::to_string(i);
        names.push_back(Name(base.c_str()));
        // Assigning a texture registers these three derived names too. Done here, their texts are
        // already part of the first count and do not look like a leak.
        for (const char* suffix : {"_ST", "_TexelSize", "_HDR"})
            Name((base + suffix).c_str());
    }
    ShaderTest::FakeTexture flat(5, kTexDim2D, 8, 8), cube(6, kTexDimCube, 8, 8);
    LogCapture quiet; // made first: the log's callback list stays once made
    const size_t before = manager.GetTotalAllocatedMemory();
    {
        std::vector<PropertySheet*> sheets;
        for (int round = 0; round < 8; ++round)
        {
            PropertySheet* sheet = VELKA_NEW(PropertySheet, kMemShader)(kMemShader);
            for (size_t i = 0; i < names.size(); ++i)
            {
                // The kind moves on by one each round: name 0 is a float in round 0, a vector in
                // round 1, a texture in round 2 and a buffer in round 3. Over eight rounds each
                // name has been each kind twice.
                switch ((i + static_cast<size_t>(round)) % 4)
                {
                case 0: sheet->SetFloat(names[i], 1.0f); break;
                case 1: sheet->SetVector(names[i], Vector4f(1, 2, 3, 4)); break;
                case 2: sheet->SetTexture(names[i], i % 8 == 2 ? &cube : &flat); break;
                default: sheet->SetBuffer(names[i], 3); break;
                }
            }
            if (!sheets.empty())
            {
                // The last sheet in the list is the one of the round before, with its kinds laid
                // out differently. CopyFrom then has to free all the copy just took over, slots
                // included, before taking the new layout.
                PropertySheet* copy = VELKA_NEW(PropertySheet, kMemShader)(*sheets.back(), kMemShader);
                copy->CopyFrom(*sheet);
                sheets.push_back(copy);
            }
            sheets.push_back(sheet);
        }
        for (PropertySheet* sheet : sheets)
        {
            // The count goes from 1 to 2 and back, and the second drop returns true. DropReference
            // just reports the last reference; deleting the sheet is left to the caller.
            sheet->AddRef();
            EXPECT_FALSE(sheet->DropReference());
            if (sheet->DropReference())
                VELKA_DELETE(sheet, kMemShader);
        }
    }
    // Read after the block has ended, so the list of sheets has gone as well and does not disturb
    // the count.
    EXPECT_EQ(manager.GetTotalAllocatedMemory(), before) << "slots, arrays and sheets all freed";

    // The registry's texts go with it.
    ShaderTest::ResetPropertyNames();
    // The amount with a started but empty registry. Tearing it down and starting it again after
    // 500 names has to come back to exactly this figure.
    const size_t empty = manager.GetTotalAllocatedMemory();
    for (int i = 0; i < 500; ++i)
        Name(("_Temporary" + std::to_string(i)).c_str());
    Corvex::CleanupPropertyNames();
    Corvex::InitializePropertyNames();
    EXPECT_EQ(manager.GetTotalAllocatedMemory(), empty);
}
