#pragma once
// Windows utilities shared by the player shell: system error texts and the
// start-up error list.
//
// Threading: ErrorCodeToMsg from any thread; the error list from the main
// thread (start-up and shutdown). Errors: never fail; an unknown code has a
// text of its own, and an error text longer than its buffer is cut.
#include "Runtime/Core/Containers/VelkaStr.h"

namespace winutils
{
// The system's text for an error code (errno values here), or
// "Unknown error [code]" when the system has none.
VelkaStr ErrorCodeToMsg(int code);

// Details gathered while the player starts, shown with the fatal message
// when start-up gives up. Formats into a 2,048-byte buffer (longer texts are
// cut to 2,047 bytes), prints the text and a line feed to the console and
// appends it to the list, after "\r\n" unless the list is empty.
void AddErrorMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The list as gathered so far; empty before the first message.
const VelkaStr& GetErrorMessages();
// Frees the list (the registered shutdown cleanup calls it too).
void ClearErrorMessages();
} // namespace winutils

// "Operation has failed with error 0x<code in hex>: " and the system's text
// of the code, which ends with a line break.
VelkaStr GetOperationFailedMessage(int code);
