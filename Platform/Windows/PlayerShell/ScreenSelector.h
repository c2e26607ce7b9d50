#pragma once
// The screen selector: the launcher dialog shown before the first scene of a
// windowed start when the player settings ask for it. Its "Graphics" page
// picks resolution, windowed, quality, monitor and stereo; its "Input" page
// rebinds the axes (ScreenSelectorInput.h). "Play!" stores the choices as
// player preferences, which the start resolution then reads; "Quit" makes
// ShowScreenSelectorIfNeeded answer false and the player shut down.
//
// Threading: main thread only. Errors: none reported; a missing banner or
// an empty mode list leaves that part of the dialog empty.
#include <functional>
#include <vector>

#include "External/Win32/Dialog.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Core/Containers/VelkaStr.h"

class SelectorInputSource;

// What the selector reads of the engine, gathered once per showing so that
// tests can give their own.
struct ScreenSelectorContext
{
    // The player settings.
    int displayResolutionDialog = 0;
    VelkaStr productName;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    bool defaultIsFullScreen = false;
    bool stereoscopic3D = false;
    int d3d9FullscreenMode = 1;
    // The command line: "show-screen-selector", and the "monitor" option's
    // index, which the selector resets to -1 once it has used it.
    bool showOption = false;
    int* monitorOption = nullptr;
    // Shift, Ctrl or Alt held at this moment.
    std::function<bool()> modifierHeld;
    // The quality levels and the current one.
    std::vector<VelkaStr> qualityNames;
    int currentQuality = 0;
    // The displays.
    int displayCount = 1;
    int primaryDisplay = 0;
    // The graphics device.
    bool deviceIsD3D9 = false;
    bool deviceHasStereo = false;
    // The screen manager's modes.
    std::function<std::vector<Resolution>()> resolutions;
    // Where "ScreenSelector.bmp" lies (empty: no banner).
    VelkaStr dataFolder;
    SelectorInputSource* input = nullptr;
};

// The dialog templates of the selector (9, 107, 108, 109); once is enough,
// again does no harm.
void RegisterScreenSelectorDialogs();
// From the player settings, quality settings, displays, device, screen
// manager, command line and input manager.
ScreenSelectorContext MakeEngineScreenSelectorContext();
// False only when the user chose "Quit".
bool ShowScreenSelectorIfNeeded();
bool RunScreenSelector(ScreenSelectorContext& context);
// The show rule alone: 1 always, 2 with a modifier held or the option.
bool ScreenSelectorShouldShow(const ScreenSelectorContext& context);
// "%i x %i%s" with " (rotated)" when narrower than high.
VelkaStr ResolutionEntryText(const Resolution& resolution);
// "Display %i%s": " (Left)" on the first and " (Right)" on the last of two or more.
VelkaStr MonitorEntryText(int index, int count);
