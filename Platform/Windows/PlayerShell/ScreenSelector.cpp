/*
 * Builds, fills and runs the modal start-up dialog in which the user picks resolution, quality,
 * monitor, window mode and input bindings. RunScreenSelector decides whether the dialog is due,
 * seeds missing preferences, registers the templates and publishes a stack-held session through
 * s_Session, which is how the window callbacks reach the context. While the dialog starts, the
 * preferences flow into the controls; on Play they flow back, and on Quit the controls are not
 * read. A caller that gets false should take it that the user chose to quit.
 */
#include "Platform/Windows/PlayerShell/ScreenSelector.h"

#include <algorithm>
#include <cstdio>

#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlatformServices/TextConversion.h"
#include "Platform/Windows/PlayerShell/PlayerCommandLine.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/Displays.h"
#include "Platform/Windows/PlayerShell/PlayerMain.h"
#include "Platform/Windows/PlayerShell/ScreenSelectorInput.h"
#include "Platform/Windows/PlayerShell/TabPages.h"
#include "Runtime/Core/Strings/PathNameUtility.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RendererSelection.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"

namespace
{
enum : int
{
    kSelectorDialog = 9,
    kGraphicsPage = 107,
    kInputPage = 108,
    kCaptureDialogId = 109,
    kBannerControl = 1001,
    kWindowedCheck = 1009,
    kResolutionCombo = 1010,
    kQualityCombo = 1011,
    kStereoCheck = 1012,
    kMonitorCombo = 1013,
    kTabControl = 1016,
    kInputList = 1017,
    kCaptureText = 1018,
    // These two equal IDOK and IDCANCEL, the ids that Win32 dialogs also use for Enter and Escape,
    // so both keys follow the same path as the buttons.
    kPlayButton = 1,
    kQuitButton = 2,
};

struct SelectorSession
{
    ScreenSelectorContext* context = nullptr;
    HBITMAP banner = nullptr;
    TabPages pages;
    // Captions and templates pair up by index: page 0 is Graphics and page 1 is Input.
    // GraphicsItem and the WM_INITDIALOG code rely on these numbers when they look up controls.
    const char* captions[2] = {"Graphics", "Input"};
    LPCSTR templates[3] = {MAKEINTRESOURCEA(kGraphicsPage), MAKEINTRESOURCEA(kInputPage), nullptr};
};

// Set only while RunScreenSelector has its dialog open. DialogBoxParamW is passed 0 as its
// parameter, so this pointer is the callbacks' one link to the session; the helpers below
// dereference it unchecked and may run only in that span.
SelectorSession* s_Session = nullptr;

// The controls are children of the tab page rather than of the dialog, so GetDlgItem on the dialog
// would not find them.
HWND GraphicsItem(int id) { return GetTabPageItem(&s_Session->pages, 0, id); }

LRESULT SendGraphicsItem(int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    return SendMessageA(GraphicsItem(id), message, wParam, lParam);
}

void PlaceBanner(HWND dialog, HBITMAP banner)
{
    HWND picture = GetDlgItem(dialog, kBannerControl);
    if (banner == nullptr || picture == nullptr)
        return;
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(banner));
    BITMAP info = {};
    GetObjectW(banner, sizeof(info), &info);
    RECT area = {};
    GetWindowRect(picture, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width > info.bmWidth || height > info.bmHeight)
    {
        // The control can shrink but not grow: a 400 by 80 control with a 300 by 100 bitmap
        // becomes 300 by 80.
        const int newWidth = std::min<int>(width, info.bmWidth);
        const int newHeight = std::min<int>(height, info.bmHeight);
        SetWindowPos(picture, nullptr, area.left + (width - newWidth) / 2, area.top + (height - newHeight) / 2, newWidth, newHeight,
                     SWP_NOZORDER);
    }
}

// Needs the tab pages to exist already, since each control is looked up through them. Stored
// preferences take precedence over the context's defaults.
void FillGraphicsPage(ScreenSelectorContext& context)
{
    const std::vector<Resolution> resolutions = context.resolutions ? context.resolutions() : std::vector<Resolution>();
    // The combo box has no CBS_SORT style, so entries keep the order of the list and a combo index
    // is also an index into the vector. StoreChoices depends on this. The temporary string lives
    // until SendMessageA returns, by which time CB_ADDSTRING has copied it.
    for (const Resolution& resolution : resolutions)
        SendGraphicsItem(kResolutionCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ResolutionEntryText(resolution).c_str()));
    const int width = PlayerPrefs::GetInt("Screenmanager Resolution Width", context.defaultScreenWidth);
    const int height = PlayerPrefs::GetInt("Screenmanager Resolution Height", context.defaultScreenHeight);
    SendGraphicsItem(kResolutionCombo, CB_SETCURSEL, WPARAM(ScreenManager::FindClosestResolution(resolutions, width, height)), 0);

    for (const VelkaStr& name : context.qualityNames)
        SendGraphicsItem(kQualityCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    SendGraphicsItem(kQualityCombo, CB_SETCURSEL, WPARAM(PlayerPrefs::GetInt("VelkaGraphicsQuality", context.currentQuality)), 0);

    // Labels count from 1 but combo indexes from 0, so "Display 1" is stored as monitor 0.
    for (int i = 1; i <= context.displayCount; ++i)
        SendGraphicsItem(kMonitorCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(MonitorEntryText(i, context.displayCount).c_str()));
    // A non-negative option overrides the stored preference; a negative one means that none was
    // given.
    int monitor = context.monitorOption != nullptr && *context.monitorOption >= 0 ? *context.monitorOption
                                                                                  : PlayerPrefs::GetInt("VelkaSelectMonitor", 0);
    // A stored monitor may no longer be connected: with two displays, a stored 5 becomes 1. The
    // inner max keeps the upper bound at 0 when the count is 0, as std::clamp requires low not to
    // exceed high.
    monitor = std::clamp(monitor, 0, std::max(0, context.displayCount - 1));
    SendGraphicsItem(kMonitorCombo, CB_SETCURSEL, WPARAM(monitor), 0);
    if (context.deviceIsD3D9 && context.d3d9FullscreenMode == 0)
        EnableWindow(GraphicsItem(kMonitorCombo), FALSE);
    // The override is used up here. From now on the combo selection carries the choice, and Play
    // saves it as the preference.
    if (context.monitorOption != nullptr)
        *context.monitorOption = -1;

    // The preference says full screen while the box says windowed, so the value is inverted here
    // and inverted back in StoreChoices.
    const bool fullScreen = PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", context.defaultIsFullScreen ? 1 : 0) != 0;
    SendGraphicsItem(kWindowedCheck, BM_SETCHECK, fullScreen ? BST_UNCHECKED : BST_CHECKED, 0);
    if (context.deviceHasStereo && context.stereoscopic3D)
        SendGraphicsItem(kStereoCheck, BM_SETCHECK, PlayerPrefs::GetInt("Screenmanager Stereo 3D", 1) != 0 ? BST_CHECKED : BST_UNCHECKED,
                         0);
    else
        ShowWindow(GraphicsItem(kStereoCheck), SW_HIDE);
}

// Reads the controls back into the preferences. It must run before the tab pages are destroyed,
// because the selections live only in their controls.
void StoreChoices(ScreenSelectorContext& context)
{
    // CB_GETCURSEL gives -1 when nothing is selected; the stored width and height then stay as
    // they are.
    const int resolution = int(SendGraphicsItem(kResolutionCombo, CB_GETCURSEL, 0, 0));
    if (resolution >= 0 && context.resolutions)
    {
        // The combo box holds only text, so the index is looked up in a newly fetched list. That
        // list must have the order used to fill the page; the size check covers one that has
        // become shorter.
        const std::vector<Resolution> fresh = context.resolutions();
        if (size_t(resolution) < fresh.size())
        {
            PlayerPrefs::SetInt("Screenmanager Resolution Width", fresh[size_t(resolution)].width);
            PlayerPrefs::SetInt("Screenmanager Resolution Height", fresh[size_t(resolution)].height);
        }
    }
    int quality = int(SendGraphicsItem(kQualityCombo, CB_GETCURSEL, 0, 0));
    // No selection (-1) or an index past the names falls back to the current level: with six
    // names, 0 to 5 are accepted.
    if (quality < 0 || quality >= int(context.qualityNames.size()))
        quality = context.currentQuality;
    PlayerPrefs::SetInt("VelkaGraphicsQuality", quality);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", SendGraphicsItem(kWindowedCheck, BM_GETCHECK, 0, 0) == BST_CHECKED ? 0 : 1);
    if (context.deviceHasStereo)
        PlayerPrefs::SetInt("Screenmanager Stereo 3D", SendGraphicsItem(kStereoCheck, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
    const int monitor = int(SendGraphicsItem(kMonitorCombo, CB_GETCURSEL, 0, 0));
    if (monitor >= 0)
        PlayerPrefs::SetInt("VelkaSelectMonitor", monitor);
}

void HandleInputListNotify(HWND dialog, const NMHDR* header)
{
    // The id and code are checked before the cast below, because only item notifications such as
    // the list view's NM_DBLCLK carry the larger NMITEMACTIVATE structure.
    if (header == nullptr || header->idFrom != kInputList || static_cast<int>(header->code) != NM_DBLCLK)
        return;
    const NMITEMACTIVATE* activate = reinterpret_cast<const NMITEMACTIVATE*>(header);
    // A double-click outside the rows reports item -1. Column 0 is ignored; only columns 1 and 2
    // can be rebound, and the last argument below tells them apart.
    if (activate->iItem < 0 || (activate->iSubItem != 1 && activate->iSubItem != 2))
        return;
    ApplyCapturedBinding(*s_Session->context->input, dialog, header->hwndFrom, activate->iItem, activate->iSubItem == 2);
}

// A list view notifies its parent, which is the tab page, so the message arrives here and not in
// SelectorDialogProc. The root window is passed on so that the handler gets the dialog itself, as
// it does from the other route.
INT_PTR SelectorPageCallback(TabPages*, HWND page, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_NOTIFY && s_Session != nullptr)
    {
        HandleInputListNotify(GetAncestorRoot(page), reinterpret_cast<const NMHDR*>(lParam));
        return TRUE;
    }
    return FALSE;
}

INT_PTR SelectorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (s_Session == nullptr)
        return FALSE;
    ScreenSelectorContext& context = *s_Session->context;
    switch (message)
    {
    case WM_INITDIALOG:
    {
        // Must come first: FillGraphicsPage and the input list below look their controls up in the
        // pages made here.
        InitTabPages(&s_Session->pages, GetDlgItem(dialog, kTabControl), s_Session->captions, s_Session->templates, 0,
                     &SelectorPageCallback);
        CenterWindow(dialog, GetParent(dialog));
        SetForegroundWindow(dialog);
        PlaceBanner(dialog, s_Session->banner);
        const VelkaStr title = context.productName + " Configuration";
        // The product name is UTF-8, so the title goes through the wide call to keep characters
        // outside ASCII.
        WideString wide;
        ConvertUTF8ToWide(title.c_str(), int(title.size()), wide);
        SetWindowTextW(dialog, wide.c_str());
        FillGraphicsPage(context);
        context.input->AttachWindow(dialog);
        FillInputList(*context.input, GetTabPageItem(&s_Session->pages, 1, kInputList));
        return TRUE;
    }
    case WM_NOTIFY:
    {
        const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
        if (header != nullptr && header->idFrom == kTabControl)
            return HandleTabNotify(header);
        HandleInputListNotify(dialog, header);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kPlayButton)
        {
            // The order matters: read the controls, destroy the pages, then end the dialog.
            // RunScreenSelector calls DestroyTabPages again afterwards, so that function has to
            // accept pages that are already gone.
            StoreChoices(context);
            DestroyTabPages(&s_Session->pages);
            EndDialog(dialog, IDOK);
        }
        else if (LOWORD(wParam) == kQuitButton)
        {
            DestroyTabPages(&s_Session->pages);
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    default: return FALSE;
    }
}

// Writes a value only where the key is missing, so earlier choices survive. The write happens
// before the dialog opens and therefore stays even if the user quits.
void SeedPreference(const char* key, int value)
{
    if (!PlayerPrefs::HasKey(key))
        PlayerPrefs::SetInt(key, value);
}

Win32DialogItem Item(Win32ControlKind kind, int id, const char* text, int x, int y, int cx, int cy, DWORD style = 0)
{
    return Win32DialogItem{kind, id, text, x, y, cx, cy, style};
}
} // namespace

// Has to run before DialogBoxParamW, which finds the main template by its number. The page
// templates use WS_CHILD because they are shown inside the tab control.
void RegisterScreenSelectorDialogs()
{
    using K = Win32ControlKind;
    Win32DialogTemplate selector;
    selector.cx = 309;
    selector.cy = 250;
    selector.style = DS_SETFONT | DS_MODALFRAME;
    selector.items = {
        Item(K::kButton, kPlayButton, "Play!", 193, 228, 50, 14, BS_DEFPUSHBUTTON),
        Item(K::kButton, kQuitButton, "Quit", 252, 228, 50, 14),
        Item(K::kGroupBox, -1, "", 7, 3, 295, 108, BS_GROUPBOX),
        Item(K::kPicture, kBannerControl, "", 9, 9, 291, 100, SS_BITMAP),
        Item(K::kTabControl, kTabControl, "", 7, 115, 295, 106),
    };
    Win32RegisterDialogTemplate(kSelectorDialog, selector);

    Win32DialogTemplate graphics;
    graphics.cx = 227;
    graphics.cy = 56;
    graphics.style = WS_CHILD | DS_SETFONT;
    // BS_AUTOCHECKBOX lets the boxes toggle themselves, which is why the dialog procedure has no
    // click handling for them and StoreChoices simply reads their state.
    graphics.items = {
        Item(K::kStatic, -1, "Screen resolution", 0, 4, 70, 8),
        Item(K::kComboBox, kResolutionCombo, "", 72, 2, 100, 12, CBS_DROPDOWNLIST),
        Item(K::kCheckBox, kWindowedCheck, "Windowed", 180, 3, 47, 10, BS_AUTOCHECKBOX),
        Item(K::kStatic, -1, "Graphics quality", 0, 24, 70, 8),
        Item(K::kComboBox, kQualityCombo, "", 72, 22, 100, 12, CBS_DROPDOWNLIST),
        Item(K::kStatic, -1, "Select monitor", 0, 44, 70, 8),
        Item(K::kComboBox, kMonitorCombo, "", 72, 42, 100, 12, CBS_DROPDOWNLIST),
        Item(K::kCheckBox, kStereoCheck, "Stereo 3D", 180, 43, 47, 10, BS_AUTOCHECKBOX),
    };
    Win32RegisterDialogTemplate(kGraphicsPage, graphics);

    Win32DialogTemplate input;
    input.cx = 280;
    input.cy = 82;
    input.style = WS_CHILD | DS_SETFONT;
    // Report style supplies the columns that HandleInputListNotify tests through iSubItem.
    input.items = {
        Item(K::kListView, kInputList, "", 0, 0, 280, 70, LVS_REPORT | LVS_SINGLESEL),
        Item(K::kStatic, -1, "Double-click an entry to change it", 0, 73, 280, 8),
    };
    Win32RegisterDialogTemplate(kInputPage, input);

    Win32DialogTemplate capture;
    capture.caption = "Input Configuration";
    capture.cx = 139;
    capture.cy = 33;
    capture.style = DS_SETFONT | DS_MODALFRAME;
    capture.items = {Item(K::kStatic, kCaptureText, "???", 7, 7, 125, 20)};
    Win32RegisterDialogTemplate(kCaptureDialogId, capture);
}

// A picture taller than it is wide is marked: 1080 by 1920 gives "1080 x 1920 (rotated)", while a
// square one gets no mark. Even two 11-character integers need only 35 characters plus the
// terminator.
VelkaStr ResolutionEntryText(const Resolution& resolution)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%i x %i%s", resolution.width, resolution.height,
                  resolution.width < resolution.height ? " (rotated)" : "");
    return text;
}

// The index counts from 1. With three displays the texts are "Display 1 (Left)", "Display 2" and
// "Display 3 (Right)"; a single display gets no side.
VelkaStr MonitorEntryText(int index, int count)
{
    const char* side = "";
    if (count >= 2 && index == 1)
        side = " (Left)";
    else if (count >= 2 && index == count)
        side = " (Right)";
    char text[64];
    std::snprintf(text, sizeof(text), "Display %i%s", index, side);
    return text;
}

// Setting 1 shows the dialog unconditionally, 2 only on request by the command-line option or a
// held modifier key, and any other value hides it.
bool ScreenSelectorShouldShow(const ScreenSelectorContext& context)
{
    if (context.displayResolutionDialog == 1)
        return true;
    if (context.displayResolutionDialog == 2)
        return context.showOption || (context.modifierHeld && context.modifierHeld());
    return false;
}

ScreenSelectorContext MakeEngineScreenSelectorContext()
{
    ScreenSelectorContext context;
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        context.displayResolutionDialog = settings->displayResolutionDialog;
        context.productName = settings->productName;
        context.defaultScreenWidth = settings->defaultScreenWidth;
        context.defaultScreenHeight = settings->defaultScreenHeight;
        context.defaultIsFullScreen = settings->defaultIsFullScreen;
        context.stereoscopic3D = settings->m_Stereoscopic3D;
        context.d3d9FullscreenMode = settings->d3d9FullscreenMode;
    }
    context.showOption = HasARGV("show-screen-selector");
    // Points into the start-up settings rather than copying, so the reset to -1 in
    // FillGraphicsPage changes the setting itself.
    context.monitorOption = &GetPlayerStartupSettings().selectedMonitor;
    context.modifierHeld = [] {
        // The high bit means the key is down; the low bit is only the toggle state and must be
        // masked off.
        return (GetKeyState(VK_SHIFT) & 0x8000) != 0 || (GetKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_MENU) & 0x8000) != 0;
    };
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        context.qualityNames = quality->GetQualitySettingsNames();
        context.currentQuality = quality->GetCurrentIndex();
    }
    // At least one display is assumed, so the monitor list is not empty.
    context.displayCount = std::max(1, GetDisplayCount());
    context.primaryDisplay = GetPrimaryDisplayIndex();
    if (IsGfxDeviceCreated())
        context.deviceIsD3D9 = int(GetGfxDevice().GetRenderer()) == int(kGfxRendererD3D9);
    context.deviceHasStereo = gGraphicsCaps.hasStereoscopic3D;
    // The screen manager is looked up on each call, not captured. The dialog calls this once to
    // fill the page and again when Play is pressed.
    context.resolutions = [] {
        ScreenManager* screen = GetScreenManager();
        return screen != nullptr ? screen->GetResolutions(0, 0) : std::vector<Resolution>();
    };
    context.dataFolder = GetDataFolder();
    context.input = &GetEngineSelectorInput();
    return context;
}

bool ShowScreenSelectorIfNeeded()
{
    ScreenSelectorContext context = MakeEngineScreenSelectorContext();
    return RunScreenSelector(context);
}

// Returns true when the dialog is not due, so start-up simply continues.
bool RunScreenSelector(ScreenSelectorContext& context)
{
    if (!ScreenSelectorShouldShow(context))
        return true;
    SeedPreference("Screenmanager Resolution Width", context.defaultScreenWidth);
    SeedPreference("Screenmanager Resolution Height", context.defaultScreenHeight);
    SeedPreference("Screenmanager Is Fullscreen mode", context.defaultIsFullScreen ? 1 : 0);
    SeedPreference("VelkaGraphicsQuality", context.currentQuality);
    // Because of this seed, the fallback of 0 in FillGraphicsPage does not come into play here; a
    // first run starts on the primary display.
    SeedPreference("VelkaSelectMonitor", context.primaryDisplay);
    if (context.input == nullptr)
        context.input = &GetEngineSelectorInput();
    // Bindings are loaded before the dialog opens because WM_INITDIALOG fills the input list from
    // them.
    LoadInputBindings(*context.input);
    RegisterScreenSelectorDialogs();

    SelectorSession session;
    session.context = &context;
    if (!context.dataFolder.empty())
    {
        const VelkaStr path = AppendPathName(context.dataFolder, "ScreenSelector.bmp");
        WideString wide;
        ConvertUTF8ToWide(path.c_str(), int(path.size()), wide);
        // Without a data folder, or when loading fails, the banner stays null and PlaceBanner
        // leaves the picture control alone.
        session.banner = reinterpret_cast<HBITMAP>(LoadImageW(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    }
    // The earlier pointer is kept and put back afterwards, so a nested run does not leave
    // s_Session pointing at a dead stack object.
    SelectorSession* previous = s_Session;
    s_Session = &session;
    const INT_PTR result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kSelectorDialog), nullptr, &SelectorDialogProc, 0);
    // A dialog that ended another way still leaves no pages behind.
    DestroyTabPages(&session.pages);
    s_Session = previous;
    // STM_SETIMAGE does not hand over ownership, so the bitmap is deleted here, once the dialog
    // that displayed it has closed.
    if (session.banner != nullptr)
        DeleteObject(session.banner);
    // Only IDCANCEL counts as quitting; every other result, including a dialog that could not be
    // created, returns true.
    return result != IDCANCEL;
}
