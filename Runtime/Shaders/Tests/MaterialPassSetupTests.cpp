// Material pass setup: applying on a device that cannot record, the
// four-entry display-list cache on one that can (lookups, least recently
// used eviction, drops after property writes and shader changes), passes
// that are never recorded, the context's keywords restored on both paths
// and the set-pass count; and two threads releasing one display list.
#include <atomic>
#include <thread>

#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/TestSupport/ShaderRuntimeTestSupport.h"

namespace ShaderTest
{
namespace
{
std::atomic<int> s_LiveLists{0};
std::atomic<int> s_DestroyedLists{0};

class CountedDisplayList : public GfxDisplayList
{
public:
    explicit CountedDisplayList(int serial) : m_Serial(serial) { ++s_LiveLists; }
    void Play(const Corvex::PropertySheet*) override { ++m_Plays; }
    int m_Serial;
    int m_Plays = 0;

protected:
    ~CountedDisplayList() override
    {
        --s_LiveLists;
        ++s_DestroyedLists;
    }
};

// The shader test device that records: every recording ends in a countable list.
class CountingRecordingDevice : public ShaderTestDevice
{
public:
    bool BeginRecording() override
    {
        ++m_Begins;
        return true;
    }
    bool EndRecording(GfxDisplayList** out, const Corvex::PropertySheet*) override
    {
        if (m_FailEnd)
            return false;
        auto* list = new CountedDisplayList(++m_Ends);
        m_LastList = list;
        *out = list;
        return true;
    }
    int m_Begins = 0;
    int m_Ends = 0;
    bool m_FailEnd = false;
    CountedDisplayList* m_LastList = nullptr;
};
} // namespace

class MaterialPassSetupTest : public ShaderRuntimeTest
{
protected:
    void SetUp() override
    {
        ShaderRuntimeTest::SetUp();
        m_Recording.SetOpenGLLevel(13);
        s_LiveLists = 0;
        s_DestroyedLists = 0;
    }
    void TearDown() override
    {
        Velka::Material::ResetAllMaterialsCachedPasses();
        SetGfxDevice(&m_Device);
        ShaderRuntimeTest::TearDown();
        EXPECT_EQ(s_LiveLists.load(), 0);
    }
    void UseRecordingDevice() { SetGfxDevice(&m_Recording); }
    Velka::Material* MakeMaterial(const std::string& passState,
                                  const std::string& props = "_ZWrite (\"Z\", Float) = 1 _Gloss (\"G\", Float) = 0")
    {
        Shader* s = MakeShader("Shader \"Setup\" { Properties { " + props + " } SubShader { " + PassText(passState) + "} }");
        auto* m = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        m->SetShader(s);
        return m;
    }
    static Corvex::Pass* FirstPass(Velka::Material* m) { return m->GetShader()->GetParsedShader()->subShaders[0]->passes[0]; }
    static ShaderKeywordSet Keywords(int bit)
    {
        ShaderKeywordSet k;
        k.Enable(bit);
        return k;
    }
    int SetPassCalls() const { return GetGfxDevice().GetFrameStats().GetSetPassCalls(); }

    CountingRecordingDevice m_Recording;
    Corvex::ShaderPassContext m_Context;
};

TEST_F(MaterialPassSetupTest, DeviceThatCannotRecordAppliesEveryTime)
{
    Velka::Material* m = MakeMaterial("ZWrite [_ZWrite]");
    Corvex::Pass* pass = FirstPass(m);
    const int calls = SetPassCalls();
    for (bool allow : {false, true, true})
    {
        const size_t lines = m_Device.Lines().size();
        EXPECT_NE(m->SetPassFast(pass, m_Context, m->GetShader(), 0, allow), nullptr);
        EXPECT_GT(m_Device.Lines().size(), lines) << "applied";
        if (!allow)
        {
            EXPECT_EQ(m->GetCachedPassCount(), 0u) << "arrays untouched without recording";
        }
    }
    EXPECT_EQ(SetPassCalls(), calls + 3);
    // The pass was listed but nothing was ever stored.
    ASSERT_NE(m->GetCachedPassRecord(pass), nullptr);
    EXPECT_FALSE(m->IsInCachedMaterials());
}

TEST_F(MaterialPassSetupTest, FourEntriesReplacedLeastRecentlyUsedFirst)
{
    UseRecordingDevice();
    Velka::Material* m = MakeMaterial("ZWrite [_ZWrite]");
    Corvex::Pass* pass = FirstPass(m);
    const ShaderKeywordSet k[6] = {{}, Keywords(1), Keywords(2), Keywords(3), Keywords(4), Keywords(5)};
    const ShaderKeywordSet before = m_Context.keywords;
    // K1..K5 in turn: five recordings, K1 evicted.
    for (int i = 1; i <= 5; ++i)
    {
        m_Context.keywords = k[i];
        m->SetPassFast(pass, m_Context, m->GetShader(), 0);
        EXPECT_TRUE(m_Context.keywords == k[i]) << "restored on the apply path";
    }
    EXPECT_EQ(m_Recording.m_Ends, 5);
    EXPECT_EQ(s_LiveLists.load(), 4);
    EXPECT_TRUE(m->IsInCachedMaterials());

    struct Step
    {
        int key;
        bool replays;
    };
    // Most to least recent: 5 4 3 2. K2 replays (2 5 4 3), so K1's store
    // evicts K3 (1 2 5 4); K4 replays (4 1 2 5); K3 evicts K5 (3 4 1 2); K5
    // evicts K2 (5 3 4 1); K2 evicts K1 (2 5 3 4); K4, least recent, is still there.
    const Step steps[] = {{2, true}, {1, false}, {4, true}, {3, false}, {5, false}, {2, false}, {4, true}};
    const int calls = SetPassCalls();
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.key);
        m_Context.keywords = k[s.key];
        const size_t lines = m_Recording.Lines().size();
        const int ends = m_Recording.m_Ends;
        const ChannelAssigns* channels = m->SetPassFast(pass, m_Context, m->GetShader(), 0);
        EXPECT_NE(channels, nullptr);
        EXPECT_EQ(m_Recording.Lines().size() == lines, s.replays) << "a replay does not apply the pass";
        EXPECT_EQ(m_Recording.m_Ends, ends + (s.replays ? 0 : 1));
        EXPECT_TRUE(m_Context.keywords == k[s.key]) << "restored on both paths";
    }
    EXPECT_EQ(SetPassCalls(), calls + 7) << "replays count too";
    EXPECT_EQ(s_LiveLists.load(), 4);
    m_Context.keywords = before;
}

TEST_F(MaterialPassSetupTest, MaterialKeywordsJoinTheKeyAndPropertyWritesDropEveryList)
{
    UseRecordingDevice();
    Velka::Material* m = MakeMaterial("ZWrite [_ZWrite]");
    Corvex::Pass* pass = FirstPass(m);
    m_Context.keywords = Keywords(7);
    m->SetPassFast(pass, m_Context, m->GetShader(), 0);
    // A material keyword changes the combined key: a miss that keeps the other entry.
    m->EnableKeyword(VelkaStr("POINT"));
    m->SetPassFast(pass, m_Context, m->GetShader(), 0);
    EXPECT_TRUE(m_Context.keywords == Keywords(7)) << "the material's keywords are taken out again";
    EXPECT_EQ(m_Recording.m_Ends, 2);
    EXPECT_EQ(s_LiveLists.load(), 2);
    m->SetPassFast(pass, m_Context, m->GetShader(), 0);
    EXPECT_EQ(m_Recording.m_Ends, 2) << "replayed";
    EXPECT_EQ(m_Recording.m_LastList->m_Plays, 1);

    // Any write, even one that feeds no hash, drops every list at the next set-up.
    m->SetFloat(Corvex::FastPropertyName("_Gloss"), 0.5f);
    m->SetPassFast(pass, m_Context, m->GetShader(), 0);
    EXPECT_EQ(m_Recording.m_Ends, 3);
    EXPECT_EQ(s_LiveLists.load(), 1);

    // A device that cannot finish a recording stores nothing; the pass still applies.
    m_Recording.m_FailEnd = true;
    m->DisableKeyword(VelkaStr("POINT"));
    EXPECT_NE(m->SetPassFast(pass, m_Context, m->GetShader(), 0), nullptr);
    EXPECT_EQ(s_LiveLists.load(), 1);
    m_Context.keywords = ShaderKeywordSet();
}

TEST_F(MaterialPassSetupTest, PassesThatAreNeverRecorded)
{
    UseRecordingDevice();
    // Grab passes need render textures; without a camera applying one grabs nothing.
    gGraphicsCaps.npotRenderTextures = 1;
    gGraphicsCaps.hasRenderToTexture = true;
    struct ScopedGrabHooks
    {
        GrabPassHooks saved = GetGrabPassHooks();
        ScopedGrabHooks()
        {
            GrabPassHooks hooks;
            hooks.renderTexturesEnabled = []() { return true; };
            SetGrabPassHooks(hooks);
        }
        ~ScopedGrabHooks() { SetGrabPassHooks(saved); }
    } grabHooks;
    struct Case
    {
        const char* label;
        std::string subShader;
    };
    const Case cases[] = {
        {"grab pass", "GrabPass { } " + PassText("")},
        {"undeclared state property", PassText("ZWrite [_NotDeclared]")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Shader* s = MakeShader("Shader \"Never\" { Properties { _ZWrite (\"Z\", Float) = 1 } SubShader { " + c.subShader + "} }");
        ASSERT_TRUE(s->IsSupported());
        auto* m = static_cast<Velka::Material*>(Object::Produce(21, 0, kMemBaseObject, kObjectCreationLocked));
        m->SetShader(s);
        Corvex::Pass* pass = s->GetParsedShader()->subShaders[0]->passes[0];
        const int begins = m_Recording.m_Begins;
        for (int i = 0; i < 2; ++i)
            m->SetPassFast(pass, m_Context, s, 0);
        EXPECT_EQ(m_Recording.m_Begins, begins);
        EXPECT_FALSE(m->IsInCachedMaterials());
    }
}

TEST_F(MaterialPassSetupTest, ShaderChangesDropTheListsOfEveryMaterial)
{
    UseRecordingDevice();
    Velka::Material* a = MakeMaterial("ZWrite [_ZWrite]");
    Velka::Material* b = MakeMaterial("ZWrite Off");
    for (Velka::Material* m : {a, b})
        m->SetPassSlow(0, m_Context, 0);
    EXPECT_EQ(s_LiveLists.load(), 2);
    EXPECT_TRUE(a->IsInCachedMaterials());
    // Setting any shader's text resets every material's cache.
    a->GetShader()->SetScriptText(VelkaStr(ShaderText("Other", "SubShader { " + PassText("") + "}").c_str()));
    EXPECT_EQ(s_LiveLists.load(), 0);
    EXPECT_FALSE(a->IsInCachedMaterials());
    EXPECT_FALSE(b->IsInCachedMaterials());

    // SetShader drops the material's own lists.
    b->SetPassSlow(0, m_Context, 0);
    EXPECT_EQ(s_LiveLists.load(), 1);
    b->SetShader(b->GetShader());
    EXPECT_EQ(s_LiveLists.load(), 0);
    // Out-of-range indices draw nothing.
    EXPECT_EQ(b->SetPassSlow(5, m_Context, 0), nullptr);
    EXPECT_EQ(b->SetPassSlow(0, m_Context, 3), nullptr);

    // Releasing every sheet makes the next use rebuild it.
    Velka::Material::ReleaseAllMaterialsPropertySheets();
    EXPECT_TRUE(b->ArePropertiesDirty());
    EXPECT_NE(b->GetProperties(), nullptr);
}

// A list the material drops while the render thread plays it: both release
// at once, exactly one destroys it.
TEST(MaterialDisplayListThreads, ConcurrentReleasesDestroyOnce)
{
    s_LiveLists = 0;
    s_DestroyedLists = 0;
    constexpr int kRounds = 2000;
    for (int i = 0; i < kRounds; ++i)
    {
        auto* list = new CountedDisplayList(i);
        list->AddRef(); // the render thread's reference
        std::atomic<bool> go{false};
        std::thread render([&] {
            while (!go.load(std::memory_order_acquire))
            {
            }
            list->Release();
        });
        go.store(true, std::memory_order_release);
        list->Release();
        render.join();
    }
    EXPECT_EQ(s_DestroyedLists.load(), kRounds);
    EXPECT_EQ(s_LiveLists.load(), 0);
}
} // namespace ShaderTest
