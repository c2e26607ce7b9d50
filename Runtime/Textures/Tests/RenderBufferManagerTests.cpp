// The temporary render-texture pool: request sizes from the current camera,
// invalid requests, naming, exact-match reuse in release order, foreign
// releases, collection by age and clean-up, on the recording device.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/TestSupport/RenderTextureTestCaps.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/TestSupport/ObjectModelStarter.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "TestSupport/LogCapture.h"

namespace
{
// The tests drive a fresh RenderBufferManager through requests, releases and collections and judge
// it from outside. A returned pointer equal to an earlier one shows reuse, an unchanged number of
// "CreateRender" lines in the device log shows that no surface was made, and an instance ID that
// no longer resolves shows destruction. The fixture replaces process-wide state (caps, device,
// object model, texture hooks) and puts it back in TearDown, so every test starts from an empty
// pool whose name counter is at 0.
size_t CountPrefix(const std::vector<std::string>& lines, const char* prefix)
{
    size_t n = 0;
    for (const std::string& line : lines)
        n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// Looks the object up by ID because a pointer to a destroyed texture may not be touched. Callers
// read the ID while the texture still exists.
bool Alive(int instanceID) { return Object::IDToPointer(instanceID) != nullptr; }

class RenderBufferManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedCaps = gGraphicsCaps;
        SetRenderTextureTestCaps();
        // Set after the test caps, which would otherwise overwrite it. The 64x64 cube request that
        // must succeed depends on it.
        gGraphicsCaps.hasRenderToCubemap = true;
        SetGfxDevice(&m_Device);
        StartObjectModel({&RegisterClass_Texture, &RegisterClass_RenderTexture});
        Object::CallInitializeClass();
        // The whole hook table is kept, since SetCamera changes one entry of the global copy and
        // TearDown must undo that.
        m_SavedHooks = GetTexturesHooks();
        m_Pool = new RenderBufferManager;
    }
    void TearDown() override
    {
        // The pool goes first, while the object model and the device its textures were made with
        // are still in place.
        m_Pool->Cleanup();
        delete m_Pool;
        SetTexturesHooks(m_SavedHooks);
        ResetObjectModel();
        Texture::CleanupClass();
        RenderTexture::ClearActiveTable();
        SetGfxDevice(nullptr);
        gGraphicsCaps = m_SavedCaps;
    }
    // Depth format and read-write mode are fixed here, so two requests can differ only in size,
    // flags, anti-aliasing and colour format.
    RenderTexture* Get(int w, int h, uint32_t flags = 0, int antiAliasing = 1, RenderTextureFormat format = kRTFmtARGB32)
    {
        return m_Pool->GetTempBuffer(w, h, kDepthFormatWithStencil, format, flags, kRTReadWriteDefault, antiAliasing);
    }
    static void SetCamera(bool present)
    {
        TexturesHooks hooks = GetTexturesHooks();
        // The unary plus turns the captureless lambda into a plain function pointer, the type the
        // hook stores. The other hooks keep their values because the table is copied, changed and
        // set back.
        hooks.currentCameraPixelRect = present ? +[](RectT<int>& r) {
            r = RectT<int>(0, 0, 1280, 720);
            return true;
        }
                                               : nullptr;
        SetTexturesHooks(hooks);
    }

    RecordingGfxDevice m_Device;
    GraphicsCaps m_SavedCaps;
    TexturesHooks m_SavedHooks;
    RenderBufferManager* m_Pool = nullptr;
};

TEST_F(RenderBufferManagerTest, SizesBelowOneComeFromTheCurrentCamera)
{
    struct Case
    {
        int w, h;
        bool camera;
        int wantW, wantH; // 0: null
    };
    // A negative size divides the camera's: -2 gives 1280 / 2 = 640, and -3 gives 1280 / 3 = 426,
    // rounded down. 0 and -1 both mean the full size. In {-2, 300} the width alone is below one,
    // yet the height also comes from the camera, so the 300 is dropped and 720 is expected.
    // Without a camera, {-2, -2} answers null while {100, 50} is unaffected.
    const Case cases[] = {
        {-2, -2, true, 640, 360}, {0, 0, true, 1280, 720}, {-2, 300, true, 640, 720},
        {-3, -1, true, 426, 720}, {-2, -2, false, 0, 0},   {100, 50, false, 100, 50},
    };
    for (const Case& c : cases)
    {
        // Set anew for each case, as the hook of the previous one would stay in force.
        SetCamera(c.camera);
        RenderTexture* t = Get(c.w, c.h);
        if (c.wantW == 0)
        {
            EXPECT_EQ(t, nullptr) << c.w << "," << c.h;
            continue;
        }
        ASSERT_NE(t, nullptr) << c.w << "," << c.h;
        EXPECT_EQ(t->GetWidth(), c.wantW) << c.w << "," << c.h;
        EXPECT_EQ(t->GetHeight(), c.wantH) << c.w << "," << c.h;
        m_Pool->ReleaseTempBuffer(t);
    }
}

TEST_F(RenderBufferManagerTest, InvalidRequestsAnswerNullSilently)
{
    // With a camera, the 0 x 0 cube request resolves to 1280x720. It is therefore refused for its
    // shape and not for want of a size.
    SetCamera(true);
    LogCapture log;
    EXPECT_EQ(Get(64, 64, 0, 3), nullptr);
    EXPECT_EQ(Get(64, 64, 0, 0), nullptr);
    EXPECT_EQ(Get(0, 0, kRBCubemap), nullptr);
    // Square, but 96 is not a power of two. The next request has powers of two but is not square.
    EXPECT_EQ(Get(96, 96, kRBCubemap), nullptr);
    EXPECT_EQ(Get(64, 32, kRBCubemap), nullptr);
    EXPECT_TRUE(log.Messages().empty());
    // Refused requests use up no number, so the names of later textures stay consecutive.
    EXPECT_EQ(m_Pool->GetTempCounter(), 0);
    RenderTexture* cube = Get(64, 64, kRBCubemap);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetDimension(), kTexDimCube);
}

TEST_F(RenderBufferManagerTest, NewTexturesAreNamedHiddenAndCreated)
{
    RenderTexture* a = Get(64, 32);
    RenderTexture* b = Get(16, 16, 0, 1, kRTFmtDefaultHDR);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The number counts the textures the pool has made, whatever their size, and the size after it
    // is the resolved one.
    EXPECT_EQ(std::string(a->GetName()), "TempBuffer 1 64x32");
    EXPECT_EQ(std::string(b->GetName()), "TempBuffer 2 16x16");
    EXPECT_EQ(a->GetHideFlags(), kTempBufferHideFlags);
    EXPECT_TRUE(a->IsCreated());
    // The default HDR format is a placeholder in the request; the texture carries the concrete
    // format the device names for it.
    EXPECT_EQ(b->GetColorFormat(), m_Device.GetDefaultHDRRTFormat());
    EXPECT_FALSE(b->GetSRGBReadWrite());
    EXPECT_EQ(m_Pool->GetInUseCount(), 2);

    // A script's temporary waits for its first use.
    RenderTexture* s = Get(8, 8, kRBCreatedFromScript | kRBSampleOnlyDepth);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->IsCreated());
    EXPECT_TRUE(s->GetCreatedFromScript());
    EXPECT_TRUE(s->GetSampleOnlyDepth());
}

TEST_F(RenderBufferManagerTest, ReleasedTexturesAreReusedByExactMatchInReleaseOrder)
{
    RenderTexture* a = Get(64, 64);
    RenderTexture* b = Get(64, 64);
    // Differs from a and b in anti-aliasing alone, so it shows that a near match is passed over.
    RenderTexture* other = Get(64, 64, 0, 2);
    // Settings a user left behind. On reuse they must be back at clamp and 0, or one user's
    // sampling would leak into the next.
    a->SetWrapMode(kTexWrapRepeat);
    a->SetAnisoLevel(5);
    m_Pool->ReleaseTempBuffer(b);
    m_Pool->ReleaseTempBuffer(a);
    m_Pool->ReleaseTempBuffer(other);
    EXPECT_EQ(m_Pool->GetFreeCount(), 3);
    // Taken once all three textures exist, so any further line would mean that a request made a
    // surface instead of reusing one.
    const size_t surfaces = CountPrefix(m_Device.Lines(), "CreateRender");

    EXPECT_EQ(Get(64, 64), b); // released first
    RenderTexture* again = Get(64, 64);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->GetWrapMode(), kTexWrapClamp);
    EXPECT_EQ(again->GetAnisoLevel(), 0);
    EXPECT_EQ(CountPrefix(m_Device.Lines(), "CreateRender"), surfaces);
    // No match among the free ones: a new texture.
    RenderTexture* c = Get(64, 64, 0, 4);
    EXPECT_NE(c, other);
    // Three were released and two taken again; only the one with 2 samples is left.
    EXPECT_EQ(m_Pool->GetFreeCount(), 1);

    // A reused script temporary starts with its contents discarded.
    m_Pool->ReleaseTempBuffer(c);
    m_Device.ClearLog();
    // c was first requested without the script flag and still matches, so that flag takes no part
    // in the comparison. The flag is brought up to date on the texture instead.
    EXPECT_EQ(Get(64, 64, kRBCreatedFromScript, 4), c);
    EXPECT_EQ(CountPrefix(m_Device.Lines(), "DiscardContents"), 2u);
    EXPECT_TRUE(c->GetCreatedFromScript());
}

TEST_F(RenderBufferManagerTest, ReleasingAForeignOrFreeTextureLogs)
{
    RenderTexture* t = Get(32, 32);
    m_Pool->ReleaseTempBuffer(t);
    // Capturing starts after the valid release, so the log holds only what the next three calls
    // write.
    LogCapture log;
    m_Pool->ReleaseTempBuffer(t);
    m_Pool->ReleaseTempBuffer(nullptr);
    auto* foreign = static_cast<RenderTexture*>(Object::Produce(CLASS_ID(RenderTexture), 0, kMemBaseObject, kObjectCreationLocked));
    m_Pool->ReleaseTempBuffer(foreign);
    const std::string message = "Attempting to release RenderTexture that were not gotten as a temp buffer";
    // Three releases but two messages: the second release of t and the foreign texture are
    // reported, null is ignored silently.
    EXPECT_EQ(log.Messages(LogType_Error), (std::vector<std::string>{message, message}));
    EXPECT_EQ(m_Pool->GetFreeCount(), 1);
    // The pool did not take the foreign texture over, so the test still owns it.
    DestroySingleObject(foreign);
}

TEST_F(RenderBufferManagerTest, CollectionDestroysTexturesUnusedForMoreThanTheFrames)
{
    RenderTexture* t = Get(32, 32);
    const int id = t->GetInstanceID();
    m_Pool->ReleaseTempBuffer(t);
    // The limit is exceeded, not reached: with 15 the texture survives collections 1 to 15 and
    // goes in the 16th.
    for (int frame = 1; frame <= 15; ++frame)
    {
        m_Pool->GarbageCollect(15);
        ASSERT_TRUE(Alive(id)) << "collection " << frame;
    }
    m_Pool->GarbageCollect(15);
    EXPECT_FALSE(Alive(id));
    EXPECT_EQ(m_Pool->GetFreeCount(), 0);

    // Requested again before the 16th collection: it lives on.
    RenderTexture* kept = Get(32, 32);
    m_Pool->ReleaseTempBuffer(kept);
    for (int frame = 0; frame < 10; ++frame)
        m_Pool->GarbageCollect(15);
    // The request resets the age. The texture then survives 15 more collections, 25 in all since
    // its first release.
    EXPECT_EQ(Get(32, 32), kept);
    m_Pool->ReleaseTempBuffer(kept);
    for (int frame = 0; frame < 15; ++frame)
        m_Pool->GarbageCollect(15);
    const int keptID = kept->GetInstanceID();
    EXPECT_TRUE(Alive(keptID));

    // 0 after a scene load: every free texture goes, those in use stay.
    RenderTexture* inUse = Get(8, 8);
    m_Pool->GarbageCollect(0);
    EXPECT_FALSE(Alive(keptID));
    EXPECT_TRUE(Alive(inUse->GetInstanceID()));
}

TEST_F(RenderBufferManagerTest, TexturesDestroyedElsewhereAreSkippedAndDropped)
{
    RenderTexture* t = Get(32, 32);
    m_Pool->ReleaseTempBuffer(t);
    // The pool is not told, so its free list still holds an entry for a texture that no longer
    // exists.
    DestroySingleObject(t);
    RenderTexture* fresh = Get(32, 32);
    ASSERT_NE(fresh, nullptr);
    // The number 2 proves that a new texture was made. Comparing pointers would not, since the
    // allocator may hand out the same address again.
    EXPECT_EQ(std::string(fresh->GetName()), "TempBuffer 2 32x32");
    m_Pool->GarbageCollect(15);
    // One collection is enough for the dead entry to be gone; it does not wait for the age limit.
    EXPECT_EQ(m_Pool->GetFreeCount(), 0);
}

TEST_F(RenderBufferManagerTest, CleanupDestroysTexturesInUseAndFree)
{
    RenderTexture* a = Get(16, 16);
    RenderTexture* b = Get(16, 16);
    // Read before Cleanup, after which both pointers dangle.
    const int idA = a->GetInstanceID(), idB = b->GetInstanceID();
    m_Pool->ReleaseTempBuffer(b);
    m_Pool->Cleanup();
    EXPECT_FALSE(Alive(idA));
    EXPECT_FALSE(Alive(idB));
    EXPECT_EQ(m_Pool->GetFreeCount() + m_Pool->GetInUseCount(), 0);
}

TEST_F(RenderBufferManagerTest, SteadyFramesAllocateNoDeviceMemory)
{
    // 256x256 and 32x32 appear twice. All eight are held at once, so each pair needs two textures
    // and the counter ends at 8, not 6.
    const int sizes[8][2] = {{256, 256}, {256, 256}, {128, 128}, {64, 64}, {512, 256}, {32, 32}, {32, 32}, {16, 16}};
    size_t afterFirst = 0;
    // 40 frames are well past the age limit of 15, so a texture that was not reused would be
    // collected and show up.
    for (int frame = 0; frame < 40; ++frame)
    {
        RenderTexture* taken[8];
        for (int i = 0; i < 8; ++i)
            taken[i] = Get(sizes[i][0], sizes[i][1]);
        for (RenderTexture* t : taken)
            m_Pool->ReleaseTempBuffer(t);
        m_Pool->GarbageCollect(15);
        if (frame == 0)
            afterFirst = CountPrefix(m_Device.Lines(), "CreateRender");
    }
    EXPECT_EQ(CountPrefix(m_Device.Lines(), "CreateRender"), afterFirst);
    EXPECT_EQ(m_Pool->GetTempCounter(), 8);
}

// The pool has no lock; a thread that takes the main thread's role after a
// hand-over (as the player does when its main thread changes) sees every
// list node the earlier one made.
class RenderBufferPoolThreads : public RenderBufferManagerTest
{
};

TEST_F(RenderBufferPoolThreads, HandOverKeepsTheLists)
{
    std::vector<RenderTexture*> kept;
    // The widths run 32, 64, 128 and repeat: entries 0, 3 and 6 are 32 wide, 1, 4 and 7 are 64
    // wide, and 2 and 5 are 128 wide.
    for (int i = 0; i < 8; ++i)
        kept.push_back(Get(32 << (i % 3), 32));
    for (RenderTexture* t : kept)
        m_Pool->ReleaseTempBuffer(t);
    int reused = 0;
    std::thread worker([&] {
        for (int frame = 0; frame < 20; ++frame)
        {
            RenderTexture* a = Get(32, 32);
            RenderTexture* b = Get(64, 32);
            reused += (a == kept[0] || a == kept[3] || a == kept[6]) ? 1 : 0;
            m_Pool->ReleaseTempBuffer(b);
            m_Pool->ReleaseTempBuffer(a);
            // Reuse in release order rotates the three textures of each requested width, so each
            // is taken every third frame and stays young. Taking the latest release each time
            // would let the other two age out.
            m_Pool->GarbageCollect(15);
        }
    });
    // Starting and joining the thread order its accesses against this one's, so reused and the
    // pool can be read here without a lock.
    worker.join();
    EXPECT_EQ(reused, 20);
    EXPECT_EQ(m_Pool->GetInUseCount(), 0);
    // The textures of 128 wide were not requested for 20 collections.
    EXPECT_EQ(m_Pool->GetFreeCount(), 6);
}
} // namespace
