// GUI quads clipped through the clip texture on the OpenGL device (EGL,
// Mesa llvmpipe): a quad far larger than the clip rect is drawn through the
// clip material, and only the pixels of the clip rect, placed by the GUI
// matrix, take its colour; and a whole 640 x 480 frame of styled controls
// against a picture computed from their rects and glyphs. On failure the
// picture is written beside the log.
// EGL must start: these tests fail, they never skip, when it does not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Camera/TestSupport/MesaCameraTest.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/IMGUI/Drawing/GUIClip.h"
#include "Runtime/IMGUI/Drawing/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/Fixtures/GUISkinFixtures.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/TestImage.h"

namespace guimesa
{
// Opaque blue shares no lit channel with the red test quad. It serves both as the clear colour and
// as the colour expected wherever nothing is drawn.
const ColorRGBAf kBackground(0.0f, 0.0f, 1.0f, 1.0f);

// Fixture that builds enough of the engine on a Mesa device to draw with the GUI's materials.
// Tests either call Frame for one clipped quad, or BeginClearedFrame with surfaces of their own.
class GUIDrawingMesaTest : public MesaCameraTest
{
protected:
    // An ASSERT here ends SetUp early and skips the test body, but TearDown still runs, so what
    // was created is recorded along the way.
    void SetUp() override
    {
        ASSERT_TRUE(StartMesaCamera({&RegisterSceneClasses, &RegisterClass_Shader, &RegisterClass_ScriptMapper, &RegisterClass_CGProgram,
                                     &Velka::RegisterClass_Material, &RegisterClass_Texture, &RegisterClass_Texture2D, &RegisterClass_Font,
                                     &RegisterClass_Mesh}))
            << "EGL with Mesa must start for this test";
        Object::CallInitializeClass();
        InstallHookRows(ShadersHookRows());
        InitializeShaderGlobals();
        // The copy is taken before getShaderTexture is replaced, so TearDown can put the earlier
        // table back.
        m_SavedShadersHooks = GetShadersHooks();
        ShadersHooks shaders = m_SavedShadersHooks;
        // The cast is unchecked: an object handed to this hook must be a Texture.
        shaders.getShaderTexture = [](const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); };
        SetShadersHooks(shaders);
        auto* mapper = static_cast<ScriptMapper*>(Object::Produce(94, 0, kMemBaseObject, kObjectCreationLocked));
        SetManagerPtrInContext(ManagerContext::kScriptMapper, mapper);
        // A file system may already exist; the flag makes TearDown destroy only one that was
        // created here.
        m_CreatedFileSystem = GetFileSystem() == nullptr;
        if (m_CreatedFileSystem)
            CreateFileSystem();
        CreatePersistentManager(2);
        SerializeByteArray bytes;
        WriteBuiltinShaderResourceFile(bytes, false, true);
        const std::string path = m_Resources.PathOf("velka default resources");
        ASSERT_TRUE(WriteBytesToFile(path.c_str(), bytes));
        // The remap is in place before InitializeBuiltinResources, so a lookup of the library path
        // reaches the file just written to the temporary folder.
        GetPersistentManager().SetPathRemap("library/velka default resources", path.c_str());
        InitializeBuiltinResources();
        // Set only once the built-in resources are initialised; after an earlier failure TearDown
        // then skips their cleanup.
        m_Builtins = true;
        BuiltinTextures::Create();
        // With a white texture the drawn colour comes from the tint alone, so expected colours can
        // be compared directly.
        m_White = BuiltinTextures::GetWhiteTexture();
        ASSERT_NE(m_White, nullptr);
    }
    // Undoes SetUp roughly in reverse. The checks let it run after a SetUp that stopped halfway,
    // for instance when the device did not start.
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
        // The persistent manager goes before the file system, the reverse of the order in which
        // they were created.
        if (GetPersistentManagerPtr() != nullptr)
            DestroyPersistentManager();
        if (m_CreatedFileSystem)
            DestroyFileSystem();
        StopMesaCamera();
    }

    // A frame begun on the surfaces, cleared to the background.
    void BeginClearedFrame(RenderSurfaceHandle color, RenderSurfaceHandle depth, int width, int height)
    {
        // The frame is left open: the caller draws, reads back and must then call EndFrame itself.
        m_Device->BeginFrame();
        GfxRenderTargetSetup target{};
        target.cubemapFace = -1;
        target.color[0] = color;
        target.depth = depth;
        target.colorCount = 1;
        m_Device->SetRenderTargets(target);
        m_Device->SetViewport(RectInt(0, 0, width, height));
        const float background[4] = {kBackground.r, kBackground.g, kBackground.b, 1};
        m_Device->Clear(7, background, 1.0f, 0);
    }

    // One repaint: the clip pushed under the matrix, then a red quad over
    // everything around it.
    std::vector<uint8_t> Frame(const Rectf& clip, const Matrix4x4f& matrix)
    {
        BeginClearedFrame(m_Color, m_Depth, kMesaPictureSize, kMesaPictureSize);
        // A fresh state for each frame, so no clip or matrix is carried over from the case before.
        GUIClipState state;
        InputEvent event;
        event.type = InputEvent::kRepaint;
        GUIClip::Begin(state, event);
        // The matrix is set before the push, so the clip rect is given in the matrix's space: (8,
        // 8, 16, 8) under a scale of 2 covers 16 to 48 across and 16 to 32 down.
        GUIClip::SetMatrix(state, event, matrix);
        GUIClip::Push(state, event, clip, Vector2f(0, 0), Vector2f(0, 0), false);
        // The quad is 300 units a side and overshoots the clip on all four sides, also after the
        // clip's origin has shifted it: with the clip at (16, 16) it spans -84 to 216. Any edge
        // seen in the picture is therefore the clip's, not the quad's.
        GUITextureDrawing::DrawTexture(Rectf(-100, -100, 300, 300), m_White, 0, 0, 0, 0, 1.0f, 0.0f, 0.0f, 1.0f);
        GUIClip::Pop(state, event);
        GUIClip::End(state, event);
        // The pixels are read while the frame is still open, before EndFrame.
        std::vector<uint8_t> pixels = ReadBack();
        m_Device->EndFrame();
        return pixels;
    }

    // Holds the generated resource file that the persistent manager's remap points to.
    TemporaryFolder m_Resources{"velka-imgui-mesa"};
    ShadersHooks m_SavedShadersHooks;
    bool m_Builtins = false;
    bool m_CreatedFileSystem = false;
    // Obtained from BuiltinTextures; the fixture keeps the pointer and does not delete it.
    Texture2D* m_White = nullptr;
};

// Checks the materials on their own, so that a shader the device rejects is reported by name
// rather than as wrong pixels in the picture tests.
TEST_F(GUIDrawingMesaTest, TheGUIShadersRunOnTheDevice)
{
    for (Velka::Material* material :
         {GUITextureDrawing::GetClipMaterial(), GUITextureDrawing::GetClipTextMaterial(), GUITextureDrawing::GetBlitMaterial()})
    {
        // Fatal, because the following lines dereference the material and then its shader.
        ASSERT_NE(material, nullptr);
        ASSERT_NE(material->GetShader(), nullptr);
        EXPECT_TRUE(material->GetShader()->IsSupported()) << material->GetShader()->GetName();
    }
}

// Draws the same screen area in two ways, once with the clip in pixels and once with a clip of
// half the size under a doubling matrix, and expects the same picture from both.
TEST_F(GUIDrawingMesaTest, OnlyTheClipRectTakesTheQuadsColour)
{
    Matrix4x4f doubled;
    doubled.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    struct Case
    {
        // Used in the failure messages and in the name of the picture file.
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
        // Every third pixel is enough, as the samples lie close to the clip's edges: 15 and 18
        // straddle the left and top, 45 and 48 the right, 30 and 33 the bottom.
        for (int y = 0; y < kMesaPictureSize; y += 3)
            for (int x = 0; x < kMesaPictureSize; x += 3)
            {
                const bool inside = x >= 16 && x < 48 && y >= 16 && y < 32;
                // The read-back holds its rows bottom up while GUI coordinates run top down, so y
                // = 0 is taken from the last row. A pixel is four bytes.
                const uint8_t* p = &pixels[(size_t(kMesaPictureSize - 1 - y) * kMesaPictureSize + size_t(x)) * 4];
                const bool near = Near(p, inside ? red : kBackground, 2);
                EXPECT_TRUE(near) << c.name << " at " << x << "," << y << ": " << Describe(p);
                // Mismatches do not stop the loop; they are gathered here so that the picture is
                // written once per case, after all samples.
                ok = ok && near;
            }
        if (!ok)
            WritePicture(std::string("GUIDrawingMesaTest-") + c.name + ".png", pixels);
    }
}

// A 640 x 480 GUI frame: a window's background with a box, an "OK" button
// and a label inside the window's clip, in the built-in skin's styles over
// the white texture tinted by the GUI's background colour, the texts in a font whose glyphs
// are solid blocks. The expected picture is computed from the styles' rects
// and the glyph quads of the texts' cached meshes; every pixel must match
// it within 8 per channel, or match a neighbour's expected colour (edges
// may fall one pixel either way).
constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

// Installed as the camera's screen size hook, so code that asks for the screen size gets that of
// this test's surfaces.
void FrameScreenSize(int* width, int* height)
{
    *width = kFrameWidth;
    *height = kFrameHeight;
}

// A small software painter for the expected picture. Rows run top down, and a later fill replaces
// an earlier one without blending, so calls must follow the order in which the GUI draws.
struct ExpectedFrame
{
    std::vector<ColorRGBAf> pixels = std::vector<ColorRGBAf>(size_t(kFrameWidth) * kFrameHeight, kBackground);

    void Fill(float x0, float y0, float x1, float y1, const ColorRGBAf& c)
    {
        // A pixel belongs to the rect when its centre does, with the left and top edges included
        // and the right and bottom left out. From 100 to 106, the centres 100.5 to 105.5 match,
        // which gives six pixels. Parts of a rect outside the frame are dropped, as only pixels of
        // the frame are visited.
        for (int y = 0; y < kFrameHeight; ++y)
            for (int x = 0; x < kFrameWidth; ++x)
                if (float(x) + 0.5f >= x0 && float(x) + 0.5f < x1 && float(y) + 0.5f >= y0 && float(y) + 0.5f < y1)
                    pixels[size_t(y) * kFrameWidth + size_t(x)] = c;
    }
    void Fill(const Rectf& r, const ColorRGBAf& c) { Fill(r.x, r.y, r.x + r.width, r.y + r.height, c); }

    // The glyph quads of the style's text for content drawn at rect.
    void Text(const GUIStyle& style, GUIStyleContext& context, const Rectf& rect, const GUIContent& content)
    {
        // The first state's colour is the right one because the test keeps the mouse away from the
        // controls.
        const ColorRGBAf& c = style.states[0].textColor;
        CachedTextMesh* mesh = GetGUIStyleTextMesh(style, context, rect, content, GUITextureDrawing::ToColor32(c.r, c.g, c.b, c.a));
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->mesh, nullptr);
        // Padding shrinks the rect from both sides: left and top move the origin, while the width
        // loses left plus right and the height top plus bottom.
        const Rectf padded(rect.x + float(style.padding.left), rect.y + float(style.padding.top),
                           rect.width - float(style.padding.left + style.padding.right),
                           rect.height - float(style.padding.top + style.padding.bottom));
        const GUIContentPlacement placement = PlaceGUIContent(padded, Vector2f(0.0f, 0.0f), Vector2f(mesh->rect.width, mesh->rect.height),
                                                              style.imagePosition, style.alignment, Vector2f(0.0f, 0.0f));
        // The mesh's vertices are not yet in frame coordinates; this offset moves them to where
        // the placement puts the text.
        const Vector2f offset = GetTextOffset(*mesh, placement.textRect);
        std::vector<Vector3f> vertices(mesh->mesh->GetVertexCount());
        mesh->mesh->ExtractVertexArray(vertices.data());
        // Four vertices make one glyph, so any other remainder would make the loop below read past
        // the end. An empty mesh is rejected too, since it would expect no text at all.
        ASSERT_EQ(vertices.size() % 4, 0u);
        ASSERT_FALSE(vertices.empty());
        for (size_t g = 0; g < vertices.size(); g += 4)
        {
            // The bounds of the four corners are taken, so neither the order of the vertices nor
            // the negative glyph height matters.
            float x0 = vertices[g].x, x1 = x0, y0 = vertices[g].y, y1 = y0;
            for (size_t v = g + 1; v < g + 4; ++v)
            {
                x0 = std::min(x0, vertices[v].x);
                x1 = std::max(x1, vertices[v].x);
                y0 = std::min(y0, vertices[v].y);
                y1 = std::max(y1, vertices[v].y);
            }
            Fill(x0 + offset.x, y0 + offset.y, x1 + offset.x, y1 + offset.y, c);
        }
    }
};

// Renders a window with three controls through GUIState, reads the frame back and compares it with
// the picture ExpectedFrame builds. Drawing and expectation share the styles, rects and cached
// text meshes, while the rasterising is done separately.
TEST_F(GUIDrawingMesaTest, AWindowWithABoxAButtonAndALabelDrawsTheStylesRectsAndGlyphs)
{
    CameraHooks hooks = GetCameraHooks();
    // Only this entry of the hook table changes; the others keep the values just read.
    hooks.getScreenSize = &FrameScreenSize;
    SetCameraHooks(hooks);
    SetupTextRenderingModule();
    // The test needs 640 x 480 surfaces of its own, as the fixture's have the smaller picture's
    // size. They are destroyed at the end.
    TextureID colorID, depthID;
    RenderSurfaceHandle color, depth;
    m_Device->AllocTextureID(&colorID);
    m_Device->AllocTextureID(&depthID);
    m_Device->CreateRenderColorSurface(&color, colorID, kFrameWidth, kFrameHeight, 1, 1, kTexDim2D, RenderTextureFormat(0), 0);
    m_Device->CreateRenderDepthSurface(&depth, depthID, kFrameWidth, kFrameHeight, 1, kTexDim2D, DepthBufferFormat(2), 0);

    // Glyphs are 6 x 8 blocks of the white texture, 7 apart.
    auto* font = static_cast<Font*>(Object::Produce(CLASS_ID(Font), 0, kMemBaseObject, kObjectCreationLocked));
    font->Reset();
    font->SetFontSize(10);
    font->SetLineSpacing(12.0f);
    font->SetTexture(PPtr<Texture>(m_White));
    Font::CharacterInfos infos;
    // These are all the characters the two texts use; a text with further letters needs them added
    // here.
    for (char c : std::string("OKHi"))
    {
        CharacterInfo info;
        info.index = uint32_t(c);
        // The height is negative, so the glyph extends from its origin towards negative y; its
        // size is still 8.
        info.vert = Rectf(0.0f, 0.0f, 6.0f, -8.0f);
        // The middle half of the texture, 0.25 to 0.75 on both axes, so sampling stays away from
        // the borders.
        info.uv = Rectf(0.25f, 0.25f, 0.5f, 0.5f);
        info.width = 7.0f;
        infos.push_back(info);
    }
    font->SetCharacterRects(infos);

    // The built-in game skin's styles, each background the white texture.
    const StoredGUISkin skin = MakeBuiltinGameSkin();
    // Works on a copy, as the skin is const. States without a background keep ID 0 and so stay
    // without one; the others get the white texture, and the style gets the test font.
    auto skinStyle = [&](int index) {
        GUIStyle style = skin.styles[size_t(index)];
        for (GUIStyleState& state : style.states)
            if (state.background.instanceID != 0)
                state.background.instanceID = m_White->GetInstanceID();
        style.font.instanceID = font->GetInstanceID();
        return style;
    };
    GUIStyle box = skinStyle(0), button = skinStyle(1), label = skinStyle(3), window = skinStyle(6);
    // The colours differ from each other and from the background by far more than the tolerance of
    // 8, so a control drawn in another's colour cannot pass.
    const ColorRGBAf windowColor(0.25f, 0.25f, 0.25f, 1), boxColor(0, 0.5f, 0, 1), buttonColor(0.75f, 0, 0, 1);
    // windowRect is in screen space and the other three are relative to it: the button at (10,
    // 100) ends up at (110, 180).
    const Rectf windowRect(100, 80, 300, 200), boxRect(10, 20, 120, 60), buttonRect(10, 100, 80, 30), labelRect(150, 20, 100, 20);
    GUIContent none, ok, hi;
    ok.text = UTF16String("OK");
    hi.text = UTF16String("Hi");

    BeginClearedFrame(color, depth, kFrameWidth, kFrameHeight);
    {
        GUIState gui;
        InputEvent repaint;
        repaint.type = InputEvent::kRepaint;
        // Outside all the rects, so no control is drawn as hovered.
        repaint.mousePosition = Vector2f(-100.0f, -100.0f);
        gui.SetEvent(repaint);
        InputEvent& event = gui.GetEvent();
        IDList ids;
        gui.BeginClip(event);
        gui.BeginOnGUI(ids);
        gui.m_BackgroundColor = windowColor;
        // The background colour is set before the context is made, and the context is made again
        // after each change, so the box is not drawn with the window's tint.
        GUIStyleContext context = gui.MakeStyleContext();
        // Drawn before the push below, so windowRect is still taken in screen space; the same rect
        // then becomes the clip for the controls.
        window.Draw(context, windowRect, none, false, false, false, false);
        GUIClip::Push(gui.m_Clip, event, windowRect, Vector2f(0, 0), Vector2f(0, 0), false);
        gui.m_BackgroundColor = boxColor;
        context = gui.MakeStyleContext();
        box.Draw(context, boxRect, none, false, false, false, false);
        gui.m_BackgroundColor = buttonColor;
        // A repaint is not a click, so the button must report false while still drawing itself.
        EXPECT_FALSE(gui.DoButton(buttonRect, ok, button));
        // buttonColor is still set here, yet no rect is expected for the label. If its style drew
        // a background, the comparison would find it in the button's colour.
        gui.DoLabel(labelRect, hi, label);
        GUIClip::Pop(gui.m_Clip, event);
        gui.EndOnGUI();
        GUIClip::End(gui.m_Clip, event);
    }
    Image image(kFrameWidth, kFrameHeight, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, kFrameWidth, kFrameHeight, 0, 0));
    m_Device->EndFrame();
    const uint8_t* pixels = image.GetImageData();

    // The controls in screen space: the window's clip moves them by its origin.
    const auto onScreen = [&](const Rectf& r) { return Rectf(r.x + windowRect.x, r.y + windowRect.y, r.width, r.height); };
    ExpectedFrame expected;
    // The window comes first, since the later fills must overwrite it.
    expected.Fill(windowRect, windowColor);
    expected.Fill(onScreen(boxRect), boxColor);
    expected.Fill(onScreen(buttonRect), buttonColor);
    {
        // A separate state supplies the context for the text meshes, as the one used for drawing
        // has already gone out of scope.
        GUIState measuring;
        GUIStyleContext context = measuring.MakeStyleContext();
        expected.Text(button, context, onScreen(buttonRect), ok);
        expected.Text(label, context, onScreen(labelRect), hi);
    }
    // An ASSERT inside Text returns from Text alone. Without this check the comparison would go on
    // against an incomplete picture.
    if (HasFatalFailure())
        return;

    int wrong = 0;
    std::string first;
    // A copy with the rows turned the right way up, used for counting the text pixels and for the
    // PNG.
    std::vector<uint8_t> topDown(size_t(kFrameWidth) * kFrameHeight * 4);
    for (int y = 0; y < kFrameHeight; ++y)
        for (int x = 0; x < kFrameWidth; ++x)
        {
            const uint8_t* p = &pixels[(size_t(kFrameHeight - 1 - y) * kFrameWidth + size_t(x)) * 4];
            std::copy_n(p, 4, &topDown[(size_t(y) * kFrameWidth + size_t(x)) * 4]);
            bool matched = false;
            // Searches the nine expected pixels around this one and stops at the first match. At
            // the border the position is clamped, so x = 0 compares column 0 twice instead of
            // reading outside.
            for (int dy = -1; dy <= 1 && !matched; ++dy)
                for (int dx = -1; dx <= 1 && !matched; ++dx)
                {
                    const int ex = std::clamp(x + dx, 0, kFrameWidth - 1), ey = std::clamp(y + dy, 0, kFrameHeight - 1);
                    matched = Near(p, expected.pixels[size_t(ey) * kFrameWidth + size_t(ex)], 8);
                }
            // The counter rises only for unmatched pixels, and the message is built just for the
            // first of them.
            if (!matched && wrong++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + ": " + Describe(p);
        }
    EXPECT_EQ(wrong, 0) << "first at " << first;
    // The texts are there: the four glyphs of both, in the skin's text colour.
    const auto count = [&](const ColorRGBAf& c) {
        int n = 0;
        for (size_t i = 0; i < size_t(kFrameWidth) * kFrameHeight; ++i)
            n += Near(&topDown[i * 4], c, 8) ? 1 : 0;
        return n;
    };
    const ColorRGBAf& textColor = button.states[0].textColor;
    // One count covers both texts, which works only if the label and the button share a text
    // colour; the red channel stands for it here.
    ASSERT_EQ(label.states[0].textColor.r, textColor.r);
    // Four glyphs of 6 x 8 give 192 pixels. The count is exact, so it also catches glyphs a pixel
    // too large or too small, which the neighbour search lets through.
    EXPECT_EQ(count(textColor), 4 * 6 * 8);
    if (wrong != 0)
        WriteTestImagePng("window", kFrameWidth, kFrameHeight, topDown.data());

    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
    CleanupTextRenderingModule();
}
} // namespace guimesa
