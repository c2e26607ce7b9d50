// The screen selector without a display: the show rule, the lists and
// checks it fills, what "Play!" stores and "Quit" answers, the tab pages'
// placement and switching, and the input page's rows, labels, captures and
// saved bindings, with the dialogs answered by the layer's answer source.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "External/Win32/Dialog.h"
#include "Platform/Windows/Fixtures/DataFolderWriter.h"
#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Platform/Windows/PlayerShell/ScreenSelector.h"
#include "Platform/Windows/PlayerShell/ScreenSelectorInput.h"
#include "Platform/Windows/PlayerShell/TabPages.h"
#include "Runtime/Input/KeyCodes.h"
#include "TestSupport/HookOverride.h"
#include "TestSupport/TemporaryHome.h"

namespace
{
// The product name differs from the "Game" put in the context; the dialog title is expected to use
// the context's.
bool SelectorTestIdentity(VelkaStr& company, VelkaStr& product)
{
    company = "Velka";
    product = "Selector Test";
    return true;
}

// Axes, keys and joysticks of the test's own; BeforeFrame runs the script
// for the turn (counted from 1), which may press keys or move axes.
class ScriptedSelectorInput final : public SelectorInputSource
{
public:
    // Handed out by reference, so a new binding lands in this vector and tests can read it there
    // afterwards.
    std::vector<InputAxis>& Axes() override { return axes; }
    VelkaStr KeyName(int code) override { return KeyToString(code); }
    int KeyFromName(const VelkaStr& name) override { return StringToKey(name); }
    // Codes outside the table answer false, so a caller may ask about a code without checking its
    // range first.
    bool IsKeyDown(int code) override { return code >= 0 && code < kKeyCodeCount && keys[size_t(code)]; }
    // The row and axis counts must match the size of the joysticks table, which JoystickValue
    // indexes without a check.
    int JoystickRows() override { return 12; }
    int JoystickAxes() override { return 20; }
    float JoystickValue(int joystick, int axis) override { return joysticks[size_t(joystick)][size_t(axis)]; }
    void AttachWindow(HWND window) override { attached.push_back(window); }
    void FocusChanged(bool gained) override { focus.push_back(gained); }
    void HandleWindowMessage(const MSG&) override {}
    void BeforeFrame() override
    {
        // Counted before the script runs, so the first call is turn 1. Turns are counted without a
        // script too, and a count still at 0 shows that no capture ran.
        ++turns;
        if (script)
            script(turns, *this);
    }

    std::vector<InputAxis> axes;
    std::vector<bool> keys = std::vector<bool>(kKeyCodeCount, false);
    std::vector<std::vector<float>> joysticks = std::vector<std::vector<float>>(12, std::vector<float>(20, 0.0f));
    std::function<void(int, ScriptedSelectorInput&)> script;
    std::vector<HWND> attached;
    std::vector<bool> focus;
    int turns = 0;
};

// A key code of 0 means no key. With a negative key the axis takes two rows in the input list,
// without one it takes a single row.
InputAxis KeyAxis(const char* name, const char* descriptive, const char* descriptiveNegative, int positive, int negative)
{
    InputAxis axis{VelkaStr(name)};
    axis.descriptiveName = descriptive;
    axis.descriptiveNegativeName = descriptiveNegative;
    axis.positiveKey = positive;
    axis.negativeKey = negative;
    axis.type = kKeyMouseButton;
    return axis;
}

// Both numbers are shown and stored as given here: joystick 2 with index 3 reads "Joystick 2 axis
// 3".
InputAxis JoystickAxis(const char* name, int joystick, int index)
{
    InputAxis axis{VelkaStr(name)};
    axis.type = kJoystickAxis;
    axis.joyNum = joystick;
    axis.axis = index;
    return axis;
}

class PlatformScreenSelector : public TemporaryHomeTest
{
protected:
    PlatformScreenSelector() : TemporaryHomeTest("velka-selector-test") {}
    void SetUp() override
    {
        // The base class goes first, so that the temporary home is in place before anything here
        // touches preferences.
        TemporaryHomeTest::SetUp();
        m_Hooks.Edit([](PlatformHooks& hooks) { hooks.playerIdentity = &SelectorTestIdentity; });
        // KeyToString and StringToKey, which the scripted input relies on, need the key names.
        // CleanupKeyNames in TearDown is the counterpart.
        InitializeKeyNames();
        // Setting 1 shows the dialog without a modifier key. Tests of the show rule replace it.
        context.displayResolutionDialog = 1;
        context.productName = "Game";
        context.qualityNames = {"Fastest", "Good", "Beautiful"};
        context.currentQuality = 1;
        context.displayCount = 1;
        // Passed as a pointer because the selector writes back: it uses the option once and then
        // resets it to -1.
        context.monitorOption = &monitorOption;
        context.resolutions = [this] { return modes; };
        context.input = &input;
    }
    void TearDown() override
    {
        // The answer source stays installed after Run returns and may refer to locals of a test
        // that has ended, so it goes first.
        Win32SetDialogAnswerSource(nullptr);
        CleanupKeyNames();
        m_Hooks.Restore();
        TemporaryHomeTest::TearDown();
    }

    // Runs the selector; the answer source sees the dialog, then clicks
    // the button given (1 "Play!", 2 "Quit").
    bool Run(int button, std::function<void(HWND)> look = nullptr)
    {
        // Both values are copied because the source outlives this call. The look function has to
        // run before the click, since the click closes the dialog and takes its controls with it.
        Win32SetDialogAnswerSource([button, look](HWND dialog) {
            if (look)
                look(dialog);
            SendDlgItemMessageA(dialog, button, BM_CLICK, 0, 0);
        });
        return RunScreenSelector(context);
    }

    // Works only while the dialog is up, as GetActiveTabPages is null afterwards. Page 0 holds the
    // graphics settings and page 1 the input list.
    static HWND Page(int index) { return GetTabPage(GetActiveTabPages(), index); }
    static std::vector<std::string> ComboTexts(HWND page, int id)
    {
        std::vector<std::string> texts;
        const int count = int(SendDlgItemMessageA(page, id, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
        {
            // CB_GETLBTEXT is given no buffer size, so the entries a test creates have to stay
            // shorter than this.
            char text[64] = {};
            SendDlgItemMessageA(page, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
            texts.push_back(text);
        }
        return texts;
    }
    // The row travels in wParam, the column and the buffer in the item structure, as
    // LVM_GETITEMTEXT expects.
    static std::string Cell(HWND list, int row, int column)
    {
        char text[64] = {};
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(list, LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    // A double click on a cell of the input list, as the list reports it.
    static void DoubleClickCell(int row, int column)
    {
        HWND list = GetDlgItem(Page(1), 1017);
        // Starts 2 pixels inside the first column and adds the widths of the columns to the left,
        // so column 2 is hit at 2 plus the first two widths.
        int x = 2;
        for (int c = 0; c < column; ++c)
            x += int(SendMessageA(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0));
        NMITEMACTIVATE activate = {};
        activate.hdr = {list, 1017, UINT(NM_DBLCLK)};
        activate.iItem = row;
        activate.iSubItem = column;
        // Each row adds 16 pixels: row 0 is hit at y 22, row 3 at y 70. The item and subitem above
        // are filled to agree with the point.
        activate.ptAction = {x, 18 + row * 16 + 4};
        // Sent, not posted, so a capture started by the double click has finished when this
        // returns, and callers can read the cells at once.
        SendMessageA(Page(1), WM_NOTIFY, 1017, reinterpret_cast<LPARAM>(&activate));
    }

    ScreenSelectorContext context;
    ScriptedSelectorInput input;
    // The resolution list keeps this order, so the indices expected in the tests are positions in
    // this table. 768 x 1024 is the rotated one.
    std::vector<Resolution> modes = {{640, 480, 60}, {1024, 768, 60}, {768, 1024, 60}, {1920, 1080, 60}};
    int monitorOption = -1;
    HookOverride<&GetPlatformHooks, &SetPlatformHooks> m_Hooks;
};

// The control is 300 by 200 at (10, 20) with 60 by 20 tabs. Tabs on top push the area down by
// their height (20 + 20 + 6 = 46), tabs on the left push it right by their width (10 + 60 + 4 =
// 74). Tabs at the bottom or right leave the origin at (14, 26) and take only from the size.
TEST(PlatformTabPages, DisplayAreaAndCentring)
{
    const struct
    {
        DWORD style;
        TabDisplayArea area;
    } cases[] = {
        {0, {14, 46, 288, 164}},
        {TCS_BOTTOM, {14, 26, 288, 164}},
        {TCS_VERTICAL, {74, 26, 228, 188}},
        {TCS_VERTICAL | TCS_RIGHT, {14, 26, 228, 188}},
    };
    for (const auto& c : cases)
    {
        const TabDisplayArea area = ComputeTabDisplayArea(10, 20, 300, 200, 60, 20, c.style);
        EXPECT_EQ(area.x, c.area.x) << c.style;
        EXPECT_EQ(area.y, c.area.y) << c.style;
        EXPECT_EQ(area.width, c.area.width) << c.style;
        EXPECT_EQ(area.height, c.area.height) << c.style;
    }
    const TabDisplayArea top = ComputeTabDisplayArea(10, 20, 300, 200, 60, 20, 0);
    // Half of the spare room goes on each side: 14 + (288 - 200) / 2 = 58 and 46 + (164 - 100) / 2
    // = 78.
    const POINT centred = CenterPageInArea(top, 200, 100);
    EXPECT_EQ(centred.x, 58);
    EXPECT_EQ(centred.y, 78);
    // Larger than the area: its top-left corner, no scaling.
    const POINT large = CenterPageInArea(top, 400, 300);
    EXPECT_EQ(large.x, 14);
    EXPECT_EQ(large.y, 46);
    // One spare pixel each way is halved to 0 by integer division, so the page stays at the corner
    // of the area.
    const POINT odd = CenterPageInArea(top, 287, 163);
    EXPECT_EQ(odd.x, 14);
    EXPECT_EQ(odd.y, 46);
}

std::vector<std::pair<HWND, UINT>> s_PageMessages;

INT_PTR RecordPageMessage(TabPages*, HWND page, UINT message, WPARAM, LPARAM)
{
    s_PageMessages.push_back({page, message});
    return TRUE;
}

// Answers FALSE to all but WM_INITDIALOG and does not act on tab notifications, so the test hands
// those to HandleTabNotify itself.
INT_PTR TabHostProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

TEST(PlatformTabPages, PagesOnTheTabControlSwitchOnSelection)
{
    Win32DialogTemplate host;
    host.cx = 200;
    host.cy = 150;
    host.items = {{Win32ControlKind::kTabControl, 50, "", 6, 12, 200, 123, 0}};
    Win32RegisterDialogTemplate(600, host);
    // The pages are 100, 101 and 102 units wide. The placement check below uses the first, whose
    // 100 x 40 units come to 150 x 65 pixels.
    for (WORD id = 601; id <= 603; ++id)
    {
        Win32DialogTemplate page;
        page.style = WS_CHILD;
        page.cx = 100 + id - 601;
        page.cy = 40;
        page.items = {{Win32ControlKind::kCheckBox, 7, "Box", 0, 0, 40, 10, BS_AUTOCHECKBOX}};
        Win32RegisterDialogTemplate(id, page);
    }
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(600), nullptr, &TabHostProc, 0);
    ASSERT_NE(dialog, nullptr);
    HWND tab = GetDlgItem(dialog, 50);
    TabPages pages;
    const char* captions[] = {"One", "Two", "Three"};
    // The null entry ends the list and gives the page count of 3. The captions have no such end
    // mark, so there must be at least one for each template.
    const LPCSTR templates[] = {MAKEINTRESOURCEA(601), MAKEINTRESOURCEA(602), MAKEINTRESOURCEA(603), nullptr};
    InitTabPages(&pages, tab, captions, templates, 1, &RecordPageMessage);
    EXPECT_EQ(pages.pageCount, 3);
    EXPECT_EQ(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(tab, TCM_GETCURSEL, 0, 0), 1);
    // The control and the active pointer both refer to this local object, so DestroyTabPages has
    // to run before it goes out of scope.
    EXPECT_EQ(GetWindowLongPtrW(tab, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&pages));
    EXPECT_EQ(GetActiveTabPages(), &pages);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(GetTabPage(&pages, i), nullptr);
        // All pages exist from the start and only the chosen one is visible; switching shows and
        // hides them.
        EXPECT_EQ(IsWindowVisible(GetTabPage(&pages, i)) != FALSE, i == 1) << i;
        EXPECT_NE(GetTabPageItem(&pages, i, 7), nullptr);
    }
    EXPECT_EQ(pages.currentIndex, 1);
    EXPECT_EQ(pages.currentPage, GetTabPage(&pages, 1));
    // Each page centred in the display area of a 300 x 200 tab control at
    // (9, 20) with 36 x 20 tabs ("One"): (13, 46, 288, 164).
    RECT rect = {};
    GetWindowRect(GetTabPage(&pages, 0), &rect);
    // Works out to 13 + 69 = 82, and the next line to 46 + 49 = 95, the half pixel of 99 / 2 being
    // dropped.
    EXPECT_EQ(rect.left, 13 + (288 - 150) / 2);
    EXPECT_EQ(rect.top, 46 + (164 - 65) / 2);

    // Page messages other than WM_INITDIALOG reach the callback.
    s_PageMessages.clear();
    // Page 2 is hidden at this point; a page gets its messages to the callback whether or not it
    // is the current one.
    SendMessageA(GetTabPage(&pages, 2), WM_COMMAND, 7, 0);
    ASSERT_EQ(s_PageMessages.size(), 1u);
    EXPECT_EQ(s_PageMessages[0].first, GetTabPage(&pages, 2));

    // Setting the selection by message sends no TCN_SELCHANGE, so the tab control is already at 2
    // while page 1 is still shown. The page changes only when HandleTabNotify sees that code; any
    // other returns 0 and leaves it alone.
    SendMessageA(tab, TCM_SETCURSEL, 2, 0);
    NMHDR other = {tab, 50, UINT(-2)};
    EXPECT_EQ(HandleTabNotify(&other), 0);
    EXPECT_TRUE(IsWindowVisible(GetTabPage(&pages, 1)));
    NMHDR change = {tab, 50, UINT(TCN_SELCHANGE)};
    EXPECT_EQ(HandleTabNotify(&change), 1);
    EXPECT_FALSE(IsWindowVisible(GetTabPage(&pages, 1)));
    EXPECT_TRUE(IsWindowVisible(GetTabPage(&pages, 2)));
    EXPECT_EQ(pages.currentIndex, 2);
    // Kept aside because DestroyTabPages clears the page table, and the window could not be looked
    // up afterwards.
    HWND page0 = GetTabPage(&pages, 0);
    DestroyTabPages(&pages);
    EXPECT_EQ(pages.pages, nullptr);
    EXPECT_FALSE(IsWindow(page0));
    DestroyWindow(dialog);
}

// An entry is marked rotated only when its height exceeds its width, so 800 x 800 is not, and the
// refresh rate is left out of the text. Display numbers start at 1; the first and last of several
// get a side, those between get none.
TEST(PlatformScreenSelectorTexts, EntriesAndShowRule)
{
    EXPECT_EQ(ResolutionEntryText({1024, 768, 60}), "1024 x 768");
    EXPECT_EQ(ResolutionEntryText({768, 1024, 60}), "768 x 1024 (rotated)");
    EXPECT_EQ(ResolutionEntryText({800, 800, 0}), "800 x 800");
    const struct
    {
        int count;
        std::vector<std::string> texts;
    } monitors[] = {
        {1, {"Display 1"}},
        {2, {"Display 1 (Left)", "Display 2 (Right)"}},
        {3, {"Display 1 (Left)", "Display 2", "Display 3 (Right)"}},
    };
    for (const auto& m : monitors)
        for (int i = 1; i <= m.count; ++i)
            EXPECT_EQ(MonitorEntryText(i, m.count), m.texts[size_t(i - 1)].c_str()) << m.count;

    // Setting 1 shows the dialog with nothing held, and 2 needs either the modifier or the option.
    // Settings 0 and 3 stay hidden even with both, and 1018 is hidden with neither.
    const struct
    {
        int setting;
        bool modifier;
        bool option;
        bool shown;
    } rules[] = {
        {0, true, true, false}, {1, false, false, true}, {2, false, false, false},    {2, true, false, true},
        {2, false, true, true}, {3, true, true, false},  {1018, false, false, false},
    };
    for (const auto& r : rules)
    {
        ScreenSelectorContext context;
        context.displayResolutionDialog = r.setting;
        context.showOption = r.option;
        context.modifierHeld = [&r] { return r.modifier; };
        EXPECT_EQ(ScreenSelectorShouldShow(context), r.shown) << r.setting << " " << r.modifier << " " << r.option;
    }
}

TEST_F(PlatformScreenSelector, FillsTheGraphicsPageAndPlayStoresTheChoices)
{
    context.displayCount = 3;
    context.deviceHasStereo = true;
    context.stereoscopic3D = true;
    monitorOption = 2;
    // The distances to the four modes are 360 + 220 = 580, 24 + 68 = 92, 232 + 324 = 556 and 920 +
    // 380 = 1300, so entry 1 is selected.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1000);
    PlayerPrefs::SetInt("Screenmanager Resolution Height", 700);
    PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 1);
    PlayerPrefs::SetInt("VelkaGraphicsQuality", 2);
    std::u16string title;
    std::vector<std::string> resolutions, qualities, monitors;
    // The controls are gone once Run returns, so their state is copied out during the dialog.
    // These indices start at -2, which differs both from a real index and from the -1 a combo box
    // gives for no selection.
    int resolution = -2, quality = -2, monitor = -2;
    bool windowed = true, stereoVisible = false, stereo = false, monitorEnabled = false;
    HWND banner = nullptr;
    ASSERT_TRUE(Run(1, [&](HWND dialog) {
        WCHAR text[64] = {};
        GetWindowTextW(dialog, text, 64);
        title = text;
        HWND page = Page(0);
        resolutions = ComboTexts(page, 1010);
        qualities = ComboTexts(page, 1011);
        monitors = ComboTexts(page, 1013);
        resolution = int(SendDlgItemMessageA(page, 1010, CB_GETCURSEL, 0, 0));
        quality = int(SendDlgItemMessageA(page, 1011, CB_GETCURSEL, 0, 0));
        monitor = int(SendDlgItemMessageA(page, 1013, CB_GETCURSEL, 0, 0));
        monitorEnabled = IsWindowEnabled(GetDlgItem(page, 1013)) != FALSE;
        windowed = SendDlgItemMessageA(page, 1009, BM_GETCHECK, 0, 0) == BST_CHECKED;
        stereoVisible = IsWindowVisible(GetDlgItem(page, 1012)) != FALSE;
        stereo = SendDlgItemMessageA(page, 1012, BM_GETCHECK, 0, 0) == BST_CHECKED;
        banner = reinterpret_cast<HWND>(SendDlgItemMessageA(dialog, 1001, STM_GETIMAGE, IMAGE_BITMAP, 0));
        // The user's choices.
        SendDlgItemMessageA(page, 1010, CB_SETCURSEL, 3, 0);
        SendDlgItemMessageA(page, 1011, CB_SETCURSEL, 0, 0);
        // A click toggles the box as a user would. The windowed box starts clear and ends checked,
        // storing full screen as 0; the stereo box starts checked and ends clear, storing 0.
        SendDlgItemMessageA(page, 1009, BM_CLICK, 0, 0);
        SendDlgItemMessageA(page, 1012, BM_CLICK, 0, 0);
    }));
    EXPECT_EQ(title, u"Game Configuration");
    EXPECT_EQ(resolutions, (std::vector<std::string>{"640 x 480", "1024 x 768", "768 x 1024 (rotated)", "1920 x 1080"}));
    // 1000 x 700 matches no mode: the nearest by |dw| + |dh|.
    EXPECT_EQ(resolution, 1);
    EXPECT_EQ(qualities, (std::vector<std::string>{"Fastest", "Good", "Beautiful"}));
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(monitors, (std::vector<std::string>{"Display 1 (Left)", "Display 2", "Display 3 (Right)"}));
    // The "monitor" option wins over the stored one, once.
    EXPECT_EQ(monitor, 2);
    // The option has been used up, so a later run would go by the stored monitor.
    EXPECT_EQ(monitorOption, -1);
    EXPECT_TRUE(monitorEnabled);
    EXPECT_FALSE(windowed);
    EXPECT_TRUE(stereoVisible);
    EXPECT_TRUE(stereo);        // "Screenmanager Stereo 3D" defaults to 1
    EXPECT_EQ(banner, nullptr); // no data folder, no banner
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 1920);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 1080);
    EXPECT_EQ(PlayerPrefs::GetInt("VelkaGraphicsQuality", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 0);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Stereo 3D", -1), 0);
    // The monitor list was not touched in the dialog; the index that came from the option is
    // stored all the same.
    EXPECT_EQ(PlayerPrefs::GetInt("VelkaSelectMonitor", -1), 2);
    // The pages are gone with the dialog.
    EXPECT_EQ(GetActiveTabPages(), nullptr);
}

TEST_F(PlatformScreenSelector, EdgesOfTheGraphicsPage)
{
    // A stored monitor index is brought into range: 5 with two displays becomes 1 and -3 becomes
    // 0. The list is disabled only in the exclusive Direct3D 9 row and stays enabled even with a
    // single display.
    const struct
    {
        const char* what;
        int displays;
        int storedMonitor;
        bool d3d9Exclusive;
        bool deviceStereo;
        // The stereo box is visible only if both the device and the game support it, but the
        // preference is written whenever the device does. The third row therefore stores 0 from a
        // hidden box, while the second writes nothing.
        bool gameStereo;
        int expectMonitor;
        bool expectMonitorEnabled;
        bool expectStereoVisible;
        int expectStereoPref; // -1: not written
    } cases[] = {
        {"one display", 1, 0, false, false, false, 0, true, false, -1},
        {"stored index past the end", 2, 5, false, false, true, 1, true, false, -1},
        {"negative stored index; a hidden box stores 0", 2, -3, false, true, false, 0, true, false, 0},
        {"exclusive full screen on Direct3D 9", 2, 1, true, true, true, 1, false, true, 1},
    };
    for (const auto& c : cases)
    {
        // "Play!" stored its choices in the previous round, and a stereo value left from it would
        // hide that this case writes none.
        PlayerPrefs::DeleteAll();
        context.displayCount = c.displays;
        context.deviceIsD3D9 = c.d3d9Exclusive;
        // Exclusive full screen takes both a Direct3D 9 device and mode 0; the other rows set
        // neither.
        context.d3d9FullscreenMode = c.d3d9Exclusive ? 0 : 1;
        context.deviceHasStereo = c.deviceStereo;
        context.stereoscopic3D = c.gameStereo;
        PlayerPrefs::SetInt("VelkaSelectMonitor", c.storedMonitor);
        int monitor = -2;
        bool enabled = false, stereoVisible = true;
        std::vector<std::string> monitors;
        ASSERT_TRUE(Run(1, [&](HWND) {
            monitors = ComboTexts(Page(0), 1013);
            monitor = int(SendDlgItemMessageA(Page(0), 1013, CB_GETCURSEL, 0, 0));
            enabled = IsWindowEnabled(GetDlgItem(Page(0), 1013)) != FALSE;
            stereoVisible = IsWindowVisible(GetDlgItem(Page(0), 1012)) != FALSE;
        }));
        EXPECT_EQ(int(monitors.size()), c.displays) << c.what;
        if (c.displays == 1)
        {
            EXPECT_EQ(monitors, std::vector<std::string>{"Display 1"});
        }
        EXPECT_EQ(monitor, c.expectMonitor) << c.what;
        EXPECT_EQ(enabled, c.expectMonitorEnabled) << c.what;
        EXPECT_EQ(stereoVisible, c.expectStereoVisible) << c.what;
        EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Stereo 3D", -1), c.expectStereoPref) << c.what;
    }
}

TEST_F(PlatformScreenSelector, QuitAnswersFalseAfterSeedingMissingPreferences)
{
    // With nothing stored, these defaults become the preferences. The distances from 800 x 600 are
    // 280, 392, 456 and 1600, so the first mode is selected.
    context.defaultScreenWidth = 800;
    context.defaultScreenHeight = 600;
    context.defaultIsFullScreen = true;
    context.primaryDisplay = 0;
    int resolution = -2;
    EXPECT_FALSE(Run(2, [&](HWND) { resolution = int(SendDlgItemMessageA(Page(0), 1010, CB_GETCURSEL, 0, 0)); }));
    EXPECT_EQ(resolution, 0); // 800 x 600 is nearest to 640 x 480
    // The seeded size stays 800 x 600, not the selected 640 x 480: "Quit" does not store what the
    // lists show.
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 800);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Height"), 600);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("VelkaGraphicsQuality", -1), 1);
    EXPECT_EQ(PlayerPrefs::GetInt("VelkaSelectMonitor", -1), 0);
    // Stored ones stay as they are.
    PlayerPrefs::SetInt("Screenmanager Resolution Width", 1234);
    EXPECT_FALSE(Run(2));
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width"), 1234);
}

TEST_F(PlatformScreenSelector, NotShownLeavesEverythingAlone)
{
    // Setting 2 without the modifier skips the dialog. The selector then answers true, just as for
    // "Play!", so a caller goes on to start the game.
    context.displayResolutionDialog = 2;
    context.modifierHeld = [] { return false; };
    bool asked = false;
    Win32SetDialogAnswerSource([&](HWND) { asked = true; });
    EXPECT_TRUE(RunScreenSelector(context));
    EXPECT_FALSE(asked);
    // The skipped run does not even seed the missing preferences, unlike a run that ends in
    // "Quit".
    EXPECT_FALSE(PlayerPrefs::HasKey("Screenmanager Resolution Width"));
    // The same context with the modifier held does open the dialog. This answer source clicks no
    // button, and the expected answer is still true.
    context.modifierHeld = [] { return true; };
    EXPECT_TRUE(RunScreenSelector(context));
    EXPECT_TRUE(asked);
}

TEST_F(PlatformScreenSelector, BannerShrinksItsControlAndCentresIt)
{
    TemporaryFolder folder("velka-selector-banner");
    DataFolderOptions options;
    // The banner is the only part needed from the data folder, so the main data and the scripting
    // runtime are left out.
    options.writeMainData = false;
    options.scriptingRuntime = false;
    options.bannerWidth = 200;
    options.bannerHeight = 50;
    std::string error;
    ASSERT_TRUE(WriteDataFolder(folder.Path().string(), "Game_Data", options, &error)) << error;
    context.dataFolder = folder.PathOf("Game_Data").c_str();
    RECT rect = {};
    HBITMAP bitmap = nullptr;
    ASSERT_TRUE(Run(1, [&](HWND dialog) {
        bitmap = reinterpret_cast<HBITMAP>(SendDlgItemMessageA(dialog, 1001, STM_GETIMAGE, IMAGE_BITMAP, 0));
        GetWindowRect(GetDlgItem(dialog, 1001), &rect);
    }));
    EXPECT_NE(bitmap, nullptr);
    // The control was 291 x 100 dialog units at (9, 9): 437 x 163 at (14, 15).
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 50);
    // The spare 237 pixels are halved to 118, giving 132. In the line below 113 is halved to 56,
    // giving 71.
    EXPECT_EQ(rect.left, 14 + (437 - 200) / 2);
    EXPECT_EQ(rect.top, 15 + (163 - 50) / 2);
}

TEST_F(PlatformScreenSelector, InputRowsLabelsAndCells)
{
    input.axes = {
        KeyAxis("Horizontal", "Move", "", 275, 276),         KeyAxis("Fire1", "", "", 323, 0), KeyAxis("Jump", "", "", 32, 306),
        KeyAxis("Turn", "Turn right", "Turn left", 100, 97), JoystickAxis("Stick", 2, 3),
    };
    InputAxis mouse{VelkaStr("Mouse X")};
    mouse.type = kMouseMovement;
    // Inserted second, which moves Fire1 to index 2, the axis given an alternative key in the next
    // line. The mouse axis itself gets no row in the list.
    input.axes.insert(input.axes.begin() + 1, mouse);
    input.axes[2].altPositiveKey = 324;
    // A descriptive negative name is used as it stands, as in "Turn left". Without one, an axis
    // with two keys gets (+) and (-) after its descriptive name, or after its plain name if that
    // is empty too. An axis with one key shows just the name.
    const std::vector<std::vector<std::string>> expected = {
        {"Move (+)", "right", ""}, {"Move (-)", "left", ""},           {"Fire1", "Left Mouse", "Right Mouse"},
        {"Jump (+)", "space", ""}, {"Jump (-)", "left ctrl", ""},      {"Turn right", "d", ""},
        {"Turn left", "a", ""},    {"Stick", "Joystick 2 axis 3", ""},
    };
    std::vector<std::vector<std::string>> cells;
    int width = 0;
    std::vector<std::string> headers;
    ASSERT_TRUE(Run(1, [&](HWND) {
        HWND list = GetDlgItem(Page(1), 1017);
        RECT client = {};
        GetClientRect(list, &client);
        // The three columns share the client width evenly after 20 pixels are set aside.
        width = (client.right - 20) / 3;
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, WPARAM(c), 0), width);
        EXPECT_EQ(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LVS_EX_FULLROWSELECT | LVS_EX_BORDERSELECT);
        for (int r = 0; r < int(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); ++r)
            cells.push_back({Cell(list, r, 0), Cell(list, r, 1), Cell(list, r, 2)});
    }));
    EXPECT_EQ(cells, expected);
    EXPECT_GT(width, 0);
    // The selector window is the input layer's while it is up.
    ASSERT_FALSE(input.attached.empty());
}

TEST_F(PlatformScreenSelector, CapturesKeysJoystickAxesAndEscape)
{
    // Horizontal has two keys and takes rows 0 and 1, which puts Fire1 in row 2 and the stick in
    // row 3. The cases below use these row numbers.
    input.axes = {KeyAxis("Horizontal", "Move", "", 275, 276), KeyAxis("Fire1", "", "", 323, 0), JoystickAxis("Horizontal Stick", 1, 0)};
    struct Capture
    {
        const char* what;
        int row;
        int column;
        std::function<void(int, ScriptedSelectorInput&)> script;
        std::vector<std::string> cell;                                // row's cells after
        std::vector<std::pair<std::string, std::string>> preferences; // "" value: not written
    };
    const Capture cases[] = {
        {"a key for the negative primary",
         1,
         1,
         [](int turn, ScriptedSelectorInput& in) {
             // Only the negative primary changes, but the axis is stored whole: "right" is written
             // for the positive key although nobody touched it.
             if (turn == 3)
                 in.keys[97] = true;
         },
         {"Move (-)", "a", ""},
         {{"__Input Key PosHorizontal", "right"}, {"__Input Key NegHorizontal", "a"}, {"__Input Key Alt NegHorizontal", ""}}},
        {"Escape is bound like any key",
         2,
         2,
         [](int turn, ScriptedSelectorInput& in) {
             // In a key capture Escape is a key to bind, not a way out; in a joystick capture it
             // ends the wait.
             if (turn == 2)
                 in.keys[27] = true;
         },
         {"Fire1", "Left Mouse", "escape"},
         {{"__Input Key PosFire1", "mouse 0"}, {"__Input Key Alt PosFire1", "escape"}}},
        {"the largest joystick change, the earlier joystick on ties",
         3,
         1,
         [](int turn, ScriptedSelectorInput& in) {
             if (turn == 1)
                 in.joysticks[3][1] = 0.25f; // remembered in the first turn
             if (turn == 4)
             {
                 in.joysticks[0][0] = 1.0f; // entry 0 is not looked at
                 // Changes are measured from the values of the first turn. Joystick 3 goes from
                 // 0.25 to -0.5, so joysticks 2, 3 and 4 have all moved by 0.75 and the lowest
                 // number wins. Comparing plain values instead would leave joystick 3 out of the
                 // tie.
                 in.joysticks[2][5] = -0.75f;
                 in.joysticks[3][1] = -0.5f;
                 in.joysticks[4][0] = 0.75f;
             }
         },
         {"Horizontal Stick", "Joystick 2 axis 5", ""},
         {{"__Input Joystick Number Horizontal Stick", "2"}, {"__Input Joystick Axis Horizontal Stick", "5"}}},
    };
    for (const Capture& c : cases)
    {
        PlayerPrefs::DeleteAll();
        // The scripts go by turn number and the keys stay down once pressed, so all input state
        // returns to zero for each case.
        input.turns = 0;
        input.keys.assign(kKeyCodeCount, false);
        input.joysticks.assign(12, std::vector<float>(20, 0.0f));
        input.script = c.script;
        std::vector<std::string> cell;
        bool selectorDisabledDuringCapture = false;
        auto script = c.script;
        // Wraps the case's script to look at the selector window on each turn. The window has to
        // be disabled while the capture dialog is up, so that the user cannot work both at once.
        input.script = [&, script](int turn, ScriptedSelectorInput& in) {
            selectorDisabledDuringCapture = IsWindowEnabled(GetAncestorRoot(Page(1))) == FALSE;
            script(turn, in);
        };
        ASSERT_TRUE(Run(1, [&](HWND) {
            DoubleClickCell(c.row, c.column);
            HWND list = GetDlgItem(Page(1), 1017);
            cell = {Cell(list, c.row, 0), Cell(list, c.row, 1), Cell(list, c.row, 2)};
        }));
        EXPECT_EQ(cell, c.cell) << c.what;
        EXPECT_TRUE(selectorDisabledDuringCapture) << c.what;
        for (const auto& [name, value] : c.preferences)
        {
            // A preference that was never written would read as "unset", so an expected empty
            // value means that an empty string is stored.
            EXPECT_EQ(PlayerPrefs::GetString(name.c_str(), "unset"), value.c_str()) << c.what << " " << name;
        }
    }
}

TEST_F(PlatformScreenSelector, JoystickCaptureWaitsForEscapeOrTheLeftButton)
{
    input.axes = {JoystickAxis("Stick", 1, 0)};
    // Code 323 is the left mouse button, shown as "Left Mouse" in the list.
    for (int endKey : {27, 323})
    {
        PlayerPrefs::DeleteAll();
        input.turns = 0;
        input.keys.assign(kKeyCodeCount, false);
        input.joysticks.assign(12, std::vector<float>(20, 0.0f));
        input.script = [endKey](int turn, ScriptedSelectorInput& in) {
            // Turn 1 sets the starting value to 0, and later turns move by at most 0.25, which is
            // too small to be taken as a choice.
            in.joysticks[1][0] = turn % 2 == 0 ? 0.25f : 0.0f; // never more than 0.3
            in.keys[97] = true;                                // keys are not captured here
            if (turn == 6)
                in.keys[size_t(endKey)] = true;
        };
        std::vector<bool> focusBefore;
        ASSERT_TRUE(Run(1, [&](HWND) { DoubleClickCell(0, 1); }));
        // The count shows that the wait lasted through the held key and the small movements, and
        // stopped in the very turn the end key went down.
        EXPECT_EQ(input.turns, 6) << endKey;
        // Ending the wait without a choice changes neither the axis nor the preferences, even
        // though "Play!" is clicked afterwards.
        EXPECT_FALSE(PlayerPrefs::HasKey("__Input Joystick Number Stick")) << endKey;
        EXPECT_EQ(input.axes[0].joyNum, 1);
        // Focus went to the capture dialog and back.
        ASSERT_GE(input.focus.size(), 2u);
        // The list of focus changes grows over both rounds, so only its last two entries belong to
        // this capture.
        EXPECT_TRUE(input.focus[input.focus.size() - 2]);
        EXPECT_FALSE(input.focus.back());
    }
}

// The list has two rows, 0 and 1, so -1 and 5 lie outside it on either side. A joystick axis has
// no secondary binding to capture.
TEST_F(PlatformScreenSelector, DoubleClicksThatCaptureNothing)
{
    input.axes = {KeyAxis("Fire1", "", "", 323, 0), JoystickAxis("Stick", 1, 0)};
    const struct
    {
        const char* what;
        int row;
        int column;
    } cases[] = {{"the Control column", 0, 0}, {"the secondary of a joystick axis", 1, 2}, {"no row", -1, 1}, {"past the rows", 5, 1}};
    for (const auto& c : cases)
    {
        input.turns = 0;
        ASSERT_TRUE(Run(1, [&](HWND) { DoubleClickCell(c.row, c.column); }));
        // A capture would have called BeforeFrame at least once, so a count of 0 shows that none
        // was started.
        EXPECT_EQ(input.turns, 0) << c.what;
    }
}

TEST_F(PlatformScreenSelector, SavedBindingsGoBackIntoTheAxes)
{
    // The starting values matter for what is rejected below: Vertical begins at joystick 1, axis
    // 1, and has to keep both.
    input.axes = {KeyAxis("Fire1", "", "", 323, 0), JoystickAxis("Horizontal", 1, 0), JoystickAxis("Vertical", 1, 1)};
    PlayerPrefs::SetString("__Input Key PosFire1", "space");
    PlayerPrefs::SetString("__Input Key NegFire1", "no such key");
    PlayerPrefs::SetString("__Input Key Alt PosFire1", "b");
    PlayerPrefs::SetString("__Input Joystick Number Horizontal", "3");
    PlayerPrefs::SetString("__Input Joystick Axis Horizontal", "4");
    // A number must be valid as a whole: "3x" is not read as 3, and the empty axis text is not
    // read as 0.
    PlayerPrefs::SetString("__Input Joystick Number Vertical", "3x");
    PlayerPrefs::SetString("__Input Joystick Axis Vertical", "");
    // Called directly, with no dialog involved. Key names are turned back into codes through the
    // input source, so "space" gives 32 and "b" gives 98, while the unknown name leaves the
    // negative key at 0.
    LoadInputBindings(input);
    EXPECT_EQ(input.axes[0].positiveKey, 32);
    EXPECT_EQ(input.axes[0].negativeKey, 0);
    EXPECT_EQ(input.axes[0].altPositiveKey, 98);
    EXPECT_EQ(input.axes[1].joyNum, 3);
    EXPECT_EQ(input.axes[1].axis, 4);
    EXPECT_EQ(input.axes[2].joyNum, 1);
    EXPECT_EQ(input.axes[2].axis, 1);
}
} // namespace
