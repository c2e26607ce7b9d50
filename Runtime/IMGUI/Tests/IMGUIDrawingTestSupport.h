/*
 * Prepares the process-wide state that GUI drawing reads, and puts it back after each test. SetUp
 * builds from the bottom up: base managers, graphics capabilities, device, classes, registries,
 * camera hooks and finally the built-in resources that need them. TearDown cleans up the resources
 * while the device is still installed and restores the saved capabilities and hooks. The helpers
 * create objects or read back what drawing left on the device.
 */
#pragma once
// The GUI drawing tests' start: the object model with the texture, shader,
// material and font classes, a recording device that takes any program, a
// screen of a size the test sets, and the built-in resource file with the
// GUI shaders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "TestSupport/TemporaryFolder.h"

// Inline variables, so every test file that includes this header shares one copy. Tests may change
// them; SetUp returns them to 640 by 480.
inline int s_IMGUIScreenWidth = 640;
inline int s_IMGUIScreenHeight = 480;
// A plain function reading globals, because the hook that holds it is a function pointer and
// cannot carry a fixture.
inline void IMGUIFakeScreenSize(int* width, int* height)
{
    *width = s_IMGUIScreenWidth;
    *height = s_IMGUIScreenHeight;
}

class IMGUIDrawingTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        // Saved before the first change below, so TearDown can restore the real values.
        m_SavedCaps = gGraphicsCaps;
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        gGraphicsCaps.hasRenderToTexture = true;
        gGraphicsCaps.npotRenderTextures = 2;
        gGraphicsCaps.maxRenderTextureSize = 4096;
        for (bool& supported : gGraphicsCaps.supportsRenderTextureFormat)
            supported = true;
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        // Makes the thread running the test count as the main thread.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        m_Device.SetOpenGLLevel(13);
        // The device is a member of the fixture, so this pointer must be cleared before the
        // fixture is destroyed.
        SetGfxDevice(&m_Device);
        AddObjectModelClasses({&RegisterClass_Texture2D, &RegisterClass_RenderTexture, &Velka::RegisterClass_Material,
                               &RegisterClass_Shader, &RegisterClass_Font, &RegisterClass_Mesh});
        InitializeMessageIdentifierRegistry();
        InitializeManagerContext();
        m_SavedCameraHooks = GetCameraHooks();
        // Starts from the saved hooks, so only the screen size is replaced.
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.getScreenSize = &IMGUIFakeScreenSize;
        SetCameraHooks(hooks);
        s_IMGUIScreenWidth = 640;
        s_IMGUIScreenHeight = 480;
        LoadBuiltins();
    }
    void TearDown() override
    {
        // Drops the active render texture before the managers and the device go away.
        RenderTexture::SetActive(nullptr);
        // The flag is still false if loading failed, and then there is no manager to clean up.
        if (m_Builtins)
            CleanupBuiltinResourceManager();
        SetCameraHooks(m_SavedCameraHooks);
        ManagerTest::TearDown();
        CleanupMessageIdentifierRegistry();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    void LoadBuiltins()
    {
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        // On a fatal failure this returns at once, leaving m_Builtins false for TearDown.
        ASSERT_NO_FATAL_FAILURE(InitializeBuiltinResourcesFrom(m_Resources, bytes));
        m_Builtins = true;
    }

    static RenderTexture* MakeRenderTexture(int width, int height)
    {
        auto* rt = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        rt->Reset();
        rt->SetWidth(width);
        rt->SetHeight(height);
        // Runs after the size is set, so the texture awakes with its final dimensions.
        rt->AwakeFromLoad(kDefaultAwakeFromLoad);
        return rt;
    }

    static Texture2D* MakeTexture(int w, int h)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        // A non-fatal check, since googletest's ASSERT macros only work in functions returning
        // void.
        EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32, 0, 1, -1));
        return t;
    }

    static Font* MakeFont(int size, float lineSpacing)
    {
        auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
        font->Reset();
        font->SetFontSize(size);
        font->SetLineSpacing(lineSpacing);
        return font;
    }

    // Looks the parameter up by name and reads the value last set on the device, so a test sees
    // what drawing really sent.
    Matrix4x4f ClipTextureMatrix() const
    {
        int index = -1;
        EXPECT_TRUE(IsBuiltinMatrixParam("_GUIClipTextureMatrix", index));
        return m_Device.GetBuiltinParamValues().GetMatrix(index);
    }

    ShaderTest::ShaderTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    CameraHooks m_SavedCameraHooks;
    TemporaryFolder m_Resources{"velka-imgui"};
    bool m_Builtins = false;
};

inline InputEvent MakeGUIEvent(int type, Vector2f mouse, Vector2f delta = Vector2f(0.0f, 0.0f))
{
    InputEvent e;
    e.type = type;
    e.mousePosition = mouse;
    e.delta = delta;
    return e;
}

// EXPECT_FLOAT_EQ tolerates a few units in the last place; the text names the case when one of the
// four parts differs.
inline void ExpectRect(const Rectf& actual, float x, float y, float w, float h, const std::string& what)
{
    EXPECT_FLOAT_EQ(actual.x, x) << what;
    EXPECT_FLOAT_EQ(actual.y, y) << what;
    EXPECT_FLOAT_EQ(actual.width, w) << what;
    EXPECT_FLOAT_EQ(actual.height, h) << what;
}
