// Blits and the image-filter chain on the recording device: the quad's
// coordinates, refused passes, screen grabs, and which textures each filter
// reads and writes and when they go back to the pool.
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/TestSupport/CommandBufferTestSupport.h"

namespace blittest
{
// One line per filter callback that ran, in call order. It lives at namespace scope because the
// callbacks are plain functions with no test object to write to; SetUp empties it, so a test sees
// its own calls and no earlier ones.
std::vector<std::string> g_Filtered;
// A null texture is the screen. Textures are named by instance ID, so a name saved as text can
// still be compared after the texture has gone back to the pool.
std::string NameOf(RenderTexture* texture) { return texture == nullptr ? "screen" : std::to_string(texture->GetInstanceID()); }
} // namespace blittest

class BlitTest : public CommandBufferReplayTest
{
protected:
    void SetUp() override
    {
        CommandBufferReplayTest::SetUp();
        blittest::g_Filtered.clear();
        TexturesHooks hooks = GetTexturesHooks();
        // A fixed 64 by 32 camera rectangle, installed after the base set-up so that it stands on
        // top of the hooks found there. The filter targets below are made in the same size.
        hooks.currentCameraPixelRect = [](RectT<int>& r) {
            r = RectT<int>(0, 0, 64, 32);
            return true;
        };
        SetTexturesHooks(hooks);
    }
    // Returns the immediate-mode lines logged since the last clear, picked by their prefix, and
    // then empties the whole log. Other lines are lost as well, so a test that needs both has to
    // take the others first.
    std::vector<std::string> Immediate()
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.Lines())
            if (line.rfind("Immediate", 0) == 0)
                out.push_back(line);
        m_Device.ClearLog();
        return out;
    }
};

TEST_F(BlitTest, QuadSamplesUpsideDownFromAFlippedSource)
{
    Velka::Material* material = MakeMaterial(1);
    RenderTexture* upright = MakeRenderTexture(16, 16, "Upright");
    RenderTexture* flipped = MakeRenderTexture(16, 16, "Flipped");
    // The order matters: with upright render textures switched off first,
    // CorrectVerticalTexelSize(false) gives the texture a negative texel height. The assert stops
    // the test if the sign did not change, since the two sources would then be alike.
    gGraphicsCaps.renderTexturesUpright = false;
    flipped->CorrectVerticalTexelSize(false);
    ASSERT_LT(flipped->GetTexelSizeY(), 0.0f);
    m_Device.ClearLog();
    BlitWithMaterial(upright, nullptr, material, 0, false, -1);
    const std::vector<std::string> plain = Immediate();
    BlitWithMaterial(flipped, nullptr, material, 0, false, -1);
    const std::vector<std::string> turned = Immediate();
    const std::vector<std::string> corners = {"ImmediateTexCoordAll 0 0 0", "ImmediateTexCoordAll 0 1 0", "ImmediateTexCoordAll 1 1 0",
                                              "ImmediateTexCoordAll 1 0 0"};
    // The same corners in the same order with v replaced by 1 - v: the first goes from (0, 0) to
    // (0, 1), the third from (1, 1) to (1, 0). u is untouched.
    const std::vector<std::string> turnedCorners = {"ImmediateTexCoordAll 0 1 0", "ImmediateTexCoordAll 0 0 0",
                                                    "ImmediateTexCoordAll 1 0 0", "ImmediateTexCoordAll 1 1 0"};
    for (const auto& [lines, expected] : {std::pair{&plain, &corners}, std::pair{&turned, &turnedCorners}})
    {
        std::vector<std::string> uvs;
        for (const std::string& line : *lines)
            if (line.rfind("ImmediateTexCoordAll", 0) == 0)
                uvs.push_back(line);
        EXPECT_EQ(uvs, *expected);
        ASSERT_FALSE(lines->empty());
        EXPECT_EQ(lines->front(), "ImmediateBegin 2");
        EXPECT_EQ(lines->back(), "ImmediateEnd vertices=4");
    }
}

TEST_F(BlitTest, InvalidPassLogsAndDrawsNothing)
{
    // The argument is the pass count, as npasses=2 in the message shows: passes 0 and 1 exist, so
    // 3 is refused before any immediate call is made.
    Velka::Material* material = MakeMaterial(2);
    material->SetName("Glow");
    LogCapture log;
    m_Device.ClearLog();
    BlitWithMaterial(nullptr, nullptr, material, 3, false, -1);
    EXPECT_TRUE(Immediate().empty());
    EXPECT_EQ(log.Messages(LogType_Error), std::vector<std::string>{"Invalid pass number (3) for Graphics.Blit. Material=Glow, npasses=2"});
    // Every pass for -1: two quads.
    BlitWithMaterial(nullptr, nullptr, material, -1, false, -1);
    int quads = 0;
    for (const std::string& line : Immediate())
        quads += line == "ImmediateEnd vertices=4";
    EXPECT_EQ(quads, 2);
}

TEST_F(BlitTest, CopyWithoutSourceGrabsTheScreenAndWithoutShaderLogsEachTime)
{
    // No camera is made current in this test, so the grab starts at 0, 0 and takes the
    // destination's own 48 by 24 pixels.
    RenderTexture* destination = MakeRenderTexture(48, 24, "Grab");
    m_Device.ClearLog();
    BlitCopy(nullptr, destination);
    const std::vector<std::string> grabs = Take("GrabIntoRenderTexture");
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_NE(grabs[0].find(" 0 0 48 24"), std::string::npos) << grabs[0];

    LogCapture log;
    // A null destination is the screen, which needs the copy shader, and none has been registered
    // yet. Two calls give two messages: the error is not limited to the first time.
    BlitCopy(destination, nullptr);
    BlitCopy(destination, nullptr);
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{"Unable to use Blit. Shader is not yet initialized!",
                                                                     "Unable to use Blit. Shader is not yet initialized!"}));

    // With the shader, the copy material is made once, with hide flags 61.
    ScriptMapper* mapper = MakeMapper();
    Shader* copy = MakeShader(ShaderTest::ShaderText("Hidden/BlitCopy", ShaderTest::PassTextFallbackSubShader()));
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    mapper->AddShader(*copy);
    Velka::Material* material = GetBlitCopyMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetHideFlags(), 61);
    EXPECT_EQ(GetBlitCopyMaterial(), material);
    m_Device.ClearLog();
    BlitCopy(destination, nullptr);
    EXPECT_EQ(Immediate().back(), "ImmediateEnd vertices=4");
}

namespace blittest
{
void ScreenSize(int* width, int* height)
{
    *width = 80;
    *height = 40;
}
} // namespace blittest

TEST_F(BlitTest, CopyWithoutSourceGrabsTheCurrentCamerasRectangle)
{
    const CameraHooks savedHooks = GetCameraHooks();
    CameraHooks hooks = savedHooks;
    hooks.getScreenSize = &blittest::ScreenSize;
    SetCameraHooks(hooks);
    auto* camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationLocked));
    camera->Reset();
    // In pixels this is x = 0.25 * 80 = 20, y = 0.5 * 40 = 20, width 0.5 * 80 = 40 and height 0.5
    // * 40 = 20, which differs from the destination's 48 by 24.
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 0.5f));
    GetRenderManager().SetCurrentCamera(camera);
    RenderTexture* destination = MakeRenderTexture(48, 24, "Grab");
    m_Device.ClearLog();
    BlitCopy(nullptr, destination);
    const std::vector<std::string> grabs = Take("GrabIntoRenderTexture");
    // The hooks go back before the first assert, because a failed ASSERT returns from the test and
    // would skip the restoring.
    SetCameraHooks(savedHooks);
    ASSERT_EQ(grabs.size(), 1u);
    // 80x40 screen, viewport from (0.25, 0.5) of half its size.
    EXPECT_NE(grabs[0].find(" 20 20 40 20"), std::string::npos) << grabs[0];
    DestroySingleObject(camera);
}

TEST_F(BlitTest, MultiTapOffsetsEveryUnitByTexels)
{
    Velka::Material* material = MakeMaterial(1);
    RenderTexture* source = MakeRenderTexture(8, 4, "Taps");
    // One offset per texture unit, in texels. A texel of the 8 by 4 source is 0.125 wide and 0.25
    // high, so unit 0 shifts by (0.125, 0) and unit 1 by (0, 0.5).
    const Vector2f offsets[2] = {Vector2f(1, 0), Vector2f(0, 2)};
    m_Device.ClearLog();
    BlitMultiTap(source, nullptr, material, 2, offsets, -1);
    std::vector<std::string> taps;
    for (const std::string& line : Immediate())
        if (line.rfind("ImmediateTexCoord ", 0) == 0)
            taps.push_back(line);
    ASSERT_EQ(taps.size(), 8u);
    EXPECT_EQ(taps[0], "ImmediateTexCoord 0 0.125 0 0");
    EXPECT_EQ(taps[1], "ImmediateTexCoord 1 0 0.5 0");
    // With two units per corner, entry 6 is the fourth corner's unit 0: its base coordinate (1, 0)
    // plus 0.125 gives 1.125, past the edge and not clamped.
    EXPECT_EQ(taps[6], "ImmediateTexCoord 0 1.125 0 0");
}

// ---------------------------------------------------------------- filters

namespace blittest
{
// Stands in for a filter: it draws nothing and notes its source, its destination and how many pool
// textures are out at that moment. The format is added only for a real destination, since the
// screen has no RenderTexture to ask.
void Record(Velka::Component*, RenderTexture* source, RenderTexture* destination)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    g_Filtered.push_back(NameOf(source) + " -> " + NameOf(destination) + " in use " + std::to_string(pool.GetInUseCount()) +
                         (destination != nullptr ? " format " + std::to_string(int(destination->GetColorFormat())) : ""));
}
// These two do the same as Record but are functions of their own, because a filter is recognised
// by its callback's address and the tests need filters that can be told apart.
void RecordToLDR(Velka::Component* c, RenderTexture* s, RenderTexture* d) { Record(c, s, d); }
void RecordThird(Velka::Component* c, RenderTexture* s, RenderTexture* d) { Record(c, s, d); }
// Removes the third filter from the set it runs in, as a script that
// destroys another filter's component would.
ImageFilters* g_RunningFilters = nullptr;
void RecordAndRemoveThird(Velka::Component* c, RenderTexture* s, RenderTexture* d)
{
    Record(c, s, d);
    // Removal goes by owner and callback, so a freshly made value finds the filter that was added.
    // g_RunningFilters must point at a live set whenever this callback runs.
    g_RunningFilters->RemoveImageFilter(ImageFilter{nullptr, &RecordThird, false, false});
}
} // namespace blittest

TEST_F(BlitTest, OneFinalFilterReadsTheSceneAndWritesTheTargetWithoutASpare)
{
    ImageFilters filters;
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::Record, false, false});
    filters.Prepare(false, false, 1);
    ASSERT_NE(filters.GetSceneTexture(), nullptr);
    const std::string scene = blittest::NameOf(filters.GetSceneTexture());
    filters.DoRender(nullptr, false, false, false, false);
    // Two textures are out during the filter and none was added for the output: a lone filter
    // writes straight to the screen.
    EXPECT_EQ(blittest::g_Filtered, std::vector<std::string>{scene + " -> screen in use 2"});
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    EXPECT_EQ(filters.GetSceneTexture(), nullptr);
    EXPECT_EQ(filters.GetLastTarget(), nullptr);
}

TEST_F(BlitTest, TwoFinalFiltersPassThroughASpareThatGoesBackToThePool)
{
    ImageFilters filters;
    RenderTexture* target = MakeRenderTexture(64, 32, "Target");
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::Record, false, false});
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::RecordThird, false, false});
    filters.Prepare(true, false, 1);
    const std::string scene = blittest::NameOf(filters.GetSceneTexture());
    filters.DoRender(target, true, false, false, false);
    ASSERT_EQ(blittest::g_Filtered.size(), 2u);
    // First: scene -> a spare (a third pool texture); second: that spare -> the target.
    const std::string first = blittest::g_Filtered[0];
    EXPECT_EQ(first.rfind(scene + " -> ", 0), 0u) << first;
    EXPECT_NE(first.find("in use 3"), std::string::npos) << first;
    const std::string spare = first.substr(scene.size() + 4, first.find(' ', scene.size() + 4) - scene.size() - 4);
    EXPECT_EQ(blittest::g_Filtered[1], spare + " -> " + blittest::NameOf(target) + " in use 3 format 0");
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    EXPECT_EQ(GetRenderBufferManager().GetFreeCount(), 3);
    EXPECT_EQ(filters.GetLastTarget(), target);
}

TEST_F(BlitTest, HighRangeSourceGoesBackAsSoonAsAFilterTransformsToLowRange)
{
    ImageFilters filters;
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::Record, false, false});
    // The first flag marks a filter that turns high range into low range. The output it writes is
    // already in the default low-range format, so the next filter gets a low-range source.
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::RecordToLDR, true, false});
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::RecordThird, false, false});
    filters.Prepare(false, true, 1);
    filters.DoRender(nullptr, false, false, false, true);
    const int hdr = int(GetGfxDevice().GetDefaultHDRRTFormat());
    const int ldr = int(GetGfxDevice().GetDefaultRTFormat());
    ASSERT_EQ(blittest::g_Filtered.size(), 3u);
    EXPECT_NE(blittest::g_Filtered[0].find("format " + std::to_string(hdr)), std::string::npos) << blittest::g_Filtered[0];
    EXPECT_NE(blittest::g_Filtered[1].find("format " + std::to_string(ldr)), std::string::npos) << blittest::g_Filtered[1];
    // During the third: the scene and the first output are back; the second's output and the second texture are out.
    EXPECT_NE(blittest::g_Filtered[2].find("in use 2"), std::string::npos) << blittest::g_Filtered[2];
    EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
}

TEST_F(BlitTest, WithoutRenderTexturesPrepareLogsOnceAndRenderDoesNothing)
{
    ImageFilters filters;
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::Record, false, false});
    gGraphicsCaps.npotRenderTextures = 0;
    LogCapture log;
    filters.Prepare(false, false, 1);
    filters.Prepare(false, false, 1);
    filters.DoRender(nullptr, false, false, false, false);
    EXPECT_EQ(log.Messages(LogType_Error),
              std::vector<std::string>{"can't use image filters (npot-RT are not supported or RT are disabled completely)"});
    EXPECT_TRUE(blittest::g_Filtered.empty());
    EXPECT_EQ(filters.GetSceneTexture(), nullptr);
}

TEST_F(BlitTest, FiltersOrderByComponentPositionAndRemoveByOwnerAndCallback)
{
    ImageFilters filters;
    // Components not on a game object count as position -1: each goes after the last one of the same position.
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::Record, false, false});
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::RecordThird, false, false});
    filters.AddImageFilter(ImageFilter{nullptr, &blittest::RecordToLDR, false, true});
    ASSERT_EQ(filters.GetFinalFilters().size(), 2u);
    EXPECT_EQ(filters.GetFinalFilters()[1].callback, &blittest::RecordThird);
    ASSERT_EQ(filters.GetOpaqueFilters().size(), 1u);
    filters.RemoveImageFilter(ImageFilter{nullptr, &blittest::Record, false, false});
    ASSERT_EQ(filters.GetFinalFilters().size(), 1u);
    EXPECT_EQ(filters.GetFinalFilters()[0].callback, &blittest::RecordThird);
}

TEST_F(BlitTest, AFilterRemovedByAnEarlierOneIsPassedOverWithOneWarningAndThePictureStillReachesTheTarget)
{
    ImageFilters filters;
    blittest::g_RunningFilters = &filters;
    RenderTexture* target = MakeRenderTexture(64, 32, "Target");
    // The copy shader must be there, because the skipped filter's place is taken by a plain copy
    // into the target.
    Shader* copy = MakeShader(ShaderTest::ShaderText("Hidden/BlitCopy", ShaderTest::PassTextFallbackSubShader()));
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    MakeMapper()->AddShader(*copy);
    // One capture spans both runs, so the single expected warning also shows that the second run
    // adds none.
    LogCapture log;
    for (int run = 0; run < 2; ++run)
    {
        filters.AddImageFilter(ImageFilter{nullptr, &blittest::RecordAndRemoveThird, false, false});
        filters.AddImageFilter(ImageFilter{nullptr, &blittest::RecordThird, false, false});
        filters.Prepare(true, false, 1);
        m_Device.ClearLog();
        filters.DoRender(target, true, false, false, false);
        // The other filter was taken out during the run, so removing this one leaves the set empty
        // and the next run adds both again without duplicates.
        filters.RemoveImageFilter(ImageFilter{nullptr, &blittest::RecordAndRemoveThird, false, false});
        // Only the first ran; its output was copied into the target in the second one's place.
        ASSERT_EQ(blittest::g_Filtered.size(), size_t(run + 1));
        const std::vector<std::string> drawn = Immediate();
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back(), "ImmediateEnd vertices=4");
        EXPECT_EQ(filters.GetLastTarget(), target);
        EXPECT_EQ(GetRenderBufferManager().GetInUseCount(), 0);
    }
    EXPECT_EQ(log.Messages(LogType_Warning),
              std::vector<std::string>{"An image filter was removed while its camera's filters ran; it is skipped"});
    // filters is a local, so the global must not keep its address.
    blittest::g_RunningFilters = nullptr;
}
