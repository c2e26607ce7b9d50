// The software cursor drawn on the OpenGL device (EGL, Mesa llvmpipe): a
// two-colour cursor texture set in software mode is drawn at the end of the
// frame through DrawGUITexture with the built-in GUI texture material (the
// half-grey tint shows the image as it is), at the input manager's mouse
// position moved by the hot spot, upright,
// into a cleared back buffer that is read back and compared with the
// picture computed here; hidden or hardware cursors draw nothing. On
// failure the picture is written beside the log. On the same device, a GUI
// layer's batched textures are compared with their single draws. EGL must
// start: the tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/Windows/PlayerShell/CursorImages.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/MesaDeviceGLES.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace
{
// The render surface, viewport, readback, headless screen manager and camera hook share this size,
// so mouse positions, drawn pixels and read-back indices use one coordinate range, 0 to 63.
constexpr int kScreen = 64;

void CursorScreenSize(int* w, int* h)
{
    *w = kScreen;
    *h = kScreen;
}

// These stand in for the system's cursor calls: creation and the arrow lookup return a null
// handle, and destroying or applying does nothing.
HCURSOR CursorNoCreate(int, int, int, int, const uint32_t*) { return nullptr; }
void CursorNoDestroy(HCURSOR) {}
HCURSOR CursorNoArrow() { return nullptr; }
int CursorSize32() { return 32; }
int CursorLimit256() { return 256; }
void CursorNoApply(HCURSOR) {}
// Filled by position, so the order here must follow the members of CursorBackEnd. With it the
// cursor manager keeps its state while no system cursor is made or shown.
const CursorBackEnd kStateOnly = {&CursorNoCreate, &CursorNoDestroy, &CursorNoArrow, &CursorSize32, &CursorLimit256, &CursorNoApply};

// Builds by hand the parts of the engine that both draw paths need around a Mesa device, then
// takes them down again. Hooks are changed on a copy of the saved set, so entries a test does not
// replace keep their values.
class SoftwareCursorMesaTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Thread::mainThreadId = Thread::GetCurrentThreadID();
        m_Device = CreateMesaDeviceGLES();
        // A failed assertion leaves SetUp at once and skips the test body, but GoogleTest still
        // runs TearDown, which therefore has to cope with a half-built fixture.
        ASSERT_NE(m_Device, nullptr) << "EGL with Mesa must start for these tests";
        SetGfxDevice(m_Device);
        GetVertexFormatCache().ClearDeclarations();
        m_SavedCameraHooks = GetCameraHooks();
        CameraHooks camera = m_SavedCameraHooks;
        camera.getScreenSize = &CursorScreenSize;
        SetCameraHooks(camera);
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                    &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_InputManager,
                    &RegisterClass_Camera, &RegisterClass_GUILayer, &RegisterClass_GUITexture});
        Object::CallInitializeClass();
        Corvex::InitializePropertyNames();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        // The cast is unchecked, so the hook relies on being handed nothing but textures.
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
        // The built-in resource file holds the GUI texture shader.
        ASSERT_TRUE(m_Folder.IsValid());
        // Remembers whether the file system was made here, so that TearDown leaves alone one that
        // already existed.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        const std::string resources = m_Folder.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(resources.c_str(), bytes));
        // The engine asks for its built-in resources by this library path; the remap leads it to
        // the file just written in the temporary folder. File and remap are in place before the
        // built-in resources are initialized.
        GetPersistentManager().SetPathRemap("library/velka default resources", resources.c_str());
        InitializeBuiltinResources();
        m_Input = static_cast<InputManager*>(Object::Produce(CLASS_ID(InputManager), 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kInputManager, m_Input);
        m_Screen = new ScreenManagerHeadless(kScreen, kScreen);
        SetScreenManager(m_Screen);
        SetCursorManagerBackEnd(kStateOnly);
        // The screen is a colour surface of the screen's size.
        m_Device->CreateRenderColorSurface(&m_Surface, 0, kScreen, kScreen, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
    }
    void TearDown() override
    {
        CleanupCursors();
        SetScreenManager(nullptr);
        UninstallHookRows(ShadersHookRows());
        // Null when SetUp stopped at its device assertion; the steps inside need the device or
        // state that SetUp builds only after that point.
        if (m_Device != nullptr)
        {
            SetShadersHooks(m_SavedShadersHooks);
            // Both slots are emptied before the scene is reset, so the context is not left
            // pointing at managers produced for this test.
            SetManagerPtrInContext(ManagerContext::kInputManager, nullptr);
            SetManagerPtrInContext(ManagerContext::kScriptMapper, nullptr);
            CleanupBuiltinResourceManager();
            ResetScene();
            // There is no persistent manager yet if SetUp stopped because the temporary folder was
            // not valid.
            if (GetPersistentManagerPtr() != nullptr)
                DestroyPersistentManager();
            if (m_CreatedFileSystem)
                DestroyFileSystem();
            Texture::CleanupClass();
            CleanupShaderGlobals();
            gDefaultPassContext.Destroy(&gDefaultPassContext);
            Shader::CleanupErrorShader();
            GetVertexFormatCache().ClearDeclarations();
            m_Device->InvalidateState();
            ConsoleCapture quiet; // still current: the device falls back to the back buffer
            if (m_Surface.IsValid())
                m_Device->DestroyRenderSurface(m_Surface);
            quiet.Finish();
            // The global device pointer is cleared before the device itself is destroyed at the
            // end of TearDown.
            SetGfxDevice(nullptr);
        }
        SetCameraHooks(m_SavedCameraHooks);
        DestroyMesaDeviceGLES(m_Device);
    }

    // 8 x 6, green above a red bottom row, so an upside-down draw shows.
    Texture2D* MakeCursorTexture()
    {
        auto* texture = static_cast<Texture2D*>(Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked));
        EXPECT_TRUE(texture->InitTexture(8, 6, kTexFormatRGBA32, 0, 1, 1));
        texture->SetFilterMode(0);
        ImageReference image;
        EXPECT_TRUE(texture->GetWriteImageReference(image, 0));
        // Row 0 is the bottom row of the image. It becomes (255, 0, 0, 255) and rows 1 to 5 become
        // (0, 255, 0, 255), so a draw that is flipped puts the red line on top.
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                uint8_t* pixel = image.GetRowPtr(y) + x * 4;
                pixel[0] = y == 0 ? 255 : 0;
                pixel[1] = y == 0 ? 0 : 255;
                pixel[2] = 0;
                pixel[3] = 255;
            }
        // Comes after the last write through the image reference, so the texture is updated with
        // the finished pixels.
        texture->UpdateImageData();
        return texture;
    }

    std::vector<uint8_t> DrawFrame() { return DrawFrameWith(&DrawSoftwareCursor); }

    // Runs one whole frame around the given callable, which may be a function pointer or a lambda.
    // Every picture in these tests passes through here, so two pictures differ only by what was
    // drawn and the state set beforehand.
    template<class Draw>
    std::vector<uint8_t> DrawFrameWith(Draw draw)
    {
        m_Device->BeginFrame();
        GfxRenderTargetSetup setup{};
        setup.color[0] = m_Surface;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        m_Device->SetRenderTargets(setup);
        m_Device->SetViewport(RectT<int>(0, 0, kScreen, kScreen));
        const float black[4] = {0, 0, 0, 1};
        // Each frame starts from black, so pixels the callable does not touch are known and
        // nothing remains from the frame before.
        m_Device->Clear(kGfxClearAll, black, 1.0f, 0);
        draw();
        Image image(kScreen, kScreen, kTexFormatRGBA32);
        // Read after the draw and before the frame ends. The result has 64 * 64 * 4 = 16384 bytes,
        // with the bottom row first.
        EXPECT_TRUE(m_Device->ReadbackImage(image, 0, 0, kScreen, kScreen, 0, 0));
        m_Device->EndFrame();
        return std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + kScreen * kScreen * 4);
    }

    // Bottom row first, as read back: red in the cursor's bottom row, green
    // above it, black elsewhere; the picture is written on a mismatch.
    void ExpectCursorAt(const std::vector<uint8_t>& pixels, int left, int bottom)
    {
        int wrong = 0;
        for (int y = 0; y < kScreen; ++y)
            for (int x = 0; x < kScreen; ++x)
            {
                // The ranges are half open: left 18 and bottom 25 cover columns 18 to 25 and rows
                // 25 to 30, with row 25 red. A position such as (-100, -100) puts no screen pixel
                // inside, which makes the whole expected picture black.
                const bool inside = x >= left && x < left + 8 && y >= bottom && y < bottom + 6;
                const uint8_t expected[3] = {uint8_t(inside && y == bottom ? 255 : 0), uint8_t(inside && y != bottom ? 255 : 0), 0};
                const uint8_t* px = &pixels[(size_t(y) * kScreen + size_t(x)) * 4];
                // Alpha is left out of the comparison, and a colour channel may be off by up to 2.
                for (int ch = 0; ch < 3; ++ch)
                    if (std::abs(int(px[ch]) - int(expected[ch])) > 2)
                    {
                        // Counts every wrong channel but reports only the first five, so a
                        // completely wrong picture does not flood the log.
                        if (++wrong <= 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << ch << " is " << int(px[ch]) << ", expected "
                                          << int(expected[ch]);
                    }
            }
        EXPECT_EQ(wrong, 0);
        if (wrong != 0)
        {
            std::vector<uint8_t> topDown(pixels.size());
            // Turns the rows round for the PNG, which starts at the top: output row 0 is taken
            // from read-back row 63.
            for (int row = 0; row < kScreen; ++row)
                std::copy_n(&pixels[size_t(kScreen - 1 - row) * kScreen * 4], kScreen * 4, &topDown[size_t(row) * kScreen * 4]);
            WriteTestImagePng("actual", kScreen, kScreen, topDown.data());
        }
    }

    GfxDeviceGLES* m_Device = nullptr;
    RenderSurfaceHandle m_Surface;
    CameraHooks m_SavedCameraHooks;
    ShadersHooks m_SavedShadersHooks;
    InputManager* m_Input = nullptr;
    ScreenManagerHeadless* m_Screen = nullptr;
    TemporaryFolder m_Folder{"velka-cursor"};
    bool m_CreatedFileSystem = false;
};
} // namespace

TEST_F(SoftwareCursorMesaTest, ASoftwareCursorIsDrawnUprightAtTheMouseMovedByTheHotSpot)
{
    Texture2D* texture = MakeCursorTexture();
    GetCursorManager().SetCursor(texture, Vector2f(2.0f, 1.0f), kCursorModeForceSoftware);
    ASSERT_EQ(GetCursorManager().GetCurrentCursorTexture(), texture);
    // Left edge 20.7 - 2 -> 18; top edge 30.2 + 1 -> 31, so rows 25 to 30.
    m_Input->mousePosition = Vector2f(20.7f, 30.2f);
    ExpectCursorAt(DrawFrame(), 18, 25);
    // A hot spot of (0, 0) puts the image's top-left corner at the pointer.
    GetCursorManager().SetCursor(texture, Vector2f(0.0f, 0.0f), kCursorModeForceSoftware);
    // The top edge is at 12 and the image is 6 high, so it fills rows 6 to 11 and the expected
    // bottom is 12 - 6 = 6.
    m_Input->mousePosition = Vector2f(40.0f, 12.0f);
    ExpectCursorAt(DrawFrame(), 40, 6);
}

TEST_F(SoftwareCursorMesaTest, HiddenAndHardwareCursorsDrawNothing)
{
    Texture2D* texture = MakeCursorTexture();
    // Well inside the screen: a cursor drawn by mistake would cover columns 20 to 27 and rows 14
    // to 19, and could not go unnoticed by being clipped.
    m_Input->mousePosition = Vector2f(20.0f, 20.0f);
    GetCursorManager().SetCursor(texture, Vector2f(0.0f, 0.0f), kCursorModeForceSoftware);
    m_Screen->SetCursorVisible(false);
    ExpectCursorAt(DrawFrame(), -100, -100);
    // Made visible again so that the next black frame is due to the cursor mode and not to the
    // cursor still being hidden.
    m_Screen->SetCursorVisible(true);
    GetCursorManager().SetCursor(texture, Vector2f(0.0f, 0.0f), kCursorModeAuto);
    ExpectCursorAt(DrawFrame(), -100, -100);
    GetCursorManager().SetCursor(nullptr, Vector2f(0.0f, 0.0f), kCursorModeAuto);
    ExpectCursorAt(DrawFrame(), -100, -100);
}

// The GUI layer's textures on the same device: overlapping translucent
// textures of one texture, which the layer draws as one batch, show the
// pixels of the same elements drawn one by one through the single-element
// path, in the same order; the reversed order shows other pixels, so the
// comparison sees the order.
TEST_F(SoftwareCursorMesaTest, AGUILayersBatchedTexturesShowThePixelsOfTheirSingleDraws)
{
    Texture2D* texture = MakeCursorTexture();
    Camera* camera = CreateGameObject("camera", "Camera", "GUILayer", nullptr)->QueryComponent<Camera>();
    std::vector<GUITexture*> elements;
    for (int i = 0; i < 4; ++i)
    {
        Velka::GameObject* go = CreateGameObject("e", "GUITexture", nullptr);
        // With zero scale and x and y at 0, the pixel inset alone sets the size and place of an
        // element. The rising z gives the layer the same order as the elements vector.
        go->QueryComponentTransform()->SetLocalScale(Vector3f(0.0f, 0.0f, 0.0f));
        go->QueryComponentTransform()->SetLocalPosition(Vector3f(0.0f, 0.0f, float(i)));
        GUITexture* element = go->QueryComponent<GUITexture>();
        // Neighbours are shifted by (9, 7) and so overlap by 17 x 14 pixels. The last one spans x
        // 31 to 57 and y 27 to 48, so all four fit the 64 pixel screen.
        element->SetPixelInset(Rectf(float(4 + 9 * i), float(6 + 7 * i), 26.0f, 21.0f));
        element->SetBorder(2, 2, 1, 1);
        // Green runs from 0.2 to 0.5 and alpha from 0.25 to 0.55. Because the elements differ and
        // are translucent, the blended colour where they overlap depends on the drawing order.
        element->SetColor(ColorRGBAf(0.5f, 0.2f + 0.1f * float(i), 0.4f, 0.25f + 0.1f * float(i)));
        element->SetTexture(texture);
        elements.push_back(element);
    }
    const Rectf cameraRect = camera->GetCameraRect();
    // Set once before the three frames, so they are all written under the same setting.
    m_Device->SetSRGBWrite(false);
    const std::vector<uint8_t> batched = DrawFrameWith([&] { RenderCameraGUILayer(*camera); });
    const std::vector<uint8_t> single = DrawFrameWith([&] {
        for (GUITexture* element : elements)
            element->RenderGUIElement(cameraRect);
    });
    const std::vector<uint8_t> reversed = DrawFrameWith([&] {
        for (auto it = elements.rbegin(); it != elements.rend(); ++it)
            (*it)->RenderGUIElement(cameraRect);
    });
    ASSERT_EQ(batched.size(), single.size());
    int wrong = 0, lit = 0, reorderedDiffers = 0;
    for (size_t i = 0; i < batched.size(); i += 4)
    {
        // The comparison binds tighter than the conditional, so this adds one for each pixel with
        // any colour. The other two counters count channels instead.
        lit += batched[i] + batched[i + 1] + batched[i + 2] != 0 ? 1 : 0;
        for (size_t c = 0; c < 3; ++c)
        {
            // The increment runs only when the difference is above 1, thanks to the short circuit;
            // the limit of five then holds back the messages, not the count.
            if (std::abs(int(batched[i + c]) - int(single[i + c])) > 1 && ++wrong <= 5)
                ADD_FAILURE() << "pixel " << (i / 4) % kScreen << "," << (i / 4) / kScreen << " channel " << c << " is "
                              << int(batched[i + c]) << ", one by one " << int(single[i + c]);
            // The threshold of 4 is wider than the 1 allowed between batched and single draws, so
            // small rounding differences are not taken for an effect of the order.
            reorderedDiffers += std::abs(int(single[i + c]) - int(reversed[i + c])) > 4 ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Two blank pictures would also match, so enough must have been drawn. The four rectangles add
    // up to 2184 pixels but cover only 1470 because they overlap; half the sum, 1092, stays below
    // that.
    EXPECT_GT(lit, 4 * 26 * 21 / 2);
    EXPECT_GT(reorderedDiffers, 0);
    if (wrong != 0)
    {
        std::vector<uint8_t> topDown(batched.size());
        for (int row = 0; row < kScreen; ++row)
            std::copy_n(&batched[size_t(kScreen - 1 - row) * kScreen * 4], kScreen * 4, &topDown[size_t(row) * kScreen * 4]);
        WriteTestImagePng("batched", kScreen, kScreen, topDown.data());
    }
}
