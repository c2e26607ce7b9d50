// The player loop over a Direct3D 9 device that a test loses: frames are
// skipped while the device cannot be brought back and go on after its
// reset, with the device's lines in order.
#include <gtest/gtest.h>
#include <string>

#include "External/D3D9/D3D9.h"
#include "Platform/Windows/Tests/PlayerFrameTestSupport.h"
#include "Runtime/GfxDevice/D3D/D3D9/GfxDeviceD3D9Creator.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/LogCapture.h"

namespace
{
class PlayerLoopD3D9Test : public PlayerFrameTest
{
protected:
    void SetUp() override
    {
        PlayerFrameTest::SetUp();
        m_Caps = gGraphicsCaps;
        m_ShellHooks.Edit([](PlayerShellHooks& hooks) { hooks.subsystems.renderCameras = [] { g_Frame.push_back("renderCameras"); }; });
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        delete m_D3D9;
        m_D3D9 = nullptr;
        gGraphicsCaps = m_Caps;
        PlayerFrameTest::TearDown();
    }
    // One frame a millisecond later: what ran and what the console got.
    std::string Frame(int& renders)
    {
        s_Clock += 0.001;
        g_Frame.clear();
        ConsoleCapture console;
        PlayerLoop(false, true, nullptr);
        renders = 0;
        for (const std::string& step : TakeFrame())
            renders += step == "renderCameras" ? 1 : 0;
        return console.Finish();
    }

    GfxDevice* m_D3D9 = nullptr;
    GraphicsCaps m_Caps;
};

TEST_F(PlayerLoopD3D9Test, FramesAreSkippedUntilTheLostDeviceIsReset)
{
    {
        ConsoleCapture quiet;
        m_D3D9 = CreateD3D9GfxDeviceForWindow(false, m_Window, 64, 48);
    }
    ASSERT_NE(m_D3D9, nullptr) << "no Direct3D 9 device on the software GL driver";
    SetGfxDevice(m_D3D9);
    int renders = 0;
    EXPECT_EQ(Frame(renders), "");
    EXPECT_EQ(renders, 1);

    // The loss shows at the next present the loop makes; the device then
    // stays lost for one check, and that frame draws nothing.
    D3D9TestLoseDevice(static_cast<IDirect3DDevice9*>(m_D3D9->GetNativeGfxDevice()), 1);
    const std::string stillLost = "HandleD3DDeviceLost\n  HandleD3DDeviceLost: still lost\n";
    bool skipped = false;
    for (int frame = 0; frame < 4 && !skipped; ++frame)
    {
        LogCapture log;
        const std::string console = Frame(renders);
        if (console.empty())
            continue;
        skipped = true;
        EXPECT_EQ(console.substr(0, stillLost.size()), stillLost);
        EXPECT_EQ(renders, 0);
        ASSERT_EQ(log.Messages(LogType_Log).size(), 1u);
        EXPECT_NE(log.Messages(LogType_Log)[0].find("because GfxDevice is in invalid state (device lost)"), std::string::npos);
    }
    ASSERT_TRUE(skipped) << "the loss never showed";
    EXPECT_FALSE(m_D3D9->IsValidState());
    EXPECT_EQ(Frame(renders), "HandleD3DDeviceLost\n  HandleD3DDeviceLost: needs reset, doing it\nFullResetD3DDevice\nResetD3DDevice\n"
                              "dev->Reset\nD3Dwindow device not lost anymore\n");
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(m_D3D9->IsValidState());
    EXPECT_EQ(Frame(renders), "");
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(m_D3D9->IsValidState()) << "the reset device presents";
}
} // namespace
