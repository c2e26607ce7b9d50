/*
 * Pins down the numbers that shader code and the devices share: the slot of each tested built-in
 * parameter name, the starting contents of a value block, and the bits and targets of vertex
 * channel bindings. Names go through four separate tables, for vectors, matrices, textures and
 * per-object matrices, each with a function from name to index and one back. The first three tests
 * build those tables before they search them. The later tests use the same indices to read value
 * blocks and per-object slots, and end with the channel names and ChannelAssigns.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>

// The four tables are searched separately, so a name is found only in its own: velka_MatrixV is
// matrix 0 but no vector, and glstate_matrix_mvp is per-object matrix 0 but no plain matrix.
// Aliases must give one slot, as velka_LightPosition2 and glstate_light2_position both give vector
// 10.
TEST(GfxBuiltinParams, NamesLookUpToTheirSlotsAndAliasesToTheSameOnes)
{
    InitBuiltinShaderParamNames();
    enum Kind
    {
        kVector,
        kMatrix,
        kTexture,
        kPerObject
    };
    const struct
    {
        Kind kind;
        const char* name;
        int index; // -1: not in that table
    } cases[] = {
        {kVector, "velka_LightColor0", 0},
        {kVector, "velka_LightPosition2", 10},
        {kVector, "glstate_light2_position", 10},
        {kVector, "glstate_light0_diffuse", 0},
        {kVector, "glstate_light3_attenuation", 27},
        {kVector, "glstate_light1_spotDirection", 17},
        {kVector, "velka_VertexLightParams", 32},
        {kVector, "_ProjectionParams", 38},
        {kVector, "velka_LODFade", 60},
        {kVector, "velka_SHAr", 63},
        {kVector, "_Time", 70},
        {kVector, "velka_FogColor", 82},
        {kVector, "velka_CameraWorldClipPlanes0", 89},
        {kVector, "velka_SpecCube1_ProbePosition", 115},
        {kVector, "_projectionParams", -1}, // exact case
        {kVector, "_ProjectionParams ", -1},
        {kVector, "", -1},
        {kVector, "velka_MatrixV", -1},
        {kMatrix, "velka_MatrixV", 0},
        {kMatrix, "glstate_matrix_projection", 1},
        {kMatrix, "_World2Shadow", 5},
        {kMatrix, "velka_World2Shadow", 5},
        {kMatrix, "velka_World2Shadow0", 5},
        {kMatrix, "velka_World2Shadow3", 8},
        {kMatrix, "velka_CameraInvProjection", 16},
        {kMatrix, "glstate_matrix_mvp", -1},
        {kTexture, "white", 0},
        {kTexture, "grey", 4},
        {kTexture, "_PlanarReflectionTex2", 23},
        {kTexture, "White", -1},
        {kPerObject, "glstate_matrix_mvp", 0},
        {kPerObject, "_World2Object", 3},
        {kPerObject, "glstate_matrix_invtrans_modelview0", 5},
        {kPerObject, "_Object2World ", -1},
    };
    for (const auto& c : cases)
    {
        // The index starts at a value that no row expects, so a failed lookup that wrote 0 or -1
        // into it would be noticed.
        int index = -100;
        bool found = false;
        switch (c.kind)
        {
        case kVector: found = IsBuiltinVectorParam(c.name, index); break;
        case kMatrix: found = IsBuiltinMatrixParam(c.name, index); break;
        case kTexture: found = IsBuiltinTexParam(c.name, index); break;
        case kPerObject: found = IsBuiltinPerObjectMatrix(c.name, index); break;
        }
        // The expected index also says whether the name should be found: 0 and up is a hit, -1 a
        // miss.
        EXPECT_EQ(found, c.index >= 0) << c.name;
        if (c.index >= 0)
        {
            EXPECT_EQ(index, c.index) << c.name;
        }
        else
        {
            EXPECT_EQ(index, -100) << c.name << ": a miss leaves the index alone";
        }
    }
}

// Goes from slot to name and back to slot. If two slots of a table had the same name, one of them
// would come back as the other and fail here. Aliases are not reached this way, since a slot gives
// out a single name.
TEST(GfxBuiltinParams, EveryTableEntryRoundTripsThroughItsName)
{
    InitBuiltinShaderParamNames();
    const struct
    {
        int count;
        const char* (*name)(int);
        // The four tables have functions of the same shape, so plain function pointers let one
        // loop check them all.
        bool (*find)(const char*, int&);
    } tables[] = {
        {kShaderVecCount, GetBuiltinVectorParamName, IsBuiltinVectorParam},
        {kShaderMatCount, GetBuiltinMatrixParamName, IsBuiltinMatrixParam},
        {kShaderTexEnvCount, GetBuiltinTexParamName, IsBuiltinTexParam},
        {kShaderPerObjectMatCount, GetBuiltinPerObjectMatrixName, IsBuiltinPerObjectMatrix},
    };
    for (const auto& t : tables)
        for (int i = 0; i < t.count; ++i)
        {
            int index = -1;
            EXPECT_TRUE(t.find(t.name(i), index)) << t.name(i);
            EXPECT_EQ(index, i) << t.name(i);
        }
}

// Building again after a cleanup, and building twice in a row, must leave the lookups as they
// were. The shadow matrices start at 5, so velka_World2Shadow2 is 5 + 2 = 7.
TEST(GfxBuiltinParams, TablesSurviveCleanupAndRebuild)
{
    InitBuiltinShaderParamNames();
    CleanupBuiltinShaderParamNames();
    InitBuiltinShaderParamNames();
    InitBuiltinShaderParamNames();
    int index = -1;
    EXPECT_TRUE(IsBuiltinMatrixParam("velka_World2Shadow2", index));
    EXPECT_EQ(index, 7);
}

TEST(GfxBuiltinParams, FreshValueBlockHoldsTheInitialContents)
{
    BuiltinShaderParamValues values;
    // Looking the slot up by name ties the bare range 8 to 15 used below to the light positions:
    // if the slots moved, the check after the loop would fail.
    int lightPosition3 = -1;
    ASSERT_TRUE(IsBuiltinVectorParam("velka_LightPosition3", lightPosition3));
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        const Vector4f& v = values.GetVector(i);
        // Slots 8 to 15 start as (1, 0, 0, 0) and the other vectors as all zeros.
        const float x = (i >= 8 && i <= 15) ? 1.0f : 0.0f;
        EXPECT_EQ(v.x, x) << i;
        EXPECT_EQ(v.y, 0.0f) << i;
        EXPECT_EQ(v.z, 0.0f) << i;
        EXPECT_EQ(v.w, 0.0f) << i;
    }
    EXPECT_EQ(values.GetVector(lightPosition3).x, 1.0f);
    for (int m = 0; m < kShaderMatCount; ++m)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(values.GetMatrix(m)[e], 0.0f) << m << "/" << e;
    // An untouched texture slot has no texture and no sheet, its scales are 1 and its offsets 0.
    // The fields that start at -1 must not start at 0, which would read as a real offset or index.
    for (int t = 0; t < kShaderTexEnvCount; ++t)
    {
        const TexEnvData& slot = values.textures[t];
        EXPECT_EQ(slot.dimension, 0) << t;
        EXPECT_EQ(slot.declaredDimension, 5) << t;
        EXPECT_EQ(slot.textureID, 0u) << t;
        EXPECT_EQ(slot.bindTextureID, 0u) << t;
        EXPECT_EQ(slot.sheet, nullptr) << t;
        EXPECT_EQ(slot.stOffset, -1) << t;
        EXPECT_EQ(slot.uvScaleX, 1.0f) << t;
        EXPECT_EQ(slot.uvScaleY, 1.0f) << t;
        EXPECT_EQ(slot.scaleX, 1.0f) << t;
        EXPECT_EQ(slot.scaleY, 1.0f) << t;
        EXPECT_EQ(slot.offsetX, 0.0f) << t;
        EXPECT_EQ(slot.offsetY, 0.0f) << t;
        EXPECT_EQ(slot.defaultName, -1) << t;
    }
}

// TryAdd finds the entry through the per-object name and fills it with the location, sizes and
// constant buffer given. For other names it returns false and changes no location.
TEST(GfxBuiltinParams, PerObjectMatrixSlotsTakeOnlyPerObjectNames)
{
    BuiltinMatrixParamSlots slots;
    for (const auto& e : slots.entries)
    {
        EXPECT_EQ(e.location, -1);
        EXPECT_EQ(e.rowCount, 0);
        EXPECT_EQ(e.columnCount, 0);
        EXPECT_EQ(e.constantBuffer, 0);
    }
    EXPECT_TRUE(slots.TryAdd("_World2Object", 12, 4, 4, 77));
    EXPECT_EQ(slots.entries[kShaderInstanceMatInvM].location, 12);
    EXPECT_EQ(slots.entries[kShaderInstanceMatInvM].rowCount, 4);
    EXPECT_EQ(slots.entries[kShaderInstanceMatInvM].columnCount, 4);
    EXPECT_EQ(slots.entries[kShaderInstanceMatInvM].constantBuffer, 77);

    // A copy taken before the refused names, to compare the locations with afterwards.
    const BuiltinMatrixParamSlots before = slots;
    // The refused names include a built-in matrix that is not per-object, and a per-object name
    // with one more character, which must not match by its beginning.
    for (const char* other : {"velka_MatrixV", "_Color", "glstate_matrix_mvp2", ""})
        EXPECT_FALSE(slots.TryAdd(other, 3, 4, 4, 0)) << other;
    for (int i = 0; i < kShaderPerObjectMatCount; ++i)
        EXPECT_EQ(slots.entries[i].location, before.entries[i].location) << i;
    slots.Reset();
    EXPECT_EQ(slots.entries[kShaderInstanceMatInvM].location, -1);
}

// Letters are folded to upper case before an exact comparison. The first texture coordinate is
// TEXCOORD without a number, so TEXCOORD1 is channel 4 and TEXCOORD0 is no channel. Spaces, extra
// digits and bytes outside ASCII make a miss.
TEST(GfxChannelAssigns, ChannelNamesUpperCaseOnlyAsciiLettersAndMatchExactly)
{
    const struct
    {
        const char* name;
        int channel;
    } cases[] = {
        {"VERTEX", 0},    {"NORMAL", 1},     {"COLOR", 2},       {"TEXCOORD", 3},        {"TEXCOORD1", 4},
        {"TEXCOORD2", 5}, {"TEXCOORD3", 6},  {"TANGENT", 7},     {"texcoord1", 4},       {"Vertex", 0},
        {"tangent", 7},   {"TEXCOORD0", -1}, {"VERTEX ", -1},    {" VERTEX", -1},        {"TEXCOORD4", -1},
        {"", -1},         {"COLOUR", -1},    {"TEXCOORD10", -1}, {"VERTEX\xC3\xA9", -1}, {"a-very-long-name-that-is-no-channel", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShaderChannelFromName(c.name), c.channel) << c.name;
}

// targetMap has a bit for each bound target and sourceMap one for each channel read. A target of
// -1 marks the channel as read without giving it a place.
TEST(GfxChannelAssigns, BindSetsTargetAndSourceBitsAndTargetMinusOneOnlyTheSource)
{
    ChannelAssigns a;
    EXPECT_EQ(a.targetMap, 0u);
    EXPECT_EQ(a.sourceMap, 0u);
    for (int t = 0; t < kVertexCompCount; ++t)
        EXPECT_EQ(a.GetSourceForTarget(t), kShaderChannelNone);

    a.Bind(kShaderChannelNormal, 2);
    a.Bind(kShaderChannelTexCoord1, 27);
    a.Bind(kShaderChannelTangent, -1);
    // Only targets 2 and 27 are set here. The tangent, bound to -1, shows up in sourceMap alone.
    EXPECT_EQ(a.targetMap, (1u << 2) | (1u << 27));
    EXPECT_EQ(a.sourceMap, (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord1) | (1u << kShaderChannelTangent));
    EXPECT_EQ(a.GetSourceForTarget(2), kShaderChannelNormal);
    EXPECT_EQ(a.GetSourceForTarget(27), kShaderChannelTexCoord1);
    for (int t = 0; t < kVertexCompCount; ++t)
    {
        if (t != 2 && t != 27)
        {
            EXPECT_EQ(a.GetSourceForTarget(t), kShaderChannelNone) << t;
        }
    }

    // Compared byte-wise, as the command stream copies it.
    ChannelAssigns b;
    b.Bind(kShaderChannelNormal, 2);
    b.Bind(kShaderChannelTexCoord1, 27);
    // At this point b has the same targets as a and lacks only the tangent's source bit, so
    // equality has to look at sourceMap too.
    EXPECT_FALSE(a == b);
    b.Bind(kShaderChannelTangent, -1);
    EXPECT_TRUE(a == b);
}
