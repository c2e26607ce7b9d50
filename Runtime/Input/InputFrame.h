#pragma once
// The input manager's steps of the player loop, each doing nothing while
// slot 1 holds no input manager. Threading: main thread only.

// The axis step over the frame's scaled delta time.
void InputManagerProcessFrame();
// The end of the frame: pressed/released bits, deltas, typed text and the
// event queue.
void InputManagerEndFrame();
// Forgets held keys, axis values and joystick values (pause, focus loss, a
// text field taking the keyboard).
void InputManagerResetState();
bool InputManagerTextFieldInput();
