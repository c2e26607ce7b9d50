#pragma once
// The start-up error list: details gathered while the player starts (by the
// shell, the device selection, the scripting runtime's loader), shown with
// the fatal message when start-up gives up. Process-wide, so any library may
// add to it without knowing who shows it.
//
// Threading: main thread (start-up and shutdown). Errors: never fail; a text
// longer than the buffer is cut.
#include "Runtime/Core/Containers/VelkaStr.h"

// Formats into a 2,048-byte buffer (longer texts are cut to 2,047 bytes),
// prints the text and a line feed to the console and appends it to the list,
// after "\r\n" unless the list is empty.
void AddErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The list as gathered so far; empty before the first message.
const VelkaStr& GetErrorMessages();
// Frees the list (the registered shutdown cleanup calls it too).
void ClearErrorMessages();
