// A sub-program takes the parameters the device's own reflection gives, the
// per-object matrices included, plain or inside a uniform block.
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
namespace
{
// Reflects every program as: _Color at 3, the MVP matrix at 5, and a block
// (bound at 2) holding _Object2World at byte 64 and _Tint at byte 0.
class ReflectingDevice : public ShaderTestDevice
{
public:
    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override
    {
        GpuProgram* program = ShaderTestDevice::CreateGpuProgram(source, output);
        GpuProgramParameters& params = output.CreateParams();
        params.AddVectorParam(Corvex::PropertyNameToIndex("_Color"), 0, 3, 4, -1, nullptr);
        params.AddMatrixParam("glstate_matrix_mvp", Corvex::PropertyNameToIndex("glstate_matrix_mvp"), 0, 5, 4, 4, -1, nullptr);
        const int block = params.AddConstantBuffer(Corvex::PropertyNameToIndex("PerDraw"), 2, 128);
        params.AddVectorParam(Corvex::PropertyNameToIndex("_Tint"), 0, 0, 4, block, nullptr);
        params.AddMatrixParam("_Object2World", Corvex::PropertyNameToIndex("_Object2World"), 0, 64, 4, 4, block, nullptr);
        params.PrepareValues();
        return program;
    }
};

class DeviceParametersTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        m_Reflecting.SetOpenGLLevel(13);
        SetGfxDevice(&m_Reflecting);
    }
    void TearDown() override
    {
        SetGfxDevice(&m_Device);
        ShaderRuntimeTest::TearDown();
    }
    ReflectingDevice m_Reflecting;
};

TEST_F(DeviceParametersTest, PerObjectMatricesOfTheReflectionSurviveTheCopy)
{
    Corvex::SubProgram sub(VelkaStr("!!GL3x R"), VelkaStr("R"), nullptr);
    sub.EnsureCompiled();
    ASSERT_NE(sub.GetGpuProgram(), nullptr);
    const GpuProgramParameters& params = sub.GetParameters();

    const BuiltinMatrixParamSlots& slots = params.GetBuiltinMatrices();
    EXPECT_EQ(slots.entries[kShaderInstanceMatMVP].location, 5);
    EXPECT_EQ(slots.entries[kShaderInstanceMatMVP].rowCount, 4);
    EXPECT_EQ(slots.entries[kShaderInstanceMatMVP].constantBuffer, 0) << "a plain uniform";
    ASSERT_EQ(params.GetConstantBuffers().size(), 1u);
    const ConstantBuffer& block = params.GetConstantBuffers()[0];
    const int32_t blockKey =
        static_cast<int32_t>((static_cast<uint32_t>(block.bindIndex) << 16) | (static_cast<uint32_t>(block.name) & 0xFFFF));
    EXPECT_EQ(slots.entries[kShaderInstanceMatM].location, 64);
    EXPECT_EQ(slots.entries[kShaderInstanceMatM].constantBuffer, blockKey) << "the block the matrix lives in";
    for (int i : {kShaderInstanceMatMV, kShaderInstanceMatInvM, kShaderInstanceMatTransMV, kShaderInstanceMatInvTransMV})
        EXPECT_EQ(slots.entries[i].location, -1) << i;

    // The matrices stay out of the values; the vectors are kept where they were.
    ASSERT_EQ(params.GetValues().size(), 1u);
    EXPECT_EQ(params.GetValues()[0].name, Corvex::PropertyNameToIndex("_Color"));
    EXPECT_EQ(params.GetValues()[0].index, 3);
    ASSERT_EQ(block.values.size(), 1u);
    EXPECT_EQ(block.values[0].name, Corvex::PropertyNameToIndex("_Tint"));
}
} // namespace
} // namespace ShaderTest
