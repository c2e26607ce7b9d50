#include "Platform/Windows/PlayerShell/ScreenSelectorInput.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Platform/Windows/PlatformServices/PlayerPrefs.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/RawInput.h"

namespace
{
constexpr int kCaptureDialog = 109;
constexpr int kCapturePrompt = 1018;
constexpr int kLeftMouseKey = 323;
constexpr int kEscapeKey = 27;
constexpr float kJoystickCaptureThreshold = 0.3f;

class EngineSelectorInput final : public SelectorInputSource
{
public:
    std::vector<InputAxis>& Axes() override
    {
        static std::vector<InputAxis> none;
        InputManager* input = GetInputManagerPtr();
        return input != nullptr ? input->GetAxes() : none;
    }
    VelkaStr KeyName(int code) override { return KeyToString(code); }
    int KeyFromName(const VelkaStr& name) override { return StringToKey(name); }
    bool IsKeyDown(int code) override
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr && input->GetKey(code);
    }
    int JoystickRows() override { return InputManager::kJoystickRows; }
    int JoystickAxes() override { return InputManager::kJoystickAxes; }
    float JoystickValue(int joystick, int axis) override
    {
        InputManager* input = GetInputManagerPtr();
        return input != nullptr ? input->GetJoystickAxis(joystick, axis) : 0.0f;
    }
    void AttachWindow(HWND window) override { m_Window = window; }
    void FocusChanged(bool) override
    {
        // Keys held when the focus moves would otherwise stay down.
        if (InputManager* input = GetInputManagerPtr())
            input->ResetInputState();
    }
    void HandleWindowMessage(const MSG& message) override
    {
        InputManager* input = GetInputManagerPtr();
        if (input == nullptr || message.hwnd != m_Window)
            return;
        switch (message.message)
        {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        {
            const int code = KeyCodeForVirtualKey(unsigned(message.wParam & 0xFF));
            if (code != 0)
                input->SetKeyState(code, message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN);
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: input->SetKeyState(kLeftMouseKey, true); break;
        case WM_LBUTTONUP: input->SetKeyState(kLeftMouseKey, false); break;
        default: break;
        }
    }
    void BeforeFrame() override {}

private:
    HWND m_Window = nullptr;
};

INT_PTR CaptureDialogProc(HWND, UINT message, WPARAM, LPARAM)
{
    // Enter and Escape are keys to capture here, never the dialog's end.
    return message == WM_INITDIALOG || message == WM_COMMAND ? TRUE : FALSE;
}

VelkaStr JoystickCellText(const InputAxis& axis)
{
    char text[64];
    std::snprintf(text, sizeof(text), "Joystick %d axis %d", axis.joyNum, axis.axis);
    return text;
}

void SetCell(HWND listView, int row, int column, const VelkaStr& text)
{
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(listView, LVM_SETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
}

void WriteKeyPreferences(SelectorInputSource& input, const InputAxis& axis)
{
    const VelkaStr& name = axis.GetName();
    PlayerPrefs::SetString("__Input Key Pos" + name, input.KeyName(axis.positiveKey));
    PlayerPrefs::SetString("__Input Key Neg" + name, input.KeyName(axis.negativeKey));
    PlayerPrefs::SetString("__Input Key Alt Pos" + name, input.KeyName(axis.altPositiveKey));
    PlayerPrefs::SetString("__Input Key Alt Neg" + name, input.KeyName(axis.altNegativeKey));
}

// Whole-text decimal numbers only.
bool ParseBindingNumber(const VelkaStr& text, int& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = int(parsed);
    return true;
}

bool AnyKeyDown(SelectorInputSource& input, int& code)
{
    // The buttons of "any joystick" (330-349) are not taken.
    for (int key = 0; key < 330; ++key)
        if (input.IsKeyDown(key))
            return code = key, true;
    for (int key = 350; key < kKeyCodeCount; ++key)
        if (input.IsKeyDown(key))
            return code = key, true;
    return false;
}
} // namespace

SelectorInputSource& GetEngineSelectorInput()
{
    static EngineSelectorInput input;
    return input;
}

std::vector<SelectorInputRow> BuildInputRows(const std::vector<InputAxis>& axes)
{
    std::vector<SelectorInputRow> rows;
    for (size_t i = 0; i < axes.size(); ++i)
    {
        if (axes[i].type != kKeyMouseButton && axes[i].type != kJoystickAxis)
            continue;
        rows.push_back({int(i), false});
        if (axes[i].negativeKey != 0)
            rows.push_back({int(i), true});
    }
    return rows;
}

VelkaStr InputRowLabel(const InputAxis& axis, bool negative)
{
    if (!negative)
    {
        if (!axis.descriptiveName.empty())
            return axis.descriptiveName + (axis.negativeKey != 0 && axis.descriptiveNegativeName.empty() ? " (+)" : "");
        return axis.GetName() + (axis.negativeKey != 0 ? " (+)" : "");
    }
    if (!axis.descriptiveNegativeName.empty())
        return axis.descriptiveNegativeName;
    if (!axis.descriptiveName.empty())
        return axis.descriptiveName + " (-)";
    return axis.GetName() + " (-)";
}

VelkaStr InputKeyDisplayName(SelectorInputSource& input, int code)
{
    switch (code)
    {
    case 323: return "Left Mouse";
    case 324: return "Right Mouse";
    case 325: return "Middle Mouse";
    default: return input.KeyName(code);
    }
}

void LoadInputBindings(SelectorInputSource& input)
{
    for (InputAxis& axis : input.Axes())
    {
        const VelkaStr& name = axis.GetName();
        if (axis.type == kKeyMouseButton)
        {
            int* buttons[4] = {&axis.positiveKey, &axis.negativeKey, &axis.altPositiveKey, &axis.altNegativeKey};
            const char* prefixes[4] = {"__Input Key Pos", "__Input Key Neg", "__Input Key Alt Pos", "__Input Key Alt Neg"};
            for (int i = 0; i < 4; ++i)
            {
                const int code = input.KeyFromName(PlayerPrefs::GetString(prefixes[i] + name, ""));
                if (code != 0)
                    *buttons[i] = code;
            }
        }
        else if (axis.type == kJoystickAxis)
        {
            int value = 0;
            if (ParseBindingNumber(PlayerPrefs::GetString("__Input Joystick Number " + name, ""), value))
                axis.joyNum = value;
            if (ParseBindingNumber(PlayerPrefs::GetString("__Input Joystick Axis " + name, ""), value))
                axis.axis = value;
        }
    }
}

void FillInputList(SelectorInputSource& input, HWND listView)
{
    SendMessageA(listView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_BORDERSELECT);
    RECT client = {};
    GetClientRect(listView, &client);
    const int width = (client.right - client.left - 20) / 3;
    const char* titles[3] = {"Control", "Primary", "Secondary"};
    for (int i = 0; i < 3; ++i)
    {
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = width;
        column.pszText = const_cast<char*>(titles[i]);
        column.iSubItem = i;
        SendMessageA(listView, LVM_INSERTCOLUMNA, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    std::vector<InputAxis>& axes = input.Axes();
    const std::vector<SelectorInputRow> rows = BuildInputRows(axes);
    SendMessageA(listView, LVM_SETITEMCOUNT, rows.size(), 0);
    for (size_t row = 0; row < rows.size(); ++row)
    {
        const InputAxis& axis = axes[size_t(rows[row].axisIndex)];
        SetCell(listView, int(row), 0, InputRowLabel(axis, rows[row].negative));
        if (axis.type == kJoystickAxis)
        {
            SetCell(listView, int(row), 1, JoystickCellText(axis));
            SetCell(listView, int(row), 2, "");
        }
        else
        {
            SetCell(listView, int(row), 1, InputKeyDisplayName(input, rows[row].negative ? axis.negativeKey : axis.positiveKey));
            SetCell(listView, int(row), 2, InputKeyDisplayName(input, rows[row].negative ? axis.altNegativeKey : axis.altPositiveKey));
        }
    }
}

bool CaptureInput(SelectorInputSource& input, HWND window, int row, int& key, int& joystick, int& axisIndex)
{
    key = -1;
    joystick = -1;
    axisIndex = -1;
    std::vector<InputAxis>& axes = input.Axes();
    const std::vector<SelectorInputRow> rows = BuildInputRows(axes);
    if (row < 0 || size_t(row) >= rows.size())
        return false;
    const InputAxis& axis = axes[size_t(rows[size_t(row)].axisIndex)];
    const bool isJoystick = axis.type == kJoystickAxis;
    const VelkaStr label = InputRowLabel(axis, rows[size_t(row)].negative);
    const VelkaStr prompt =
        isJoystick ? "Move the joystick axis for:\r\n" + label + " or press escape" : "Press a button or key for:\r\n" + label;

    HWND selector = GetAncestorRoot(window);
    HWND capture = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(kCaptureDialog), selector, &CaptureDialogProc, 0);
    SetDlgItemTextA(capture, kCapturePrompt, prompt.c_str());
    if (capture != nullptr)
    {
        CenterWindow(capture, selector);
        ShowWindow(capture, SW_SHOW);
    }
    input.AttachWindow(capture);
    input.FocusChanged(true);
    EnableWindow(selector, FALSE);

    const int joystickRows = input.JoystickRows();
    const int joystickAxes = input.JoystickAxes();
    std::vector<float> remembered(size_t(joystickRows > 0 && joystickAxes > 0 ? joystickRows * joystickAxes : 0), 0.0f);
    bool captured = false;
    for (bool firstTurn = true;; firstTurn = false)
    {
        Win32PumpDialogEvents();
        MSG message;
        bool quit = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        {
            if (message.message == WM_QUIT)
            {
                // Left for the main loop; the capture ends without result.
                PostQuitMessage(int(message.wParam));
                quit = true;
                break;
            }
            input.HandleWindowMessage(message);
            if (capture == nullptr || !IsDialogMessageW(capture, &message))
            {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (quit)
            break;
        input.BeforeFrame();
        if (firstTurn)
        {
            for (int j = 0; j < joystickRows; ++j)
                for (int a = 0; a < joystickAxes; ++a)
                    remembered[size_t(j * joystickAxes + a)] = input.JoystickValue(j, a);
        }
        else if (!isJoystick)
        {
            int code = 0;
            if (AnyKeyDown(input, code))
            {
                key = code;
                break;
            }
        }
        else
        {
            float largest = kJoystickCaptureThreshold;
            for (int j = 1; j < joystickRows; ++j)
            {
                for (int a = 0; a < joystickAxes; ++a)
                {
                    const float change = std::fabs(input.JoystickValue(j, a) - remembered[size_t(j * joystickAxes + a)]);
                    if (change > largest)
                    {
                        largest = change;
                        joystick = j;
                        axisIndex = a;
                    }
                }
            }
            if (joystick >= 0)
            {
                captured = true;
                break;
            }
            if (input.IsKeyDown(kEscapeKey) || input.IsKeyDown(kLeftMouseKey))
                break;
        }
        Win32WaitForDialogInput(20);
    }

    EnableWindow(selector, TRUE);
    input.FocusChanged(false);
    input.AttachWindow(selector);
    if (capture != nullptr)
        DestroyWindow(capture);
    return captured;
}

void ApplyCapturedBinding(SelectorInputSource& input, HWND selector, HWND listView, int row, bool secondary)
{
    std::vector<InputAxis>& axes = input.Axes();
    const std::vector<SelectorInputRow> rows = BuildInputRows(axes);
    if (row < 0 || size_t(row) >= rows.size())
        return;
    const int axisIndex = rows[size_t(row)].axisIndex;
    const bool negative = rows[size_t(row)].negative;
    const int type = axes[size_t(axisIndex)].type;
    if (type != kKeyMouseButton && type != kJoystickAxis)
        return;
    if (type == kJoystickAxis && secondary)
        return;
    int key = -1;
    int joystick = -1;
    int joystickAxis = -1;
    const bool captured = CaptureInput(input, selector, row, key, joystick, joystickAxis);
    // The capture pumps messages: take the axis afresh.
    if (size_t(axisIndex) >= input.Axes().size())
        return;
    InputAxis& axis = input.Axes()[size_t(axisIndex)];
    if (type == kKeyMouseButton)
    {
        if (key < 0)
            return;
        int& button =
            negative ? (secondary ? axis.altNegativeKey : axis.negativeKey) : (secondary ? axis.altPositiveKey : axis.positiveKey);
        button = key;
        SetCell(listView, row, secondary ? 2 : 1, InputKeyDisplayName(input, key));
        WriteKeyPreferences(input, axis);
    }
    else if (captured)
    {
        axis.joyNum = joystick;
        axis.axis = joystickAxis;
        SetCell(listView, row, 1, JoystickCellText(axis));
        PlayerPrefs::SetString("__Input Joystick Number " + axis.GetName(), std::to_string(joystick).c_str());
        PlayerPrefs::SetString("__Input Joystick Axis " + axis.GetName(), std::to_string(joystickAxis).c_str());
    }
}
