#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector4.h"

namespace
{
class RenderingHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitBuiltinShaderParamNames();
        m_SavedHalfTexel = gGraphicsCaps.needsHalfTexelOffset;
        gGraphicsCaps.needsHalfTexelOffset = false;
        m_Device.ClearLog();
    }
    void TearDown() override
    {
        gGraphicsCaps.needsHalfTexelOffset = m_SavedHalfTexel;
        CleanupBuiltinShaderParamNames();
    }
    static Matrix4x4f Translation(float x, float y, float z)
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 3) = x;
        m.Get(1, 3) = y;
        m.Get(2, 3) = z;
        return m;
    }
    Vector4f ClipPlane(int i)
    {
        int slot = -1;
        EXPECT_TRUE(IsBuiltinVectorParam(("velka_CameraWorldClipPlanes" + std::to_string(i)).c_str(), slot));
        return m_Device.GetBuiltinParamValues().GetVector(slot);
    }

    RecordingGfxDevice m_Device;
    bool m_SavedHalfTexel = false;
};
} // namespace

TEST_F(RenderingHelpersTest, ClearRectWithFlagsScissorsTheRoundedRectangle)
{
    ClearRectWithFlags(m_Device, 7, Rectf(10.4f, 10.6f, 100.2f, 50.5f), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(m_Device.Lines(), (std::vector<std::string>{
                                    "SetScissorRect 10 11 101 50",
                                    "Clear flags=7 color=(0.25,0.5,0.75,1) depth=1 stencil=0",
                                    "DisableScissor",
                                }));
    EXPECT_FALSE(m_Device.IsScissorEnabled());
}

TEST_F(RenderingHelpersTest, PixelMatrixWithoutHalfTexelMapsTheRectangleExactly)
{
    LoadPixelMatrix(Rectf(0, 0, 640, 480), m_Device, true, false);
    const Matrix4x4f& p = m_Device.GetProjectionMatrix();
    const struct
    {
        Vector3f pixel;
        float x, y;
    } rows[] = {{{0, 0, 0}, -1, -1}, {{640, 480, 0}, 1, 1}, {{320, 240, 0}, 0, 0}, {{640, 0, 0}, 1, -1}};
    for (const auto& row : rows)
    {
        const Vector3f clip = p.MultiplyPoint3(row.pixel);
        EXPECT_EQ(clip.x, row.x);
        EXPECT_EQ(clip.y, row.y);
    }
    EXPECT_EQ(m_Device.GetViewMatrix().Get(0, 3), 0.0f);
    // With the capability the same matrix moves by half a pixel.
    gGraphicsCaps.needsHalfTexelOffset = true;
    LoadPixelMatrix(Rectf(0, 0, 640, 480), m_Device, true, false);
    const Vector3f shifted = m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(shifted.x, -1.0f - 0.5f * 2.0f / 640.0f);
    EXPECT_FLOAT_EQ(shifted.y, -1.0f + 0.5f * 2.0f / 480.0f);
}

TEST_F(RenderingHelpersTest, FullScreenOrthoCoversTheUnitSquare)
{
    m_Device.SetViewport(RectT<int>(0, 0, 200, 100));
    LoadFullScreenOrthoMatrix(-1, 100, false, m_Device);
    const Matrix4x4f& p = m_Device.GetProjectionMatrix();
    EXPECT_EQ(p.MultiplyPoint3(Vector3f(0, 0, 0)).x, -1.0f);
    EXPECT_EQ(p.MultiplyPoint3(Vector3f(1, 1, 0)).y, 1.0f);
    gGraphicsCaps.needsHalfTexelOffset = true;
    LoadFullScreenOrthoMatrix(-1, 100, false, m_Device);
    // dx = -0.5 / 200: x = 0 lands half a pixel inside.
    EXPECT_FLOAT_EQ(m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(0, 0, 0)).x, -1.0f + 2.0f * 0.5f / 200.0f);
    LoadFullScreenOrthoMatrix(-1, 100, true, m_Device);
    EXPECT_EQ(m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(0, 0, 0)).x, -1.0f);
}

TEST_F(RenderingHelpersTest, MatrixSaversRestoreProjectionViewThenWorldAndTheClipPlanes)
{
    Matrix4x4f projection;
    projection.SetOrtho(-2, 4, -1, 3, 1, 9);
    const Matrix4x4f view = Translation(0, 0, -1);
    const Matrix4x4f world = Translation(5, 6, 7);
    m_Device.SetProjectionMatrix(projection);
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(world);
    {
        GfxMatrixStateSaver saver(m_Device);
        m_Device.SetProjectionMatrix(Translation(1, 1, 1));
        m_Device.SetViewMatrix(Translation(2, 2, 2));
        m_Device.SetWorldMatrix(Translation(3, 3, 3));
        m_Device.ClearLog();
    }
    std::vector<std::string> lines = m_Device.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_NE(lines[0].find("SetProjectionMatrix"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("SetViewMatrix"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("SetWorldMatrix"), std::string::npos) << lines[2];
    EXPECT_EQ(m_Device.GetWorldMatrix().Get(0, 3), 5.0f);
    EXPECT_EQ(m_Device.GetViewMatrix().Get(2, 3), -1.0f);
    // The clip planes of the restored projection × view.
    Plane expected[6];
    ExtractProjectionPlanes(m_Device.GetDeviceProjectionMatrix() * view, expected);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ(ClipPlane(i).x, expected[i].normal.x) << i;
        EXPECT_FLOAT_EQ(ClipPlane(i).w, expected[i].distance) << i;
    }
    {
        GfxViewProjectionSaver saver(m_Device);
        m_Device.SetProjectionMatrix(Translation(1, 1, 1));
        m_Device.SetViewMatrix(Translation(2, 2, 2));
        m_Device.ClearLog();
    }
    lines = m_Device.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("SetProjectionMatrix"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("SetViewMatrix"), std::string::npos) << lines[1];
    EXPECT_EQ(m_Device.GetViewMatrix().Get(2, 3), -1.0f);
}

TEST_F(RenderingHelpersTest, FrameScopeEndsOnlyTheFrameItBegan)
{
    {
        GfxDeviceFrameScope outer(m_Device);
        EXPECT_TRUE(outer.HasBegun());
        EXPECT_TRUE(m_Device.IsInsideFrame());
        {
            GfxDeviceFrameScope inner(m_Device);
            EXPECT_FALSE(inner.HasBegun());
        }
        EXPECT_TRUE(m_Device.IsInsideFrame());
    }
    EXPECT_FALSE(m_Device.IsInsideFrame());
}
