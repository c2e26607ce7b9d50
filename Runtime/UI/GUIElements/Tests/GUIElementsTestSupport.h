/*
 * Puts the engine's global state into a known form for a GUI test and builds the objects such a
 * test needs. SetUp first saves the graphics caps, then installs the recording device, registers
 * the classes, replaces the camera's screen size hook and loads the built-in shaders last;
 * TearDown puts the saved values back. The screen size lives in two globals that the hook reads at
 * each call, so a test can change it at any point. The static helpers make textures, elements and
 * cameras that rely on this setup, and a test reads what was drawn from the log and the dynamic
 * buffer of m_Device.
 */
#pragma once
// The GUI element tests' start: the manager table with the camera, GUI and
// texture classes, a recording device that takes any program, a screen of
// a size the test sets, and the built-in resource file with the GUI texture
// shader.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/TestSupport/ManagerTestSupport.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/TemporaryFolder.h"

// The size is global because the hook is a plain function that cannot reach the fixture. As inline
// variables the two have one copy for all test sources that include this header.
inline int s_GUIScreenWidth = 1920;
inline int s_GUIScreenHeight = 1080;
inline void GUIFakeScreenSize(int* width, int* height)
{
    *width = s_GUIScreenWidth;
    *height = s_GUIScreenHeight;
}

class GUIElementTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        m_SavedCaps = gGraphicsCaps;
        // With 2 textures of any size are taken as they are. Tests of padded textures set this to
        // 0 before they make the texture.
        gGraphicsCaps.npotTextures = 2;
        gGraphicsCaps.maxTextureSize = 4096;
        // The fixture shaders' programs are glcore ones.
        gGraphicsCaps.gl.shaderRendererNames[0] = "glcore ";
        gGraphicsCaps.gl.shaderRendererNameCount = 1;
        // The GUI code belongs to the main thread, so the thread running the test is made that
        // thread.
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        Corvex::InitializePropertyNames();
        m_Device.SetOpenGLLevel(13);
        SetGfxDevice(&m_Device);
        AddObjectModelClasses({&RegisterClass_Transform, &RegisterClass_Camera, &RegisterClass_GUILayer, &RegisterClass_GUITexture,
                               &RegisterClass_Texture2D, &Velka::RegisterClass_Material, &RegisterClass_Shader});
        InitializeMessageIdentifierRegistry();
        Velka::GameObject::InitializeMessageIdentifiers();
        Velka::GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        m_SavedCameraHooks = GetCameraHooks();
        // The hooks are copied and one is replaced, so the others go on working as they were.
        CameraHooks hooks = m_SavedCameraHooks;
        hooks.getScreenSize = &GUIFakeScreenSize;
        SetCameraHooks(hooks);
        // The globals outlive a test, so a size set by an earlier one is undone here.
        s_GUIScreenWidth = 1920;
        s_GUIScreenHeight = 1080;
        m_MasterLimit = Texture::GetMasterTextureLimit();
        LoadBuiltins();
    }
    void TearDown() override
    {
        Texture::SetMasterTextureLimit(m_MasterLimit, false);
        // The flag stays false when loading the resource file failed, and then there is nothing to
        // clean up.
        if (m_Builtins)
            CleanupBuiltinResourceManager();
        SetCameraHooks(m_SavedCameraHooks);
        ManagerTest::TearDown();
        CleanupMessageIdentifierRegistry();
        // The device is a member of the fixture, so the global pointer must be cleared before the
        // fixture goes. It stays set while ManagerTest::TearDown runs.
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }

    // The built-in resource file (with "Internal-GUITexture.shader") in place.
    void LoadBuiltins()
    {
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        // A fatal failure returns from this function before the flag is set, which keeps TearDown
        // from cleaning up a manager that was not initialized.
        ASSERT_NO_FATAL_FAILURE(InitializeBuiltinResourcesFrom(m_Resources, bytes));
        m_Builtins = true;
    }

    // The tests destroy the texture themselves. A failed InitTexture is reported with EXPECT_TRUE
    // because the ASSERT macros cannot be used in a function that returns a value.
    static Texture2D* MakeTexture(int w, int h, bool mips = false)
    {
        auto* t = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(t->InitTexture(w, h, kTexFormatRGBA32, mips ? kTextureCreateMipChain : 0, 1, -1));
        return t;
    }

    // A GUITexture whose rect is its pixel inset alone (zero scale), at local z.
    static GUITexture* MakeElement(const char* name, const Rectf& inset, float z = 0.0f, Texture* texture = nullptr)
    {
        Velka::GameObject* go = CreateGameObject(name, "GUITexture", nullptr);
        Transform* t = go->QueryComponentTransform();
        // The scale times the camera size is added to the inset's size. With zero scale and x and
        // y at 0, an inset of (20, 0, 10, 10) is the screen rect itself, whatever the camera's
        // size.
        t->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
        t->SetLocalPosition(Vector3f(0.0f, 0.0f, z));
        GUITexture* element = go->QueryComponent<GUITexture>();
        element->SetPixelInset(inset);
        if (texture != nullptr)
            element->SetTexture(texture);
        return element;
    }

    static Camera* MakeCamera()
    {
        // The null pointer ends the list of component names.
        Velka::GameObject* go = CreateGameObject("camera", "Camera", "GUILayer", nullptr);
        return go->QueryComponent<Camera>();
    }
    static GUILayer* LayerOf(Camera* camera) { return camera->GetGameObject().QueryComponent<GUILayer>(); }

    ShaderTest::ShaderTestDevice m_Device;
    GraphicsCaps m_SavedCaps;
    CameraHooks m_SavedCameraHooks;
    TemporaryFolder m_Resources{"velka-gui"};
    int m_MasterLimit = 0;
    bool m_Builtins = false;
};
