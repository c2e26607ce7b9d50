#pragma once
// Windows utilities shared by the player shell: system error texts. The
// start-up error list is Core's (Runtime/Core/Logging/StartupErrors.h).
//
// Threading: any thread. Errors: never fail; an unknown code has a text of
// its own.
#include "Runtime/Core/Containers/VelkaStr.h"

namespace winutils
{
// The system's text for an error code (errno values here), or
// "Unknown error [code]" when the system has none.
VelkaStr ErrorCodeToMsg(int code);
} // namespace winutils

// "Operation has failed with error 0x<code in hex>: " and the system's text
// of the code, which ends with a line break.
VelkaStr GetOperationFailedMessage(int code);
