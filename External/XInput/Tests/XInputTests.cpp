// The XInput layer over the scripted device source, reached both directly
// and through the Win32 layer's module table.
#include <gtest/gtest.h>
#include <linux/input.h>

#include "External/HID/TestSupport/ScriptedHidSource.h"
#include "External/Win32/Modules.h"
#include "External/Win32/WindowInput.h"
#include "External/XInput/XInput.h"

namespace
{
// Checks pad discovery, state translation and module lookup without hardware. Descriptions built
// here are plugged into a scripted source, events are pushed by node name, and XInputGetState is
// then called to read them. The fixture installs the source and clears the layer's pads, which
// outlive a single test because they are static.
HidSourceDescription Console(const std::string& node, bool brakeAndGas)
{
    HidSourceDescription d;
    d.node = node;
    d.name = "Console";
    d.keys = {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START};
    d.axes = {{ABS_X, -32768, 32767, 0}, {ABS_Y, -32768, 32767, 0}};
    // In this layout the right stick sits on Z and RZ and the triggers on BRAKE and GAS. In the
    // other one Z and RZ are the triggers and the right stick is on RX and RY.
    if (brakeAndGas)
        d.axes.insert(d.axes.end(), {{ABS_Z, -512, 511, 0}, {ABS_RZ, -512, 511, 0}, {ABS_GAS, 0, 1023, 0}, {ABS_BRAKE, 0, 1023, 0}});
    else
        d.axes.insert(d.axes.end(), {{ABS_Z, 0, 255, 0}, {ABS_RX, -32768, 32767, 0}, {ABS_RY, -32768, 32767, 0}, {ABS_RZ, 0, 255, 0}});
    d.axes.insert(d.axes.end(), {{ABS_HAT0X, -1, 1, 0}, {ABS_HAT0Y, -1, 1, 0}});
    return d;
}

// Owns the scripted source for one test. Pads hold streams opened from it, so they have to be
// dropped before it goes away.
class XInputLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetHidDeviceSource(&m_Source);
        XInputTestReset();
    }
    void TearDown() override
    {
        // Drops the pads first, which closes their streams; the count below would otherwise
        // include those still held.
        XInputTestReset();
        EXPECT_EQ(m_Source.OpenStreams(), 0);
        SetHidDeviceSource(nullptr);
    }
    ScriptedHidSource m_Source;
};
} // namespace

TEST_F(XInputLayerTest, PadsTakeUserIndicesInDiscoveryOrder)
{
    HidSourceDescription plain = Console("event0", false);
    plain.axes.resize(2); // no triggers: not a console pad
    m_Source.Plug(plain, false);
    m_Source.Plug(Console("event1", false), false);
    m_Source.Plug(Console("event2", true), false);
    XINPUT_STATE state = {};
    // Three devices are plugged in but only two qualify: event1 gets index 0 and event2 index 1.
    // Index 2 is valid but empty, while 4 is outside the range 0 to 3.
    EXPECT_EQ(XInputGetState(0, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(XInputGetState(1, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(XInputGetState(2, &state), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    EXPECT_EQ(XInputGetState(4, &state), DWORD(ERROR_BAD_ARGUMENTS));
    // Index 1 is the brake-and-gas pad: its triggers are BRAKE (left) and GAS.
    m_Source.Push("event2", {{EV_ABS, ABS_BRAKE, 1023}, {EV_ABS, ABS_GAS, 512}, {EV_SYN, SYN_REPORT, 0}});
    ASSERT_EQ(XInputGetState(1, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(state.Gamepad.bLeftTrigger, 255);
    // 512 * 255 / 1023 is 127.6, and the integer division drops the fraction.
    EXPECT_EQ(state.Gamepad.bRightTrigger, 127);
    // The first pad leaving frees index 0, which the next pad found takes.
    m_Source.Unplug("event1", false);
    // This call finds the stream gone, frees the index and searches again. The pad on event2 is
    // already held, so it keeps index 1 and does not move down.
    EXPECT_EQ(XInputGetState(0, &state), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    m_Source.Plug(Console("event3", false), false);
    EXPECT_EQ(XInputGetState(0, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(XInputGetState(1, &state), DWORD(ERROR_SUCCESS));
}

TEST_F(XInputLayerTest, StateFollowsEventsAndCountsPackets)
{
    m_Source.Plug(Console("event0", false), false);
    XINPUT_STATE state = {};
    ASSERT_EQ(XInputGetState(0, &state), DWORD(ERROR_SUCCESS));
    const DWORD first = state.dwPacketNumber;
    // A second read with no events in between has to leave the packet number alone.
    ASSERT_EQ(XInputGetState(0, &state), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(state.dwPacketNumber, first);
    m_Source.Push("event0", {{EV_KEY, BTN_A, 1},
                             {EV_KEY, BTN_START, 1},
                             {EV_ABS, ABS_Z, 255},
                             {EV_ABS, ABS_RZ, 0},
                             {EV_ABS, ABS_X, 32767},
                             {EV_ABS, ABS_Y, -32768},
                             {EV_ABS, ABS_HAT0X, -1},
                             {EV_SYN, SYN_REPORT, 0}});
    ASSERT_EQ(XInputGetState(0, &state), DWORD(ERROR_SUCCESS));
    // The number grows per batch read, not per event, so the test asks only for an increase.
    EXPECT_GT(state.dwPacketNumber, first);
    EXPECT_EQ(state.Gamepad.wButtons, XINPUT_GAMEPAD_A | XINPUT_GAMEPAD_START | XINPUT_GAMEPAD_DPAD_LEFT);
    EXPECT_EQ(state.Gamepad.bLeftTrigger, 255);
    EXPECT_EQ(state.Gamepad.bRightTrigger, 0);
    EXPECT_EQ(state.Gamepad.sThumbLX, 32767);
    // Up on the stick is positive.
    EXPECT_EQ(state.Gamepad.sThumbLY, 32767);
}

TEST_F(XInputLayerTest, ModulesAnswerByNameAndCanBeWithheld)
{
    InstallXInputModules();
    // The spellings cover lower case, upper case and a name without its extension.
    for (const char* name : {"xinput1_3.dll", "XINPUT9_1_0.DLL", "xinput1_3"})
    {
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr) << name;
        EXPECT_EQ(reinterpret_cast<XInputGetStateFunction>(GetProcAddress(module, "XInputGetState")), &XInputGetState);
        // Only XInputGetState is exported, so any other name has to give null.
        EXPECT_EQ(GetProcAddress(module, "XInputSetState"), nullptr);
        // Each load is paired with a free, which the load count of 0 at the end relies on.
        EXPECT_TRUE(FreeLibrary(module));
    }
    EXPECT_EQ(LoadLibraryA("xinput1_4.dll"), nullptr);
    // Withholding makes a registered module fail to load as if it were absent, with the matching
    // error code. It is undone afterwards so that the setting does not reach other tests.
    Win32TestWithholdModule("xinput1_3.dll", true);
    EXPECT_EQ(LoadLibraryA("xinput1_3.dll"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    Win32TestWithholdModule("xinput1_3.dll", false);
    EXPECT_EQ(Win32TestModuleLoadCount("xinput1_3.dll"), 0);
}
