/*
 * Decides at start-up whether the player has an X11 display, and runs the extra windows that show
 * secondary displays. The choice is kept in one static flag that other shell code asks later. A
 * secondary display follows a fixed path: its record is zeroed, activation gives it a window and
 * then a GL context, frames make it current and present it, and destruction zeroes the record
 * again. In a record, a non-null window means the display is taken and a non-null context means it
 * can be drawn to.
 */
#include "Platform/Windows/PlayerShell/DisplayBackEnd.h"

#include <cstdlib>

#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/OpenGL/GLContext.h"
#include "Runtime/GfxDevice/OpenGL/WGLContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
bool s_X11 = false;
// The display that would not open, until the log takes it.
std::string s_UnopenedDisplay;
} // namespace

bool ChooseDisplayBackEnd(bool batchMode)
{
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as unset. Like batch mode, it leads to no connection attempt, so no
    // name is kept for the log.
    const bool wanted = !batchMode && display != nullptr && display[0] != 0;
    s_X11 = wanted && Win32OpenX11Display(display);
    s_UnopenedDisplay = wanted && !s_X11 ? display : "";
    if (s_X11)
        printf_console("Player: X11 display %s\n", display);
    return s_X11;
}

void LogUnopenedX11Display()
{
    if (s_UnopenedDisplay.empty())
        return;
    const VelkaStr message =
        Format("Cannot open X11 display %s (from DISPLAY): the player runs without a display", s_UnopenedDisplay.c_str());
    WarningString(message.c_str());
    s_UnopenedDisplay.clear();
}

bool IsX11DisplayBackEnd() { return s_X11; }

std::vector<MonitorInfo> X11MonitorSource::EnumerateMonitors()
{
    std::vector<Win32X11Monitor> monitors = Win32X11Monitors();
    // The names handed out belong to these member copies, which last until the next call, while
    // the X11 list ends with this function. All names are added before any c_str() is taken, since
    // a growing vector may move short strings.
    m_Names.clear();
    for (const Win32X11Monitor& monitor : monitors)
        m_Names.emplace_back(monitor.name);
    std::vector<MonitorInfo> out;
    for (size_t i = 0; i < monitors.size(); ++i)
        out.push_back({m_Names[i].c_str(), monitors[i].left, monitors[i].top, monitors[i].width, monitors[i].height, monitors[i].primary});
    return out;
}

// Old records are overwritten without closing their windows or contexts, so
// DestroySecondaryDisplays has to run before a second call.
void InitSecondaryDisplays(SecondaryDisplays& records) { records.assign(static_cast<size_t>(GetDisplayCount()), SecondaryDisplayRecord{}); }

bool ActivateSecondaryDisplay(SecondaryDisplays& records, int index)
{
    const DisplayRecord* display = GetDisplayInfo(index);
    // The order of the tests matters: the range is checked before records is indexed, and the null
    // test comes before display is read.
    if (index < 0 || static_cast<size_t>(index) >= records.size() || display == nullptr || !display->present ||
        index == GetPrimaryDisplayIndex() || display->mainDisplay || records[static_cast<size_t>(index)].window != nullptr)
        return false;
    SecondaryDisplayRecord& record = records[static_cast<size_t>(index)];
    record.width = display->renderingWidth;
    record.height = display->renderingHeight;
    HWND window = CreateWindowExW(0, u"VelkaWndClass", u"Velka Secondary Display", WS_POPUP | WS_VISIBLE, display->monitorLeft,
                                  display->monitorTop, record.width, record.height, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return false;
    record.window = window;
    QualitySettings* quality = GetQualitySettingsPtr();
    int antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    record.context = CreateWindowGraphicsContext(window, record.width, record.height, antiAliasing, nullptr);
    if (record.context == nullptr)
    {
        DestroyWindow(window);
        // A window left set here would make each later attempt for this display return false at
        // the in-use test above.
        record.window = nullptr;
        return false;
    }
    record.displayIndex = index;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    return true;
}

bool MakeSecondaryDisplayCurrent(SecondaryDisplays& records, GfxDevice& device, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= records.size() || records[static_cast<size_t>(index)].context == nullptr)
        return false;
    SecondaryDisplayRecord& record = records[static_cast<size_t>(index)];
    bool made = ActivateGraphicsContext(record.context, false, 0);
    device.SetViewport(RectT<int>(0, 0, record.width, record.height));
    return made;
}

void PresentSecondaryDisplays(SecondaryDisplays& records)
{
    for (SecondaryDisplayRecord& record : records)
    {
        if (record.context == nullptr)
            continue;
        ActivateGraphicsContext(record.context, false, 0);
        PresentGraphicsContext(record.context);
    }
    // Relies on the activations in the loop not changing which context this returns.
    if (GraphicsContext* current = GetCurrentGraphicsContext())
        ActivateGraphicsContext(current, false, 0);
}

void DestroySecondaryDisplays(SecondaryDisplays& records)
{
    for (SecondaryDisplayRecord& record : records)
    {
        // Activation never leaves a window without a context, so this one test covers both. The
        // context goes before the window it was made on, and the zeroed record lets the display be
        // activated again.
        if (record.window == nullptr)
            continue;
        // DestroyGraphicsContext takes it out of the live set too.
        DestroyGraphicsContext(record.context);
        DestroyWindow(record.window);
        record = SecondaryDisplayRecord{};
    }
}
