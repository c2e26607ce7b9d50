#pragma once
// The "Input" page of the screen selector and the saved input bindings:
// one row per direction of every key and joystick axis, a double click
// captures a key, mouse button or joystick axis for it, and the bindings
// live in player preferences ("__Input Key Pos" + axis name and so on).
//
// The axes, key names, key state and joystick values are read through
// SelectorInputSource; the engine's one sits on the input manager and turns
// the capture dialog's key and button messages into key state.
//
// Threading: main thread only (the capture loop pumps the thread's
// messages inside the selector's modal dialog). Errors: none reported; an
// axis that vanished or a row past the end does nothing.
#include <vector>

#include "External/Win32/Dialog.h"
#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Input/InputManager.h"

class SelectorInputSource
{
public:
    virtual ~SelectorInputSource() = default;
    // The input manager's axes, in its order.
    virtual std::vector<InputAxis>& Axes() = 0;
    virtual VelkaStr KeyName(int code) = 0;
    // 0 for a name that is no key.
    virtual int KeyFromName(const VelkaStr& name) = 0;
    virtual bool IsKeyDown(int code) = 0;
    // Rows from 0 (entry 0 is "any joystick"), axes from 0.
    virtual int JoystickRows() = 0;
    virtual int JoystickAxes() = 0;
    virtual float JoystickValue(int joystick, int axis) = 0;
    // The window-input layer: the window it reads, focus, one message, and
    // its before-frame step.
    virtual void AttachWindow(HWND window) = 0;
    virtual void FocusChanged(bool gained) = 0;
    virtual void HandleWindowMessage(const MSG& message) = 0;
    virtual void BeforeFrame() = 0;
};

// Over the input manager (no axes without one); key and left-button
// messages of the attached window set its key state.
SelectorInputSource& GetEngineSelectorInput();

struct SelectorInputRow
{
    int axisIndex;
    bool negative;
};
// The rows of the input page: key (type 0) and joystick (type 2) axes, a
// negative row right after its positive one when the axis has a negative
// button.
std::vector<SelectorInputRow> BuildInputRows(const std::vector<InputAxis>& axes);
VelkaStr InputRowLabel(const InputAxis& axis, bool negative);
// "Left Mouse", "Right Mouse", "Middle Mouse" for 323-325, else the key name.
VelkaStr InputKeyDisplayName(SelectorInputSource& input, int code);

void LoadInputBindings(SelectorInputSource& input);
// Fills the list view of the input page.
void FillInputList(SelectorInputSource& input, HWND listView);
// Runs the capture dialog for a row; true when a joystick axis was
// captured (a captured key comes back in key with false).
bool CaptureInput(SelectorInputSource& input, HWND window, int row, int& key, int& joystick, int& axis);
void ApplyCapturedBinding(SelectorInputSource& input, HWND selector, HWND listView, int row, bool secondary);
