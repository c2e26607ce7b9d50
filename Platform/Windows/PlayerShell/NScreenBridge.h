#pragma once
// The second-screen bridge: a host process starts the player with
// "nscreenid" N and shares a block "/VelkaRemoteGameNScreen" + N (POSIX
// shared memory, 304 header bytes then the picture); every frame the player
// takes the host's lock word, follows the size the host wants, copies its
// back buffer into the block and takes the host's mouse and key events.
//
// The lock is the 4-byte word at offset 292, a process-shared futex (0 free,
// 1 locked, 2 locked with waiters) that the host initialises; the player
// waits for it at most kNScreenLockTimeoutMs and skips the frame when the
// wait runs out. Sizes the host asks for that are not positive or do not fit
// the picture area are refused (no switch, no capture, one error per
// change); key codes outside 0-569 are ignored.
//
// The player makes the block when the host has not (owner-only, and unlinks
// it when it ends); a block that exists is mapped only when this user owns
// it and its mode gives no other user access, else the bridge stays off.
//
// Threading: main thread (the player-loop hook). Errors: the console lines
// of Open; a refused block and the refused sizes through the log; nothing
// else.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Serialize/BaseClasses/Object.h"

struct NScreenSharedBlock
{
    int32_t width;
    int32_t height;
    int32_t unused;
    int32_t resetInput;
    int32_t mouseX;
    int32_t mouseY;
    int32_t mouseButton;
    int32_t mouseButtonEvent; // 0 pressed, 1 released, 2 none
    int32_t keyEventCount;
    int32_t keyCodes[32];
    int32_t keyEventTypes[32]; // 4 down, 5 up
    uint32_t mutex;
    uint8_t reserved[8];
};
static_assert(sizeof(NScreenSharedBlock) == 304, "the shared block's header is 304 bytes");
static_assert(offsetof(NScreenSharedBlock, resetInput) == 12 && offsetof(NScreenSharedBlock, mouseX) == 16 &&
                  offsetof(NScreenSharedBlock, mouseY) == 20 && offsetof(NScreenSharedBlock, mouseButton) == 24 &&
                  offsetof(NScreenSharedBlock, mouseButtonEvent) == 28 && offsetof(NScreenSharedBlock, keyEventCount) == 32 &&
                  offsetof(NScreenSharedBlock, keyCodes) == 36 && offsetof(NScreenSharedBlock, keyEventTypes) == 164 &&
                  offsetof(NScreenSharedBlock, mutex) == 292,
              "the shared block's layout");

constexpr int kNScreenHeaderSize = 304;
constexpr int kNScreenPictureCapacity = 1280 * 720 * 4;
constexpr int kNScreenLockTimeoutMs = 100;

// The futex word: taken with a time-out, released with a wake-up of one
// waiter. Both sides of the bridge use them.
bool NScreenLock(uint32_t* word, int timeoutMs);
void NScreenUnlock(uint32_t* word);

class NScreenSharedMem
{
public:
    NScreenSharedMem(int capacity, bool createMutex, const VelkaStr& name);
    ~NScreenSharedMem();
    NScreenSharedMem(const NScreenSharedMem&) = delete;
    NScreenSharedMem& operator=(const NScreenSharedMem&) = delete;

    // Makes the block (owner-only, whatever the umask) or maps the one that
    // exists when this user owns it and no other user may reach it; false
    // after a console line, or an error in the log for a refused block.
    bool Open();
    // Unmaps; a block this object made is also unlinked.
    void Close();

    NScreenSharedBlock* GetHeader() const { return m_View; }
    uint8_t* GetPixels() const { return m_Pixels; }
    int GetMappingSize() const { return m_MappingSize; }
    int GetCapacity() const { return m_MappingSize - kNScreenHeaderSize; }
    const VelkaStr& GetName() const { return m_Name; }
    int GetHandle() const { return m_Handle; }
    // A block that is not shared memory (tests, fuzzing): nothing is mapped
    // or closed; view must hold GetMappingSize() bytes.
    void UseBlockForTests(void* view);

private:
    void DropHandle();
    void Unlink();

    int m_Handle = -1;
    int m_MappingSize = 0;
    VelkaStr m_Name;
    bool m_CreateMutex = false;
    bool m_Created = false;
    bool m_Borrowed = false;
    NScreenSharedBlock* m_View = nullptr;
    uint8_t* m_Pixels = nullptr;
};

// What the bridge drives: the screen, the device's back buffer and the
// input state. The engine's one is GetEngineNScreenTarget().
class NScreenTarget
{
public:
    virtual ~NScreenTarget() = default;
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;
    virtual void SwitchWindowed(int width, int height) = 0;
    virtual bool DeviceValid() = 0;
    virtual bool Capture(int width, int height, uint8_t* rgba) = 0;
    virtual void SetKeyState(int code, bool down) = 0;
    virtual void SetMouse(float x, float y, float deltaX, float deltaY) = 0;
    virtual void ResetInput() = 0;
    virtual void RefreshModifiers() = 0;
};
NScreenTarget& GetEngineNScreenTarget();

class NScreenBridge : public Object
{
    REGISTER_DERIVED_CLASS(NScreenBridge, Object)
public:
    NScreenBridge(MemLabelId label, ObjectCreationMode mode);
    ~NScreenBridge() override;

    bool Initialize(int id);
    void Update();
    void Shutdown();

    int GetBridgeId() const { return m_BridgeId; }
    NScreenSharedMem* GetSharedMem() const { return m_SharedMem; }
    void SetTarget(NScreenTarget* target) { m_Target = target; }
    // Connected to a block that is not shared memory (fuzzing, benchmarks);
    // the bridge owns the object from here on.
    void UseSharedMemForTests(int id, NScreenSharedMem* memory);

private:
    int m_BridgeId = -1;
    NScreenSharedMem* m_SharedMem = nullptr;
    NScreenTarget* m_Target = nullptr;
    // The last size refused, so each change is reported once.
    int m_RefusedWidth = 0;
    int m_RefusedHeight = 0;
    bool m_Refused = false;
};

void RegisterModule_NScreen();
// The module's set-up step (with "nscreenid": the object, the shared block,
// NScreenUpdate player-loop slot and the quit callback) and its clean-up
// step.
void NScreenModuleSetup();
void NScreenModuleCleanup();
// The object the set-up step made (null without "nscreenid").
NScreenBridge* GetNScreenBridge();
// The mouse position the next frame's delta starts from.
void ResetNScreenMousePosition();
