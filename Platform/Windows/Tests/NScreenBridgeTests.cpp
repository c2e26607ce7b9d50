// The second-screen bridge against a host played by the test: the host makes
// the shared block and its lock word, the bridge maps it by id and runs its
// frames; a recording target stands for the screen, device and input.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Windows/PlayerShell/NScreenBridge.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/WaitUntil.h"

namespace
{
class RecordingNScreenTarget final : public NScreenTarget
{
public:
    int ScreenWidth() override { return width; }
    int ScreenHeight() override { return height; }
    void SwitchWindowed(int w, int h) override
    {
        switches.push_back({w, h});
        width = w;
        height = h;
    }
    bool DeviceValid() override { return valid; }
    bool Capture(int w, int h, uint8_t* rgba) override
    {
        ++captures;
        std::memset(rgba, 0x11, size_t(w) * size_t(h) * 4);
        return true;
    }
    void SetKeyState(int code, bool down) override { keys.push_back({code, down}); }
    void SetMouse(float x, float y, float dx, float dy) override { mouse.push_back({x, y, dx, dy}); }
    void ResetInput() override { ++resets; }
    void RefreshModifiers() override { ++refreshes; }

    int width = 64;
    int height = 32;
    bool valid = true;
    int captures = 0;
    int resets = 0;
    int refreshes = 0;
    std::vector<std::pair<int, int>> switches;
    std::vector<std::pair<int, bool>> keys;
    std::vector<std::vector<float>> mouse;
};

// The host's side: its own mapping of the block, lock word initialised.
class NScreenHost
{
public:
    explicit NScreenHost(int id) : m_Memory(kNScreenPictureCapacity, true, "VelkaRemoteGameNScreen" + VelkaStr(std::to_string(id).c_str()))
    {
        m_Name = "/" + std::string(m_Memory.GetName().c_str());
        m_Open = m_Memory.Open();
    }
    ~NScreenHost()
    {
        m_Memory.Close();
        shm_unlink(m_Name.c_str());
    }
    bool IsOpen() const { return m_Open; }
    NScreenSharedBlock& Block() { return *m_Memory.GetHeader(); }
    uint8_t* Pixels() { return m_Memory.GetPixels(); }
    const std::string& Name() const { return m_Name; }

private:
    NScreenSharedMem m_Memory;
    std::string m_Name;
    bool m_Open = false;
};

// Ids of this process only, so parallel runs never share a block.
int TestBridgeId(int n) { return int(getpid() % 100000) * 10 + n; }

class PlatformNScreen : public testing::Test
{
protected:
    void SetUp() override { ResetNScreenMousePosition(); }
    void TearDown() override { bridge.Shutdown(); }
    // The bridge on the host's block, with the recording target.
    bool Connect(NScreenHost& host, int id)
    {
        if (!host.IsOpen() || !bridge.Initialize(id))
            return false;
        bridge.SetTarget(&target);
        host.Block().width = 64;
        host.Block().height = 32;
        host.Block().mouseButtonEvent = 2;
        return true;
    }

    NScreenBridge bridge{kMemBaseObject, kObjectCreationLocked};
    RecordingNScreenTarget target;
};

TEST_F(PlatformNScreen, MapsTheHostsBlockByIdAndCopiesTheFrameWithOpaqueAlpha)
{
    const int id = TestBridgeId(7);
    NScreenHost host(id);
    ASSERT_TRUE(Connect(host, id));
    EXPECT_EQ(bridge.GetBridgeId(), id);
    ASSERT_NE(bridge.GetSharedMem(), nullptr);
    EXPECT_EQ(bridge.GetSharedMem()->GetMappingSize(), 3686704);
    EXPECT_EQ(std::string(bridge.GetSharedMem()->GetName().c_str()), "VelkaRemoteGameNScreen" + std::to_string(id));
    const int fd = shm_open(host.Name().c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat status
    {
    };
    ASSERT_EQ(fstat(fd, &status), 0);
    close(fd);
    EXPECT_EQ(status.st_size, 3686704);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    std::memset(host.Pixels(), 0x22, 64 * 32 * 4 + 16);
    bridge.Update();
    EXPECT_EQ(target.captures, 1);
    EXPECT_TRUE(target.switches.empty());
    for (int i = 0; i < 64 * 32 * 4; ++i)
        ASSERT_EQ(host.Pixels()[i], i % 4 == 3 ? 255 : 0x11) << i;
    // Nothing past the picture is written.
    EXPECT_EQ(host.Pixels()[64 * 32 * 4], 0x22);
    EXPECT_EQ(host.Block().mutex, 0u);
    EXPECT_EQ(target.refreshes, 1);
    // Without a valid device there is no picture.
    target.valid = false;
    bridge.Update();
    EXPECT_EQ(target.captures, 1);
}

TEST_F(PlatformNScreen, TakesTheHostsKeysAndMouse)
{
    const int id = TestBridgeId(1);
    NScreenHost host(id);
    ASSERT_TRUE(Connect(host, id));
    NScreenSharedBlock& block = host.Block();
    block.keyCodes[0] = 97;
    block.keyEventTypes[0] = 4;
    block.keyCodes[1] = 98;
    block.keyEventTypes[1] = 9;
    block.keyCodes[2] = 99;
    block.keyEventTypes[2] = 5;
    block.keyEventCount = 3;
    block.mouseButton = 1;
    block.mouseButtonEvent = 0;
    block.mouseX = 10;
    block.mouseY = 20;
    bridge.Update();
    EXPECT_EQ(target.keys, (std::vector<std::pair<int, bool>>{{324, true}, {97, true}, {99, false}}));
    EXPECT_EQ(block.keyEventCount, 0);
    ASSERT_EQ(target.mouse.size(), 1u);
    EXPECT_EQ(target.mouse[0], (std::vector<float>{10, 20, 10, 20}));

    target.keys.clear();
    block.mouseButtonEvent = 1;
    block.mouseX = 15;
    block.mouseY = 25;
    bridge.Update();
    EXPECT_EQ(target.keys, (std::vector<std::pair<int, bool>>{{324, false}}));
    EXPECT_EQ(target.mouse[1], (std::vector<float>{15, 25, 5, 5}));

    // A reset: the input state, then the events cleared for the host.
    target.keys.clear();
    block.mouseButtonEvent = 0;
    block.mouseButton = 0;
    block.keyEventCount = 1;
    block.keyCodes[0] = 32;
    block.keyEventTypes[0] = 4;
    block.resetInput = 1;
    bridge.Update();
    EXPECT_EQ(target.resets, 1);
    EXPECT_EQ(block.resetInput, 0);
    EXPECT_EQ(block.mouseButtonEvent, 2);
    EXPECT_EQ(block.keyEventCount, 0);
    target.keys.clear();
    bridge.Update();
    EXPECT_TRUE(target.keys.empty());
}

TEST_F(PlatformNScreen, IgnoresKeyCodesAndButtonsOutsideTheKeyTable)
{
    const int id = TestBridgeId(2);
    NScreenHost host(id);
    ASSERT_TRUE(Connect(host, id));
    NScreenSharedBlock& block = host.Block();
    const int codes[] = {-1, 570, 1 << 30, 569, 0};
    for (int i = 0; i < 32; ++i)
    {
        block.keyCodes[i] = i < 5 ? codes[i] : 100 + i;
        block.keyEventTypes[i] = 4;
    }
    block.keyEventCount = 1000; // read as 32
    block.mouseButton = 300;    // 623: no key
    block.mouseButtonEvent = 0;
    bridge.Update();
    std::vector<std::pair<int, bool>> expected = {{569, true}, {0, true}};
    for (int i = 5; i < 32; ++i)
        expected.push_back({100 + i, true});
    EXPECT_EQ(target.keys, expected);
    EXPECT_EQ(block.keyEventCount, 0);
    target.keys.clear();
    block.mouseButton = -400;
    block.keyEventCount = -5;
    bridge.Update();
    EXPECT_TRUE(target.keys.empty());
}

TEST_F(PlatformNScreen, FollowsTheHostsSizeAndRefusesSizesThatDoNotFit)
{
    const int id = TestBridgeId(3);
    NScreenHost host(id);
    ASSERT_TRUE(Connect(host, id));
    NScreenSharedBlock& block = host.Block();
    block.width = 320;
    block.height = 200;
    bridge.Update();
    // One windowed switch and no picture in that frame; the next has one.
    EXPECT_EQ(target.switches, (std::vector<std::pair<int, int>>{{320, 200}}));
    EXPECT_EQ(target.captures, 0);
    bridge.Update();
    EXPECT_EQ(target.switches.size(), 1u);
    EXPECT_EQ(target.captures, 1);

    LogCapture log;
    const struct
    {
        int width;
        int height;
        int frames;
    } refused[] = {{0, 200, 2},       {-5, 10, 1},     {1281, 720, 3},           {1920, 1080, 1},
                   {65536, 65536, 1}, {1280, -720, 1}, {INT32_MAX, INT32_MAX, 1}};
    for (const auto& r : refused)
    {
        block.width = r.width;
        block.height = r.height;
        for (int f = 0; f < r.frames; ++f)
            bridge.Update();
    }
    EXPECT_EQ(target.switches.size(), 1u);
    EXPECT_EQ(target.captures, 1);
    // One error for each change, not each frame.
    EXPECT_EQ(log.Messages(LogType_Error).size(), std::size(refused));
    ASSERT_FALSE(log.Messages(LogType_Error).empty());
    EXPECT_NE(log.Messages(LogType_Error)[0].find("0 x 200"), std::string::npos);
    // The largest picture that fits is taken.
    block.width = 1280;
    block.height = 720;
    bridge.Update();
    EXPECT_EQ(target.switches.back(), (std::pair<int, int>{1280, 720}));
    bridge.Update();
    EXPECT_EQ(target.captures, 2);
    EXPECT_EQ(host.Pixels()[1280 * 720 * 4 - 1], 255);
}

TEST_F(PlatformNScreen, SkipsTheFrameWhileTheHostHoldsItsLock)
{
    const int id = TestBridgeId(4);
    NScreenHost host(id);
    ASSERT_TRUE(Connect(host, id));
    NScreenSharedBlock& block = host.Block();
    block.keyEventCount = 1;
    block.keyCodes[0] = 97;
    block.keyEventTypes[0] = 4;
    ASSERT_TRUE(NScreenLock(&block.mutex, 0));
    bridge.Update();
    EXPECT_EQ(target.captures, 0);
    EXPECT_TRUE(target.keys.empty());
    EXPECT_EQ(block.keyEventCount, 1);
    EXPECT_EQ(block.mutex, 2u); // the bridge waited as a contender
    // A host that lets go while the bridge waits, once the bridge has marked
    // the lock contended: the frame runs. A host thread held up past the
    // bridge's wait (a busy machine) has that frame skipped, so the host
    // holds the lock again and the frame is tried until one runs.
    bool ran = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ran && std::chrono::steady_clock::now() < deadline)
    {
        __atomic_store_n(&block.mutex, 1u, __ATOMIC_RELEASE);
        std::thread holder([&] {
            WaitUntil([&] { return __atomic_load_n(&block.mutex, __ATOMIC_ACQUIRE) == 2u; }, 30);
            NScreenUnlock(&block.mutex);
        });
        bridge.Update();
        holder.join();
        ran = !target.keys.empty();
    }
    EXPECT_TRUE(ran);
    EXPECT_EQ(target.keys, (std::vector<std::pair<int, bool>>{{97, true}}));
    EXPECT_EQ(block.mutex, 0u);
}

// A block made by someone else before the player starts: the bridge must
// neither map it nor unlink it.
TEST_F(PlatformNScreen, RefusesABlockOfAnotherUserOrOneOthersMayReach)
{
    struct Case
    {
        const char* what;
        mode_t mode;
        uid_t owner;
        const char* reason;
    };
    const uid_t self = geteuid();
    std::vector<Case> cases = {{"open to all", 0666, self, "its mode 0666 gives other users access"},
                               {"readable by the group", 0640, self, "its mode 0640 gives other users access"}};
    // Only root can give a block away.
    if (self == 0)
        cases.push_back({"another user's", 0600, 65534, "it belongs to user 65534, not to this user (0)"});
    const int id = TestBridgeId(5);
    const std::string name = "/VelkaRemoteGameNScreen" + std::to_string(id);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        shm_unlink(name.c_str());
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 3686704), 0);
        const int32_t marker = 4242;
        ASSERT_EQ(pwrite(fd, &marker, sizeof(marker), 0), ssize_t(sizeof(marker)));
        ASSERT_EQ(fchmod(fd, c.mode), 0);
        if (c.owner != self)
        {
            ASSERT_EQ(fchown(fd, c.owner, c.owner), 0);
        }
        LogCapture log;
        EXPECT_FALSE(bridge.Initialize(id));
        EXPECT_EQ(log.Messages(LogType_Error),
                  std::vector<std::string>{"NScreenSharedMem: refused the shared block " + name + ": " + c.reason});
        ASSERT_NE(bridge.GetSharedMem(), nullptr);
        EXPECT_EQ(bridge.GetSharedMem()->GetHeader(), nullptr);
        // The bridge stays off and the block stays its maker's, untouched.
        bridge.SetTarget(&target);
        bridge.Update();
        EXPECT_EQ(target.refreshes, 0);
        bridge.Shutdown();
        struct stat status
        {
        };
        EXPECT_EQ(fstat(fd, &status), 0);
        EXPECT_EQ(status.st_nlink, 1u);
        int32_t width = 0;
        EXPECT_EQ(pread(fd, &width, sizeof(width), 0), ssize_t(sizeof(width)));
        EXPECT_EQ(width, marker);
        close(fd);
        EXPECT_EQ(shm_unlink(name.c_str()), 0);
    }
}

TEST_F(PlatformNScreen, ABlockThePlayerMadeIsOwnerOnlyAndUnlinkedAtShutdownTheHostsIsNot)
{
    const int id = TestBridgeId(6);
    const std::string name = "/VelkaRemoteGameNScreen" + std::to_string(id);
    shm_unlink(name.c_str());
    // No host yet: the bridge makes the block, owner-only whatever the umask.
    const mode_t savedMask = umask(0277);
    const bool opened = bridge.Initialize(id);
    umask(savedMask);
    ASSERT_TRUE(opened);
    int fd = shm_open(name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    struct stat status
    {
    };
    ASSERT_EQ(fstat(fd, &status), 0);
    close(fd);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(status.st_size, 3686704);
    bridge.Shutdown();
    errno = 0;
    EXPECT_LT(shm_open(name.c_str(), O_RDONLY, 0), 0);
    EXPECT_EQ(errno, ENOENT);

    // The host's block (this user's, 0600) is mapped and left to the host.
    {
        NScreenHost host(id);
        ASSERT_TRUE(Connect(host, id));
        bridge.Update();
        EXPECT_EQ(target.captures, 1);
        bridge.Shutdown();
        fd = shm_open(name.c_str(), O_RDONLY, 0);
        EXPECT_GE(fd, 0);
        if (fd >= 0)
            close(fd);
    }
}

TEST_F(PlatformNScreen, AnUnopenedBlockDoesNothing)
{
    // A name the system refuses: the bridge keeps its id and no view.
    NScreenSharedMem memory(kNScreenPictureCapacity, false, "no/such/name");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(memory.Open());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("NScreenSharedMem: Unable to create file mapping: -1, errno: ", 0), 0u) << out;
    EXPECT_EQ(memory.GetHeader(), nullptr);
    bridge.SetTarget(&target);
    bridge.Update(); // not initialised
    EXPECT_EQ(target.refreshes, 0);
}

TEST_F(PlatformNScreen, NoOptionCreatesNothingAndLeavesTheHookEmpty)
{
    // The test binary's command line has no "nscreenid".
    PlayerLoopSlotCallback(PlayerLoopSlot::NScreenUpdate) = nullptr;
    NScreenModuleSetup();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(PlayerLoopSlotCallback(PlayerLoopSlot::NScreenUpdate), nullptr);
    NScreenModuleCleanup();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
}
} // namespace
