#pragma once
// The display back end of the player, chosen once at start-up: X11 when
// $DISPLAY is set and the player is not in batch mode, else headless. With
// X11 the monitors come from XRandR; the further displays of an OpenGL
// device get a borderless pop-up window each, with its own GL context.
//
// Threading: main thread. Errors: a display that cannot be opened leaves the
// player headless (with the reason on the console, and in the log through
// LogUnopenedX11Display); a secondary display that cannot be opened answers
// false and leaves nothing behind.
#include <string>
#include <vector>

#include "External/Win32/WinTypes.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"

class GfxDevice;
struct GraphicsContext;

// True when the X11 back end was chosen; call once, before the first window.
bool ChooseDisplayBackEnd(bool batchMode);
bool IsX11DisplayBackEnd();
// Logs once the display that ChooseDisplayBackEnd could not open, if any: the
// choice is made before the log file is open, where the X11 layer's own
// reason reaches only the terminal.
void LogUnopenedX11Display();

// XRandR 1.5 monitors: name (31 characters at most), rectangle, primary flag.
class X11MonitorSource : public IMonitorSource
{
public:
    std::vector<MonitorInfo> EnumerateMonitors() override;

private:
    std::vector<std::string> m_Names;
};

struct SecondaryDisplayRecord
{
    int displayIndex = 0;
    int width = 0;
    int height = 0;
    HWND window = nullptr;
    GraphicsContext* context = nullptr;
};
typedef std::vector<SecondaryDisplayRecord> SecondaryDisplays;

// One zeroed record per display.
void InitSecondaryDisplays(SecondaryDisplays& records);
// False past the display count, for a display not found, for the main
// display and for one that has its window already.
bool ActivateSecondaryDisplay(SecondaryDisplays& records, int index);
bool MakeSecondaryDisplayCurrent(SecondaryDisplays& records, GfxDevice& device, int index);
// Each display with a context made current and presented, then the main
// context current again.
void PresentSecondaryDisplays(SecondaryDisplays& records);
void DestroySecondaryDisplays(SecondaryDisplays& records);
