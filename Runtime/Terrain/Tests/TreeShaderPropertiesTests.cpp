// What the tree renderer hands the shaders: light-probe choices over a
// range, the light globals with fewer and more lights than slots, the
// billboard camera block and a near tree's block in the shaders' order.
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Lighting/TestSupport/LightingTestSupport.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Terrain/Trees/TreeShaderProperties.h"

namespace
{
using Corvex::FastPropertyName;

// Reads back a global vector from the default pass context, the sheet the light tests write to. A
// missing name records a failure without ending the test, and the -99 vector then makes the
// following comparison fail too instead of reading at a negative offset.
Vector4f Global(const char* name)
{
    const Corvex::PropertySheet& sheet = GetDefaultPassContext().properties;
    const int offset = sheet.FindVectorOffset(FastPropertyName(name));
    EXPECT_GE(offset, 0) << name;
    return offset >= 0 ? *sheet.GetValueAt<Vector4f>(offset) : Vector4f(-99, -99, -99, -99);
}

// The tolerance absorbs the rounding of angle conversion and rotation, where a component that
// should be 0 comes out as a tiny number.
void ExpectVector(const Vector4f& got, const Vector4f& expected, const std::string& what)
{
    EXPECT_NEAR(got.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(got.w, expected.w, 1e-5f) << what;
}

class TreeLightGlobalsTest : public LightingTest
{
protected:
    // A directional light turned by yaw degrees about y, of colour grey g.
    Light* Sun(float yaw, float grey)
    {
        Light* light = NewLight(kLightDirectional);
        // The factor turns degrees into radians: 90 becomes about 1.5708. The tests expect the
        // reverse of the light's forward axis, so yaw 0 (forward +z) gives (0, 0, -1) and yaw 90
        // (forward +x) gives (-1, 0, 0).
        light->GetGameObject().QueryComponentTransform()->SetLocalRotation(EulerToQuaternion(Vector3f(0, yaw * 0.017453292f, 0)));
        light->SetColor(ColorRGBAf(grey, grey, grey, 1));
        light->SetIntensity(1);
        return light;
    }
};
} // namespace

TEST(TreeShaderPropertiesTest, LightProbeChoices)
{
    struct Case
    {
        int mode, index, first, count, instance;
        TreeLightProbeChoice expected;
    } cases[] = {
        {1, -1, 10, 100, 5, {2, 15}}, {1, -1, 10, 100, 100, {1, -1}}, {2, 15, 10, 100, 200, {1, -1}},
        {1, 7, -1, 0, 0, {1, -1}},    {0, 3, 10, 100, 5, {0, 3}},     {2, 4, 0, 1, 0, {2, 0}},
    };
    // Mode 1 with range start 10 and instance 5 gives mode 2 and index 10 + 5 = 15. Instance 100
    // of 100 lies just past the end and falls back to {1, -1}, as does an earlier mode 2 choice
    // whose instance is outside. A start of -1 means no range and also drops the old index 7,
    // while 0 is a valid start. Mode 0 passes through with its index.
    for (const Case& c : cases)
    {
        const TreeLightProbeChoice got = ChooseTreeLightProbe(c.mode, c.index, c.first, c.count, c.instance);
        EXPECT_EQ(got.mode, c.expected.mode) << c.mode << " " << c.first << " " << c.count << " " << c.instance;
        EXPECT_EQ(got.index, c.expected.index) << c.mode << " " << c.first << " " << c.count << " " << c.instance;
    }
}

TEST_F(TreeLightGlobalsTest, FirstFourLightsFillTheSlots)
{
    Corvex::PropertySheet& globals = GetDefaultPassContext().properties;
    // A marker no light would produce: written directions have w 0, this one has 1, so an
    // untouched slot can be told from a rewritten one.
    const Vector4f kept(7, 8, 9, 1);
    for (int i = 0; i < 4; ++i)
        globals.SetVector(FastPropertyName(("_TerrainTreeLightDirections" + std::to_string(i)).c_str()), kept);

    // Two lights: slots 2 and 3 lose their colours and keep their directions.
    const Light* two[] = {Sun(0, 0.5f), Sun(90, 0.25f)};
    SetTreeLightGlobals(globals, two, 2);
    ExpectVector(Global("_TerrainTreeLightDirections0"), Vector4f(0, 0, -1, 0), "direction 0");
    ExpectVector(Global("_TerrainTreeLightDirections1"), Vector4f(-1, 0, 0, 0), "direction 1");
    ExpectVector(Global("_TerrainTreeLightColors0"), Vector4f(0.5f, 0.5f, 0.5f, 1), "colour 0");
    ExpectVector(Global("_TerrainTreeLightColors1"), Vector4f(0.25f, 0.25f, 0.25f, 1), "colour 1");
    for (int i = 2; i < 4; ++i)
    {
        ExpectVector(Global(("_TerrainTreeLightDirections" + std::to_string(i)).c_str()), kept, "kept direction");
        // Unused colours must be zero in all four components, alpha included, since the shader
        // still reads those slots.
        ExpectVector(Global(("_TerrainTreeLightColors" + std::to_string(i)).c_str()), Vector4f(0, 0, 0, 0), "unused colour");
    }

    // Five lights: the fifth has no slot.
    const Light* five[] = {Sun(0, 0.1f), Sun(90, 0.2f), Sun(180, 0.3f), Sun(270, 0.4f), Sun(45, 0.9f)};
    // The same sheet is used again, so slots 2 and 3 must now lose the marker. Yaw 180 faces -z
    // and yields (0, 0, 1); yaw 270 faces -x and yields (1, 0, 0).
    SetTreeLightGlobals(globals, five, 5);
    ExpectVector(Global("_TerrainTreeLightDirections2"), Vector4f(0, 0, 1, 0), "direction 2");
    ExpectVector(Global("_TerrainTreeLightDirections3"), Vector4f(1, 0, 0, 0), "direction 3");
    ExpectVector(Global("_TerrainTreeLightColors3"), Vector4f(0.4f, 0.4f, 0.4f, 1), "colour 3");
    // An offset of -1 means the name is absent from the sheet, so the fifth light did not create
    // an extra global.
    EXPECT_EQ(globals.FindVectorOffset(FastPropertyName("_TerrainTreeLightColors4")), -1);
}

TEST_F(TreeLightGlobalsTest, BlocksHoldTheirPropertiesInOrder)
{
    MaterialPropertyBlock billboard(kMemTerrain);
    // Left in beforehand to show that the setter empties the block: otherwise this entry would
    // hold index 0 and shift the five camera properties.
    billboard.AddPropertyFloat(FastPropertyName("_Stale"), 1);
    Matrix4x4f imposter;
    // A quarter turn about y takes the x axis to -z and the z axis to +x, which gives the right
    // and front vectors expected below. The translation (5, 6, 7) must not show up anywhere,
    // because the camera position is passed separately.
    imposter.SetTRS(Vector3f(5, 6, 7), EulerToQuaternion(Vector3f(0, 1.5707963f, 0)), Vector3f(1, 1, 1));
    SetTreeBillboardCameraBlock(billboard, imposter, Vector3f(1, 2, 3), 0.25f, 0.75f, 900);
    const char* names[] = {"_TreeBillboardCameraRight", "_TreeBillboardCameraUp", "_TreeBillboardCameraFront", "_TreeBillboardCameraPos",
                           "_TreeBillboardDistances"};
    // The scalars travel in spare components: 0.25 in the w of up, 0.75 in the w of the position
    // and 900 in the x of the distances.
    const Vector4f values[] = {{0, 0, -1, 0}, {0, 1, 0, 0.25f}, {1, 0, 0, 0}, {1, 2, 3, 0.75f}, {900, 0, 0, 0}};
    EXPECT_EQ(billboard.GetPropertyIndex(FastPropertyName("_Stale")), -1);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(billboard.GetPropertyIndex(FastPropertyName(names[i])), i) << names[i];
        const Vector4f* v = billboard.FindVector(FastPropertyName(names[i]));
        // This one has to stop the test, because the next line dereferences the pointer.
        ASSERT_NE(v, nullptr) << names[i];
        ExpectVector(*v, values[i], names[i]);
    }

    TreeInstanceProperties p;
    p.bend.SetTRS(Vector3f(0, 0, 0), EulerToQuaternion(Vector3f(0.1f, 0, 0)), Vector3f(1, 1, 1));
    p.color = ColorRGBAf(0.5f, 0.25f, 1, 1);
    p.scale = Vector4f(2, 3, 2, 1);
    p.squashPlane = Vector4f(0, 0, 1, 0.475f);
    p.squashAmount = 0.52f;
    p.wind = Vector4f(1, 0, 0, 0.5f);
    MaterialPropertyBlock block(kMemTerrain);
    SetTreeInstanceBlock(block, p);
    const char* order[] = {"_TerrainEngineBendTree", "_TreeInstanceColor", "_TreeInstanceScale",
                           "_SquashPlaneNormal",     "_SquashAmount",      "_Wind"};
    // Positions are compared, not just presence, so reordering the setter's writes fails here even
    // when every name is still found.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(block.GetPropertyIndex(FastPropertyName(order[i])), i) << order[i];
    EXPECT_TRUE(CompareApproximately(*block.FindMatrix(FastPropertyName("_TerrainEngineBendTree")), p.bend));
    ColorRGBAf colour;
    ASSERT_TRUE(block.GetColor(FastPropertyName("_TreeInstanceColor"), colour));
    // Green is checked because its value differs from red and blue, so swapped channels would
    // show.
    EXPECT_NEAR(colour.g, 0.25f, 1e-5f);
    EXPECT_FLOAT_EQ(*block.FindFloat(FastPropertyName("_SquashAmount")), 0.52f);
    ExpectVector(*block.FindVector(FastPropertyName("_SquashPlaneNormal")), p.squashPlane, "squash plane");
    ExpectVector(*block.FindVector(FastPropertyName("_Wind")), p.wind, "wind");
    // The same values hash the same, other ones not.
    MaterialPropertyBlock again(kMemTerrain);
    SetTreeInstanceBlock(again, p);
    EXPECT_EQ(again.GetHash(), block.GetHash());
    p.squashAmount = 1;
    // Refills a block that already holds values, with one float changed from 0.52 to 1. That
    // single change has to reach the hash.
    SetTreeInstanceBlock(again, p);
    EXPECT_NE(again.GetHash(), block.GetHash());
}
