// GUI quads clipped through the clip texture on the OpenGL device (EGL,
// Mesa llvmpipe): a quad far larger than the clip rect is drawn through the
// clip material, and only the pixels of the clip rect, placed by the GUI
// matrix, take its colour. On failure the picture is written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/TemporaryFolder.h"

namespace guimesa
{
const ColorRGBAf kBackground(0.0f, 0.0f, 1.0f, 1.0f);

class GUIDrawingMesaTest : public MesaCameraTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                                     &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D}))
            << "EGL with Mesa must start for this test";
        Object::CallInitializeClass();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        const std::string path = m_Resources.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
        m_Builtins = true;
        BuiltinTextures::Create();
        m_White = BuiltinTextures::GetWhiteTexture();
        ASSERT_NE(m_White, nullptr);
    }
    void TearDown() override
    {
        UninstallHookRows(ShadersHookRows());
        if (m_Device != nullptr)
        {
            SetShadersHooks(m_SavedShadersHooks);
            SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
            if (m_Builtins)
                CleanupBuiltinResourceManager();
            ResetMesaShaderScene();
        }
        if (GetPersistentManagerPtr() != nullptr)
            DestroyPersistentManager();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        StopMesaCamera();
    }

    // One repaint: the clip pushed under the matrix, then a red quad over
    // everything around it.
    std::vector<uint8_t> Frame(const Rectf& clip, const Matrix4x4f& matrix)
    {
        m_Device->BeginFrame();
        GfxRenderTargetSetup target{};
        target.cubemapFace = -1;
        target.color[0] = m_Color;
        target.depth = m_Depth;
        target.colorCount = 1;
        m_Device->SetRenderTargets(target);
        m_Device->SetViewport(RectInt(0, 0, kMesaPictureSize, kMesaPictureSize));
        const float background[4] = {kBackground.r, kBackground.g, kBackground.b, 1};
        m_Device->Clear(7, background, 1.0f, 0);
        GUIClipState state;
        InputEvent event;
        event.type = InputEvent::kRepaint;
        GUIClip::Begin(state, event);
        GUIClip::SetMatrix(state, event, matrix);
        GUIClip::Push(state, event, clip, Vector2f(0, 0), Vector2f(0, 0), false);
        GUITextureDrawing::DrawTexture(Rectf(-100, -100, 300, 300), m_White, 0, 0, 0, 0, 1.0f, 0.0f, 0.0f, 1.0f);
        GUIClip::Pop(state, event);
        GUIClip::End(state, event);
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }

    TemporaryFolder m_Resources{"velka-imgui-mesa"};
    ShadersHooks m_SavedShadersHooks;
    bool m_Builtins = false;
    bool m_CreatedFileSystem = false;
    Texture2D* m_White = nullptr;
};

TEST_F(GUIDrawingMesaTest, TheGUIShadersRunOnTheDevice)
{
    for (Velka::Material* material :
         {GUITextureDrawing::GetClipMaterial(), GUITextureDrawing::GetClipTextMaterial(), GUITextureDrawing::GetBlitMaterial()})
    {
        ASSERT_NE(material, nullptr);
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_TRUE(material->GetShader()->IsSupported()) << material->GetShader()->GetName();
    }
}

TEST_F(GUIDrawingMesaTest, OnlyTheClipRectTakesTheQuadsColour)
{
    Matrix4x4f doubled;
    doubled.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    struct Case
    {
        const char* name;
        Rectf clip;
        Matrix4x4f matrix;
    };
    // Both show pixels 16 … 47 across and 16 … 31 down from the top.
    const Case cases[] = {{"identity", {16, 16, 32, 16}, Matrix4x4f::identity}, {"doubled", {8, 8, 16, 8}, doubled}};
    const ColorRGBAf red(1, 0, 0, 1);
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> pixels = Frame(c.clip, c.matrix);
        bool ok = true;
        for (int y = 0; y < kMesaPictureSize; y += 3)
            for (int x = 0; x < kMesaPictureSize; x += 3)
            {
                const bool inside = x >= 16 && x < 48 && y >= 16 && y < 32;
                const uint8_t* p = &pixels[(size_t(kMesaPictureSize - 1 - y) * kMesaPictureSize + size_t(x)) * 4];
                const bool near = Near(p, inside ? red : kBackground, 2);
                EXPECT_TRUE(near) << c.name << " at " << x << "," << y << ": " << Describe(p);
                ok = ok && near;
            }
        if (!ok)
            WritePicture(std::string("GUIDrawingMesaTest-") + c.name + ".png", pixels);
    }
}
} // namespace guimesa
