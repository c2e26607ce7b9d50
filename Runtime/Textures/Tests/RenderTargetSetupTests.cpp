// Render-target setup for scripts: building the record (count, mip clamp,
// actions), pending actions taken once, render textures switched off,
// arrays cut to 8 and buffers whose texture is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderTargetSetup.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The tests name surfaces the way scripts do, as a pair of instance ID and surface pointer with ID
// 0 for the back buffer, and bind them through the SetRT and SetMRT functions. They then read the
// setup the device last received and the table of active textures, which must agree with each
// other. BuildRenderTargetSetup is also called directly, to check the record without binding it.
// The fixture restores the caps and the global switch for render textures, which one test turns
// off.
class RenderTargetSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        SetRenderTextureTestCaps();
        // The device has to be in place before Make, which creates surfaces on it.
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_RenderTexture});
        Object::CallInitializeClass();
    }
    void TearDown() override
    {
        ResetObjectModel();
        Texture::CleanupClass();
        RenderTexture::ClearActiveTable();
        // Done here and not in the test that turns the switch off, so a failed assertion there
        // cannot disturb the tests after it.
        RenderTexture::SetEnabled(true);
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // Returns a texture that is already created, since its surface handles are read right away to
    // fill script buffers.
    RenderTexture* Make(int size)
    {
        auto* t = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
        t->Reset();
        t->SetWidth(size);
        t->SetHeight(size);
        t->AwakeFromLoad(kDefaultAwakeFromLoad);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so works only in void
        // functions.
        EXPECT_TRUE(t->Create());
        return t;
    }
    // Holds an ID and a raw surface pointer and keeps nothing alive, so it can outlast its
    // texture. The test of lost textures uses this.
    static ScriptingRenderBuffer Color(const RenderTexture* t) { return {t->GetInstanceID(), t->GetColorSurfaceHandle().object}; }
    static ScriptingRenderBuffer Depth(const RenderTexture* t) { return {t->GetInstanceID(), t->GetDepthSurfaceHandle().object}; }
    ScriptingRenderBuffer BackColor()
    {
        RenderSurfaceHandle h;
        m_Device.GetBackBufferColorSurface(&h);
        return {0, h.object};
    }
    // A reference to the device's own record: it shows whichever binding came last, so it must be
    // read before the next one.
    const GfxRenderTargetSetup& Last() const { return m_Device.GetLastRenderTargetSetup(); }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
};

TEST_F(RenderTargetSetupTest, BuildClampsTheMipLevelToTheChain)
{
    RenderTexture* t = Make(256);
    const RenderSurfaceHandle color = t->GetColorSurfaceHandle();
    // All but the low byte is cut off: 0x1FF becomes 0xFF, 0x102 becomes 2, and the depth load
    // action 0x101 becomes 1.
    const uint32_t loads[1] = {0x1FF}, stores[1] = {0x102};
    struct Case
    {
        int mip, want;
    };
    // A side of 256 halves to 1 in eight steps, so the valid levels are 0 to 8. 10 comes down to
    // 8, -1 goes up to 0, and 3 and 8 pass unchanged.
    for (const Case c : {Case{10, 8}, Case{-1, 0}, Case{3, 3}, Case{8, 8}})
    {
        GfxRenderTargetSetup s;
        // A leftover value, to show that building overwrites the flags and does not rely on a
        // cleared record.
        s.flags = 77;
        BuildRenderTargetSetup(s, 1, &color, t->GetDepthSurfaceHandle(), c.mip, 4, loads, stores, 0x101, 3);
        EXPECT_EQ(s.mipLevel, c.want) << c.mip;
        EXPECT_EQ(s.flags, 0u);
        EXPECT_EQ(s.cubemapFace, 4);
        EXPECT_EQ(s.colorCount, 1);
        EXPECT_TRUE(s.color[0] == color);
        EXPECT_FALSE(s.color[1].IsValid());
        // The low byte of each action.
        EXPECT_EQ(s.colorLoadAction[0], 0xFF);
        EXPECT_EQ(s.colorStoreAction[0], 2);
        EXPECT_EQ(s.depthLoadAction, 1);
        EXPECT_EQ(s.depthStoreAction, 3);
    }
    // A back-buffer surface has one level.
    RenderSurfaceHandle back;
    m_Device.GetBackBufferColorSurface(&back);
    GfxRenderTargetSetup s;
    // Level 5 comes down to 0. The empty depth handle shows that the call also copes without a
    // depth surface.
    BuildRenderTargetSetup(s, 1, &back, RenderSurfaceHandle(), 5, -1, loads, stores, 0, 0);
    EXPECT_EQ(s.mipLevel, 0);
}

TEST_F(RenderTargetSetupTest, PendingActionsApplyToExactlyOneSimpleBinding)
{
    RenderTexture* t = Make(64);
    // Three of the four actions are set on the surfaces and wait there for the next simple
    // binding.
    t->GetColorSurfaceHandle().object->loadAction = 1;
    t->GetColorSurfaceHandle().object->storeAction = 2;
    t->GetDepthSurfaceHandle().object->loadAction = 2;
    SetRTSimple(Color(t), Depth(t), 0, -1);
    EXPECT_EQ(RenderTexture::GetActive(), t);
    EXPECT_EQ(Last().colorLoadAction[0], 1);
    EXPECT_EQ(Last().colorStoreAction[0], 2);
    EXPECT_EQ(Last().depthLoadAction, 2);
    // The binding took the action off the surface, so the same call repeated below must report
    // zeros.
    EXPECT_EQ(t->GetColorSurfaceHandle().object->loadAction, 0);
    SetRTSimple(Color(t), Depth(t), 0, -1);
    EXPECT_EQ(Last().colorLoadAction[0] + Last().colorStoreAction[0] + Last().depthLoadAction + Last().depthStoreAction, 0);

    // The full form takes the actions it is given.
    SetRTFullSetup(Color(t), Depth(t), 2, -1, 2, 1, 1, 2);
    EXPECT_EQ(Last().colorLoadAction[0], 2);
    EXPECT_EQ(Last().colorStoreAction[0], 1);
    EXPECT_EQ(Last().depthLoadAction, 1);
    EXPECT_EQ(Last().depthStoreAction, 2);
    EXPECT_EQ(Last().mipLevel, 2);
}

TEST_F(RenderTargetSetupTest, WithRenderTexturesOffTheBackBufferIsBound)
{
    RenderTexture* a = Make(64);
    RenderTexture* b = Make(64);
    const ScriptingRenderBuffer colors[2] = {Color(a), Color(b)};
    RenderTexture::SetEnabled(false);
    SetMRTSimple(colors, 2, Depth(a), 0, -1);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // Two colour buffers were asked for, but the back buffer stands in for the whole set, so the
    // count drops to 1.
    EXPECT_EQ(Last().colorCount, 1);
    EXPECT_TRUE(Last().color[0].object->backBuffer);

    GfxRenderTargetSetup s;
    const RenderSurfaceHandle surfaces[2] = {a->GetColorSurfaceHandle(), b->GetColorSurfaceHandle()};
    const uint32_t actions[2] = {1, 1};
    // The record builder obeys the switch by itself, even when called with valid surfaces and a
    // count of 2.
    BuildRenderTargetSetup(s, 2, surfaces, a->GetDepthSurfaceHandle(), 0, -1, actions, actions, 1, 1);
    EXPECT_EQ(s.colorCount, 1);
    EXPECT_TRUE(s.color[0].object->backBuffer);
    EXPECT_TRUE(s.depth.object->backBuffer);
    // The load actions passed in were meant for the textures and are not carried over to the back
    // buffer.
    EXPECT_EQ(s.colorLoadAction[0] + s.depthLoadAction, 0);
}

TEST_F(RenderTargetSetupTest, ArraysAreCutToEightAndLostTexturesBindAsNull)
{
    std::vector<RenderTexture*> textures;
    std::vector<ScriptingRenderBuffer> colors;
    // Two more than the limit of 8. The action arrays below also have ten entries, to match the
    // count passed in.
    for (int i = 0; i < 10; ++i)
    {
        textures.push_back(Make(32));
        colors.push_back(Color(textures.back()));
    }
    const std::vector<uint32_t> actions(10, 1);
    SetMRTFullSetup(colors.data(), 10, Depth(textures[0]), 0, -1, actions.data(), actions.data(), 0, 0);
    EXPECT_EQ(Last().colorCount, 8);
    // The first eight are kept in their order, so the last slot holds the eighth texture and the
    // final two are dropped.
    EXPECT_TRUE(Last().color[7] == textures[7]->GetColorSurfaceHandle());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(RenderTexture::GetActive(i), textures[size_t(i)]) << i;

    // The third texture is gone: its entry binds as null.
    const ScriptingRenderBuffer kept[3] = {colors[0], colors[1], colors[2]};
    // Unbinds all textures first, so the third one is not destroyed while it is still an active
    // target.
    RenderTexture::SetActive(nullptr);
    DestroySingleObject(textures[2]);
    SetMRTSimple(kept, 3, Depth(textures[0]), 0, -1);
    // The count stays 3. The gap is kept and not closed up, so later buffers would still match
    // their shader outputs.
    EXPECT_EQ(Last().colorCount, 3);
    EXPECT_FALSE(Last().color[2].IsValid());
    EXPECT_EQ(RenderTexture::GetActive(2), nullptr);

    // A lost first texture, or the back buffer named first: the back buffer.
    DestroySingleObject(textures[0]);
    // In the first slot a lost texture is not bound as null, as it was in the third: the back
    // buffer takes over the whole binding.
    SetRTSimple(kept[0], kept[0], 0, -1);
    EXPECT_TRUE(Last().color[0].object->backBuffer);
    SetRTSimple(BackColor(), BackColor(), 0, -1);
    EXPECT_TRUE(Last().color[0].object->backBuffer);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}
TEST_F(RenderTargetSetupTest, SurfacesAreTrustedOnlyFromTheirOwners)
{
    RenderTexture* a = Make(32);
    RenderTexture* b = Make(32);
    RenderSurfaceHandle backDepth;
    m_Device.GetBackBufferDepthSurface(&backDepth);
    // ID 0 with the back buffer's depth surface; colour and depth of the back buffer are both
    // accepted under that ID.
    const ScriptingRenderBuffer backDepthBuffer{0, backDepth.object};
    struct Case
    {
        const char* what;
        ScriptingRenderBuffer buffer;
        RenderSurfaceHandle want;
    };
    // A surface is passed on only if the ID and the pointer belong together. An ID of 0 must come
    // with a back-buffer surface, any other with the colour or depth surface of the texture it
    // names. Every other pair yields an empty handle, even when its pointer leads to a live
    // surface.
    const Case cases[] = {
        {"own colour", Color(a), a->GetColorSurfaceHandle()},
        {"own depth", Depth(a), a->GetDepthSurfaceHandle()},
        {"back buffer", BackColor(), RenderSurfaceHandle(BackColor().m_BufferPtr)},
        {"back depth", backDepthBuffer, backDepth},
        // Another texture's surface under this texture's ID, or a texture's
        // surface passed as a back buffer.
        {"foreign surface", {a->GetInstanceID(), b->GetColorSurfaceHandle().object}, RenderSurfaceHandle()},
        {"texture surface as back buffer", {0, a->GetColorSurfaceHandle().object}, RenderSurfaceHandle()},
        {"unknown ID", {987654, a->GetColorSurfaceHandle().object}, RenderSurfaceHandle()},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ValidatedRenderBufferSurface(c.buffer) == c.want) << c.what;

    // Bound as the second colour buffer, the forged one is a null entry.
    const ScriptingRenderBuffer colors[2] = {Color(a), {0, b->GetColorSurfaceHandle().object}};
    SetMRTSimple(colors, 2, Depth(a), 0, -1);
    // The rejected entry keeps its slot, so the count is still 2 and the first buffer is bound as
    // usual.
    EXPECT_EQ(Last().colorCount, 2);
    EXPECT_TRUE(Last().color[0] == a->GetColorSurfaceHandle());
    EXPECT_FALSE(Last().color[1].IsValid());
    // Nor does the active table name a texture for it.
    EXPECT_EQ(RenderTexture::GetActive(0), a);
    EXPECT_EQ(RenderTexture::GetActive(1), nullptr);
    // This time the ID does name a live texture, but the surface is b's. Filling the active table
    // from the ID alone would list a in slot 1, although nothing is bound there.
    const ScriptingRenderBuffer foreign[2] = {Color(a), {a->GetInstanceID(), b->GetColorSurfaceHandle().object}};
    SetMRTSimple(foreign, 2, Depth(a), 0, -1);
    EXPECT_EQ(RenderTexture::GetActive(1), nullptr);
}
} // namespace
