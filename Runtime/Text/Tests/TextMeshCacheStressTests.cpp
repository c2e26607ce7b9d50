// The text-mesh cache under load: 100,000 different texts in a dynamic
// font, requested a thousand a frame, trimmed every frame and flushed by
// font texture rebuilds, must keep the cache bounded and leave nothing
// behind (the sanitizer builds check the meshes' memory).
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/HookTable.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Text/TextMeshCache.h"

namespace
{
class TextMeshCacheStressTest : public TextMeshCacheTest
{
protected:
    void SetUp() override
    {
        TextMeshCacheTest::SetUp();
        m_SavedHooks = GetTextHooks();
        InstallHookRows(TextHookRows());
    }
    void TearDown() override
    {
        UninstallHookRows(TextHookRows());
        SetTextHooks(m_SavedHooks);
        TextMeshCacheTest::TearDown();
    }
    TextHooks m_SavedHooks;
};
} // namespace

TEST_F(TextMeshCacheStressTest, AHundredThousandTextsTrimmedAndFlushedAcrossTextureRebuilds)
{
    const std::vector<char> data = ReadDebianFontFile("DejaVuSans.ttf");
    ASSERT_FALSE(data.empty()) << "fonts-dejavu-core is needed";
    Font* font = MakeDynamicFont(16, data, {"DejaVu Sans"});
    ASSERT_TRUE(font->IsDynamic());
    constexpr int kTexts = 100000, kPerFrame = 1000, kFramesPerRebuild = 10;
    int frame = 0;
    for (int i = 0; i < kTexts; ++i)
    {
        const std::string text = "Text " + std::to_string(i) + (i % 3 == 0 ? " <b>bold</b>" : "");
        CachedTextMesh* entry = GetCachedTextMesh(CacheText(text.c_str()), font, i % 9, i % 3, (i % 2) * 50.0f, 4.0f, 1.0f, true, false,
                                                  ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->mesh, nullptr) << text;
        if ((i + 1) % kPerFrame != 0)
            continue;
        NextFrame();
        TrimTextMeshCache();
        ++frame;
        // Alive for five unrequested frames, then gone: at most six frames' worth.
        ASSERT_LE(GetTextMeshCacheSize(), 6 * kPerFrame) << frame;
        ASSERT_GT(GetTextMeshCacheSize(), 0) << frame;
        if (frame % kFramesPerRebuild == 0)
        {
            RebuildAllDynamicFontTextures();
            ASSERT_EQ(GetTextMeshCacheSize(), 0) << frame;
        }
    }
    // Requested again after a rebuild, a text makes a fresh entry.
    CachedTextMesh* again =
        GetCachedTextMesh(CacheText("Text 1"), font, 1, 1, 50.0f, 4.0f, 1.0f, true, false, ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
    ASSERT_NE(again->mesh, nullptr);
    EXPECT_EQ(GetTextMeshCacheSize(), 1);
    for (int f = 0; f < 6; ++f)
    {
        NextFrame();
        TrimTextMeshCache();
    }
    EXPECT_EQ(GetTextMeshCacheSize(), 0);
}
