// The screen manager's mode changes on a Direct3D 9 device over the layer:
// each resets the device for the new window size.
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "External/D3D9/D3D9.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlatformServices/WinUtilsStartup.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/ScreenManagerWin.h"
#include "Runtime/Core/Logging/StartupErrors.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/TemporaryHome.h"

namespace
{
bool D3D9ScreenIdentity(VelkaStr& company, VelkaStr& product)
{
    company = "Acme";
    product = "D3D9Screens";
    return true;
}

// The 640 x 480 here has to match the monitor that SetUp enumerates. The full-screen test relies
// on it for the back buffer size and for the rows it samples.
class DesktopSource : public IDisplayModeSource
{
public:
    std::vector<DisplayModeRecord> EnumerateModes() override { return {{640, 480, 60, 32}}; }
    DisplayModeRecord GetDesktopMode() override { return {640, 480, 60, 32}; }
    void GetVirtualScreen(int& left, int& top, int& width, int& height) override
    {
        left = top = 0;
        width = 640;
        height = 480;
    }
};

class ScreenSwitchD3D9Test : public TemporaryHomeTest
{
protected:
    ScreenSwitchD3D9Test() : TemporaryHomeTest("velka-screen-d3d9") {}

    void SetUp() override
    {
        TemporaryHomeTest::SetUp();
        m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = &D3D9ScreenIdentity; });
        // Copied before the device is created, so that TearDown can put back the values from
        // before this test. gGraphicsCaps is global and would carry over into later tests.
        m_Caps = gGraphicsCaps;
        ClearErrorMessages();
        ASSERT_NE(winutils::RegisterWindowClass(u"ScreenSwitchD3D9Class", &DefWindowProcW, 0), 0);
        m_Window = CreateWindowExW(0, u"ScreenSwitchD3D9Class", u"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_Window, nullptr);
        HeadlessMonitorSource monitors(640, 480);
        EnumerateDisplays(monitors);
        m_Screen = std::make_unique<ScreenManagerWin>(std::make_unique<DesktopSource>());
        m_Screen->SetWindow(m_Window);
        {
            ConsoleCapture quiet;
            m_Device = CreateD3D9GfxDeviceForWindow(false, m_Window, 64, 48);
        }
        ASSERT_NE(m_Device, nullptr) << "no Direct3D 9 device on the software GL driver";
        SetGfxDevice(m_Device);
    }
    void TearDown() override
    {
        // The manager goes while its window and device still exist, and the global device pointer
        // is cleared before the delete so that it never points at a freed object. This also runs
        // after a failed assertion in SetUp, when m_Screen and m_Device may be null; reset and
        // delete both accept that.
        m_Screen.reset();
        SetGfxDevice(nullptr);
        delete m_Device;
        DestroyWindow(m_Window);
        winutils::UnregisterWindowClass(u"ScreenSwitchD3D9Class");
        ClearErrorMessages();
        gGraphicsCaps = m_Caps;
        m_Hooks.Restore();
        TemporaryHomeTest::TearDown();
    }
    // The swap chain's buffer size.
    std::pair<UINT, UINT> BackBufferSize() const
    {
        // Asks the native device instead of the screen manager, so the tests see what a reset
        // really did. With no device or buffer the result is 0 x 0, which fails the caller's
        // comparison.
        auto* native = static_cast<IDirect3DDevice9*>(m_Device->GetNativeGfxDevice());
        IDirect3DSurface9* back = nullptr;
        if (native == nullptr || native->GetBackBuffer(0, 0, 0, &back) != D3D_OK)
            return {0, 0};
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        // GetBackBuffer added a reference. Direct3D 9 refuses to reset a device while one is held,
        // and the tests switch modes again after calling this.
        back->Release();
        return {desc.Width, desc.Height};
    }

    HookOverride<&GetPlatformHooks, &SetPlatformHooks> m_Hooks;
    GraphicsCaps m_Caps;
    HWND m_Window = nullptr;
    std::unique_ptr<ScreenManagerWin> m_Screen;
    GfxDevice* m_Device = nullptr;
};

TEST_F(ScreenSwitchD3D9Test, ResolutionChangesAndUserResizesResetTheDevice)
{
    ASSERT_EQ(BackBufferSize(), (std::pair<UINT, UINT>(64, 48)));
    EXPECT_TRUE(m_Screen->SetResolutionImmediate(96, 64, false, 0));
    EXPECT_EQ(BackBufferSize(), (std::pair<UINT, UINT>(96, 64)));
    EXPECT_TRUE(m_Device->IsValidState());
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 96);

    EXPECT_TRUE(m_Screen->OnWindowResized(80, 60));
    EXPECT_EQ(BackBufferSize(), (std::pair<UINT, UINT>(80, 60)));
    EXPECT_EQ(m_Screen->GetWidth(), 80);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height", 0), 60);
}

TEST_F(ScreenSwitchD3D9Test, AFullScreenWindowShowsTheSmallerPictureLetterboxed)
{
    // Render textures exist, so full screen is a window of the monitor's
    // size with the picture stretched into the middle of it.
    ASSERT_TRUE(gGraphicsCaps.hasRenderToTexture);
    // The width allows a scale of 640 / 320 = 2, the height 480 / 120 = 4. The smaller one is
    // used, so the bars are (480 - 240) / 2 = 120 rows each.
    ASSERT_TRUE(m_Screen->SetResolutionImmediate(320, 120, true, 0));
    EXPECT_EQ(BackBufferSize(), (std::pair<UINT, UINT>(640, 480)));
    EXPECT_EQ(m_Screen->GetWidth(), 320);
    const float red[4] = {1, 0, 0, 1};
    m_Device->BeginFrame();
    m_Device->Clear(kGfxClearColor, red, 1.0f, 0);
    m_Device->EndFrame();
    m_Device->PresentFrame();
    // 320 x 120 fills 640 x 240 of the window: rows 120 to 359.
    auto* native = static_cast<IDirect3DDevice9*>(m_Device->GetNativeGfxDevice());
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(native->GetBackBuffer(0, 0, 0, &back), D3D_OK);
    // GetRenderTargetData needs a system-memory target with the size and format of the source.
    // Unlike the back buffer, this copy can be locked and read.
    ASSERT_EQ(native->CreateOffscreenPlainSurface(640, 480, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr), D3D_OK);
    ASSERT_EQ(native->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, 0), D3D_OK);
    auto at = [&](int x, int y) {
        // Rows lie Pitch bytes apart, which may be more than 640 * 4, so the pixel size is used
        // only along x.
        return *reinterpret_cast<const D3DCOLOR*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    };
    // The mask drops alpha and leaves red, green and blue. Row 125 is just inside the picture's
    // top edge, while 60 and 420 are the middles of the two bars.
    EXPECT_EQ(at(320, 240) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(at(320, 125) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(at(320, 60) & 0xFFFFFF, 0u) << "above the picture";
    EXPECT_EQ(at(320, 420) & 0xFFFFFF, 0u) << "below it";
    copy->UnlockRect();
    copy->Release();
    back->Release();
}
} // namespace
