/*
 * Steps the axes and later wipes the frame's input, so presses and deltas must be recorded before
 * the step for the axes to see them.
 */
#include "Runtime/Input/InputFrame.h"

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"

void InputManagerProcessFrame()
{
    InputManager* input = GetInputManagerPtr();
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the step is 0, so key axes stop ramping while mouse and joystick axes
    // still follow their input.
    if (input != nullptr)
        input->InputProcess(time != nullptr ? double(time->GetDeltaTime()) : 0.0);
}

void InputManagerEndFrame()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ClearFrameInput();
    // Events never outlive the frame after the one they were queued in.
    GetInputEventQueue().Clear();
}

void InputManagerResetState()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ResetInputState();
}

bool InputManagerTextFieldInput()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->textFieldInput;
}
