#pragma once
// Win32 layer: CloseHandle for the kernel-object handles that layers of our
// own hand out (device files and events of the HID layer, the Direct3D 12
// layer's events). Each layer registers one closer; CloseHandle offers the
// handle to each closer in turn until one owns it.
// Real: the one CloseHandle over every registered layer.
// Fake: there are no kernel objects; a handle no closer owns is invalid.
//
// Threading: any thread. Errors: FALSE with ERROR_INVALID_HANDLE.
#include "External/Win32/WinTypes.h"

// Answers true when the handle was the layer's own (and is now closed).
typedef bool (*Win32HandleCloser)(HANDLE handle);

// Registering a closer again does nothing; at most eight closers.
void Win32RegisterHandleCloser(Win32HandleCloser closer) noexcept;
BOOL CloseHandle(HANDLE handle) noexcept;
