// The text-rendering module's setup and cleanup: the published interface,
// the per-frame cache trimming through its player-loop slot, and the flush
// after a loaded scene was integrated.
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Text/ITextRendering.h"
#include "Runtime/Text/Tests/TextTestSupport.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace
{
// Takes the place of the player loop: the hook stores callbacks here and the tests call them by
// index. It is static because the hook is a plain function pointer and cannot carry a fixture with
// it.
void (*s_Slots[kPlayerLoopSlotCount])() = {};
// A null callback is stored like any other, which is how a test sees that cleanup emptied the
// slot.
void SetSlot(PlayerLoopSlot slot, void (*callback)()) { s_Slots[size_t(slot)] = callback; }
constexpr size_t kTrimSlot = size_t(PlayerLoopSlot::TextMeshCacheTrim);
} // namespace

// Runs the module's real setup and cleanup around each test, on top of the font and the
// hand-driven clock of the cache fixture.
class TextRenderingModuleTest : public TextMeshCacheTest
{
protected:
    void SetUp() override
    {
        TextMeshCacheTest::SetUp();
        m_SavedHooks = GetTextHooks();
        TextHooks hooks = m_SavedHooks;
        hooks.setPlayerLoopSlot = &SetSlot;
        SetTextHooks(hooks);
        // Emptied before the module is set up, because setup writes its slot; clearing afterwards
        // would wipe that entry.
        std::fill(std::begin(s_Slots), std::end(s_Slots), nullptr);
        SetupTextRenderingModule();
    }
    void TearDown() override
    {
        // Cleanup runs while the hook still leads to SetSlot, so the slot is emptied in this
        // table. The saved hooks come back next, and the font and the time manager go last.
        CleanupTextRenderingModule();
        SetTextHooks(m_SavedHooks);
        TextMeshCacheTest::TearDown();
    }
    // One frame of the player: the time advance, then the module's slot.
    void PlayerFrame()
    {
        // Time moves first, so the trim sees the new frame number.
        NextFrame();
        ASSERT_NE(s_Slots[kTrimSlot], nullptr);
        s_Slots[kTrimSlot]();
    }
    TextHooks m_SavedHooks;
};

TEST_F(TextRenderingModuleTest, SetupPublishesTheInterfaceAndCleanupTakesItAway)
{
    ITextRendering* text = GetITextRendering();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(s_Slots[kTrimSlot], &TrimTextMeshCache);
    // Setup may touch just the one slot; a callback in another slot fails with that slot's name.
    for (size_t slot = 0; slot < kPlayerLoopSlotCount; ++slot)
        EXPECT_TRUE(slot == kTrimSlot || s_Slots[slot] == nullptr) << kPlayerLoopSlotNames[slot];

    // The arguments are those Get uses by default, so both calls must find the same entry and the
    // cache holds one, not two.
    CachedTextMesh* entry =
        text->GetGenerator(CacheText("ab"), m_Font, 0, 0, 0.0f, 4.0f, 1.0f, true, false, ColorRGBA32(255, 255, 255, 255), 1.0f, 0, 0);
    EXPECT_EQ(entry, Get("ab"));
    EXPECT_EQ(GetTextMeshCacheSize(), 1);

    // Cleanup is called in the middle of the test so its effects can be seen: the interface, the
    // slot and the cached entries must all be gone.
    CleanupTextRenderingModule();
    EXPECT_EQ(GetITextRendering(), nullptr);
    EXPECT_EQ(s_Slots[kTrimSlot], nullptr);
    EXPECT_EQ(GetTextMeshCacheSize(), 0);
    // A scene integrated after the cleanup no longer reaches the cache.
    Get("ab");
    // The entry made just before must survive this event, which shows that cleanup removed the
    // module's callback.
    GlobalCallbacks::Get().afterSceneIntegration.Invoke();
    EXPECT_EQ(GetTextMeshCacheSize(), 1);
    FlushTextMeshCacheEntries();
    SetupTextRenderingModule(); // for TearDown
}

TEST_F(TextRenderingModuleTest, AGeneratorUsedInAFrameLivesFiveMoreFrames)
{
    // Brings the clock to a known frame without calling the slot. The entry is then used in frame
    // 10, is still there in frame 15, five frames later, and is gone in frame 16.
    while (m_Time->GetFrameCount() < 10)
        NextFrame();
    ASSERT_EQ(m_Time->GetFrameCount(), 10);
    GetITextRendering()->GetGenerator(CacheText("abc"), m_Font, 0, 0, 0.0f, 4.0f, 1.0f, true, false, ColorRGBA32(255, 255, 255, 255), 1.0f,
                                      0, 0);
    for (int frame = 11; frame <= 16; ++frame)
    {
        PlayerFrame();
        ASSERT_EQ(m_Time->GetFrameCount(), frame);
        EXPECT_EQ(GetTextMeshCacheSize(), frame <= 15 ? 1 : 0) << frame;
    }
}

TEST_F(TextRenderingModuleTest, IntegratingALoadedSceneFlushesTheCache)
{
    Get("a");
    Get("b");
    ASSERT_EQ(GetTextMeshCacheSize(), 2);
    GlobalCallbacks::Get().afterSceneIntegration.Invoke();
    EXPECT_EQ(GetTextMeshCacheSize(), 0);
    Get("a");
    // The same flush again, this time asked for through the interface instead of the scene event.
    GetITextRendering()->FlushCache();
    EXPECT_EQ(GetTextMeshCacheSize(), 0);
}

TEST_F(TextRenderingModuleTest, InterfaceForwardsCaretsAndMeasuring)
{
    ITextRendering* text = GetITextRendering();
    CachedTextMesh* entry = Get("abc");
    const Rectf rect(10.0f, 20.0f, 100.0f, 50.0f);
    // The indices include one below the text, its end at 3, and one far beyond it. The results are
    // compared with the free function, so this checks the forwarding and not the positions.
    for (int index : {-1, 0, 2, 3, 9})
        EXPECT_EQ(text->GetCursorPosition(*entry, rect, index), GetCursorPosition(*entry, rect, index)) << index;
    // The point's x is 10 + 12 + 1 = 23, one unit past the start of the third letter at 22, so the
    // index is 2.
    EXPECT_EQ(text->GetCursorIndex(*entry, rect, Vector2f(10.0f + 2.0f * kCacheAdvance + 1.0f, 21.0f)), 2);

    const struct
    {
        const char* text;
        float width;
        int expected;
    } cases[] = {
        {"abc", 100.0f, 3}, // all fit
        {"abc", 13.0f, 2},  // 6 + 6 fit, 18 does not
        {"abc", 5.0f, 0},
        {"abxc", 100.0f, -1}, // x has no advance
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string s = c.text;
        // Widens the plain letters to the 16-bit units that the interface takes.
        const std::vector<uint16_t> units(s.begin(), s.end());
        EXPECT_EQ(text->GetCharacterCountInWidth(*m_Font, units.data(), int(units.size()), c.width, 0, 0), c.expected);
    }
}

// Through the module manager: the module's classes exist only when it is
// registered, and its setup and cleanup publish and take away the interface.
TEST(TextRenderingModule, ClassesAndInterfaceComeWithTheModuleOnly)
{
    Thread::mainThreadId = Thread::GetCurrentThreadID();
    for (bool withModule : {false, true})
    {
        SCOPED_TRACE(withModule);
        // Starts each pass with no manager and no registered modules, so nothing left by another
        // test can bring the text classes in.
        ModuleManager::Destroy();
        for (int module = 0; module < kModuleCount; ++module)
            SetModuleRegistrationFunction(ModuleIndex(module), nullptr);
        if (withModule)
            SetModuleRegistrationFunction(kModuleTextRendering, &RegisterModule_TextRendering);
        StartObjectModel({&RegisterAllClasses});
        EXPECT_EQ(Object::ClassIDToRTTI(CLASS_ID(Font)) != nullptr, withModule);
        EXPECT_EQ(Object::ClassIDToRTTI(CLASS_ID(TextMesh)) != nullptr, withModule);
        EXPECT_EQ(Object::ClassIDToRTTI(CLASS_ID(GUIText)) != nullptr, withModule);
        ModuleManager::Get().InvokeSetup();
        EXPECT_EQ(GetITextRendering() != nullptr, withModule);
        ModuleManager::Get().InvokeCleanupAllModules();
        EXPECT_EQ(GetITextRendering(), nullptr);
        ResetObjectModel();
        Font::CleanupClass();
    }
    // Leaves no registration and no manager behind for later tests.
    SetModuleRegistrationFunction(kModuleTextRendering, nullptr);
    ModuleManager::Destroy();
}
