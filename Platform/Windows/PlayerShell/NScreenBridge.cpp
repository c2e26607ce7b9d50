#include "Platform/Windows/PlayerShell/NScreenBridge.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "Platform/Windows/PlayerShell/PlayerLoop/PlayerLoop.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"

IMPLEMENT_REGISTER_CLASS(NScreenBridge)

namespace
{
constexpr int kNScreenHideAndDontSave = 61;
constexpr int kNScreenFirstMouseKey = 323;

NScreenBridge* s_NScreenBridge = nullptr;
float s_PreviousMouseX = 0.0f;
float s_PreviousMouseY = 0.0f;

long NScreenFutex(uint32_t* word, int operation, uint32_t value, const timespec* timeout)
{
    return syscall(SYS_futex, word, operation, value, timeout, nullptr, 0);
}

timespec NScreenNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now;
}

class EngineNScreenTarget final : public NScreenTarget
{
public:
    int ScreenWidth() override
    {
        ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? screen->GetWidth() : 0;
    }
    int ScreenHeight() override
    {
        ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? screen->GetHeight() : 0;
    }
    void SwitchWindowed(int width, int height) override
    {
        if (ScreenManager* screen = GetScreenManager())
            screen->SetResolutionImmediate(width, height, false, 0);
    }
    bool DeviceValid() override { return IsGfxDeviceCreated() && GetGfxDevice().IsValidState(); }
    bool Capture(int width, int height, uint8_t* rgba) override { return GetGfxDevice().CaptureScreenshot(0, 0, width, height, rgba); }
    void SetKeyState(int code, bool down) override
    {
        if (InputManager* input = GetInputManagerPtr())
            input->SetKeyState(code, down);
    }
    void SetMouse(float x, float y, float deltaX, float deltaY) override
    {
        if (InputManager* input = GetInputManagerPtr())
        {
            input->mousePosition = Vector2f(x, y);
            input->mouseDelta = Vector2f(deltaX, deltaY);
            input->mouseScrollDelta = Vector2f(0.0f, 0.0f);
        }
    }
    void ResetInput() override
    {
        if (InputManager* input = GetInputManagerPtr())
        {
            for (InputAxis& axis : input->GetAxes())
                axis.ResetValues();
            input->ResetInputState();
        }
    }
    // The window-input layer keeps no modifier state of its own yet.
    void RefreshModifiers() override {}
};

void NScreenUpdateHook()
{
    if (s_NScreenBridge != nullptr)
        s_NScreenBridge->Update();
}

void NScreenQuitCallback()
{
    if (s_NScreenBridge != nullptr)
        s_NScreenBridge->Shutdown();
}

// The bridge has no internal calls of its own.
void RegisterNScreenInternalCalls() {}

bool ValidHostKey(int code) { return code >= 0 && code < kKeyCodeCount; }

// The block carries the player's input and picture: another user's, or one
// that others may read or write, would hand both to them. Empty when fine.
VelkaStr RefusalOfHostBlock(const struct stat& status)
{
    char reason[128];
    if (!S_ISREG(status.st_mode))
        return "it is not a shared-memory file";
    if (status.st_uid != geteuid())
    {
        std::snprintf(reason, sizeof(reason), "it belongs to user %u, not to this user (%u)", unsigned(status.st_uid), unsigned(geteuid()));
        return reason;
    }
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    {
        std::snprintf(reason, sizeof(reason), "its mode %04o gives other users access", unsigned(status.st_mode & 07777));
        return reason;
    }
    return VelkaStr();
}
} // namespace

bool NScreenLock(uint32_t* word, int timeoutMs)
{
    uint32_t expected = 0;
    if (__atomic_compare_exchange_n(word, &expected, 1u, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
        return true;
    timespec deadline = NScreenNow();
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += long(timeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L)
    {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // Marked contended, so the holder wakes us when it lets go.
    while (__atomic_exchange_n(word, 2u, __ATOMIC_ACQUIRE) != 0)
    {
        const timespec now = NScreenNow();
        timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
        if (left.tv_nsec < 0)
        {
            left.tv_sec -= 1;
            left.tv_nsec += 1000000000L;
        }
        if (left.tv_sec < 0)
            return false;
        NScreenFutex(word, FUTEX_WAIT, 2u, &left);
    }
    return true;
}

void NScreenUnlock(uint32_t* word)
{
    if (__atomic_exchange_n(word, 0u, __ATOMIC_RELEASE) == 2u)
        NScreenFutex(word, FUTEX_WAKE, 1, nullptr);
}

NScreenSharedMem::NScreenSharedMem(int capacity, bool createMutex, const VelkaStr& name)
    : m_MappingSize(capacity + kNScreenHeaderSize), m_Name(name), m_CreateMutex(createMutex)
{
}

NScreenSharedMem::~NScreenSharedMem() { Close(); }

bool NScreenSharedMem::Open()
{
    // POSIX names start with a slash, the counterpart of the logon-local namespace.
    const VelkaStr path = "/" + m_Name;
    // A block made here is this side's alone (made exclusively, so no one
    // else's is mistaken for it); one that exists already is the host's and
    // is checked below. The loop covers a block unlinked between the two calls.
    m_Created = false;
    for (int attempt = 0; attempt < 4; ++attempt)
    {
        m_Handle = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (m_Handle >= 0)
        {
            m_Created = true;
            break;
        }
        if (errno != EEXIST)
            break;
        m_Handle = shm_open(path.c_str(), O_RDWR | O_NOFOLLOW, 0);
        if (m_Handle >= 0 || errno != ENOENT)
            break;
    }
    struct stat status
    {
    };
    if (m_Handle >= 0 && (fstat(m_Handle, &status) != 0 || (m_Created && fchmod(m_Handle, S_IRUSR | S_IWUSR) != 0)))
        DropHandle();
    if (m_Handle >= 0 && !m_Created)
    {
        const VelkaStr refusal = RefusalOfHostBlock(status);
        if (!refusal.empty())
        {
            ErrorString(("NScreenSharedMem: refused the shared block " + path + ": " + refusal).c_str());
            close(m_Handle);
            m_Handle = -1;
            return false;
        }
    }
    if (m_Handle >= 0 && status.st_size < m_MappingSize && ftruncate(m_Handle, m_MappingSize) != 0)
        DropHandle();
    if (m_Handle < 0)
    {
        std::printf("NScreenSharedMem: Unable to create file mapping: %d, errno: %s\n", m_Handle, std::strerror(errno));
        return false;
    }
    void* view = mmap(nullptr, size_t(m_MappingSize), PROT_READ | PROT_WRITE, MAP_SHARED, m_Handle, 0);
    if (view == MAP_FAILED)
    {
        std::printf("NScreenSharedMem: Unable to map view of file: %d, errno: %s\n", m_Handle, std::strerror(errno));
        DropHandle();
        return false;
    }
    m_View = static_cast<NScreenSharedBlock*>(view);
    m_Pixels = static_cast<uint8_t*>(view) + kNScreenHeaderSize;
    if (m_CreateMutex)
        __atomic_store_n(&m_View->mutex, 0u, __ATOMIC_RELEASE);
    return true;
}

void NScreenSharedMem::DropHandle()
{
    const int error = errno;
    close(m_Handle);
    m_Handle = -1;
    Unlink();
    errno = error;
}

void NScreenSharedMem::Unlink()
{
    // Only the side that made the block removes its name; the other side's
    // mapping stays valid until it lets go.
    if (m_Created)
        shm_unlink(("/" + m_Name).c_str());
    m_Created = false;
}

void NScreenSharedMem::Close()
{
    if (m_View != nullptr && !m_Borrowed)
    {
        munmap(m_View, size_t(m_MappingSize));
        close(m_Handle);
    }
    Unlink();
    m_View = nullptr;
    m_Pixels = nullptr;
    m_Handle = -1;
    m_Borrowed = false;
    m_Name.clear();
}

void NScreenSharedMem::UseBlockForTests(void* view)
{
    Close();
    m_Borrowed = true;
    m_View = static_cast<NScreenSharedBlock*>(view);
    m_Pixels = static_cast<uint8_t*>(view) + kNScreenHeaderSize;
}

NScreenTarget& GetEngineNScreenTarget()
{
    static EngineNScreenTarget target;
    return target;
}

NScreenBridge::NScreenBridge(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}

NScreenBridge::~NScreenBridge()
{
    Shutdown();
    // The engine's clean-up destroys every object before the modules' clean-up runs.
    if (s_NScreenBridge == this)
    {
        s_NScreenBridge = nullptr;
        if (PlayerLoopSlotCallback(PlayerLoopSlot::NScreenUpdate) == &NScreenUpdateHook)
            PlayerLoopSlotCallback(PlayerLoopSlot::NScreenUpdate) = nullptr;
    }
}

bool NScreenBridge::Initialize(int id)
{
    m_BridgeId = id;
    delete m_SharedMem;
    m_SharedMem = new NScreenSharedMem(kNScreenPictureCapacity, false, "VelkaRemoteGameNScreen" + VelkaStr(std::to_string(id).c_str()));
    return m_SharedMem->Open();
}

void NScreenBridge::UseSharedMemForTests(int id, NScreenSharedMem* memory)
{
    delete m_SharedMem;
    m_SharedMem = memory;
    m_BridgeId = id;
}

void NScreenBridge::Shutdown()
{
    m_BridgeId = -1;
    if (m_SharedMem != nullptr)
    {
        m_SharedMem->Close();
        delete m_SharedMem;
        m_SharedMem = nullptr;
    }
}

void NScreenBridge::Update()
{
    if (m_BridgeId < 0 || m_SharedMem == nullptr || m_SharedMem->GetHeader() == nullptr)
        return;
    NScreenTarget& target = m_Target != nullptr ? *m_Target : GetEngineNScreenTarget();
    NScreenSharedBlock& block = *m_SharedMem->GetHeader();
    const int width = target.ScreenWidth();
    const int height = target.ScreenHeight();
    // A host that holds its lock too long costs this frame's exchange, not the game.
    if (!NScreenLock(&block.mutex, kNScreenLockTimeoutMs))
        return;
    const int wantedWidth = block.width;
    const int wantedHeight = block.height;
    // Both sides fit 32 bits, so their product fits 64; times 4 might not.
    const bool fits = wantedWidth > 0 && wantedHeight > 0 && int64_t(wantedWidth) * wantedHeight <= m_SharedMem->GetCapacity() / 4;
    if (!fits)
    {
        if (!m_Refused || wantedWidth != m_RefusedWidth || wantedHeight != m_RefusedHeight)
        {
            char message[160];
            std::snprintf(message, sizeof(message), "NScreenBridge: the host's picture size %d x %d does not fit the shared block",
                          wantedWidth, wantedHeight);
            ErrorString(message);
        }
        m_Refused = true;
        m_RefusedWidth = wantedWidth;
        m_RefusedHeight = wantedHeight;
    }
    else
    {
        m_Refused = false;
        if (wantedWidth != width || wantedHeight != height)
            target.SwitchWindowed(wantedWidth, wantedHeight);
        else if (target.DeviceValid())
        {
            uint8_t* pixels = m_SharedMem->GetPixels();
            const size_t bytes = size_t(width) * size_t(height) * 4;
            target.Capture(width, height, pixels);
            for (size_t i = 3; i < bytes; i += 4)
                pixels[i] = 255;
        }
    }
    if (block.mouseButtonEvent == 0 || block.mouseButtonEvent == 1)
    {
        const int64_t key = int64_t(kNScreenFirstMouseKey) + block.mouseButton;
        if (block.mouseButton >= 0 && key < kKeyCodeCount)
            target.SetKeyState(int(key), block.mouseButtonEvent == 0);
    }
    const int count = std::min(std::max(block.keyEventCount, 0), 32);
    for (int i = 0; i < count; ++i)
    {
        const int code = block.keyCodes[i];
        if (!ValidHostKey(code))
            continue;
        if (block.keyEventTypes[i] == 4)
            target.SetKeyState(code, true);
        else if (block.keyEventTypes[i] == 5)
            target.SetKeyState(code, false);
    }
    block.keyEventCount = 0;
    const float mouseX = float(block.mouseX);
    const float mouseY = float(block.mouseY);
    target.SetMouse(mouseX, mouseY, mouseX - s_PreviousMouseX, mouseY - s_PreviousMouseY);
    s_PreviousMouseX = mouseX;
    s_PreviousMouseY = mouseY;
    if (block.resetInput != 0)
    {
        target.ResetInput();
        block.mouseButtonEvent = 2;
        block.keyEventCount = 0;
        block.resetInput = 0;
    }
    target.RefreshModifiers();
    NScreenUnlock(&block.mutex);
}

void NScreenModuleSetup()
{
    if (!HasARGV("nscreenid"))
        return;
    const int id = std::atoi(GetFirstValueForARGV("nscreenid").c_str());
    Object* object = Object::Produce(CLASS_ID(NScreenBridge), 0, kMemBaseObject, kObjectCreationLocked);
    NScreenBridge* bridge = dynamic_cast<NScreenBridge*>(object);
    if (bridge == nullptr)
        return;
    bridge->Reset();
    bridge->AwakeFromLoad(kDefaultAwakeFromLoad);
    bridge->SetHideFlags(kNScreenHideAndDontSave);
    s_NScreenBridge = bridge;
    bridge->Initialize(id);
    PlayerLoopSlotCallback(PlayerLoopSlot::NScreenUpdate) = &NScreenUpdateHook;
    GlobalCallbacks::Get().playerQuit.Register(&NScreenQuitCallback);
}

void NScreenModuleCleanup()
{
    if (s_NScreenBridge == nullptr)
        return;
    NScreenBridge* bridge = s_NScreenBridge;
    bridge->Shutdown();
    s_NScreenBridge = nullptr;
    if (PlayerLoopSlotCallback(PlayerLoopSlot::NScreenUpdate) == &NScreenUpdateHook)
        PlayerLoopSlotCallback(PlayerLoopSlot::NScreenUpdate) = nullptr;
    GlobalCallbacks::Get().playerQuit.Unregister(&NScreenQuitCallback);
    DestroySingleObject(bridge);
}

void RegisterModule_NScreen()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterClass_NScreenBridge(); });
    modules.AddRegisterICallsCallback(&RegisterNScreenInternalCalls);
    modules.AddSetupCallback(&NScreenModuleSetup);
    modules.AddCleanupAllModulesCallback(&NScreenModuleCleanup);
}

NScreenBridge* GetNScreenBridge() { return s_NScreenBridge; }

void ResetNScreenMousePosition()
{
    s_PreviousMouseX = 0.0f;
    s_PreviousMouseY = 0.0f;
}
