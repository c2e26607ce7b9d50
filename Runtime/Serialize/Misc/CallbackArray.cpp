/*
 * Writes the errors for refused callback registrations, which keeps the logging and string headers
 * out of the templates that call it.
 */
#include "Runtime/Serialize/Misc/CallbackArray.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

void ReportCallbackRegistrationFailed() { ErrorString("Callback registration failed. Increase kMaxCallback."); }

void ReportCallbackArrayFull(const char* arrayName)
{
    ErrorString(Format("A callback could not be registered in %s: the array is full.", arrayName).c_str());
}
