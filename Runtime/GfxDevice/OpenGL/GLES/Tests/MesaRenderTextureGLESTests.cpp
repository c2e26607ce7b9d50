// Render textures on the OpenGL core device through EGL: a render texture
// cleared through the device and read back, and a clear of part of the
// viewport drawn with the clear shader's quad touching only its rectangle.
// A mismatch leaves the actual picture as PNG next to the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/RenderTargetClear.h"
#include "Runtime/Textures/RenderTexture.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TestImage.h"

namespace
{
// Eight passes of one program that draws the vertex colour; each pass
// writes what its index (the clear flags) names. The program maps the unit
// square onto the viewport itself, as the full-screen orthographic matrix
// does, so only the quad and the viewport decide what is covered.
#define VELKA_CLEAR_GLCORE                                                                                      \
    "\"!!GL3x\n#ifdef VERTEX\n#version 150\n"                                                                   \
    "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 v_color;\n"                                            \
    "void main() { gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 0.0, 1.0); v_color = in_COLOR0; }\n#endif\n" \
    "#ifdef FRAGMENT\n#version 150\nin vec4 v_color;\nout vec4 _glesFragData;\n"                                \
    "void main() { _glesFragData = v_color; }\n#endif\n\""

// Builds the text of one pass. Bit 1 of the flags turns colour writes on and bit 2 depth writes;
// no other bit changes the text. ClearPass(1) and ClearPass(5) both give ColorMask RGBA with
// ZWrite Off, while ClearPass(2) gives ColorMask 0 with ZWrite On.
std::string ClearPass(int flags)
{
    const std::string colorMask = (flags & 1) ? "RGBA" : "0";
    const std::string zWrite = (flags & 2) ? "On" : "Off";
    // ZTest Always and Cull Off keep old depth values and the quad's winding from rejecting it.
    // The same source goes into both the vp and the fp block, since its VERTEX and FRAGMENT
    // sections hold one stage each.
    return "Pass { ZTest Always Cull Off ColorMask " + colorMask + " ZWrite " + zWrite +
           " Program \"vp\" { SubProgram \"glcore \" { Bind \"vertex\" Vertex Bind \"color\" Color " VELKA_CLEAR_GLCORE
           " } } Program \"fp\" { SubProgram \"glcore \" { " VELKA_CLEAR_GLCORE " } } } ";
}
#undef VELKA_CLEAR_GLCORE

// Each test gets its own device, object model and shader globals. Much of that state is global
// rather than held in the fixture, so TearDown has to undo it before the next test starts.
class MesaRenderTextureGLES : public testing::Test
{
protected:
    void SetUp() override
    {
        Corvex::InitializePropertyNames();
        m_Device = CreateMesaDeviceGLES();
        // A failure here leaves SetUp at once, but gtest still runs TearDown, which is why that
        // tests m_Device for null.
        ASSERT_NE(nullptr, m_Device) << "EGL with Mesa must start for these tests";
        SetGfxDevice(m_Device);
        Corvex::InitShaderTagMap();
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_RenderTexture, &RegisterClass_Shader});
        Object::CallInitializeClass();
        InitializeShaderGlobals();
        InstallHookRows(ShadersHookRows());
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            UninstallHookRows(ShadersHookRows());
            // The clear shader and the active target are set globally by the tests, so both are
            // let go before ResetObjectModel ends the objects they refer to.
            SetRenderTargetClearShader(nullptr);
            RenderTexture::SetActive(nullptr);
            ResetObjectModel();
            Texture::CleanupClass();
            CleanupShaderGlobals();
            gDefaultPassContext.Destroy(&gDefaultPassContext);
            RenderTexture::ClearActiveTable();
            // The global device is unset only after the cleanup above, and before the device
            // itself is destroyed, so it never points at a dead device.
            SetGfxDevice(nullptr);
        }
        Corvex::CleanupShaderTagMap();
        DestroyMesaDeviceGLES(m_Device);
    }
    // Reset comes before the size, so its defaults cannot overwrite width and height. Create is
    // not called here: a test either calls it or goes straight to SetActive.
    RenderTexture* Make(int width, int height)
    {
        auto* t = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->SetWidth(width);
        t->SetHeight(height);
        t->AwakeFromLoad(kDefaultAwakeFromLoad);
        return t;
    }
    // Reads the active target; on failure the picture (top row first) goes beside the log.
    std::vector<uint8_t> ReadBack(int width, int height)
    {
        Image image(width, height, kTexFormatRGBA32);
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, width, height, 0, 0));
        std::vector<uint8_t> pixels(size_t(width) * height * 4);
        // Copying row by row through GetRowPtr leaves out any padding the image has between rows.
        // The result is tightly packed, bottom row first, so pixel (x, y) starts at (y * width +
        // x) * 4.
        for (int y = 0; y < height; ++y)
            std::copy(image.GetRowPtr(y), image.GetRowPtr(y) + width * 4, pixels.begin() + ptrdiff_t(y) * width * 4);
        return pixels;
    }
    static void KeepImage(const std::string& name, int width, int height, const std::vector<uint8_t>& bottomUp)
    {
        std::vector<uint8_t> topDown(bottomUp.size());
        // PNG rows run from the top, so the order is mirrored: at height 16, output row 0 comes
        // from input row 15.
        for (int y = 0; y < height; ++y)
            std::copy(bottomUp.begin() + ptrdiff_t(height - 1 - y) * width * 4, bottomUp.begin() + ptrdiff_t(height - y) * width * 4,
                      topDown.begin() + ptrdiff_t(y) * width * 4);
        WriteTestImagePng(name, width, height, topDown.data());
    }
    // Pixels farther than 1 from the colour expected at (x, y).
    template<class Expected>
    static int CountWrong(const std::vector<uint8_t>& pixels, int width, int height, Expected expected)
    {
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const std::vector<int> want = expected(x, y);
                for (int c = 0; c < 4; ++c)
                    if (std::abs(int(pixels[(size_t(y) * width + x) * 4 + c]) - want[c]) > 1)
                    {
                        // Only the first four wrong pixels are printed, but all are counted. The
                        // break below stops at a pixel's first bad channel, so the result counts
                        // pixels, not channels.
                        if (wrong++ < 4)
                            ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": "
                                          << int(pixels[(size_t(y) * width + x) * 4 + c]);
                        break;
                    }
            }
        return wrong;
    }

    GfxDeviceGLES* m_Device = nullptr;
};

TEST_F(MesaRenderTextureGLES, ClearedRenderTextureReadsBackThroughTheDevice)
{
    RenderTexture* target = Make(16, 16);
    ASSERT_TRUE(target->Create());
    ASSERT_TRUE(RenderTexture::SetActive(target));
    ClearRenderTarget(kClearAll, ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f), 1.0f, 0, GetDefaultPassContext());
    const std::vector<uint8_t> pixels = ReadBack(16, 16);
    // 0.5 * 255 is 127.5, which may be stored as 127 or 128; CountWrong's tolerance of 1 accepts
    // both. 0.25 * 255 is 63.75, close to 64.
    const int wrong = CountWrong(pixels, 16, 16, [](int, int) { return std::vector<int>{255, 128, 64, 255}; });
    EXPECT_EQ(wrong, 0);
    if (wrong != 0)
        KeepImage("cleared", 16, 16, pixels);
}

TEST_F(MesaRenderTextureGLES, PartialViewportClearTouchesOnlyItsRectangle)
{
    std::string passes;
    // Passes are appended in flag order, so a pass's index in the SubShader equals its clear
    // flags, 0 to 7.
    for (int flags = 0; flags < 8; ++flags)
        passes += ClearPass(flags);
    // Capture starts before the shader text is parsed, so errors from parsing it also reach the
    // check at the end.
    LogCapture log;
    Shader* shader = static_cast<Shader*>(Object::Produce(CLASS_ID(Shader), 0, kMemBaseObject, kObjectCreationLocked));
    ASSERT_TRUE(shader->SetScriptText(VelkaStr(("Shader \"Hidden/Internal-Clear\" { SubShader { " + passes + "} }").c_str())));
    SetRenderTargetClearShader(shader);

    RenderTexture* target = Make(32, 32);
    ASSERT_TRUE(RenderTexture::SetActive(target));
    // The whole target is made opaque black first, giving the pixels outside the rectangle a known
    // value to keep.
    ClearRenderTarget(kClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0, GetDefaultPassContext());
    // Covers columns 8 to 23 and rows 4 to 15, 192 of the 1024 pixels. It is off centre
    // vertically: a flipped result would fill rows 16 to 27 and fail.
    const RectT<int> rect(8, 4, 16, 12);
    m_Device->SetViewport(rect);
    // glClear ignores the viewport and would turn all 32 x 32 pixels green, so a right result
    // needs the clear to be limited to the rectangle.
    ClearRenderTarget(kClearColor, ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f), 1.0f, 0, GetDefaultPassContext());
    m_Device->SetViewport(RectT<int>(0, 0, 32, 32));
    const std::vector<uint8_t> pixels = ReadBack(32, 32);
    const int wrong = CountWrong(pixels, 32, 32, [&](int x, int y) {
        // The upper bounds are exclusive: x = 23 is inside and x = 24 is not.
        const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
        return inside ? std::vector<int>{0, 255, 0, 255} : std::vector<int>{0, 0, 0, 255};
    });
    EXPECT_EQ(wrong, 0);
    if (wrong != 0)
        KeepImage("partial-clear", 32, 32, pixels);
    EXPECT_TRUE(log.Messages(LogType_Error).empty());
}
} // namespace
